// Start-up and shutdown of the emulated machine.
#pragma once
#include <vector>

#include "media/rom_files.h"
#include "shell/command_line.h"

struct Cpc;
struct Session;
struct Settings;
struct Typing;

// The ROM images that the settings name, for c.
RomLoad loadRoms(Cpc& c, const Settings& settings);
RomLoad loadMultifaceRom(Cpc& c, const Settings& settings);
// The typing's keyboard: the one the settings name, else the one whose key translation the
// OS ROM holds.
void chooseCpcKeyboard(Typing& typing, const Settings& settings);

// Powers the session on, reads the settings from configPath, loads the ROMs, creates the
// window for the session and resets the devices. On failure the reason has been shown, the
// display released, and 0 is returned.
int startMachine(Session& s, const char* configPath);
// Opens the session's GDB remote port on 127.0.0.1 and says on stderr, after "program: ",
// which port it is, or why it could not be opened (then 0 is returned).
int startDebugServer(Session& s, int port, const char* program);
// The exit sequence of the machine, after the main loop has ended.
void stopMachine(Cpc& c);
// The program entry of a windowed host: start-up, the options, the main loop and the exit
// sequence. The exit status: 0 after the window was closed (or the status a program asked
// for with its exit trap), 1 when start-up failed. With
// bench the speed of the run is reported on stdout (shell/speed_report.h).
int runEmulator(Session& s, const std::vector<ProgramOption>& options, bool bench);
