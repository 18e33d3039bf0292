#include "shell/autotype.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "bus/ports.h"
#include "shell/session.h"

namespace {

constexpr int kShiftLine = 2;
constexpr uint8_t kShiftMask = 0xDF;
constexpr int kControlLine = 2;
constexpr uint8_t kControlMask = 0x7F;

struct KeyCharacters {
  int line;
  int bit;
  const char* plain;    // characters typed without SHIFT
  const char* shifted;  // characters typed with SHIFT
};

// The French CPC keyboard, by matrix position.
constexpr KeyCharacters FrenchKeyboard[] = {
    {2, 1, "\x2A", "\x3C"},     {2, 2, "\x0D", ""},         {2, 3, "\x23", "\x3E"},
    {2, 6, "\x24\x7E", ""},     {3, 0, "\x2D\x7D", ""},     {3, 1, "\x29", "\x5B"},
    {3, 2, "\x5E\x60", ""},     {3, 3, "p", "P"},           {3, 4, "\x7C\xF9", "\x25"},
    {3, 5, "m", "M"},           {3, 6, "\x3D", "\x2B"},     {3, 7, "\x3A", "\x2F"},
    {4, 0, "\x40\xE0", "0"},    {4, 1, "\x5C\xE7", "9"},    {4, 2, "o", "O"},
    {4, 3, "i", "I"},           {4, 4, "l", "L"},           {4, 5, "k", "K"},
    {4, 6, "\x2C", "\x3F"},     {4, 7, "\x3B", "\x2E"},     {5, 0, "\x21\x5F", "8"},
    {5, 1, "\xE8", "7"},        {5, 2, "u", "U"},           {5, 3, "y", "Y"},
    {5, 4, "h", "H"},           {5, 5, "j", "J"},           {5, 6, "n", "N"},
    {5, 7, "\x20", ""},         {6, 0, "\x5D", "6"},        {6, 1, "\x28", "5"},
    {6, 2, "r", "R"},           {6, 3, "t", "T"},           {6, 4, "g", "G"},
    {6, 5, "f", "F"},           {6, 6, "b", "B"},           {6, 7, "v", "V"},
    {7, 0, "\x27\x7B", "4"},    {7, 1, "\x22", "3"},        {7, 2, "e", "E"},
    {7, 3, "z", "Z"},           {7, 4, "s", "S"},           {7, 5, "d", "D"},
    {7, 6, "c", "C"},           {7, 7, "x", "X"},           {8, 0, "\x26", "1"},
    {8, 1, "\xE9", "2"},        {8, 3, "a", "A"},           {8, 4, "\x09", ""},
    {8, 5, "q", "Q"},           {8, 7, "w", "W"},
};

// The English CPC keyboard: QWERTY, with the symbols where its keycaps show them.
constexpr KeyCharacters EnglishKeyboard[] = {
    {2, 1, "[", "{"},           {2, 2, "\x0D", ""},         {2, 3, "]", "}"},
    {2, 6, "\\", "`"},          {3, 0, "^", "\xA3"},        {3, 1, "-", "="},
    {3, 2, "@", "|"},           {3, 3, "p", "P"},           {3, 4, ";", "+"},
    {3, 5, ":", "*"},           {3, 6, "/", "?"},           {3, 7, ".", ">"},
    {4, 0, "0", "_"},           {4, 1, "9", ")"},           {4, 2, "o", "O"},
    {4, 3, "i", "I"},           {4, 4, "l", "L"},           {4, 5, "k", "K"},
    {4, 6, "m", "M"},           {4, 7, ",", "<"},           {5, 0, "8", "("},
    {5, 1, "7", "'"},           {5, 2, "u", "U"},           {5, 3, "y", "Y"},
    {5, 4, "h", "H"},           {5, 5, "j", "J"},           {5, 6, "n", "N"},
    {5, 7, "\x20", ""},         {6, 0, "6", "&"},           {6, 1, "5", "%"},
    {6, 2, "r", "R"},           {6, 3, "t", "T"},           {6, 4, "g", "G"},
    {6, 5, "f", "F"},           {6, 6, "b", "B"},           {6, 7, "v", "V"},
    {7, 0, "4", "$"},           {7, 1, "3", "#"},           {7, 2, "e", "E"},
    {7, 3, "w", "W"},           {7, 4, "s", "S"},           {7, 5, "d", "D"},
    {7, 6, "c", "C"},           {7, 7, "x", "X"},           {8, 0, "1", "!"},
    {8, 1, "2", "\""},          {8, 3, "q", "Q"},           {8, 4, "\x09", ""},
    {8, 5, "a", "A"},           {8, 7, "z", "Z"},
};

// The Spanish CPC keyboard: the English one with its own keycaps on four keys (ñ Ñ in
// Windows-1252).
constexpr KeyCharacters SpanishKeys[] = {
    {2, 1, "[", "*"}, {2, 3, "]", "+"}, {3, 4, ";", ":"}, {3, 5, "\xF1", "\xD1"},
};

constexpr KeyTable noKeys() {
  KeyTable table{};
  for (AutotypeKey& entry : table) entry = {15, 0xFF, 0, 0};
  return table;
}

constexpr void enterKey(KeyTable& table, const KeyCharacters& key) {
  const uint8_t mask = static_cast<uint8_t>(~(1 << key.bit));
  for (const char* c = key.plain; *c; ++c) {
    table[static_cast<uint8_t>(*c)] = {static_cast<uint8_t>(key.line), mask, 0, 0};
  }
  for (const char* c = key.shifted; *c; ++c) {
    table[static_cast<uint8_t>(*c)] = {static_cast<uint8_t>(key.line), mask, 1, 0};
  }
}

// The keys of the keyboard, each replaced by its change when one names its place.
template <size_t N, size_t M = 1>
constexpr KeyTable buildKeyTable(const KeyCharacters (&keyboard)[N],
                                 const KeyCharacters (&changes)[M] = {{-1, -1, "", ""}}) {
  KeyTable table = noKeys();
  for (const KeyCharacters& key : keyboard) {
    const KeyCharacters* used = &key;
    for (const KeyCharacters& change : changes) {
      if (change.line == key.line && change.bit == key.bit) used = &change;
    }
    enterKey(table, *used);
  }
  return table;
}

constexpr KeyTable FrenchKeyTable = buildKeyTable(FrenchKeyboard);
constexpr KeyTable EnglishKeyTable = buildKeyTable(EnglishKeyboard);
constexpr KeyTable SpanishKeyTable = buildKeyTable(EnglishKeyboard, SpanishKeys);

// ---- the firmware's key translation in the OS ROM ----

// Three tables of 80 key numbers (key = line * 8 + bit): without SHIFT, with SHIFT, with
// CONTROL. Every layout starts the first with the cursor keys and the keypad, whose codes
// the firmware fixes (cursor codes 0xF0.., COPY 0xE0, the keypad's expansion tokens
// 0x80..0x8B); SHIFT and CONTROL move the cursor codes by 4 and 8.
constexpr int kKeyNumbers = 80;
constexpr uint8_t kTranslationStart[] = {0xF0, 0xF3, 0xF1, 0x89, 0x86, 0x83, 0x8B, 0x8A,
                                         0xF2, 0xE0, 0x87, 0x88, 0x85, 0x81, 0x82, 0x80};
constexpr int kCursorKeys = 3;
// Joystick 0 (keys 72..78) also gives characters: its fire buttons type X and Z.
constexpr int kFirstJoystickKey = 72;
constexpr int kDelKey = 79;

bool cursorsMoved(const uint8_t* translation) {
  for (int key = 0; key < kCursorKeys; ++key) {
    if (translation[kKeyNumbers + key] != translation[key] + 4 ||
        translation[2 * kKeyNumbers + key] != translation[key] + 8) {
      return false;
    }
  }
  return true;
}

const uint8_t* findTranslation(const uint8_t* rom, size_t size) {
  constexpr size_t kTables = 3 * kKeyNumbers;
  if (size < kTables) return nullptr;
  // A match here leaves room for the three tables.
  const uint8_t* searchEnd = rom + size - kTables + sizeof kTranslationStart;
  for (const uint8_t* at = rom;; ++at) {
    at = std::search(at, searchEnd, std::begin(kTranslationStart), std::end(kTranslationStart));
    if (at == searchEnd) return nullptr;
    if (cursorsMoved(at)) return at;
  }
}

constexpr bool typedByTheRom(int code) {
  return code == 0x09 || code == 0x0D || (code >= 0x20 && code < 0x7F);
}

// Each character at the lowest key that gives it, with no modifier rather than SHIFT, and
// SHIFT rather than CONTROL: the loops run backwards, so the entry kept is written last.
KeyTable translationKeys(const uint8_t* translation) {
  KeyTable table = noKeys();
  for (int modifier = 2; modifier >= 0; --modifier) {
    for (int key = kKeyNumbers - 1; key >= 0; --key) {
      if (key >= kFirstJoystickKey && key < kDelKey) continue;
      const uint8_t code = translation[modifier * kKeyNumbers + key];
      if (!typedByTheRom(code)) continue;
      table[code] = {static_cast<uint8_t>(key / 8), static_cast<uint8_t>(~(1 << (key % 8))),
                     static_cast<uint8_t>(modifier == 1), static_cast<uint8_t>(modifier == 2)};
    }
  }
  return table;
}

bool sameKey(const AutotypeKey& a, const AutotypeKey& b) {
  return a.line == b.line && a.mask == b.mask && a.shift == b.shift && a.control == b.control;
}

int agreement(const KeyTable& rom, const KeyTable& builtIn) {
  int agreeing = 0;
  for (int code = 0; code < 256; ++code) {
    agreeing += typedByTheRom(code) && rom[code].line != 15 && sameKey(rom[code], builtIn[code]);
  }
  return agreeing;
}

constexpr char kReturn = 0x0D;
// A character that presses no key on the CPC: typed as a pause.
constexpr char kNoKey = 0x7F;
// A typed file is read again once less than this is waiting, which is always room for
// several lines.
constexpr size_t kRefillBelow = kAutotypeTextSize / 2;
// One read of a typed file: a longer line is typed in pieces of this size, each with RETURN.
constexpr int kLineRead = 256;

// Lines of the typed file after the waiting text while a whole line and its RETURN fit.
void readTypedLines(Typing& typing) {
  char* text = typing.autotypeText;
  const size_t typed = static_cast<size_t>(typing.autotypePosition);
  size_t total = std::strlen(text + typed);
  if (total >= kRefillBelow) return;
  std::memmove(text, text + typed, total + 1);
  typing.autotypePosition = 0;
  char line[kLineRead];
  while (total + kLineRead + 1 < kAutotypeTextSize) {
    if (!std::fgets(line, sizeof line, typing.source)) {
      std::fclose(typing.source);
      typing.source = nullptr;
      return;
    }
    size_t length = std::strlen(line);
    // Text files written on other hosts end their lines with CR LF: the line feed alone
    // is the line end, as a text-mode read gives it.
    if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') {
      line[length - 2] = '\n';
      line[--length] = 0;
    }
    toSingleBytes(line);
    length = std::strlen(line);
    std::memcpy(text + total, line, length);
    total += length;
    text[total++] = kReturn;
    text[total] = 0;
  }
}

