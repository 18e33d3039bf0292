// vireon-headless: runs the CPC without a window for a number of frames, from a snapshot or
// with a disc in the drive and text typed into it, then saves or prints what the screen and
// memory show.
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "capture/avi.h"
#include "capture/ym.h"
#include "disc/disc.h"
#include "host/gdb_server.h"
#include "hostio/avi_file.h"
#include "media/disc_file.h"
#include "media/screen_bmp.h"
#include "media/tape_file.h"
#include "platform/headless_platform.h"
#include "hostio/platform.h"
#include "platform/sdl_bitmap.h"
#include "shell/command_line.h"
#include "shell/input_files.h"
#include "shell/machine.h"
#include "shell/main_loop.h"
#include "shell/rewind.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "snapshot/snapshot.h"
#include "tape/cassette.h"
#include "ui/debugger.h"
#include "ui/disassembler.h"
#include "video/render.h"
#include "video/screen_text.h"
#include "z80/z80.h"
#include "jobs.h"
#include "script.h"

namespace {

// Runs one emulated CPC to a frame limit or the end of a script, then saves or prints its state
// and sums up the run in the exit status. main reads the options and either leaves the scripts to
// child processes through runScriptJobs or builds one Session, in a fixed order: platform,
// machine, input checks, options with tape and snapshot, then recordings. runFrames or runScript
// moves the session on; the outputs are made while the machine is still up, and stopMachine comes
// after them. The signal handler and the platform's callbacks take no context, so they share
// file-level variables with main.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 3;
// SIGINT is 2 and SIGTERM 15, which gives 130 and 143.
constexpr int kExitSignalBase = 128;  // as a shell reports a program a signal ended

// parseArguments prints the script help straight after this text; the blank line at its end keeps
// the two apart.
const char kUsage[] =
    "usage: vireon-headless [options]\n"
    "Runs the CPC without a window from the current directory.\n"
    "  --config FILE      settings file (default ./CONFIG.CPC)\n"
    "  --disk FILE        DSK image in drive A from the start, as -disk does\n"
    "  --disk-b FILE      DSK image in drive B from the start, as -disk-b does\n"
    "  --pc-drive FOLDER  serve the CPC's cassette calls (LOAD, SAVE, CAT, OPENIN...) from\n"
    "                     FOLDER, as F12 does; a later --disk switches it off\n"
    "  --crtc 0|1         the type of CRTC chip, as #CRTC_TYPE in CONFIG.CPC does: 0 the\n"
    "                     HD6845S, 1 the UM6845R (default: the first model, see README)\n"
    "  --model 464|664|6128\n"
    "                     the CPC model, as #CPC_MODEL in CONFIG.CPC does, switched on with\n"
    "                     its own ROMs from roms/ before the other options are carried out\n"
    "  --save-disc yes|no answer to \"Sauvegarde fichier disquette ?\" (and to its drive B\n"
    "                     form), asked when a modified disc is left (default no: the\n"
    "                     image file is kept);\n"
    "                     an image changed by another program meanwhile is never\n"
    "                     overwritten, the run then fails\n"
    "  --snapshot FILE    load an SNA snapshot after start-up, before any typing\n"
    "  --run NAME         type run\"NAME and RETURN, as -run does\n"
    "  --cmd TEXT         type TEXT and RETURN, as -cmd does\n"
    "  --tape FILE        play a WAV, CDT/TZX or CSW tape from the run's start, as F9 does\n"
    "  --tape-place       print where the tape stands at the end: its counter and, for a\n"
    "                     CDT tape, the block (number, type) and the pulse within it\n"
    "  --record-tape FILE record the tape output into a WAV file, as F11 does; the file is\n"
    "                     complete at the end of the run\n"
    "  --file PATH        type the lines of a text file, as -file does\n"
    "  --avi FILE         record the picture and sound into an AVI video, as SHIFT+F11\n"
    "                     does; the file is complete at the end of the run\n"
    "  --avi-codec NAME   the video encoder: ffv1 (default, lossless), huffyuv, mpeg4 or\n"
    "                     mjpeg, as this FFmpeg has them\n"
    "  --ym FILE          record the music into a YM file, as SHIFT+F5 does, from the first\n"
    "                     change of the sound registers; at the end of the run the file is\n"
    "                     complete and Crunched_tune.ayc is written beside it\n"
    "  --frames N         stop after N frame ends (default 250), or after twice the\n"
    "                     emulated time of N frames when the CPC ends no frame\n"
    "  --debug-port N     serve the GDB remote protocol for the Z80 on 127.0.0.1:N (0: a\n"
    "                     free port), one client at a time; the port is printed on stderr.\n"
    "                     A stop for the debugger then waits for the client instead of\n"
    "                     ending the run; the frames stopped do not count\n"
    "  --realtime         pace the frames to the host clock (default: as fast as possible)\n"
    "  --screenshot FILE  save the frame buffer as a BMP file at the end\n"
    "  --save-snapshot FILE\n"
    "                     save the machine as an SNA snapshot at the end\n"
    "  --exact-snapshot   --save-snapshot and the script's save-snapshot write the exact\n"
    "                     form: version 3 with a chunk VIRE of all a run goes on from, so\n"
    "                     that a run that loads it goes on as this one would have\n"
    "  --screen-text      print the CPC screen as text at the end\n"
    "  --rewind           keep the states that SHIFT+F8 plays back in vireon, as its\n"
    "                     #REWIND_SECONDS and #REWIND_MEMORY say (to measure their cost)\n"
    "  --bench            print frames, emulated and host seconds and the speed\n"
    "  --frame-hashes     print one line per frame end: its number, a hash of the frame\n"
    "                     buffer and a hash of the processor's registers and the RAM (in\n"
    "                     a script, the number of the frame as state load sets it back)\n"
    "  --disassemble ADDR[:COUNT]\n"
    "                     list COUNT instructions (default 16) from hexadecimal ADDR as\n"
    "                     the memory map shows them at the end\n"
    "  --script FILE      run the commands of FILE (see below); several run one at a time\n"
    "                     in child processes, each on its own machine, as --jobs 1\n"
    "  --do LINE          a script command, after those of the script file\n"
    "  --jobs N           run the scripts N at a time, each in a child process with the\n"
    "                     other options, and print one result line per script\n"
    "  --result-line      print the result line of --jobs at the end\n"
    "  --json             print a summary in JSON as the last line: frames, emulated and\n"
    "                     host seconds, the status and each expectation's outcome\n"
    "  --help             this text\n"
    "The disc question and its answer are printed on stderr.\n"
    "CPC programs import BMP pictures with the host trap ED 0A when this runner was built\n"
    "with SDL2 (its BMP reader; no display needed), else the trap does nothing. A picture\n"
    "that is not 640 x 400 is scaled to 640 x 400, each pixel taken from the nearest one.\n"
    "Every file named by --disk, --disk-b, --snapshot, --tape, --file and --pc-drive is looked\n"
    "at before the run: one that is missing, unreadable, a folder or of another kind stops\n"
    "the runner with its name and the reason. A disc, snapshot or tape (options and script\n"
    "commands) may be a .zip holding one: the first of the kind in the archive is taken, and\n"
    "named on stderr when there are several; a changed disc is saved beside the archive.\n"
    "SIGINT or SIGTERM ends the run after the frame under way, as its last frame would: the\n"
    "recordings and the outputs are finished and named, the disc question is answered by\n"
    "--save-disc, and the status is 130 or 143.\n"
    "A script runs until its last command; --frames then limits the whole run. A CPC program\n"
    "prints a zero-terminated text at HL on stdout with ED 20, and ends the run with the\n"
    "exit status in A with ED 21.\n"
    "Exit status: 0 after a completed run, 1 on a start-up failure, an input file that\n"
    "cannot serve, a snapshot or tape that cannot be loaded, a snapshot, screen shot, tape\n"
    "recording, video, YM file or disc image that cannot be written, 2 on bad arguments, 3\n"
    "when the machine stopped for the debugger before the last frame, 4 when a script's\n"
    "expectation failed or its wait timed out, 128 + the signal after SIGINT or SIGTERM.\n\n";

// The defaults double as "not given": a null pointer for a file, -1 for a number where 0 has a
// meaning. The pointers lead into argv, which lasts as long as main does.
struct Options {
  const char* config = "CONFIG.CPC";
  // Kept in the order of the command line, which matters: a --disk after a --pc-drive switches the
  // folder off.
  std::vector<ProgramOption> machineOptions;  // the disc and the texts, as vireon's options
  int frames = 250;
  bool realtime = false;
  const char* screenshot = nullptr;
  const char* snapshot = nullptr;
  const char* savedSnapshot = nullptr;
  const char* tape = nullptr;
  const char* recordedTape = nullptr;
  const char* avi = nullptr;
  const char* aviCodec = "ffv1";
  const char* ym = nullptr;
  bool screenText = false;
  bool bench = false;
  bool rewind = false;
  bool frameHashes = false;
  bool exactSnapshot = false;
  bool tapePlace = false;
  bool saveDisc = false;
  int listingAddress = -1;  // -1: no listing
  int listingCount = 16;
  // Tells a --frames 250 from the default of 250, since a script is limited only by a count that
  // was asked for.
  bool framesGiven = false;
  std::vector<const char*> scripts;
  std::vector<ScriptLine> scriptLines;  // the --do options
  bool json = false;
  bool resultLine = false;
  // 0 means that --jobs was not given. A given 1 still runs the script in a child process.
  int jobs = 0;
  int debugPort = -1;  // -1: no remote debugger
  // Counted from 1: job 2 runs scripts[1].
  int job = -1;  // a child of --jobs: the script it runs
};

// The signal that ends the run early, 0 while none came.
volatile sig_atomic_t stopSignal = 0;
// Gives the handler its way to the machine, as a signal handler receives nothing but the signal's
// number.
Cpc* signalledMachine = nullptr;  // the run's machine, once it runs

// Sets two flags and does nothing else, because a handler may interrupt the program at any point,
// in the middle of a file write for example. The files are finished later, by main.
void stopOnSignal(int signal) {
  stopSignal = signal;
  // The loop looks at it after each run of instructions.
  if (signalledMachine) signalledMachine->events.quitRequested = 1;
}

void catchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = stopOnSignal;
  // A system call that the signal interrupts is resumed where the system allows it, so a recording
  // being written does not fail because of the signal.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Every input file the options name, looked at before the run; each that cannot serve is
// reported.
bool inputsUsable(const Options& options) {
  // Gathers the results with &= and not &&, so a bad file does not keep the later ones from being
  // checked and reported in the same run.
  bool usable = checkOptionFiles(options.machineOptions);
  if (options.snapshot) usable &= checkInputFile(options.snapshot, InputKind::snapshot) != 0;
  if (options.tape) usable &= checkInputFile(options.tape, InputKind::tape) != 0;
  return usable;
}

// The answer given to the disc question, for askYesNo.
bool saveDiscAnswer = false;

// Only the save question takes the given answer: any other, such as whether to overwrite an
// image another program changed during the run, is refused, as nobody is there to judge it.
int answerDiscQuestion(const char* text, const char*) {
  bool saveQuestion = false;
  for (const TextId question : kDiscSaveQuestion) {
    // The callback receives the question as text alone, so it is recognised by comparing it with
    // the save questions in the current language. The :: is needed because the parameter hides the
    // function text.
    saveQuestion |= std::strcmp(text, ::text(question)) == 0;
  }
  const bool answer = saveQuestion && saveDiscAnswer;
  // Goes to stderr, so that what a caller reads from stdout holds the results alone.
  std::fprintf(stderr, "vireon-headless: %s %s\n", text, answer ? "yes" : "no");
  return answer;
}

// The encoder named on the command line stands in for the user's choice.
const char* wantedCodec = "";

// Stands where a user would pick from a list: returns 1 with the index in chosen, or 0 when
// nothing matches. The name must match exactly, capitals included.
int chooseNamedCodec(const AviCodec* codecs, int count, int* chosen) {
  std::string offered;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(codecs[i].name, wantedCodec) == 0) {
      *chosen = i;
      return 1;
    }
    // Gathers the names passed over, so that the message can list every encoder offered when none
    // of them matched.
    offered += std::string(" ") + codecs[i].name;
  }
  std::fprintf(stderr, "vireon-headless: no video encoder %s here; there are:%s\n", wantedCodec,
               offered.c_str());
  return 0;
}

