/*
 * Turns a script of text commands into steps and plays them against an emulated CPC without a
 * window. parseScript cuts each line into tokens, and parseLine finds its entry in kCommands,
 * whose parse function fills a ScriptStep and whose run function later carries it out; a script
 * should run only once every line has parsed. runScript walks the steps with one Runner, which
 * holds the frame clock, the timed key releases and the saved states. Frames are run only in
 * advance(), so the waits and "at" go through it, while the other commands act on the machine
 * between frames. Failures gather through fail() in the ScriptReport, which jsonSummary and
 * resultLine then put into words.
 */
#include "script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "bus/memory.h"
#include "bus/ppi.h"
#include "hostio/user_file.h"
#include "machine/fingerprint.h"
#include "media/screen_bmp.h"
#include "shell/machine.h"
#include "shell/main_loop.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "snapshot/snapshot.h"
#include "video/render.h"
#include "video/screen_text.h"
#include "video/video_clock.h"
#include "z80/z80.h"

// The 3000 and the 25 frames are written out here by hand, so they have to change together with
// kDefaultTimeout and kTapeStoppedFrames.
const char kScriptHelp[] =
    "Script commands, one a line; a line starting with # is a comment. Any command may start\n"
    "with \"at FRAME\": the run first goes on to that frame (counted from power-on).\n"
    "  press KEY... [for N]   hold the keys down (N frames, else until released)\n"
    "  release KEY...|all     let the keys go\n"
    "  type \"TEXT\"            type TEXT as --cmd does; \\r or \\n is RETURN, \\\" and \\\\\n"
    "  wait frames N          run N frames\n"
    "  wait text \"TEXT\" [within N]    until the screen text (as --screen-text) holds TEXT\n"
    "  wait pc ADDR [ram] [within N]  until the processor has run the instruction at ADDR\n"
    "                         (with ram: while RAM, not a ROM, is paged in there)\n"
    "  wait memory ADDR = VALUE [within N]  until the byte at ADDR holds VALUE\n"
    "  wait tape stopped [within N]   until the tape motor has run and stayed off 25 frames\n"
    "  expect text \"TEXT\"     the screen text holds TEXT now\n"
    "  expect memory ADDR = VALUE     the byte at ADDR holds VALUE now\n"
    "  screenshot FILE | save-snapshot FILE | dump ADDR LEN FILE | load FILE ADDR\n"
    "  call ADDR | jump ADDR  the processor calls (returning to where it was) or jumps\n"
    "  disc FILE | tape FILE  put a DSK image in drive A, play a tape from its start\n"
    "  state save NAME        keep the whole machine in memory under NAME (a word): its\n"
    "                         state as an exact snapshot, the discs and the tape, the\n"
    "                         picture, the typing and the keys held, the frame number\n"
    "  state load NAME        go back to the state kept under NAME, which an earlier line\n"
    "                         saves (else the script is refused), as often as wanted\n"
    "Waits time out after 3000 frames unless \"within N\" says otherwise. KEY: a name of\n"
    "CONFIG.CPC with or without KEY_ (ESC, COPY, UP, CTRL, SHIFT, F0, RETURN, SPC, A, 1...),\n"
    "CONTROL, SPACE, or a joystick's JOY0_ or JOY1_ UP, DOWN, LEFT, RIGHT, FIRE, FIRE1-3.\n"
    "Numbers are decimal, or hexadecimal after &, #, $ or 0x. Memory is read as the\n"
    "processor sees it.\n";

namespace {

// Frames a wait may take when its line gives no "within".
constexpr int kDefaultTimeout = 3000;
// 312 scan lines of 64 cycles, 19968 in all. advance() allows twice that, 39936 cycles, before it
// gives up on a frame end.
constexpr int kFirmwareFrameCycles = 312 * 64;
// Between the blocks of a file the firmware stops the motor briefly.
constexpr int kTapeStoppedFrames = 25;
// Tested in the PPI's port C; the bit set counts as the motor running.
constexpr uint8_t kMotorBit = 0x10;
constexpr int kJoystick1Line = 6;

// The quoted flag lets the parsers tell a keyword from the same letters given as text: for is a
// keyword, "for" is not.
struct Token {
  std::string text;
  bool quoted;
};

// Declared ahead because Command::run takes a Runner, which is defined only after the types it
// holds.
struct Runner;

// One kind of command. An empty string from parse means the words were right; run is called only
// when the step's turn comes, so parse can check a whole script without touching the machine.
struct Command {
  const char* name;  // one or two words
  // Reads the words after the name; an error text when they are wrong.
  std::string (*parse)(const std::vector<Token>& args, ScriptStep& step);
  // false ends the script.
  bool (*run)(const ScriptStep& step, Runner& runner);
};

}  // namespace

// A parsed line. The fields are shared by the commands and mean what each parse and run pair
// agrees on, so a change to one of the pair needs the same change in the other.
struct ScriptStep {
  std::string where;   // FILE:LINE, or --do N
  std::string source;  // the line
  // -1 when the line has no "at": the run's frame is never below it, so the step starts at once.
  int at = -1;
  const Command* command = nullptr;
  std::vector<KeyPosition> keys;
  std::string text;  // a text to type or see, or a file
  int address = 0;
  // The byte to compare with, or for "wait pc" 1 when "ram" was given and 0 otherwise.
  int value = 0;
  // For "press", 0 means held until released; for "release", 1 means every key and 0 the listed
  // ones.
  int count = 0;  // frames held, a time-out, frames to wait or bytes to dump
};

