// The tests' program session: one run of the emulator for the whole test process, as the
// program once kept its machine, its loop and its typing process-wide. powerOnForTest
// switches it on; the cases that drive the program's machine through its shell share it. A
// fixture with a session of its own (std::make_unique<Session>()) has nothing to restore.
#pragma once
#include "shell/session.h"

extern Session programSession;
