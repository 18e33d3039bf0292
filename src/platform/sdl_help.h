// The help window: the function keys listed in a small modal window closed by any key.
#pragma once

void showSdlHelpWindow();