// Defined here, where ScriptStep is a complete type, since the steps a Script holds cannot be
// built or destroyed without it.
Script::Script() = default;
Script::~Script() = default;

namespace {

// Splits a line into words and quoted texts. A quote ends a word even without a blank between
// them, so ab"cd" gives the word ab and the text cd. On false, error is set and tokens may already
// hold the earlier words.
bool tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '"') {
      std::string text;
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] != '\\') {
          text += line[i];
          continue;
        }
        // A backslash as the last character leaves i at the end of the line, so the check after
        // the loop reports the missing closing quote.
        if (++i == line.size()) break;
        const char e = line[i];
        // Both escapes become a carriage return, the character used for RETURN, so a typed \n
        // presses RETURN too.
        if (e == 'r' || e == 'n') text += '\r';
        else if (e == '"' || e == '\\') text += e;
        else {
          error = std::string("unknown escape \\") + e;
          return false;
        }
      }
      if (i >= line.size()) {
        error = "a text without its closing quote";
        return false;
      }
      ++i;
      tokens.push_back({text, true});
    } else {
      // A carriage return ends a word as a blank does, so lines from a file with CR LF endings
      // parse the same.
      const size_t end = line.find_first_of(" \t\r\"", i);
      const size_t stop = end == std::string::npos ? line.size() : end;
      tokens.push_back({line.substr(i, stop - i), false});
      i = stop;
    }
  }
  return true;
}

// Decimal, or hexadecimal after &, #, $ or 0x; within 0..maximum.
bool parseNumber(const Token& token, int maximum, int& value) {
  if (token.quoted) return false;
  const char* text = token.text.c_str();
  int base = 10;
  if (*text == '&' || *text == '#' || *text == '$') {
    ++text;
    base = 16;
  } else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text += 2;
    base = 16;
  }
  // strtol alone would skip blanks and accept a sign, or take nothing for 0. Asking for a
  // hexadecimal digit first refuses "-1", "+1" and a lone "&".
  if (!std::isxdigit(static_cast<unsigned char>(*text))) return false;
  errno = 0;
  char* end = nullptr;
  const long number = std::strtol(text, &end, base);
  // A stop before the end of the word refuses it: 12AB without a prefix stops at A, while &12AB
  // gives 4779. errno catches a number too large for a long.
  if (*end || errno || number < 0 || number > maximum) return false;
  value = static_cast<int>(number);
  return true;
}

// Other spellings of keys, translated before the table is searched.
struct KeyAlias {
  const char* name;
  const char* key;  // its name in CONFIG.CPC
};
constexpr KeyAlias kKeyAliases[] = {
    {"CONTROL", "KEY_CTRL"}, {"SPACE", "KEY_SPC"},   {"JOY0_UP", "JOY_UP"},
    {"JOY0_DOWN", "JOY_DOWN"}, {"JOY0_LEFT", "JOY_LEFT"}, {"JOY0_RIGHT", "JOY_RIGHT"},
    {"JOY0_FIRE", "JOY_FIRE1"}, {"JOY0_FIRE1", "JOY_FIRE1"}, {"JOY0_FIRE2", "JOY_FIRE2"},
    {"JOY0_FIRE3", "JOY_FIRE3"}, {"JOY_FIRE", "JOY_FIRE1"},
};

bool findTableKey(const std::string& name, KeyPosition& key) {
  for (int i = 0; i < 80; ++i) {
    const std::string entry = KeyNameTable[i];
    if (entry == name || entry == "KEY_" + name) {
      key = {static_cast<uint8_t>(~(1u << (i % 8))), static_cast<uint8_t>(i / 8)};
      return true;
    }
  }
  return false;
}

bool findKey(std::string name, KeyPosition& key) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The second joystick has its own line, its bits in the first one's order.
  static const char* const kJoystick1[] = {"UP", "DOWN", "LEFT", "RIGHT", "FIRE1", "FIRE2",
                                           "FIRE3"};
  if (name.rfind("JOY1_", 0) == 0) {
    const std::string part = name.substr(5) == "FIRE" ? "FIRE1" : name.substr(5);
    for (int bit = 0; bit < 7; ++bit) {
      if (part == kJoystick1[bit]) {
        key = {static_cast<uint8_t>(~(1u << bit)), kJoystick1Line};
        return true;
      }
    }
    return false;
  }
  // The name changes while the loop goes on, which does no harm as long as no alias leads to a
  // name that is itself an alias.
  for (const KeyAlias& alias : kKeyAliases) {
    if (name == alias.name) name = alias.key;
  }
  return findTableKey(name, key);
}

// Collects keys up to an unquoted "for" when allowFor is set. Without it "for" is looked up as a
// key like any other word, and every argument has to be a key.
std::string parseKeys(const std::vector<Token>& args, ScriptStep& step, bool allowFor) {
  size_t i = 0;
  for (; i < args.size() && !(allowFor && args[i].text == "for" && !args[i].quoted); ++i) {
    KeyPosition key;
    if (args[i].quoted || !findKey(args[i].text, key)) return "no key named " + args[i].text;
    step.keys.push_back(key);
  }
  if (step.keys.empty()) return "which key?";
  if (i == args.size()) return "";
  // Exactly one number must follow "for". 0 is refused because runPress takes a count of 0 as no
  // time limit.
  if (i + 2 != args.size() || !parseNumber(args[i + 1], 1000000, step.count) || !step.count) {
    return "\"for\" takes a number of frames";
  }
  return "";
}

