// Start-up and shutdown of the emulated machine.
#pragma once

// Reads the settings from configPath, loads the ROMs, creates the window and resets the
// devices. On failure the reason has been shown, the display released, and 0 is returned.
int startMachine(const char* configPath);
// The exit sequence, after the main loop has ended.
void stopMachine();
// The program entry of a windowed host: start-up, the command line (without the program
// name), the main loop and the exit sequence. Always returns 0.
int runEmulator(const char* commandLine);