void pressKey(Cpc& c, int line, uint8_t mask) { c.keyboardMatrix[line] &= mask; }
void releaseKey(Cpc& c, int line, uint8_t mask) {
  c.keyboardMatrix[line] |= static_cast<uint8_t>(~mask);
}

bool modified(const AutotypeKey& key) { return key.shift || key.control; }

void pressModifiers(Cpc& c, const AutotypeKey& key) {
  if (key.shift) pressKey(c, kShiftLine, kShiftMask);
  if (key.control) pressKey(c, kControlLine, kControlMask);
}

void releaseModifiers(Cpc& c, const AutotypeKey& key) {
  if (key.shift) releaseKey(c, kShiftLine, kShiftMask);
  if (key.control) releaseKey(c, kControlLine, kControlMask);
}

}  // namespace

const KeyTable& builtInKeyTable(CpcKeyboard keyboard) {
  switch (keyboard) {
    case CpcKeyboard::English: return EnglishKeyTable;
    case CpcKeyboard::Spanish: return SpanishKeyTable;
    default: return FrenchKeyTable;
  }
}

void useKeyTable(Typing& typing, CpcKeyboard keyboard, const KeyTable& table) {
  typing.cpcKeyboard = keyboard;
  typing.keyTable = table;
}

void useCpcKeyboard(Typing& typing, CpcKeyboard keyboard) {
  useKeyTable(typing, keyboard, builtInKeyTable(keyboard));
}