std::string parsePress(const std::vector<Token>& args, ScriptStep& step) {
  return parseKeys(args, step, true);
}

std::string parseRelease(const std::vector<Token>& args, ScriptStep& step) {
  if (args.size() == 1 && args[0].text == "all" && !args[0].quoted) {
    // Marks "all" for runRelease. The parseKeys call below leaves count at 0, so the two forms
    // stay apart.
    step.count = 1;
    return "";
  }
  return parseKeys(args, step, false);
}

std::string parseText(const std::vector<Token>& args, ScriptStep& step) {
  if (args.size() != 1 || !args[0].quoted) return "a text in double quotes";
  step.text = args[0].text;
  return "";
}

std::string parseFile(const std::vector<Token>& args, ScriptStep& step) {
  if (args.size() != 1) return "one file name";
  step.text = args[0].text;
  return step.text.empty() ? "an empty file name" : "";
}

// A state name must be a bare word; parseScript compares these names as written, so case counts.
std::string parseStateName(const std::vector<Token>& args, ScriptStep& step) {
  if (args.size() != 1 || args[0].quoted || args[0].text.empty()) return "one state name, a word";
  step.text = args[0].text;
  return "";
}

std::string parseAddress(const std::vector<Token>& args, ScriptStep& step) {
  if (args.size() != 1 || !parseNumber(args[0], 0xFFFF, step.address)) return "an address";
  return "";
}

// The optional "within N" that ends a wait's words.
std::string parseWithin(const std::vector<Token>& args, size_t from, ScriptStep& step) {
  // The default goes in first and is kept when the line ends at from. "within 0" is refused, so
  // every wait that parses here has at least one frame to run.
  step.count = kDefaultTimeout;
  if (args.size() == from) return "";
  if (args.size() != from + 2 || args[from].text != "within" ||
      !parseNumber(args[from + 1], 100000000, step.count) || !step.count) {
    return "\"within\" and a number of frames";
  }
  return "";
}

// 0 is accepted here and makes the wait return without running a frame.
std::string parseFrames(const std::vector<Token>& args, ScriptStep& step) {
  if (args.size() != 1 || !parseNumber(args[0], 100000000, step.count)) return "a number of frames";
  return "";
}

std::string parseTextWait(const std::vector<Token>& args, ScriptStep& step) {
  if (args.empty() || !args[0].quoted) return "a text in double quotes";
  step.text = args[0].text;
  return parseWithin(args, 1, step);
}

// ADDR [ram]: with ram, only while RAM is paged in at ADDR.
std::string parsePcWait(const std::vector<Token>& args, ScriptStep& step) {
  if (args.empty() || !parseNumber(args[0], 0xFFFF, step.address)) return "an address";
  // Being 0 or 1, the flag also counts the words it used, so the next line looks for "within" one
  // place further on when "ram" is there.
  step.value = args.size() > 1 && args[1].text == "ram" && !args[1].quoted;
  return parseWithin(args, 1 + step.value, step);
}

// ADDR = VALUE
std::string parseByte(const std::vector<Token>& args, ScriptStep& step) {
  // "=" has to stand as a word of its own: &4000=1 is a single token and is refused. Words after
  // VALUE are left for the caller, which either reads "within" from them or refuses them.
  if (args.size() < 3 || !parseNumber(args[0], 0xFFFF, step.address) || args[1].text != "=" ||
      !parseNumber(args[2], 0xFF, step.value)) {
    return "ADDR = VALUE, a byte";
  }
  return "";
}

std::string parseMemoryWait(const std::vector<Token>& args, ScriptStep& step) {
  const std::string error = parseByte(args, step);
  return error.empty() ? parseWithin(args, 3, step) : error;
}

std::string parseMemoryExpect(const std::vector<Token>& args, ScriptStep& step) {
  const std::string error = parseByte(args, step);
  return error.empty() && args.size() != 3 ? "ADDR = VALUE" : error;
}

std::string parseTapeWait(const std::vector<Token>& args, ScriptStep& step) {
  if (args.empty() || args[0].text != "stopped") return "wait tape stopped";
  return parseWithin(args, 1, step);
}

// A length of up to 0x10000 covers the whole address space once; runDump wraps at its top.
std::string parseDump(const std::vector<Token>& args, ScriptStep& step) {
  if (args.size() != 3 || !parseNumber(args[0], 0xFFFF, step.address) ||
      !parseNumber(args[1], 0x10000, step.count) || args[2].text.empty()) {
    return "ADDR LEN FILE";
  }
  step.text = args[2].text;
  return "";
}

std::string parseLoad(const std::vector<Token>& args, ScriptStep& step) {
  if (args.size() != 2 || args[0].text.empty() || !parseNumber(args[1], 0xFFFF, step.address)) {
    return "FILE ADDR";
  }
  step.text = args[0].text;
  return "";
}

// Keys pressed "for N", to be let go when the run's frame reaches this one.
struct Release {
  int frame;
  std::vector<KeyPosition> keys;
};

