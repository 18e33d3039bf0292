// The typing machine's state: the text typed into the CPC keyboard, where it has got to, and
// the keyboard it is typed on.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>

constexpr int kAutotypeTextSize = 4096;

struct AutotypeKey {
  uint8_t line;
  uint8_t mask;     // ANDed into the line to press the key
  uint8_t shift;    // 1: SHIFT is held with the key
  uint8_t control;  // 1: CONTROL is held with the key
};

using KeyTable = std::array<AutotypeKey, 256>;

// The keyboard of the machine being run: its keycaps follow the ROM set.
enum class CpcKeyboard { French, English, Spanish };
// The keyboard's table as built in from its keycaps.
const KeyTable& builtInKeyTable(CpcKeyboard keyboard);

struct Typing {
  char autotypeText[kAutotypeTextSize];  // NUL-terminated, at most 4095 characters
  int autotypePosition;
  AutotypeKey autotypeKey;
  int autotypePhase;  // 0 nothing down, 1 SHIFT or CONTROL down and key next, 2 key down
  int autotypeStepToggle;
  std::FILE* source;  // the rest of a typed file, read into the text as it empties; or null
  CpcKeyboard cpcKeyboard = CpcKeyboard::French;
  // Indexed by the character's byte (Windows-1252), for the keyboard in use (French until
  // useCpcKeyboard or useKeyTable says otherwise); unmapped bytes press no key (line 15, mask
  // 0xFF) and so take one step as a pause. Every typing path reads it: the command line, the
  // host text of the by-character mode, the traps and the headless runner.
  KeyTable keyTable = builtInKeyTable(CpcKeyboard::French);
};