bool readRomKeyTable(const uint8_t* rom, size_t size, KeyTable& table, CpcKeyboard& closest) {
  const uint8_t* translation = findTranslation(rom, size);
  if (!translation) return false;
  const KeyTable fromRom = translationKeys(translation);
  closest = CpcKeyboard::French;
  for (CpcKeyboard keyboard : {CpcKeyboard::English, CpcKeyboard::Spanish}) {
    if (agreement(fromRom, builtInKeyTable(keyboard)) >
        agreement(fromRom, builtInKeyTable(closest))) {
      closest = keyboard;
    }
  }
  table = builtInKeyTable(closest);
  for (int code = 0; code < 256; ++code) {
    if (fromRom[code].line != 15) table[code] = fromRom[code];
  }
  return true;
}

void clearAutotype(Session& s) {
  Typing& typing = s.typing;
  if (typing.source) std::fclose(typing.source);
  typing.source = nullptr;
  typing.autotypeText[0] = 0;
  typing.autotypePosition = 0;
  typing.autotypeKey = {};
  typing.autotypePhase = 0;
  typing.autotypeStepToggle = 0;
}

void appendAutotype(Session& s, const char* added) { appendTyping(s.typing, added); }

void appendTyping(Typing& typing, const char* added) {
  // The typed part goes first, so the buffer holds only what is still to come.
  char* text = typing.autotypeText;
  const size_t typed = static_cast<size_t>(typing.autotypePosition);
  const size_t waiting = std::strlen(text + typed);
  std::memmove(text, text + typed, waiting + 1);
  typing.autotypePosition = 0;
  const size_t room = kAutotypeTextSize - 1 - waiting;
  const size_t length = std::min(std::strlen(added), room);
  std::memcpy(text + waiting, added, length);
  text[waiting + length] = 0;
}

