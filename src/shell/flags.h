// Flags of the main loop shared with the rest of the machine.
#pragma once

extern int quitRequested;        // ends the main loop
extern int turboMode;            // nonzero: no real-time pacing
extern int hostKeyboardEnabled;  // host keys reach the matrix and the function keys
