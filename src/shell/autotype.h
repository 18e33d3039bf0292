// Text typed into the CPC keyboard at start-up, one key change every second frame.
#pragma once
#include <array>
#include <cstdint>

constexpr int kAutotypeTextSize = 4096;
// Typing starts after this many shown frames: the 6128 firmware and BASIC take about 41
// frames to reach "Ready", and keys pressed before that are lost.
constexpr int kAutotypeStartFrames = 50;

struct AutotypeKey {
  uint8_t line;
  uint8_t mask;   // ANDed into the line to press the key
  uint8_t shift;  // 1: SHIFT is held with the key
};

// Indexed by the character's byte (Windows-1252), French CPC keyboard; unmapped bytes
// press no key (line 15, mask 0xFF) and so take one step as a pause.
extern const std::array<AutotypeKey, 256> AutotypeKeyTable;

// The typing machine: the text and where the typing has got to.
struct Typing {
  char autotypeText[kAutotypeTextSize];  // NUL-terminated, at most 4095 characters
  int autotypePosition;
  AutotypeKey autotypeKey;
  int autotypePhase;  // 0 nothing down, 1 SHIFT down and key next, 2 key down
  int autotypeStepToggle;
};
extern Typing typing;

// Empties the text and returns the typing to its idle state.
void clearAutotype();
// Adds single-byte characters after the text still to type; what does not fit is dropped.
void appendAutotype(const char* text);
// Frame-end step: presses or releases keys and sets hostKeyboardEnabled.
void autotypeStep();
