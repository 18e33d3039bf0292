// Start-up and shutdown of the emulated machine.
#pragma once
#include <vector>

#include "shell/command_line.h"

// The ROM images that the settings name; 1 on success, else romNotRead names the file.
int loadRoms();
int loadMultifaceRom();
// The typing's keyboard: the one the settings name, else the one whose key translation the
// OS ROM holds.
void chooseCpcKeyboard();

// Reads the settings from configPath, loads the ROMs, creates the window and resets the
// devices. On failure the reason has been shown, the display released, and 0 is returned.
int startMachine(const char* configPath);
// The exit sequence, after the main loop has ended.
void stopMachine();
// The program entry of a windowed host: start-up, the options, the main loop and the exit
// sequence. The exit status: 0 after the window was closed (or the status a program asked
// for with its exit trap), 1 when start-up failed. With
// bench the speed of the run is reported on stdout (shell/speed_report.h).
int runEmulator(const std::vector<ProgramOption>& options, bool bench);