int startVideo(Cpc& c, const char* path, const char* codec) {
  // The name and the callback must be in place before startVideoCapture, which is what leads to
  // the choice.
  wantedCodec = codec;
  platform.chooseAviCodec = chooseNamedCodec;
  return startVideoCapture(c, path);
}

// Points to --help and does not print it, as the text is long. The message brings its own ": "
// before the argument.
int usageError(const char* message, const char* argument) {
  std::fprintf(stderr, "vireon-headless: %s%s\nsee vireon-headless --help\n", message, argument);
  return kExitUsage;
}

// Takes 1 to 100000000, a range that fits an int. Zero, "12x" and an empty text are refused, and a
// number too big for a long comes back as the largest long and is refused too. The count changes
// on success alone.
bool parseCount(const char* text, int& count) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end || value <= 0 || value > 100000000) return false;
  count = static_cast<int>(value);
  return true;
}

// The return value says whether the text was valid, and answer what it said: "no" returns true
// with a false answer.
bool parseYesNo(const char* text, bool& answer) {
  answer = std::strcmp(text, "yes") == 0;
  return answer || std::strcmp(text, "no") == 0;
}

// ADDR[:COUNT]: ADDR hexadecimal (an "&" or "0x" before it is allowed), COUNT decimal.
bool parseListing(const char* text, int& address, int& count) {
  // Skips the prefix, so that the test for a hexadecimal digit below sees the first digit itself.
  if (*text == '&') ++text;
  else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  // strtol would skip blanks and take a sign; asking for a digit here rules both out and makes
  // sure that there is something to convert. The cast is needed because isxdigit is not defined
  // for negative char values.
  if (!std::isxdigit(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 16);
  if (value > 0xFFFF) return false;
  address = static_cast<int>(value);
  // Without ":COUNT" the caller's count stays, 16 by default.
  if (!*end) return true;
  // "4000:20" gives address 0x4000 and 20 instructions. The most is 65536, one for each address.
  return *end == ':' && parseCount(end + 1, count) && count <= 0x10000;
}

// 0 when the arguments are good, else the exit status (after printing what went wrong).
int parseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    // Looks one argument ahead; the branches that take a value then step onto it with ++i.
    auto hasValue = [&]() { return i + 1 < argc; };
    if (std::strcmp(option, "--help") == 0) {
      std::fputs(kUsage, stdout);
      std::fputs(kScriptHelp, stdout);
      // Leaves from here, because a returned 0 would tell main to go on with the run.
      std::exit(0);
    } else if (std::strcmp(option, "--realtime") == 0) {
      options.realtime = true;
    } else if (std::strcmp(option, "--screen-text") == 0) {
      options.screenText = true;
    } else if (std::strcmp(option, "--bench") == 0) {
      options.bench = true;
    } else if (std::strcmp(option, "--rewind") == 0) {
      options.rewind = true;
    } else if (std::strcmp(option, "--frame-hashes") == 0) {
      options.frameHashes = true;
    } else if (std::strcmp(option, "--exact-snapshot") == 0) {
      options.exactSnapshot = true;
    } else if (std::strcmp(option, "--tape-place") == 0) {
      options.tapePlace = true;
    } else if (std::strcmp(option, "--json") == 0) {
      options.json = true;
    } else if (std::strcmp(option, "--result-line") == 0) {
      options.resultLine = true;
    } else if (!hasValue()) {
      // The options tested above take no value and those below all do, so one test covers them. An
      // option without a value has to be added above this line, or it would be refused when it is
      // the last argument.
      return usageError("unknown option or missing value: ", option);
    } else if (std::strcmp(option, "--config") == 0) {
      options.config = argv[++i];
    } else if (std::strcmp(option, "--run") == 0) {
      options.machineOptions.push_back({OptionKind::run, argv[++i]});
    } else if (std::strcmp(option, "--cmd") == 0) {
      options.machineOptions.push_back({OptionKind::cmd, argv[++i]});
    } else if (std::strcmp(option, "--file") == 0) {
      options.machineOptions.push_back({OptionKind::file, argv[++i]});
    } else if (std::strcmp(option, "--frames") == 0) {
      // The ++i has already moved on when the message is made, so argv[i] names the bad value and
      // not the option.
      if (!parseCount(argv[++i], options.frames)) return usageError("bad frame count: ", argv[i]);
      options.framesGiven = true;
    } else if (std::strcmp(option, "--debug-port") == 0 || std::strcmp(option, "-debug-port") == 0) {
      options.debugPort = parseDebugPort(argv[++i]);
      // Port 0 is good and asks for a free one, so only a negative result means a bad text.
      if (options.debugPort < 0) return usageError("port 0 to 65535: ", argv[i]);
    } else if (std::strcmp(option, "--script") == 0) {
      options.scripts.push_back(argv[++i]);
    } else if (std::strcmp(option, "--do") == 0) {
      // Lines given with --do have no file, so they carry an empty name and a number of their own,
      // counted from 1.
      const int number = static_cast<int>(options.scriptLines.size()) + 1;
      options.scriptLines.push_back({"", number, argv[++i]});
    } else if (std::strcmp(option, "--jobs") == 0) {
      if (!parseCount(argv[++i], options.jobs)) return usageError("bad job count: ", argv[i]);
    } else if (std::strcmp(option, "--job") == 0) {
      // Not in the help text: runScriptJobs adds this option to tell a child which of the scripts
      // is its own.
      if (!parseCount(argv[++i], options.job)) return usageError("bad job: ", argv[i]);
    } else if (std::strcmp(option, "--screenshot") == 0) {
      options.screenshot = argv[++i];
    } else if (std::strcmp(option, "--snapshot") == 0) {
      options.snapshot = argv[++i];
    } else if (std::strcmp(option, "--save-snapshot") == 0) {
      options.savedSnapshot = argv[++i];
    } else if (std::strcmp(option, "--tape") == 0) {
      options.tape = argv[++i];
    } else if (std::strcmp(option, "--avi") == 0) {
      options.avi = argv[++i];
    } else if (std::strcmp(option, "--avi-codec") == 0) {
      options.aviCodec = argv[++i];
    } else if (std::strcmp(option, "--ym") == 0) {
      options.ym = argv[++i];
    } else if (std::strcmp(option, "--record-tape") == 0) {
      options.recordedTape = argv[++i];
    } else if (std::strcmp(option, "--pc-drive") == 0) {
      options.machineOptions.push_back({OptionKind::pcDrive, argv[++i]});
    } else if (std::strcmp(option, "--disk") == 0) {
      options.machineOptions.push_back({OptionKind::disk, argv[++i]});
    } else if (std::strcmp(option, "--disk-b") == 0) {
      options.machineOptions.push_back({OptionKind::diskB, argv[++i]});
    } else if (std::strcmp(option, "--crtc") == 0) {
      // Only checks the text, so that a mistake ends the runner before the machine starts; the
      // option is passed on as text and carried out with the others.
      if (parseCrtcType(argv[++i]) < 0) return usageError("CRTC type 0 or 1: ", argv[i]);
      options.machineOptions.push_back({OptionKind::crtcType, argv[i]});
    } else if (std::strcmp(option, "--model") == 0) {
      CpcModel model;
      // The parsed model is dropped: this too is a check, and the text itself goes into the list.
      if (!parseModel(argv[++i], model)) return usageError("model 464, 664 or 6128: ", argv[i]);
      options.machineOptions.push_back({OptionKind::model, argv[i]});
    } else if (std::strcmp(option, "--save-disc") == 0) {
      if (!parseYesNo(argv[++i], options.saveDisc)) return usageError("yes or no: ", argv[i]);
    } else if (std::strcmp(option, "--disassemble") == 0) {
      if (!parseListing(argv[++i], options.listingAddress, options.listingCount)) {
        return usageError("bad ADDR[:COUNT]: ", argv[i]);
      }
    } else {
      // Reached by an unknown word with another argument behind it; as the last argument it is
      // caught by the test for a missing value.
      return usageError("unknown option: ", option);
    }
  }
  return 0;
}

