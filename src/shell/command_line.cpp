/*
 * Turns the words of the command line into a list of options and carries that list out on a
 * session. Reading and doing are separate: the parser keeps each value as text and refuses only
 * what the text itself shows to be wrong, while files are looked at by checkOptionFiles or just
 * before an option is carried out. Model options run ahead of the rest, which keep their order,
 * and a symbol file is looked for at the end. The options that type share the buffer
 * s.typing.autotypeText and clear it before they fill it, so the last of them wins.
 */
#include "shell/command_line.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "hostio/platform.h"
#include "shell/autotype.h"
#include "shell/input_files.h"
#include "shell/machine.h"
#include "shell/session.h"
#include "snapshot/snapshot.h"
#include "ui/debugger_panel.h"
#include "ui/texts.h"

const char kProgramUsage[] =
    "usage: vireon [-disk FILE.DSK] [-diskb FILE.DSK] [-snapshot FILE.SNA] [-tape FILE]\n"
    "              [-run NAME] [-cmd TEXT] [-file PATH] [-pc-drive FOLDER] [-crtc 0|1]\n"
    "              [-model 464|664|6128] [-symbols FILE] [-debug-port N] [--bench]\n"
    "Shows an Amstrad CPC 6128 in a window, with CONFIG.CPC from the current folder.\n"
    "  -disk FILE      put the DSK image in drive A\n"
    "  -diskb FILE     put the DSK image in drive B (also -disk-b)\n"
    "  -snapshot FILE  load the SNA snapshot\n"
    "  -tape FILE      play the tape (WAV, CDT, TZX, CSW) as F9 does and type |tape, run\" and\n"
    "                  the key the CPC asks for, which loads and runs its first program\n"
    "  -run NAME       type run\"NAME and RETURN\n"
    "  -cmd TEXT       type TEXT and RETURN\n"
    "  -file PATH      type the lines of a text file, however long\n"
    "  -pc-drive FOLDER\n"
    "                  serve the CPC's cassette calls (LOAD, SAVE, CAT...) from FOLDER, as F12\n"
    "                  does; a later -disk switches it off\n"
    "  -crtc 0|1       the type of CRTC chip, as #CRTC_TYPE in CONFIG.CPC: 0 the HD6845S, 1\n"
    "                  the UM6845R\n"
    "  -model 464|664|6128\n"
    "                  the CPC model, as #CPC_MODEL in CONFIG.CPC, switched on with its own\n"
    "                  ROMs from roms/ before the other options are carried out\n"
    "  -symbols FILE   the labels of a symbol file (label equ &4000, label: &4000...) for\n"
    "                  the debugger (F6); without it, NAME.sym or the disc's name with .sym\n"
    "                  beside the disc of -disk is read when there is one\n"
    "  -debug-port N   serve the GDB remote protocol for the Z80 on 127.0.0.1:N (0: a free\n"
    "                  port), one client at a time; the port is printed on stderr\n"
    "  --bench         print on stdout the emulated and host seconds and the speed of each\n"
    "                  period between switches of the turbo (F2), then of the whole run,\n"
    "                  as period=normal|turbo|run emulated_s=E host_s=H speed=Sx cpu_s=C (C\n"
    "                  the processor seconds the program used)\n"
    "  -h, --help      this text\n"
    "Each value is one argument: quote it when it holds blanks. Options are carried out in\n"
    "their order; a later -run, -cmd or -file replaces the text of an earlier one.\n"
    "A disc, snapshot or tape may be a .zip holding one: the first of the kind is taken.\n"
    "A file an option names that is missing, unreadable, a folder or of another kind is\n"
    "reported with the reason and the option is left out.\n"
    "SIGINT or SIGTERM closes the window as its close button does (with the disc question);\n"
    "while a dialog is open, the disc image files are kept as they are.\n"
    "Exit status: 0 when the window was closed, 1 when the emulator could not start, 2 on\n"
    "bad arguments, 128 + the signal after SIGINT or SIGTERM.\n";