// What state save keeps beside the snapshot: the media, which no snapshot holds, the picture
// drawn so far, and the script's own clock, typing and keys to let go.
struct SavedState {
  std::vector<uint8_t> snapshot;
  std::unique_ptr<DiscImage[]> drives = std::make_unique<DiscImage[]>(kDriveCount);
  TapeInput tape;
  std::vector<uint32_t> picture;
  std::unique_ptr<DrawnCells> drawn = std::make_unique<DrawnCells>();
  Typing typing{};
  int frame = 0;
  std::vector<Release> releases;
  bool tapeRan = false;
  int tapeOffFrames = 0;
};

// The run: the frame the machine is at (counted from power-on, set back by state load), the
// frames run, the keys to let go, the states kept, the results.
struct Runner {
  Session& session;
  ScriptReport& report;
  const ScriptRun& run;
  int frame = 0;
  // Only ever goes up. The frame limit and the reported total use it, so a script that keeps going
  // back to a state still meets its limit.
  int framesRun = 0;
  // Pending "for N" releases, in the order they were pressed and not by frame, so advance() looks
  // at all of them.
  std::vector<Release> releases;
  // Whether the motor was seen on since the last "wait tape" began, and for how many frames in a
  // row it has been off; advance() keeps both up to date.
  bool tapeRan = false;
  int tapeOffFrames = 0;
  std::map<std::string, SavedState> states;
};

// A key is down when its matrix bit is 0. With mask 0xF7 a line at 0xFF becomes 0xF7, and
// releaseKeys sets that one bit again, leaving other keys on the line as they were.
void pressKeys(Cpc& c, const std::vector<KeyPosition>& keys) {
  for (const KeyPosition& key : keys) c.keyboardMatrix[key.line & 0x0F] &= key.mask;
}

void releaseKeys(Cpc& c, const std::vector<KeyPosition>& keys) {
  for (const KeyPosition& key : keys) {
    c.keyboardMatrix[key.line & 0x0F] |= static_cast<uint8_t>(~key.mask);
  }
}

// The watch on the processor's address, chained before a hook already there (the PC drive).
struct AddressWatch {
  int (*chained)(Cpc& c);
  uint16_t address;
  bool ramOnly;
  bool active;
  bool reached;
};
// One for the whole file, because the hook is a plain function that is handed only the Cpc. Only
// one address can be watched at a time.
AddressWatch watch;

// Whether a fetch from the address comes from ROM. The two enable bits count as on when 0: bit 2
// for the lower ROM below 0x4000, bit 3 for the upper one from 0xC000. Between them there is only
// RAM. With a config byte of 0x04, address 0 reads RAM but 0xC000 still ROM. A paged Multiface
// counts as ROM too.
bool romAt(const Cpc& c, uint16_t address) {
  const GateArray& gateArray = c.gateArray;
  if (address < 0x4000) return !(gateArray.romConfigByte & 0x04) || gateArray.multifacePaged;
  return address >= 0xC000 && !(gateArray.romConfigByte & 0x08);
}

// Called at opcode fetches while the watch is on. The earlier hook goes first, so PC is read after
// anything that hook did to it. Once reached is set, later passes over the address change nothing
// until stopWatching clears it.
int watchAddress(Cpc& c) {
  if (watch.chained) watch.chained(c);
  const uint16_t pc = c.z80.PC;
  if (pc == watch.address && !watch.reached && !(watch.ramOnly && romAt(c, pc))) {
    // The run of instructions ends after this one, and the frame's run with it.
    watch.reached = true;
    c.events.quitRequested = 1;
    endProcessorRun(c);
  }
  return 0;
}

// The PC drive puts its own hook back when switched on or off.
void keepWatching(Cpc& c) {
  // Without this test a second call would chain watchAddress to itself, and the next fetch would
  // recurse without end.
  if (c.opcodeFetchHook == watchAddress) return;
  watch.chained = c.opcodeFetchHook;
  c.opcodeFetchHook = watchAddress;
}

void stopWatching(Cpc& c) {
  // The earlier hook is put back only while ours is still in place; a hook set since then is left
  // alone. With no watch on, this only clears the record, so it may be called at any time.
  if (c.opcodeFetchHook == watchAddress) c.opcodeFetchHook = watch.chained;
  watch = {};
}

std::string hex(int value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "&%0*X", digits, value);
  return text;
}

// The screen text ends in blank rows more often than not, so trailing newlines are cut and exactly
// one put back.
std::string screenSeen(Cpc& c) {
  std::string text = screenText(c);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return "the screen shows:\n" + text + "\n";
}

// Every failure goes to stderr, but the report keeps only the first message and the first status
// that is not 0, so later ones cannot hide the cause. It returns false so that a run function can
// end the script with "return fail(...)".
bool fail(Runner& runner, const ScriptStep& step, int status, const std::string& message) {
  const std::string text = step.where + ": " + step.source + ": " + message;
  std::fprintf(stderr, "vireon-headless: %s\n", text.c_str());
  // Only the first line is kept, as a message may carry a whole screen of text after it.
  if (runner.report.failure.empty()) runner.report.failure = text.substr(0, text.find('\n'));
  if (runner.report.status == 0) runner.report.status = status;
  return false;
}

