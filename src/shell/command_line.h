// The program's options: "-disk FILE", "-diskb FILE" (or "-disk-b"), "-snapshot FILE",
// "-run NAME", "-cmd TEXT", "-file PATH", "-pc-drive FOLDER" and "-crtc 0|1", each value one
// whole argument as the shell hands it over; "--bench" (or "-bench") takes no value.
#pragma once
#include <string>
#include <vector>

enum class OptionKind { disk, diskB, snapshot, run, cmd, file, pcDrive, crtcType };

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
  std::string error;
};

extern const char kProgramUsage[];

// The CRTC type of "-crtc": 0 for "0", 1 for "1", -1 for any other text.
int parseCrtcType(const char* text);

// Reads argv[1..argc-1]. Each option word may be written with one dash or two.
ArgumentsVerdict parseProgramArguments(int argc, const char* const* argv,
                                       ProgramArguments& arguments);

// Carries the options out left to right: a disc or snapshot at once, before the first
// instruction; each run, cmd or file option replaces the text typed by an earlier one.
void applyProgramOptions(const std::vector<ProgramOption>& options);

// The texts typed by the options, also used by the headless runner:
// run"NAME (in capitals) and RETURN.
void typeRunCommand(const char* name);
// The text and RETURN.
void typeCommand(const char* text);
// Each line of the file, with its line feed, and RETURN, up to 4095 characters in all;
// a file that cannot be opened changes nothing.
void typeFile(const char* path);