const char kProgramHint[] = "see vireon --help\n";

namespace {

constexpr char kReturn = 0x0D;
// A name to run is cut at 255 characters.
constexpr int kRunNameSize = 256;

struct OptionWord {
  const char* word;
  OptionKind kind;
};
// Words stand here without their dashes, and two words may share a kind. Each entry takes a value;
// --bench, --help and -debug-port are not listed because parseProgramArguments picks them out
// before it searches this table.
constexpr OptionWord kOptionWords[] = {{"disk", OptionKind::disk},
                                       {"diskb", OptionKind::diskB},
                                       {"disk-b", OptionKind::diskB},
                                       {"snapshot", OptionKind::snapshot},
                                       {"tape", OptionKind::tape},
                                       {"run", OptionKind::run},
                                       {"cmd", OptionKind::cmd},
                                       {"file", OptionKind::file},
                                       {"pc-drive", OptionKind::pcDrive},
                                       {"crtc", OptionKind::crtcType},
                                       {"model", OptionKind::model},
                                       {"symbols", OptionKind::symbols}};

// The option named by "-word" or "--word"; null for anything else.
const OptionWord* findOption(const char* argument) {
  if (argument[0] != '-') return nullptr;
  // For a lone "-" the second character is the closing zero, so word is empty and matches no
  // entry. Of "--disk" both dashes go, while "---disk" leaves "-disk", which is unknown.
  const char* word = argument[1] == '-' ? argument + 2 : argument + 1;
  for (const OptionWord& option : kOptionWords) {
    if (std::strcmp(word, option.word) == 0) return &option;
  }
  return nullptr;
}

// The kind of file the option names; false for an option that names none.
bool namedInput(OptionKind option, InputKind* kind) {
  // Where the answer is false, *kind is left unset, so callers must test the result before they
  // read it.
  switch (option) {
    case OptionKind::disk:
    case OptionKind::diskB: *kind = InputKind::disc; return true;
    case OptionKind::snapshot: *kind = InputKind::snapshot; return true;
    case OptionKind::tape: *kind = InputKind::tape; return true;
    case OptionKind::file:
    case OptionKind::symbols: *kind = InputKind::text; return true;
    case OptionKind::pcDrive: *kind = InputKind::folder; return true;
    default: return false;
  }
}

// The file check has to come before the switch, since insertDisc turns the PC drive off and
// rewrites the shown disc name before it tries to load.
int applyOption(Session& s, const ProgramOption& option) {
  Cpc& c = s.machine;
  const char* value = option.value.c_str();
  InputKind kind;
  // A file that cannot serve is reported and changes nothing: no drive, no status line.
  if (namedInput(option.kind, &kind) && !checkInputFile(value, kind)) return 0;
  switch (option.kind) {
    case OptionKind::disk: return insertDisc(c, value, kDriveA);
    case OptionKind::diskB: return insertDisc(c, value, kDriveB);
    case OptionKind::snapshot: return loadSnapshot(c, value);
    case OptionKind::tape: return runTape(s, value);
    case OptionKind::run: typeRunCommand(s, value); return 1;
    case OptionKind::cmd: typeCommand(s, value); return 1;
    case OptionKind::file: return typeFile(s, value);
    case OptionKind::pcDrive: return usePcDriveFolder(c, value);
    // No -1 comes here from the command line: parseProgramArguments has refused every text but 0
    // and 1.
    case OptionKind::crtcType: useCrtcType(c, parseCrtcType(value)); return 1;
    case OptionKind::model: {
      CpcModel model;
      return parseModel(value, model) && useModel(s, model);
    }
    case OptionKind::symbols: return loadSymbolFile(s.debugger, value);
  }
  return 0;
}

// The symbol file beside the disc: the program's name, else the disc's, with .sym or .SYM.
void loadSymbolsBesideDisc(Session& s, const std::vector<ProgramOption>& options) {
  // The last -disk and the last -run count, -diskb does not, and a -symbols anywhere ends the
  // search even when its file could not be loaded. For -disk discs/game.dsk -run MAIN the
  // candidates are, in order, discs/MAIN.sym, discs/game.sym, discs/MAIN.SYM and discs/game.SYM.
  // The extension is added to the program's name but replaces the disc's, so MAIN.BIN gives
  // MAIN.BIN.sym.
  std::string disc;
  std::string program;
  for (const ProgramOption& option : options) {
    if (option.kind == OptionKind::symbols) return;
    if (option.kind == OptionKind::disk) disc = option.value;
    if (option.kind == OptionKind::run) program = option.value;
  }
  if (disc.empty()) return;
  const std::filesystem::path discPath(disc);
  std::vector<std::filesystem::path> candidates;
  for (const char* extension : {".sym", ".SYM"}) {
    if (!program.empty()) candidates.push_back(discPath.parent_path() / (program + extension));
    candidates.push_back(std::filesystem::path(discPath).replace_extension(extension));
  }
  for (const std::filesystem::path& candidate : candidates) {
    // The error code keeps is_regular_file from throwing: a path that cannot be examined is passed
    // over like a missing one. The first regular file ends the search, whether or not its labels
    // load.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(candidate, ignored)) {
      loadSymbolFile(s.debugger, candidate.c_str());
      return;
    }
  }
}

}  // namespace

