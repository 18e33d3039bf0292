/*
 * Starts the shared flags with normal pacing and the host keyboard on.
 */
#include "shell/flags.h"

int quitRequested = 0;
int turboMode = 0;
int hostKeyboardEnabled = 1;
int requestedExitStatus = -1;
