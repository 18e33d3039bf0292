// The state of one run's user interface: the status line's texts and what the banner row
// last showed, the host keys held and pressed, and what the first joystick last reported.
#pragma once
#include <cstdint>

#include "shell/settings.h"

constexpr int kSpeedIndicatorSize = 10;  // 9 characters, so that any covers another
constexpr int kBannerLineSize = 75;      // see formatBannerLine

struct StatusMessage {
  char text[kTextSize];
  int framesLeft;
};

struct HostKeys {
  uint8_t turboFrames[256];  // frames left of a key's turbo press, by virtual-key code
  int turboPresses;          // keys with frames left
  uint8_t placed[256];       // character mode: keys pressed by place, by virtual-key code
  int controlHeld;
  int shiftWithKey;          // character mode: SHIFT pressed along with a key kept by place
  int textFollowsPadKey;     // the numeric pad's digit also comes as text, to be ignored
  // SHIFT as it was when each key went down, plus one; 0 when no press was seen.
  uint8_t shiftAtPress[256];
  KeyPosition keycapDown[256];  // QWERTY host: the CPC key each symbol key pressed; mask 0 none
};

// What the first joystick last reported: directions -1, 0 or +1, and its button bits.
struct JoystickState {
  int dx;
  int dy;
  unsigned buttons;
};

struct UiState {
  // The disc shown in the status line: set when the user inserts a disc, empty at start.
  char statusDiscName[kTextSize];
  char statusDiscNameB[kTextSize];  // the same for drive B
  StatusMessage statusMessage;
  char shown[kBannerLineSize + kSpeedIndicatorSize];  // the banner row as last drawn
  HostKeys hostKeys;
  int shiftHeld;  // host SHIFT down, as seen while the host keyboard is enabled
  JoystickState joystickState;
};