int parseCrtcType(const char* text) {
  if (std::strcmp(text, "0") == 0) return 0;
  return std::strcmp(text, "1") == 0 ? 1 : -1;
}

int parseDebugPort(const char* text) {
  int port = 0;
  // Empty text is refused here, or it would come out as 0, which asks for any free port. Five
  // digits at most keep the number at 99999 or less, so port cannot overflow before the range
  // test; 65536 is turned away there, and 00080 gives 80.
  if (!*text || std::strlen(text) > 5) return -1;
  for (const char* digit = text; *digit; ++digit) {
    if (*digit < '0' || *digit > '9') return -1;
    port = port * 10 + (*digit - '0');
  }
  return port <= 65535 ? port : -1;
}

int parseModel(const char* text, CpcModel& model) {
  constexpr struct {
    const char* name;
    CpcModel model;
  } kModels[] = {{"464", CpcModel::cpc464}, {"664", CpcModel::cpc664}, {"6128", CpcModel::cpc6128}};
  for (const auto& entry : kModels) {
    if (std::strcmp(text, entry.name) == 0) {
      model = entry.model;
      return 1;
    }
  }
  return 0;
}

// Walks argv once and stops at the first argument it cannot take, leaving the reason in error and
// the options read so far in the list. Help also ends the reading at once, so a mistake after -h
// goes unreported, but -h taken as a value, as in "-cmd -h", is plain text.
ArgumentsVerdict parseProgramArguments(int argc, const char* const* argv,
                                       ProgramArguments& arguments) {
  arguments = {};
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
      return ArgumentsVerdict::help;
    }
    if (std::strcmp(argument, "-bench") == 0 || std::strcmp(argument, "--bench") == 0) {
      arguments.bench = true;
      continue;
    }
    if (std::strcmp(argument, "-debug-port") == 0 || std::strcmp(argument, "--debug-port") == 0) {
      // The port is checked at i + 1 before i moves, so a missing value and a bad one share one
      // message. It goes to its own field, not to options, and a second -debug-port replaces the
      // first.
      if (i + 1 >= argc || parseDebugPort(argv[i + 1]) < 0) {
        arguments.error = std::string("port 0 to 65535 after ") + argument;
        return ArgumentsVerdict::bad;
      }
      arguments.debugPort = parseDebugPort(argv[++i]);
      continue;
    }
    const OptionWord* option = findOption(argument);
    if (!option) {
      arguments.error = std::string("unknown option: ") + argument;
      return ArgumentsVerdict::bad;
    }
    // The next argument is the value whatever it looks like: "-cmd -5" types -5.
    if (i + 1 >= argc) {
      arguments.error = std::string("missing value after ") + argument;
      return ArgumentsVerdict::bad;
    }
    if (option->kind == OptionKind::crtcType && parseCrtcType(argv[i + 1]) < 0) {
      arguments.error = std::string("CRTC type 0 or 1 after ") + argument + ": " + argv[i + 1];
      return ArgumentsVerdict::bad;
    }
    // Only gives parseModel a place to write: the value is kept as text and parsed again by
    // applyOption.
    CpcModel model;
    if (option->kind == OptionKind::model && !parseModel(argv[i + 1], model)) {
      arguments.error = std::string("model 464, 664 or 6128 after ") + argument + ": " + argv[i + 1];
      return ArgumentsVerdict::bad;
    }
    arguments.options.push_back({option->kind, argv[++i]});
  }
  return ArgumentsVerdict::run;
}