// One frame of the script's clock: up to a frame end, or the emulated time of two frames when
// the CPC ends none; a watched address reached ends it early. false when the run must end.
bool advance(const ScriptStep& step, Runner& runner) {
  const int limit = runner.run.frameLimit;
  // Tested before the frame runs, so a limit of 100 lets exactly 100 frames through. 0 or less
  // means no limit.
  if (limit > 0 && runner.framesRun >= limit) {
    return fail(runner, step, kExitFailedScript,
                "the run reached its limit of " + std::to_string(limit) + " frames");
  }
  Cpc& c = runner.session.machine;
  // Done before every frame because the hook may have been replaced during the last one.
  if (watch.active) keepWatching(c);
  // The second argument is the cycle count at which to give up, so a program that stops the frame
  // signal cannot hang a wait. Such a stretch still counts as one frame below.
  const int ended = runFrame(runner.session, c.frameCycles + 2 * kFirmwareFrameCycles);
  // The watch's own request to quit is withdrawn here, or the script would end as if the user had
  // quit. A request that brings an exit status is left standing.
  if (watch.reached && c.events.quitRequested && c.events.exitStatus < 0) {
    c.events.quitRequested = 0;
    // Stopped partway through a frame: the clock, the key releases and the tape count wait until a
    // frame is finished.
    if (!ended) return true;
  }
  ++runner.frame;
  ++runner.framesRun;
  // Hashes are printed only for a true frame end, not when the time ran out.
  if (ended && runner.run.frameHashes) printFrameHashes(c, runner.frame);
  // The index moves on only when an entry stays, since erasing brings the next one into the same
  // place.
  for (size_t i = 0; i < runner.releases.size();) {
    if (runner.releases[i].frame > runner.frame) {
      ++i;
      continue;
    }
    releaseKeys(c, runner.releases[i].keys);
    runner.releases.erase(runner.releases.begin() + static_cast<long>(i));
  }
  const bool motor = c.ppi.portCValue & kMotorBit;
  runner.tapeRan |= motor;
  // Counts frames in a row, so a motor that comes on again starts the count over.
  runner.tapeOffFrames = motor ? 0 : runner.tapeOffFrames + 1;
  // A stop asks the run to end as well: it is a failure, not the end of the script.
  if (c.emulationStopped) {
    return fail(runner, step, kExitMachineStopped, "the processor stopped at " + hex(c.z80.PC, 4) +
                                                " (an unknown instruction or the break trap)");
  }
  // Ends the script without a failure, unlike the stop above.
  if (c.events.quitRequested) return false;
  return true;
}

// Returns at once; the key is seen by the machine only when a later step runs frames. Pressed at
// frame 100 "for 5", it is let go when the clock reaches 105, after five frames.
bool runPress(const ScriptStep& step, Runner& runner) {
  pressKeys(runner.session.machine, step.keys);
  if (step.count) runner.releases.push_back({runner.frame + step.count, step.keys});
  return true;
}

// "all" puts every line back to 0xFF, no key down, and also drops the pending releases, which
// would otherwise let go of keys pressed after this line.
bool runRelease(const ScriptStep& step, Runner& runner) {
  if (step.count) {
    for (uint32_t& line : runner.session.machine.keyboardMatrix) line = 0xFF;
    runner.releases.clear();
  } else {
    releaseKeys(runner.session.machine, step.keys);
  }
  return true;
}

bool runType(const ScriptStep& step, Runner& runner) {
  typeHostText(runner.session, step.text.c_str());
  return true;
}

bool runWaitFrames(const ScriptStep& step, Runner& runner) {
  // Taken from the run's frame, which no step but "state load" sets back, so the end stays valid
  // throughout the loop.
  const int end = runner.frame + step.count;
  while (runner.frame < end) {
    if (!advance(step, runner)) return false;
  }
  return true;
}

// A wait: frames run until the condition holds, at most the step's time-out.
bool waitFor(const ScriptStep& step, Runner& runner, bool (*holds)(const ScriptStep&, Runner&),
             std::string (*seen)(const ScriptStep&, Runner&)) {
  const int deadline = runner.frame + step.count;
  // The condition is tested before any frame runs, so one that already holds passes at once, and
  // again after the last frame before giving up. With "within 3" it is tested up to four times.
  // seen is called only for the failure text.
  while (!holds(step, runner)) {
    if (runner.frame >= deadline) {
      return fail(runner, step, kExitFailedScript,
                  "not seen within " + std::to_string(step.count) + " frames (frame " +
                      std::to_string(runner.frame) + "); " + seen(step, runner));
    }
    if (!advance(step, runner)) return false;
  }
  return true;
}

bool screenHolds(const ScriptStep& step, Runner& runner) {
  return screenText(runner.session.machine).find(step.text) != std::string::npos;
}

std::string seenScreen(const ScriptStep&, Runner& runner) {
  return screenSeen(runner.session.machine);
}

bool memoryHolds(const ScriptStep& step, Runner& runner) {
  // The processor's view is read, so the paging at this moment decides whether a ROM or RAM byte
  // is compared.
  return readMemoryByte(runner.session.machine, static_cast<uint16_t>(step.address)) == step.value;
}

std::string seenMemory(const ScriptStep& step, Runner& runner) {
  return hex(step.address, 4) + " holds " +
         hex(readMemoryByte(runner.session.machine, static_cast<uint16_t>(step.address)), 2);
}

bool addressReached(const ScriptStep&, Runner&) { return watch.reached; }