// One line per instruction: address, its bytes, its text, as the debugger shows it.
void printListing(Cpc& c, int address, int count) {
  char line[kDebuggerLineLength + 1];
  for (int i = 0; i < count; ++i) {
    // The line is cleared for each instruction, so that nothing of a longer one before it shows
    // through. It is handled by column and width, not as a terminated string.
    std::memset(line, ' ', sizeof line);
    const uint16_t at = static_cast<uint16_t>(address);
    const int length = disassembleAt(c, at, line);
    // Room for four bytes, the longest Z80 instruction: "DD CB 05 46" is 11 characters, and the
    // twelfth is the terminator.
    char bytes[4 * 3] = "";
    // used is where the next byte goes; the space is put before each byte but the first, so none
    // trails at the end.
    for (int k = 0, used = 0; k < length; ++k) {
      used += std::snprintf(bytes + used, sizeof bytes - used, k ? " %02X" : "%02X",
                            readMemoryByte(c, static_cast<uint16_t>(at + k)));
    }
    // Starts at the right edge of the mnemonic column and moves back over the blanks, so the
    // printed line has no trailing spaces.
    int end = kMnemonicColumn + kMnemonicWidth;
    while (end > kMnemonicColumn && line[end - 1] == ' ') --end;
    std::printf("%04X  %-11s  %.*s\n", at, bytes, end - kMnemonicColumn, line + kMnemonicColumn);
    // Goes round at the top of memory: a 3-byte instruction at FFFE is followed by the one at
    // 0001.
    address = (address + length) & 0xFFFF;
  }
}