int checkOptionFiles(const std::vector<ProgramOption>& options) {
  int usable = 1;
  for (const ProgramOption& option : options) {
    InputKind kind;
    if (namedInput(option.kind, &kind) && !checkInputFile(option.value.c_str(), kind)) usable = 0;
  }
  return usable;
}

// The model switches the machine on anew, which would undo what the options before it did.
int applyProgramOptions(Session& s, const std::vector<ProgramOption>& options) {
  // The &= carries out each option even after one has failed. As it works on bits, success has to
  // be exactly 1: a step that returned 2 would turn applied to 0.
  int applied = 1;
  for (const ProgramOption& option : options) {
    if (option.kind == OptionKind::model) applied &= applyOption(s, option);
  }
  for (const ProgramOption& option : options) {
    if (option.kind != OptionKind::model) applied &= applyOption(s, option);
  }
  loadSymbolsBesideDisc(s, options);
  return applied;
}

// Fills the buffer with run", the name and RETURN, so disc becomes run"DISC. Only a to z are
// raised; digits, signs and accented characters keep their form. The name must not lie in
// autotypeText, which is cleared before the name is read.
void typeRunCommand(Session& s, const char* name) {
  clearAutotype(s);
  char capitals[kRunNameSize];
  std::snprintf(capitals, sizeof capitals, "%s", name);
  toSingleBytes(capitals);
  for (char* c = capitals; *c; ++c) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  }
  std::snprintf(s.typing.autotypeText, kAutotypeTextSize, "run\"%s%c", capitals, kReturn);
}

int runTape(Session& s, const char* path) {
  // The tape goes in before the text is cleared, so a tape that is refused leaves waiting text to
  // be typed.
  if (!insertTape(s.machine, path)) return 0;
  clearAutotype(s);
  // The pauses (bytes that press no key) let the firmware ask for its key before RETURN comes.
  // Without AMSDOS the firmware reads the tape already, and knows no |tape.
  std::snprintf(s.typing.autotypeText, kAutotypeTextSize, "%srun\"%c%s%c",
                s.machine.discInterface ? "|tape\r" : "", kReturn,
                "\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F", kReturn);
  return 1;
}

void typeCommand(Session& s, const char* text) {
  Typing& typing = s.typing;
  clearAutotype(s);
  // The size is one short to keep room for RETURN: with a buffer of 8, at most 6 characters are
  // copied, RETURN lands at index 6 and the zero at 7. The length is taken after toSingleBytes,
  // which can shorten the text, as the two bytes of é become one.
  std::snprintf(typing.autotypeText, kAutotypeTextSize - 1, "%s", text);
  toSingleBytes(typing.autotypeText);
  const size_t length = std::strlen(typing.autotypeText);
  typing.autotypeText[length] = kReturn;
  typing.autotypeText[length + 1] = 0;
}

int typeFile(Session& s, const char* path) {
  if (!checkInputFile(path, InputKind::text)) return 0;
  std::FILE* file = std::fopen(path, "r");
  if (!file) {
    showFileError(TextId::readError, path);
    return 0;
  }
  // Needed because typeLinesOf adds after what is waiting; it also closes a file still being
  // typed. The new file is not closed here, since the typing owns it from the next call on.
  clearAutotype(s);
  typeLinesOf(s, file);
  return 1;
}