std::string seenAddress(const ScriptStep&, Runner& runner) {
  Cpc& c = runner.session.machine;
  return "the processor is at " + hex(c.z80.PC, 4) + "; " + screenSeen(c);
}

// tapeRan is needed because the motor is also off before a tape starts; without it the wait would
// pass after 25 idle frames.
bool tapeStopped(const ScriptStep&, Runner& runner) {
  return runner.tapeRan && runner.tapeOffFrames >= kTapeStoppedFrames;
}

std::string seenTape(const ScriptStep&, Runner& runner) {
  Cpc& c = runner.session.machine;
  return std::string("the motor is ") + (c.ppi.portCValue & kMotorBit ? "on" : "off") + "; " +
         screenSeen(c);
}

bool runWaitText(const ScriptStep& step, Runner& runner) {
  return waitFor(step, runner, screenHolds, seenScreen);
}

bool runWaitMemory(const ScriptStep& step, Runner& runner) {
  return waitFor(step, runner, memoryHolds, seenMemory);
}

// The watch is set up afresh, so an earlier visit to the address does not count and the
// instruction must be run after this line starts. The fields are filled before the hook goes in,
// and the watch is removed only after waitFor has read it.
bool runWaitPc(const ScriptStep& step, Runner& runner) {
  Cpc& c = runner.session.machine;
  stopWatching(c);
  watch.address = static_cast<uint16_t>(step.address);
  watch.ramOnly = step.value;
  watch.active = true;
  keepWatching(c);
  const bool reached = waitFor(step, runner, addressReached, seenAddress);
  stopWatching(c);
  return reached;
}

bool runWaitTape(const ScriptStep& step, Runner& runner) {
  // Starting over means the motor has to run during this wait; a tape that stopped before the line
  // does not satisfy it.
  runner.tapeRan = false;
  runner.tapeOffFrames = 0;
  return waitFor(step, runner, tapeStopped, seenTape);
}

// An expectation is noted and the script goes on.
bool expect(const ScriptStep& step, Runner& runner, bool passed, const std::string& seen) {
  runner.report.expectations.push_back({step.where, step.source, passed, passed ? "" : seen});
  // The false that fail returns is dropped on purpose: the status is set, but the remaining lines
  // still run and each expectation gets its own entry in the report.
  if (!passed) fail(runner, step, kExitFailedScript, "not so; " + seen);
  return true;
}

bool runExpectText(const ScriptStep& step, Runner& runner) {
  return expect(step, runner, screenHolds(step, runner), screenSeen(runner.session.machine));
}

bool runExpectMemory(const ScriptStep& step, Runner& runner) {
  return expect(step, runner, memoryHolds(step, runner), seenMemory(step, runner));
}

// Shared by the commands that hand a file to another module, which has already reported the
// details when done is false.
bool fileDone(const ScriptStep& step, Runner& runner, bool done) {
  return done || fail(runner, step, 1, "the file " + step.text + " failed (see above)");
}

bool runScreenshot(const ScriptStep& step, Runner& runner) {
  return fileDone(step, runner, saveScreenBmp(runner.session.machine.frameBuffer, step.text.c_str()));
}

bool runSaveSnapshot(const ScriptStep& step, Runner& runner) {
  return fileDone(step, runner, saveSnapshot(runner.session.machine, step.text.c_str(),
                                             runner.run.snapshotForm));
}

bool runStateSave(const ScriptStep& step, Runner& runner) {
  Session& s = runner.session;
  const Cpc& c = s.machine;
  // Creates the entry, or overwrites the one of that name when the script saves it again.
  SavedState& state = runner.states[step.text];
  state.snapshot = exactSnapshot(s.machine);
  for (int drive = 0; drive < kDriveCount; ++drive) state.drives[drive] = c.discDrives[drive];
  state.tape = c.tapeInput;
  state.picture.assign(std::begin(c.frameBuffer), std::end(c.frameBuffer));
  *state.drawn = c.drawnCells;
  state.typing = s.typing;
  state.frame = runner.frame;
  state.releases = runner.releases;
  state.tapeRan = runner.tapeRan;
  state.tapeOffFrames = runner.tapeOffFrames;
  return true;
}

// The media first, so that the snapshot finds its tape in the deck; the picture after it, as
// a load forgets what was drawn. A typed file being read goes on being read.
bool runStateLoad(const ScriptStep& step, Runner& runner) {
  Session& s = runner.session;
  Cpc& c = s.machine;
  // The name is sure to be there: parseScript refuses a load without an earlier save, and a
  // failing step ends the run. The state is only read, so it can be loaded again.
  const SavedState& state = runner.states.at(step.text);
  for (int drive = 0; drive < kDriveCount; ++drive) c.discDrives[drive] = state.drives[drive];
  c.tapeInput = state.tape;
  if (!loadSnapshotBytes(c, state.snapshot, ("state " + step.text).c_str())) {
    return fail(runner, step, 1, "the state " + step.text + " cannot be loaded (see above)");
  }
  std::copy(state.picture.begin(), state.picture.end(), c.frameBuffer);
  c.drawnCells = *state.drawn;
  // The stream being typed from is a host file whose position was not saved, so the present one is
  // kept while the rest of the typing goes back.
  std::FILE* source = s.typing.source;
  s.typing = state.typing;
  s.typing.source = source;
  // Later "at" lines count from the frame set back: after loading a state kept at 200, "at 300"
  // runs 100 frames, even if the run had been at 500. framesRun is not touched.
  runner.frame = state.frame;
  runner.releases = state.releases;
  runner.tapeRan = state.tapeRan;
  runner.tapeOffFrames = state.tapeOffFrames;
  return true;
}

