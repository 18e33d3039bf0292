#include "shell/command_line.h"

#include <cstdio>
#include <cstring>

#include "shell/autotype.h"
#include "shell/machine.h"
#include "snapshot/snapshot.h"

const char kProgramUsage[] =
    "usage: vireon [-disk FILE.DSK] [-diskb FILE.DSK] [-snapshot FILE.SNA] [-run NAME]\n"
    "              [-cmd TEXT] [-file PATH] [-pc-drive FOLDER] [-crtc 0|1] [--bench]\n"
    "Shows an Amstrad CPC 6128 in a window, with CONFIG.CPC from the current folder.\n"
    "  -disk FILE      put the DSK image in drive A\n"
    "  -diskb FILE     put the DSK image in drive B (also -disk-b)\n"
    "  -snapshot FILE  load the SNA snapshot\n"
    "  -run NAME       type run\"NAME and RETURN\n"
    "  -cmd TEXT       type TEXT and RETURN\n"
    "  -file PATH      type the lines of a text file\n"
    "  -pc-drive FOLDER\n"
    "                  serve the CPC's cassette calls (LOAD, SAVE, CAT...) from FOLDER, as F12\n"
    "                  does; a later -disk switches it off\n"
    "  -crtc 0|1       the type of CRTC chip, as #CRTC_TYPE in CONFIG.CPC: 0 the HD6845S, 1\n"
    "                  the UM6845R\n"
    "  --bench         print on stdout the emulated and host seconds and the speed of each\n"
    "                  period between switches of the turbo (F2), then of the whole run,\n"
    "                  as period=normal|turbo|run emulated_s=E host_s=H speed=Sx cpu_s=C (C\n"
    "                  the processor seconds the program used)\n"
    "  -h, --help      this text\n"
    "Each value is one argument: quote it when it holds blanks. Options are carried out in\n"
    "their order; a later -run, -cmd or -file replaces the text of an earlier one.\n"
    "Exit status: 0 when the window was closed, 1 when the emulator could not start, 2 on\n"
    "bad arguments.\n";

namespace {

constexpr char kReturn = 0x0D;
// A character that presses no key on the CPC: typed as a pause.
constexpr char kNoKey = 0x7F;
// A name to run is cut at 255 characters.
constexpr int kRunNameSize = 256;

// Brings UTF-8 text to the single bytes the key table is indexed by: U+0080..U+00FF
// become their byte, other characters of several bytes a pause; stray bytes stay.
void toSingleBytes(char* text) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  char* out = text;
  while (*in) {
    int length = 0;
    if ((*in & 0xE0) == 0xC0) length = 2;
    else if ((*in & 0xF0) == 0xE0) length = 3;
    else if ((*in & 0xF8) == 0xF0) length = 4;
    bool valid = length > 0;
    for (int k = 1; valid && k < length; ++k) valid = (in[k] & 0xC0) == 0x80;
    if (!valid) {
      *out++ = static_cast<char>(*in++);
      continue;
    }
    const unsigned codePoint = length == 2 ? ((in[0] & 0x1Fu) << 6) | (in[1] & 0x3Fu) : 0x100;
    *out++ = codePoint < 0x100 ? static_cast<char>(codePoint) : kNoKey;
    in += length;
  }
  *out = 0;
}

struct OptionWord {
  const char* word;
  OptionKind kind;
};
constexpr OptionWord kOptionWords[] = {{"disk", OptionKind::disk},
                                       {"diskb", OptionKind::diskB},
                                       {"disk-b", OptionKind::diskB},
                                       {"snapshot", OptionKind::snapshot},
                                       {"run", OptionKind::run},
                                       {"cmd", OptionKind::cmd},
                                       {"file", OptionKind::file},
                                       {"pc-drive", OptionKind::pcDrive},
                                       {"crtc", OptionKind::crtcType}};

// The option named by "-word" or "--word"; null for anything else.
const OptionWord* findOption(const char* argument) {
  if (argument[0] != '-') return nullptr;
  const char* word = argument[1] == '-' ? argument + 2 : argument + 1;
  for (const OptionWord& option : kOptionWords) {
    if (std::strcmp(word, option.word) == 0) return &option;
  }
  return nullptr;
}

void applyOption(const ProgramOption& option) {
  const char* value = option.value.c_str();
  switch (option.kind) {
    case OptionKind::disk:
      insertDisc(value, kDriveA);
      break;
    case OptionKind::diskB:
      insertDisc(value, kDriveB);
      break;
    case OptionKind::snapshot:
      loadSnapshot(value);
      break;
    case OptionKind::run:
      typeRunCommand(value);
      break;
    case OptionKind::cmd:
      typeCommand(value);
      break;
    case OptionKind::file:
      typeFile(value);
      break;
    case OptionKind::pcDrive:
      usePcDriveFolder(value);
      break;
    case OptionKind::crtcType:
      useCrtcType(parseCrtcType(value));
      break;
  }
}

}  // namespace

int parseCrtcType(const char* text) {
  if (std::strcmp(text, "0") == 0) return 0;
  return std::strcmp(text, "1") == 0 ? 1 : -1;
}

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
    arguments.options.push_back({option->kind, argv[++i]});
  }
  return ArgumentsVerdict::run;
}

void applyProgramOptions(const std::vector<ProgramOption>& options) {
  for (const ProgramOption& option : options) applyOption(option);
}

void typeRunCommand(const char* name) {
  char capitals[kRunNameSize];
  std::snprintf(capitals, sizeof capitals, "%s", name);
  toSingleBytes(capitals);
  for (char* c = capitals; *c; ++c) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  }
  std::snprintf(typing.autotypeText, kAutotypeTextSize, "run\"%s%c", capitals, kReturn);
}

void typeCommand(const char* text) {
  std::snprintf(typing.autotypeText, kAutotypeTextSize - 1, "%s", text);
  toSingleBytes(typing.autotypeText);
  const size_t length = std::strlen(typing.autotypeText);
  typing.autotypeText[length] = kReturn;
  typing.autotypeText[length + 1] = 0;
}

void typeFile(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (!file) return;
  typing.autotypeText[0] = 0;
  size_t total = 0;
  char line[256];
  while (std::fgets(line, sizeof line, file)) {
    size_t length = std::strlen(line);
    // Text files written on other hosts end their lines with CR LF: the line feed alone
    // is the line end, as a text-mode read gives it.
    if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') {
      line[length - 2] = '\n';
      line[--length] = 0;
    }
    if (total + length + 1 >= kAutotypeTextSize) break;
    std::memcpy(typing.autotypeText + total, line, length);
    total += length;
    typing.autotypeText[total++] = kReturn;
    typing.autotypeText[total] = 0;
  }
  std::fclose(file);
  toSingleBytes(typing.autotypeText);
}