void typeLinesOf(Session& s, std::FILE* file) {
  Typing& typing = s.typing;
  if (typing.source) std::fclose(typing.source);
  typing.source = file;
  readTypedLines(typing);
}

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

void autotypeStep(Session& s) {
  s.hostKeyboardEnabled = !typeStep(s.typing, s.machine, s.loop.displayedFrames);
}

bool typeStep(Typing& typing, Cpc& c, int shownFrames) {
  if (typing.source) readTypedLines(typing);
  const bool active = shownFrames > kAutotypeStartFrames &&
                      (typing.autotypeText[typing.autotypePosition] != 0 || typing.autotypePhase != 0);
  if (!active) return false;
  if (typing.autotypeStepToggle == 0) {
    typing.autotypeStepToggle = 1;
    return true;
  }
  typing.autotypeStepToggle = 0;

  const AutotypeKey released = typing.autotypeKey;
  const bool releasedNow = typing.autotypePhase == 2;
  if (releasedNow) {
    releaseKey(c, typing.autotypeKey.line, typing.autotypeKey.mask);
    releaseModifiers(c, typing.autotypeKey);
    typing.autotypePhase = 0;
  }
  if (typing.autotypePhase == 1) {
    pressKey(c, typing.autotypeKey.line, typing.autotypeKey.mask);
    ++typing.autotypePosition;
    typing.autotypePhase = 2;
    return true;
  }
  const uint8_t character = static_cast<uint8_t>(typing.autotypeText[typing.autotypePosition]);
  if (character == 0) return true;
  const AutotypeKey& next = typing.keyTable[character];
  // The firmware must see a key come up before it counts it pressed again, and it still
  // reads SHIFT and CONTROL as held at the scan that follows their release.
  const bool modifierLetGo = (released.shift && !next.shift) || (released.control && !next.control);
  if (releasedNow && (modifierLetGo || (!modified(next) && next.line == released.line &&
                                        next.mask == released.mask))) {
    return true;
  }
  typing.autotypeKey = next;
  if (modified(next)) {
    pressModifiers(c, next);
    typing.autotypePhase = 1;
  } else {
    pressKey(c, typing.autotypeKey.line, typing.autotypeKey.mask);
    ++typing.autotypePosition;
    typing.autotypePhase = 2;
  }
  return true;
}