bool runDump(const ScriptStep& step, Runner& runner) {
  std::string bytes;
  for (int i = 0; i < step.count; ++i) {
    // The address wraps at 16 bits: two bytes from &FFFF are those at &FFFF and &0000.
    bytes += static_cast<char>(
        readMemoryByte(runner.session.machine, static_cast<uint16_t>(step.address + i)));
  }
  ReplacedFile file;
  const bool written = beginReplacingFile(step.text.c_str(), &file) &&
                       writeReplacingFile(&file, bytes.data(), bytes.size());
  // Kept at once, as finishing the file may change errno. The message uses this value when opening
  // or writing failed, and the later errno when only the finish did.
  const int error = errno;
  // finishReplacingFile is called after a failed write too and told of it through written, as long
  // as a file was opened.
  if (file.fd >= 0 && finishReplacingFile(&file, written) && written) return true;
  return fail(runner, step, 1,
              "cannot write " + step.text + ": " + std::strerror(written ? errno : error));
}

// The whole file is read and its size checked before the first byte is stored, so a refused file
// leaves memory unchanged. An empty file loads nothing and succeeds; a long one wraps past &FFFF
// to 0.
bool runLoad(const ScriptStep& step, Runner& runner) {
  std::ifstream in(step.text, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  if (!in.good() && !in.eof()) {
    return fail(runner, step, 1, "cannot read " + step.text + ": " + std::strerror(errno));
  }
  const std::string bytes = contents.str();
  if (!in || bytes.size() > 0x10000) {
    return fail(runner, step, 1, "cannot read " + step.text + " (missing, a folder or over 64 KiB)");
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    writeMemoryByte(runner.session.machine, static_cast<uint16_t>(step.address + i),
                    static_cast<uint8_t>(bytes[i]));
  }
  return true;
}

bool runCall(const ScriptStep& step, Runner& runner) {
  Cpc& c = runner.session.machine;
  Z80State& z80 = c.z80;
  // Pushes the return address as the Z80's CALL does, low byte at the lower address. With PC &1234
  // and SP &C000, SP becomes &BFFE, which holds &34, and &BFFF holds &12. The routine itself runs
  // only when a later step runs frames.
  z80.SP = static_cast<uint16_t>(z80.SP - 2);
  writeMemoryByte(c, z80.SP, static_cast<uint8_t>(z80.PC));
  writeMemoryByte(c, static_cast<uint16_t>(z80.SP + 1), static_cast<uint8_t>(z80.PC >> 8));
  z80.PC = static_cast<uint16_t>(step.address);
  return true;
}

bool runJump(const ScriptStep& step, Runner& runner) {
  runner.session.machine.z80.PC = static_cast<uint16_t>(step.address);
  return true;
}

bool runDisc(const ScriptStep& step, Runner& runner) {
  return fileDone(step, runner, insertDisc(runner.session.machine, step.text.c_str()));
}

bool runTape(const ScriptStep& step, Runner& runner) {
  return fileDone(step, runner, insertTape(runner.session.machine, step.text.c_str()));
}

// The order of the entries does not matter, as no one-word name is also the first word of a longer
// one. A name may have at most two words, split at its single blank.
const Command kCommands[] = {
    {"press", parsePress, runPress},
    {"release", parseRelease, runRelease},
    {"type", parseText, runType},
    {"wait frames", parseFrames, runWaitFrames},
    {"wait text", parseTextWait, runWaitText},
    {"wait pc", parsePcWait, runWaitPc},
    {"wait memory", parseMemoryWait, runWaitMemory},
    {"wait tape", parseTapeWait, runWaitTape},
    {"expect text", parseText, runExpectText},
    {"expect memory", parseMemoryExpect, runExpectMemory},
    {"screenshot", parseFile, runScreenshot},
    {"save-snapshot", parseFile, runSaveSnapshot},
    {"dump", parseDump, runDump},
    {"load", parseLoad, runLoad},
    {"call", parseAddress, runCall},
    {"jump", parseAddress, runJump},
    {"disc", parseFile, runDisc},
    {"tape", parseFile, runTape},
    {"state save", parseStateName, runStateSave},
    {"state load", parseStateName, runStateLoad},
};

// The command named by the first one or two words; their count in words.
const Command* findCommand(const std::vector<Token>& tokens, size_t from, size_t& words) {
  // The caller must make sure that tokens[from] exists. words is set only when a command is found.
  for (const Command& command : kCommands) {
    const std::string name = command.name;
    const size_t blank = name.find(' ');
    if (blank == std::string::npos) {
      if (tokens[from].text != name || tokens[from].quoted) continue;
      words = 1;
      return &command;
    }
    if (from + 1 < tokens.size() && tokens[from].text == name.substr(0, blank) &&
        tokens[from + 1].text == name.substr(blank + 1)) {
      words = 2;
      return &command;
    }
  }
  return nullptr;
}

// Needs at least one token. In "at 100 wait frames 5" the command starts at token 2 and takes two
// words, which leaves 5 as its only argument.
std::string parseLine(const std::vector<Token>& tokens, ScriptStep& step) {
  size_t from = 0;
  if (tokens[0].text == "at" && !tokens[0].quoted) {
    // Three tokens at least, so that a command word follows the frame and findCommand has
    // something to read.
    if (tokens.size() < 3 || !parseNumber(tokens[1], 100000000, step.at)) {
      return "\"at\" takes a frame and a command";
    }
    from = 2;
  }
  size_t words = 0;
  step.command = findCommand(tokens, from, words);
  if (!step.command) return "unknown command " + tokens[from].text;
  const std::vector<Token> args(tokens.begin() + static_cast<long>(from + words), tokens.end());
  return step.command->parse(args, step);
}

std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

// Adds to lines without clearing them, so several sources can be joined into one script. Numbering
// starts at 1 for each file.
bool readScriptFile(const char* path, std::vector<ScriptLine>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vireon-headless: cannot read the script %s: %s\n", path,
                 std::strerror(errno));
    return false;
  }
  int number = 0;
  for (std::string text; std::getline(in, text);) lines.push_back({path, ++number, text});
  // getline ends the loop both at the end of the file and on a read error; bad() tells the error
  // apart.
  if (in.bad()) {
    std::fprintf(stderr, "vireon-headless: cannot read the script %s\n", path);
    return false;
  }
  return true;
}