// A program that switches the CRTC's vertical sync off ends no frame; the run then stops
// after twice the emulated time that its frames take on the firmware's screen. The budget
// and the cycles are 64-bit counts: ten million frames pass 2^32 cycles many times over.
int runFrames(Session& s, int limit, bool frameHashes) {
  constexpr int64_t kFirmwareFrameCycles = 312 * 64;
  // One frame is 312 * 64 = 19968 cycles, so the default 250 frames get 2 * 19968 * 250 = 9984000
  // cycles, almost ten emulated seconds.
  const int64_t budget = 2 * kFirmwareFrameCycles * limit;
  int frames = 0;
  // The signal handler ends the run through quitRequested, which is looked at here between two
  // frames.
  while (!s.machine.events.quitRequested && frames < limit) {
    const int64_t spent = static_cast<int64_t>(s.loop.completedCycles);
    // Held at 0 once the budget is used up, so the difference does not go negative.
    const int64_t left = budget > spent ? budget - spent : 0;
    // The frame may take what is left of the budget, but not less than two firmware frames, 39936
    // cycles, so that one begun near the end still has room. When runFrame returns false the loop
    // ends and that frame is not counted.
    if (!runFrame(s, std::max(2 * kFirmwareFrameCycles, left - 1))) break;
    ++frames;
    // Comes after the count, so the first line carries number 1.
    if (frameHashes) printFrameHashes(s.machine, frames);
  }
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = parseArguments(argc, argv, options)) return status;
  // Has to come before scripts is indexed with job - 1 below.
  if (options.job > static_cast<int>(options.scripts.size())) {
    return usageError("no such script: --job ", argv[argc - 1]);
  }
  // A child has its --job and passes by; without that test it would start children of its own in
  // turn. Several scripts without --jobs come here too and run one at a time.
  if (options.job < 0 && (options.jobs || options.scripts.size() > 1)) {
    return runScriptJobs(argc, argv, options.scripts, std::max(options.jobs, 1));
  }
  // A child takes the script of its number; otherwise there is at most one script left at this
  // point.
  const char* scriptFile = options.job > 0 ? options.scripts[options.job - 1]
                           : options.scripts.empty() ? nullptr : options.scripts[0];
  // The name for the result line when the commands came from --do alone.
  const char* scriptName = scriptFile ? scriptFile : "--do";
  const bool scripted = scriptFile || !options.scriptLines.empty();
  std::vector<ScriptLine> lines;
  Script script;
  // Having no script file counts as read, so that --do lines can stand alone.
  const bool scriptRead = !scriptFile || readScriptFile(scriptFile, lines);
  lines.insert(lines.end(), options.scriptLines.begin(), options.scriptLines.end());
  // Read and parsed before a machine exists, so a mistake in a script shows at once and nothing
  // has to be undone.
  if (!scriptRead || !parseScript(lines, script)) {
    ScriptReport bad;
    // Even a script that could not run gives its result line, made from an empty report, so that
    // each script has one under --jobs.
    if (options.resultLine) std::puts(resultLine(scriptName, bad, kExitBadScript).c_str());
    return kExitBadScript;
  }

  // Set before the platform is installed, whose callback answers from it.
  saveDiscAnswer = options.saveDisc;
  installHeadlessPlatform(options.realtime ? HeadlessPacing::realtime : HeadlessPacing::none,
                          answerDiscQuestion);
  // A stop is for the remote debugger to hold and end.
  if (options.debugPort >= 0) platform.drawDebugger = nullptr;
