// The command line: "-disk", "-snapshot", "-run", "-cmd" and "-file" options.
#pragma once

constexpr int kCommandArgumentSize = 256;
extern char commandArgument[kCommandArgumentSize];  // argument of the option being handled

// What the snapshot option does; null while the machine has no snapshots.
struct CommandLineActions {
  void (*loadSnapshot)(const char* path);
};
extern CommandLineActions commandLineActions;

// Handles the options of the command line (without the program name), left to right.
void scanCommandLine(const char* text);

// The texts typed by the options, also used by the headless runner:
// run"NAME (in capitals) and RETURN.
void typeRunCommand(const char* name);
// The text and RETURN.
void typeCommand(const char* text);
// Each line of the file, with its line feed, and RETURN, up to 4095 characters in all;
// a file that cannot be opened changes nothing.
void typeFile(const char* path);
