// The program's options: "-disk FILE", "-diskb FILE" (or "-disk-b"), "-snapshot FILE",
// "-tape FILE", "-run NAME", "-cmd TEXT", "-file PATH", "-pc-drive FOLDER", "-crtc 0|1" and
// "-model 464|664|6128" and "-symbols FILE" (the debugger's labels), each value one
// whole argument as the shell hands it over; "--bench" (or "-bench") takes no value;
// "-debug-port N" (or "--debug-port N") serves the GDB remote protocol on 127.0.0.1:N.
#pragma once
#include <string>
#include <vector>

#include "machine/cpc_model.h"

struct Session;

enum class OptionKind { disk, diskB, snapshot, tape, run, cmd, file, pcDrive, crtcType, model, symbols };

struct ProgramOption {
  OptionKind kind;
  std::string value;
  bool operator==(const ProgramOption&) const = default;
};

enum class ArgumentsVerdict {
  run,   // options read: start the emulator with them
  help,  // --help or -h: print the usage and stop
  bad,   // an unknown option or a missing value: the reason is in error
};

struct ProgramArguments {
  std::vector<ProgramOption> options;  // in the order given
  bool bench = false;                  // report the speed on stdout
  int debugPort = -1;                  // the GDB remote protocol's port, 0 any; -1 none
  std::string error;
};

extern const char kProgramUsage[];
// The line after a bad argument's message: where the usage is.
extern const char kProgramHint[];

// The CRTC type of "-crtc": 0 for "0", 1 for "1", -1 for any other text.
int parseCrtcType(const char* text);
// The model of "-model": 1 and the model for "464", "664" or "6128", else 0.
int parseModel(const char* text, CpcModel& model);

// The port of "-debug-port": 0 to 65535 in decimal, else -1.
int parseDebugPort(const char* text);

// Reads argv[1..argc-1]. Each option word may be written with one dash or two.
ArgumentsVerdict parseProgramArguments(int argc, const char* const* argv,
                                       ProgramArguments& arguments);

// 1 when every file the options name can be read as the kind its option takes (a DSK, an
// SNA, a text, a folder); else each one that cannot is reported with its reason and 0 is
// returned.
int checkOptionFiles(const std::vector<ProgramOption>& options);

// Carries the options out left to right, a model first (the CPC switched on anew as that
// model, with its ROMs): a disc or snapshot at once, before the first instruction; each run,
// cmd or file option replaces the text typed by an earlier one. A
// file that cannot serve is reported with its reason and its option changes nothing (the
// drive and the status line stay as they were). 1 when every option was carried out, on the
// session's machine and typing. Without -symbols, a symbol file beside the disc of -disk
// (NAME.sym for the program of -run, else the disc's name with .sym) gives the labels.
int applyProgramOptions(Session& s, const std::vector<ProgramOption>& options);

// The texts typed by the options into the session's typing, also used by the headless runner:
// run"NAME (in capitals) and RETURN.
void typeRunCommand(Session& s, const char* name);
// The text and RETURN.
void typeCommand(Session& s, const char* text);
// Puts the tape on as F9 does and types |tape (only where a disc interface is there to take
// it), run" and RETURN, then RETURN again once the firmware asks for a key: the tape's first
// program loads and runs. 0 when the tape could
// not be read (shown).
int runTape(Session& s, const char* path);
// Each line of the file, with its line feed, and RETURN, the whole file however long (it is
// read as the typing goes). A file that is missing, unreadable or not text is reported and
// changes nothing; 1 when it is being typed.
int typeFile(Session& s, const char* path);
