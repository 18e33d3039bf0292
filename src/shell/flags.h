// Flags of the main loop shared with the rest of the machine.
#pragma once

extern int quitRequested;        // ends the main loop
extern int turboMode;            // nonzero: no real-time pacing
extern int hostKeyboardEnabled;  // host keys reach the matrix and the function keys
extern int requestedExitStatus;  // -1, or the exit status a CPC program asked for
