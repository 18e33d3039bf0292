// Scripted runs of the headless runner: a timeline of key presses, typed text, waits for a
// condition with a time-out, expectations and file results, one command a line (the language
// is described in kScriptHelp and the README's "Testing your CPC program").
#pragma once
#include <string>
#include <vector>

#include "snapshot/snapshot.h"

struct Session;

constexpr int kExitFailedScript = 4;  // an expectation failed or a wait timed out
constexpr int kExitBadScript = 2;
constexpr int kExitMachineStopped = 3;  // stopped for the debugger

extern const char kScriptHelp[];

// One line of script: a file's line, or a --do option's text (file empty).
struct ScriptLine {
  std::string file;
  int number;
  std::string text;
};

// The lines of a script file, numbered from 1, added to lines; false (and a message on
// stderr naming the file) when it cannot be read.
bool readScriptFile(const char* path, std::vector<ScriptLine>& lines);

struct ScriptStep;
struct Script {
  std::vector<ScriptStep> steps;
  Script();
  ~Script();
};

// Reads the commands; false after printing each bad line and why on stderr.
bool parseScript(const std::vector<ScriptLine>& lines, Script& script);

// What a run of a script gave: each expectation, and the first failure.
struct Expectation {
  std::string where;    // FILE:LINE
  std::string command;  // the line's text
  bool passed;
  std::string seen;     // what the machine showed when it failed
};
struct ScriptReport {
  int status = 0;        // 0, kExitFailedScript, or 1 when a file could not be read or written
  int frames = 0;        // frame ends run
  std::string failure;   // the first failure's message, empty when none
  std::vector<Expectation> expectations;
};

// How a script runs: frameLimit > 0 ends the run after that many frames, a failure when the
// script is not done; frameHashes prints the line of --frame-hashes at each frame end;
// save-snapshot writes snapshots of that form.
struct ScriptRun {
  int frameLimit = 0;
  bool frameHashes = false;
  SnapshotForm snapshotForm = SnapshotForm::plain;
};

// Runs the session's started machine through the script, then on until the program asks for
// nothing more. Failures are printed on stderr with the script's line and what was seen.
void runScript(Session& s, const Script& script, const ScriptRun& run, ScriptReport& report);

// The line of --frame-hashes: the frame's number, a hash of the frame buffer and one of the
// processor's registers and the RAM.
void printFrameHashes(const Cpc& c, int frame);

// The summary for --json, one line: frames, emulated and host seconds, the exit status and
// each expectation.
std::string jsonSummary(const ScriptReport& report, int status, double emulatedSeconds,
                        double hostSeconds);

// The line --jobs prints for a script: its name, pass or fail with the status, the frames run
// and the first failure.
std::string resultLine(const std::string& name, const ScriptReport& report, int status);
