// The typing machine's state: the text typed into the CPC keyboard and where it has got to.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int kAutotypeTextSize = 4096;

struct AutotypeKey {
  uint8_t line;
  uint8_t mask;     // ANDed into the line to press the key
  uint8_t shift;    // 1: SHIFT is held with the key
  uint8_t control;  // 1: CONTROL is held with the key
};

struct Typing {
  char autotypeText[kAutotypeTextSize];  // NUL-terminated, at most 4095 characters
  int autotypePosition;
  AutotypeKey autotypeKey;
  int autotypePhase;  // 0 nothing down, 1 SHIFT or CONTROL down and key next, 2 key down
  int autotypeStepToggle;
  std::FILE* source;  // the rest of a typed file, read into the text as it empties; or null
};
