#include "shell/command_line.h"

#include <cstdio>
#include <cstring>

#include "disc/disc.h"
#include "host/pc_drive.h"
#include "shell/autotype.h"

char commandArgument[kCommandArgumentSize];
CommandLineActions commandLineActions = {};

namespace {

constexpr char kReturn = 0x0D;
// A character that presses no key on the CPC: typed as a pause.
constexpr char kNoKey = 0x7F;

// The argument starts after the option word and its separating blank.
const char* argumentAfter(const char* option, int wordLength) {
  const char* end = option + wordLength;
  return *end ? end + 1 : end;
}

// commandArgument = text up to its first "-", blanks before the dash included.
void takeArgument(const char* text) {
  int n = 0;
  while (text[n] && text[n] != '-' && n < kCommandArgumentSize - 1) {
    commandArgument[n] = text[n];
    ++n;
  }
  commandArgument[n] = 0;
}

// Host file names may end in blanks, but the blank before a following option is no part
// of the name the user meant.
void copyPath(char* path, size_t size, const char* text) {
  std::snprintf(path, size, "%s", text);
  size_t length = std::strlen(path);
  while (length > 0 && path[length - 1] == ' ') path[--length] = 0;
}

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

void handleOption(const char* option) {
  if (std::strncmp(option, "disk", 4) == 0) {
    takeArgument(argumentAfter(option, 4));
    char path[kCommandArgumentSize];
    copyPath(path, sizeof path, commandArgument);
    pcDriveEnabled = 0;
    loadDiscImage(path);
  }
  if (std::strncmp(option, "snapshot", 8) == 0) {
    takeArgument(argumentAfter(option, 8));
    if (commandLineActions.loadSnapshot) {
      char path[kCommandArgumentSize];
      copyPath(path, sizeof path, commandArgument);
      commandLineActions.loadSnapshot(path);
    }
  }
  if (std::strncmp(option, "run", 3) == 0) {
    takeArgument(argumentAfter(option, 3));
    typeRunCommand(commandArgument);
  }
  if (std::strncmp(option, "cmd", 3) == 0) typeCommand(argumentAfter(option, 3));
  if (std::strncmp(option, "file", 4) == 0) {
    char path[kAutotypeTextSize];
    copyPath(path, sizeof path, argumentAfter(option, 4));
    typeFile(path);
  }
}

}  // namespace

void scanCommandLine(const char* text) {
  const char* p = text;
  while (*p) {
    if (*p == '-') handleOption(p + 1);
    const char* blank = std::strchr(p, ' ');
    p = blank ? blank + 1 : p + 1;
  }
}

void typeRunCommand(const char* name) {
  char capitals[kCommandArgumentSize];
  std::snprintf(capitals, sizeof capitals, "%s", name);
  toSingleBytes(capitals);
  for (char* c = capitals; *c; ++c) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  }
  std::snprintf(autotypeText, kAutotypeTextSize, "run\"%s%c", capitals, kReturn);
}

void typeCommand(const char* text) {
  std::snprintf(autotypeText, kAutotypeTextSize - 1, "%s", text);
  toSingleBytes(autotypeText);
  const size_t length = std::strlen(autotypeText);
  autotypeText[length] = kReturn;
  autotypeText[length + 1] = 0;
}

void typeFile(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (!file) return;
  autotypeText[0] = 0;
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
    std::memcpy(autotypeText + total, line, length);
    total += length;
    autotypeText[total++] = kReturn;
    autotypeText[total] = 0;
  }
  std::fclose(file);
  toSingleBytes(autotypeText);
}