// Goes on after a wrong line so that one pass reports them all. Wrong steps are added too, perhaps
// with a null command, so the script may be run only when this returns true.
bool parseScript(const std::vector<ScriptLine>& lines, Script& script) {
  bool good = true;
  std::vector<std::string> saved;  // the states the lines so far save
  for (const ScriptLine& line : lines) {
    const size_t first = line.text.find_first_not_of(" \t\r");
    if (first == std::string::npos || line.text[first] == '#') continue;
    ScriptStep step;
    // A line without a file name was given by --do and is named by its number alone.
    step.where = line.file.empty() ? "--do " + std::to_string(line.number)
                                   : line.file + ":" + std::to_string(line.number);
    const size_t last = line.text.find_last_not_of(" \t\r");
    step.source = line.text.substr(first, last + 1 - first);
    std::vector<Token> tokens;
    std::string error;
    if (tokenize(line.text, tokens, error)) error = parseLine(tokens, step);
    // The lines run in their order: a state no earlier line saves can never be loaded.
    if (error.empty() && step.command->run == runStateSave) saved.push_back(step.text);
    if (error.empty() && step.command->run == runStateLoad &&
        std::find(saved.begin(), saved.end(), step.text) == saved.end()) {
      error = "no earlier line saves a state named " + step.text;
    }
    if (!error.empty()) {
      std::fprintf(stderr, "vireon-headless: %s: %s: %s\n", step.where.c_str(),
                   step.source.c_str(), error.c_str());
      good = false;
    }
    script.steps.push_back(step);
  }
  return good;
}

// One line a frame: the frame number, then the hash of the picture and that of the machine, each
// as 16 hexadecimal digits.
void printFrameHashes(const Cpc& c, int frame) {
  std::printf("%d %016llx %016llx\n", frame, static_cast<unsigned long long>(pictureHash(c)),
              static_cast<unsigned long long>(machineHash(c)));
}

void runScript(Session& s, const Script& script, const ScriptRun& run, ScriptReport& report) {
  // The values follow the order of Runner's members, so a member added in the middle needs its
  // place here.
  Runner runner{s, report, run, 0, 0, {}, false, 0, {}};
  for (const ScriptStep& step : script.steps) {
    // A step whose "at" frame has already passed runs at once.
    bool going = true;
    while (going && runner.frame < step.at) going = advance(step, runner);
    if (!going || !step.command->run(step, runner)) break;
  }
  // Reached however the loop ended, so the machine is not left with a hook into this file.
  stopWatching(s.machine);
  report.frames = runner.framesRun;
}

// status is passed in rather than taken from the report, so the caller decides the final one. An
// empty failure is written as null, not as an empty text.
std::string jsonSummary(const ScriptReport& report, int status, double emulatedSeconds,
                        double hostSeconds) {
  char numbers[160];
  std::snprintf(numbers, sizeof numbers,
                "{\"status\": %d, \"frames\": %d, \"emulated_seconds\": %.3f, "
                "\"host_seconds\": %.3f, ",
                status, report.frames, emulatedSeconds, hostSeconds);
  std::string json = numbers;
  json += "\"failure\": " + (report.failure.empty() ? "null" : jsonText(report.failure));
  json += ", \"expectations\": [";
  for (size_t i = 0; i < report.expectations.size(); ++i) {
    const Expectation& e = report.expectations[i];
    json += (i ? ", " : "") + std::string("{\"where\": ") + jsonText(e.where) +
            ", \"command\": " + jsonText(e.command) +
            ", \"passed\": " + (e.passed ? "true" : "false") + ", \"seen\": " + jsonText(e.seen) +
            "}";
  }
  return json + "]}";
}

// Gives, for example, "demo: pass (120 frames)", or "demo: fail, status 1 (120 frames): " and the
// first failure.
std::string resultLine(const std::string& name, const ScriptReport& report, int status) {
  std::string line = name + ": " + (status ? "fail, status " + std::to_string(status) : "pass");
  line += " (" + std::to_string(report.frames) + " frames)";
  if (!report.failure.empty()) line += ": " + report.failure;
  return line;
}