#ifdef VIREON_SDL_BITMAP
  platform.loadBitmap = loadSdlBitmap;  // built with SDL2's BMP reader when it was found
#endif
  // One run a process: a child of --jobs makes its own.
  const auto session = std::make_unique<Session>();
  Session& s = *session;
  Cpc& c = s.machine;
  // A port that cannot be served ends the runner before the machine is started, so there is
  // nothing to stop here.
  if (options.debugPort >= 0 && !startDebugServer(s, options.debugPort, "vireon-headless")) {
    return kExitFailure;
  }
  if (!startMachine(s, options.config)) return kExitFailure;
  // Has to follow startMachine, which reads the settings that these two limits come from.
  if (options.rewind) startRewind(s, s.settings.rewindSeconds, s.settings.rewindMegabytes);
  // Checked once the settings are read, so that the messages are in the user's language.
  if (!inputsUsable(options)) {
    // The machine is up from here on, so every early return below stops it first.
    stopMachine(c);
    return kExitFailure;
  }
  // From here a signal ends the run as its last frame would, the files finished and named.
  signalledMachine = &c;
  // Comes after the pointer is set, so the handler finds its machine. Until this call a signal has
  // its usual effect and ends the process at once.
  catchStopSignals();
  // The options first: a model among them switches the CPC on anew. The tape goes in before
  // the snapshot, so that an exact one finds its place on it; a snapshot of another model
  // switches the CPC on anew without it, and it goes in again.
  const auto tapeIn = [&] {
    // True when no tape was asked for or one is already in, so the second call below inserts the
    // tape only if the snapshot has cost the machine its first one.
    return !options.tape || c.tapeInput.kind != TapeKind::none || insertTape(c, options.tape);
  };
  if (!applyProgramOptions(s, options.machineOptions) || !tapeIn() ||
      (options.snapshot && !loadSnapshot(c, options.snapshot)) || !tapeIn()) {
    stopMachine(c);
    return kExitFailure;
  }
  // The recordings begin once the options, tape and snapshot are in place, so they start from the
  // state that the run starts from.
  if ((options.recordedTape && !recordTape(c, options.recordedTape)) ||
      (options.avi && !startVideo(c, options.avi, options.aviCodec)) ||
      (options.ym && !startYmCapture(s.ymCapture, options.ym))) {
    stopMachine(c);
    return kExitFailure;
  }

  // Starts after the whole set-up, so the host time and the speed are those of the run alone.
  const auto start = std::chrono::steady_clock::now();
  ScriptReport report;
  const SnapshotForm form = options.exactSnapshot ? SnapshotForm::exact : SnapshotForm::plain;
  if (scripted) {
    // Without --frames the limit passed on is 0 and not the default 250, so that the script goes
    // on until its last command.
    const ScriptRun run = {options.framesGiven ? options.frames : 0, options.frameHashes, form};
    runScript(s, script, run, report);
  }
  const int frames = scripted ? report.frames : runFrames(s, options.frames, options.frameHashes);
  // Fills in the count for a run without a script too, since the summaries read it from the
  // report.
  report.frames = frames;
  // Taken before the outputs are written, so that saving files does not count against the speed.
  const std::chrono::duration<double> hostSeconds = std::chrono::steady_clock::now() - start;
  stopGdbServer(s.debugServer, c);

  // A stop for the debugger counts only when frames are missing: a run that stopped on its last
  // frame is a completed one.
  int status = scripted ? report.status
                        : c.emulationStopped && frames < options.frames ? kExitStopped : 0;
  // A negative exitStatus means that the program gave none. Its status takes the place of a 0
  // only, so a failed script or an early stop is not covered up by it.
  if (c.events.exitStatus >= 0 && status == 0) status = c.events.exitStatus;
  if (stopSignal) {
    // The handler is installed for two signals, so what is not SIGINT is SIGTERM.
    std::fprintf(stderr, "vireon-headless: %s after %d frames: the run ends here\n",
                 stopSignal == SIGINT ? "SIGINT" : "SIGTERM", frames);
  }
  // A failed output sets the status but does not return, so the other outputs are still made and
  // the recordings still closed.
  if (options.savedSnapshot && !saveSnapshot(c, options.savedSnapshot, form)) status = kExitFailure;
  if (options.screenshot && !saveScreenBmp(c.frameBuffer, options.screenshot)) status = kExitFailure;
  if (options.screenText) std::fputs(screenText(c).c_str(), stdout);
  if (options.tapePlace) {
    char place[128];
    describeTapePlace(c, place, sizeof place);
    std::printf("tape: %s\n", place);
  }
  // Adds the cycles of the frame under way to those of the finished ones. A cycle is a
  // microsecond: 250 firmware frames of 19968 cycles make 4.992 seconds.
  const double emulatedSeconds =
      static_cast<double>(s.loop.completedCycles + c.frameCycles) / 1e6;
  if (options.bench) {
    std::printf("frames=%d emulated_s=%.3f host_s=%.3f speed=%.2fx\n", frames, emulatedSeconds,
                hostSeconds.count(), emulatedSeconds / hostSeconds.count());
  }
  // Closing is what completes the file, so an error may show up only here and has to reach the
  // status.
  if (options.recordedTape && !closeTapeOutput(c)) status = kExitFailure;
  if (options.avi && !stopAviCapture(s.aviCapture)) status = kExitFailure;
  // A recording that filled its store has stopped by itself already.
  if (s.ymCapture.active && !stopYmCapture(s.ymCapture)) status = kExitFailure;
  // Reads the memory through the machine's map, so it has to come before stopMachine.
  if (options.listingAddress >= 0) printListing(c, options.listingAddress, options.listingCount);
  // The exit sequence asks the disc questions first; asked here, a failed save shows in the
  // status.
  if (!saveDiscsAtExit(c)) status = kExitFailure;
  stopMachine(c);
  // Comes last, so after a signal the status names the signal even when an output has failed or a
  // script's expectation was not met.
  if (stopSignal) status = kExitSignalBase + stopSignal;
  if (options.json) {
    // Printed once the status is final, so that the summary and the process report the same one.
    std::puts(jsonSummary(report, status, emulatedSeconds, hostSeconds.count()).c_str());
  }
  if (options.resultLine) std::puts(resultLine(scriptName, report, status).c_str());
  return status;
}
