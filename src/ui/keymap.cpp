#include "ui/keymap.h"

#include "bus/ports.h"
#include "shell/machine.h"
#include "shell/session.h"
#include "ui/function_keys.h"
#include "ui/speed.h"
#include "z80/z80.h"


namespace {
constexpr KeyPosition kNoKey = {0xFF, 15};
}  // namespace

// {mask, line}. Letters and digits press the CPC key of the same name, except where the
// French host layout swaps them (A/Q, M, 1/2); punctuation follows the French host layout.
const KeyPosition HostKeyMap[256] = {
    // 0x00
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0x08: BACK TAB RETURN
    {0x7F, 9}, {0xEF, 8}, kNoKey, kNoKey, kNoKey, {0xFB, 2}, kNoKey, kNoKey,
    // 0x10: SHIFT CONTROL MENU CAPITAL
    {0xDF, 2}, {0x7F, 2}, {0xFD, 1}, kNoKey, {0xBF, 8}, kNoKey, kNoKey, kNoKey,
    // 0x18: ESCAPE
    kNoKey, kNoKey, kNoKey, {0xFB, 8}, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0x20: SPACE LEFT UP RIGHT
    {0x7F, 5}, kNoKey, kNoKey, kNoKey, kNoKey, {0xFE, 1}, {0xFE, 0}, {0xFD, 0},
    // 0x28: DOWN DELETE
    {0xFB, 0}, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, {0xFE, 2}, kNoKey,
    // 0x30: 0 1 2 3 4 5 6 7
    {0xFE, 4}, {0xFE, 8}, {0xFD, 8}, {0xFD, 7}, {0xFE, 7}, {0xFD, 6}, {0xFE, 6}, {0xFD, 5},
    // 0x38: 8 9
    {0xFE, 5}, {0xFD, 4}, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0x40: A B C D E F G
    kNoKey, {0xF7, 8}, {0xBF, 6}, {0xBF, 7}, {0xDF, 7}, {0xFB, 7}, {0xDF, 6}, {0xEF, 6},
    // 0x48: H I J K L M N O
    {0xEF, 5}, {0xF7, 4}, {0xDF, 5}, {0xDF, 4}, {0xEF, 4}, {0xDF, 3}, {0xBF, 5}, {0xFB, 4},
    // 0x50: P Q R S T U V W
    {0xF7, 3}, {0xDF, 8}, {0xFB, 6}, {0xEF, 7}, {0xF7, 6}, {0xFB, 5}, {0x7F, 6}, {0x7F, 8},
    // 0x58: X Y Z APPS
    {0x7F, 7}, {0xF7, 5}, {0xF7, 7}, kNoKey, kNoKey, {0xFD, 1}, kNoKey, kNoKey,
    // 0x60: numeric pad 0-7
    {0x7F, 1}, {0xDF, 1}, {0xBF, 1}, {0xDF, 0}, {0xEF, 2}, {0xEF, 1}, {0xEF, 0}, {0xFB, 1},
    // 0x68: numeric pad 8 9, DECIMAL
    {0xF7, 1}, {0xF7, 0}, kNoKey, kNoKey, kNoKey, kNoKey, {0x7F, 0}, kNoKey,
    // 0x70: F1-F8 (function keys, no CPC key)
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0x78: F9-F12 (function keys, no CPC key)
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0x80
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0x88
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0x90
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0x98
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0xA0
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0xA8
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0xB0
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0xB8: OEM_1 OEM_PLUS OEM_COMMA OEM_PERIOD OEM_2
    kNoKey, kNoKey, {0xBF, 2}, {0xFE, 3}, {0xBF, 4}, kNoKey, {0x7F, 4}, {0x7F, 3},
    // 0xC0: OEM_3
    {0xEF, 3}, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0xC8
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0xD0
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0xD8: OEM_4 OEM_5 OEM_6 OEM_7 OEM_8
    kNoKey, kNoKey, kNoKey, {0xFD, 3}, {0xFD, 2}, {0xFB, 3}, {0xF7, 2}, {0xBF, 3},
    // 0xE0
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0xE8
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0xF0
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
    // 0xF8
    kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey, kNoKey,
};

void pressMatrixKey(Cpc& c, KeyPosition key) { c.keyboardMatrix[key.line & 0x0F] &= key.mask; }

void releaseMatrixKey(Cpc& c, KeyPosition key) {
  c.keyboardMatrix[key.line & 0x0F] |= static_cast<uint8_t>(~key.mask);
}

namespace {

constexpr KeyPosition kShiftKey = {0xDF, 2};
constexpr char kTypedReturn[] = "\r";

bool characterMode(const Cpc& c) { return sessionOf(c).settings.keyboardMode != 0; }

struct Keycaps {
  char plain;
  char shifted;  // 0: SHIFT with this key types nothing the CPC has
};
// Of the QWERTY symbol keys, in their order, then of the digit keys 0 to 9.
constexpr Keycaps UsKeycaps[kQwertySymbolKeys + 10] = {
    {'`', '~'}, {'-', '_'}, {'=', '+'}, {'[', '{'}, {']', '}'}, {'\\', '|'}, {';', ':'},
    {'\'', '"'}, {',', '<'}, {'.', '>'}, {'/', '?'}, {'\\', '|'}, {'\\', '|'},
    {'0', ')'}, {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'}, {'6', '^'},
    {'7', '&'}, {'8', '*'}, {'9', '('},
};
constexpr Keycaps UkKeycaps[kQwertySymbolKeys + 10] = {
    {'`', 0},   {'-', '_'}, {'=', '+'}, {'[', '{'}, {']', '}'}, {'#', '~'}, {';', ':'},
    {'\'', '@'}, {',', '<'}, {'.', '>'}, {'/', '?'}, {'#', '~'}, {'\\', '|'},
    {'0', ')'}, {'1', '!'}, {'2', '"'}, {'3', '\xA3'}, {'4', '$'}, {'5', '%'}, {'6', '^'},
    {'7', '&'}, {'8', '*'}, {'9', '('},
};
constexpr int kUsHost = 2;
constexpr int kUkHost = 3;

// The keycaps of a QWERTY host's symbol or digit key; null for any other key or host.
const Keycaps* keycapsOf(const Cpc& c, int virtualKey) {
  const Settings& settings = sessionOf(c).settings;
  if (settings.hostKeyboard != kUsHost && settings.hostKeyboard != kUkHost) return nullptr;
  const Keycaps* caps = settings.hostKeyboard == kUsHost ? UsKeycaps : UkKeycaps;
  if (virtualKey >= kVkKeycap && virtualKey < kVkKeycap + kQwertySymbolKeys) {
    return &caps[virtualKey - kVkKeycap];
  }
  if (virtualKey >= kVk0 && virtualKey <= kVk0 + 9) {
    return &caps[kQwertySymbolKeys + virtualKey - kVk0];
  }
  return nullptr;
}

struct JoystickKey {
  int virtualKey;
  int entry;  // of the settings' joystick keys
};
constexpr JoystickKey CursorJoystick[] = {{kVkUp, 0},   {kVkDown, 1},    {kVkLeft, 2},
                                          {kVkRight, 3}, {kVkControl, 4}, {kVkMenu, 5}};
constexpr JoystickKey PadJoystick[] = {{kVkNumpad0 + 8, 0}, {kVkNumpad0 + 2, 1},
                                       {kVkNumpad0 + 4, 2}, {kVkNumpad0 + 6, 3},
                                       {kVkNumpad0, 4},     {kVkNumpad0 + 5, 5}};
constexpr int kCursorJoystick = 1;
constexpr int kPadJoystick = 2;

// The joystick entry a host key stands for, or -1.
int joystickEntry(const Cpc& c, int virtualKey) {
  const int joystickOnKeys = sessionOf(c).settings.joystickOnKeys;
  const auto find = [virtualKey](const auto& keys) {
    for (const JoystickKey& key : keys) {
      if (key.virtualKey == virtualKey) return key.entry;
    }
    return -1;
  };
  if (joystickOnKeys == kCursorJoystick) return find(CursorJoystick);
  if (joystickOnKeys == kPadJoystick) return find(PadJoystick);
  return -1;
}

// A joystick key goes straight to the matrix, in either keyboard mode; 1 if it was one.
bool joystickKeyChange(Cpc& c, int virtualKey, bool down) {
  const int entry = joystickEntry(c, virtualKey);
  if (entry < 0 || !sessionOf(c).hostKeyboardEnabled) return false;
  if (down) {
    pressMatrixKey(c, sessionOf(c).settings.joystickKeys[entry]);
  } else {
    releaseMatrixKey(c, sessionOf(c).settings.joystickKeys[entry]);
  }
  return true;
}

bool isModifier(int virtualKey) {
  return virtualKey == kVkShift || virtualKey == kVkControl || virtualKey == kVkMenu ||
         virtualKey == kVkApps;
}

bool isPadKey(int virtualKey) {
  return (virtualKey >= kVkNumpad0 && virtualKey <= kVkNumpad0 + 9) || virtualKey == kVkDecimal;
}

// The keys that type no character, which the host's text cannot carry. CAPS LOCK is not one:
// the host's own already shapes its text.
bool keepsPlace(UiState& ui, int virtualKey) {
  switch (virtualKey) {
    case kVkUp: case kVkDown: case kVkLeft: case kVkRight: case kVkReturn: case kVkBack:
    case kVkDelete: case kVkEscape: case kVkTab: case kVkMenu: case kVkApps: case kVkControl:
      return true;
    default:
      return isPadKey(virtualKey) || ui.hostKeys.controlHeld;
  }
}

void pressHostKey(Cpc& c, int virtualKey) {
  UiState& ui = sessionOf(c).ui;
  const KeyPosition key = HostKeyMap[virtualKey];
  pressMatrixKey(c, key);
  if (!runsUnpaced(c) || isModifier(virtualKey) || key.line == 15) return;
  if (ui.hostKeys.turboFrames[virtualKey] == 0) ++ui.hostKeys.turboPresses;
  ui.hostKeys.turboFrames[virtualKey] = kTurboKeyFrames;
}

// A turbo press still running ends by itself at its last frame.
void releaseHostKey(Cpc& c, int virtualKey) {
  UiState& ui = sessionOf(c).ui;
  if (ui.hostKeys.turboFrames[virtualKey] == 0) releaseMatrixKey(c, HostKeyMap[virtualKey]);
}

void letGoOfKeycap(Cpc& c, int virtualKey) {
  UiState& ui = sessionOf(c).ui;
  KeyPosition& down = ui.hostKeys.keycapDown[virtualKey];
  if (down.mask) releaseMatrixKey(c, down);
  down = {};
}

// A QWERTY host's symbol key presses the CPC key that types what its keycap shows, with or
// without SHIFT as the CPC needs, whatever the host's SHIFT says.
bool pressKeycapKey(Cpc& c, int virtualKey) {
  UiState& ui = sessionOf(c).ui;
  const Keycaps* caps = keycapsOf(c, virtualKey);
  if (!caps) return false;
  const char character = ui.shiftHeld ? caps->shifted : caps->plain;
  int shift = 0;
  const KeyPosition key =
      character ? keyForCharacter(sessionOf(c).typing, static_cast<unsigned char>(character), shift)
                : kNoKey;
  if (key.line == 15) return true;
  letGoOfKeycap(c, virtualKey);
  ui.hostKeys.keycapDown[virtualKey] = key;
  pressMatrixKey(c, key);
  if (shift) {
    pressMatrixKey(c, kShiftKey);
  } else {
    releaseMatrixKey(c, kShiftKey);
  }
  return true;
}

bool releaseKeycapKey(Cpc& c, int virtualKey) {
  UiState& ui = sessionOf(c).ui;
  if (!keycapsOf(c, virtualKey)) return false;
  letGoOfKeycap(c, virtualKey);
  if (ui.shiftHeld) {
    pressMatrixKey(c, kShiftKey);
  } else {
    releaseMatrixKey(c, kShiftKey);
  }
  return true;
}

// A function key acts with the SHIFT of its press: in a quick chord SHIFT may come up
// before the function key does.
int shiftOfPress(UiState& ui, int virtualKey) {
  uint8_t& pressed = ui.hostKeys.shiftAtPress[virtualKey];
  const int shift = pressed ? pressed - 1 : ui.shiftHeld;
  pressed = 0;
  return shift;
}

void characterModeKeyDown(Session& s, int virtualKey) {
  UiState& ui = s.ui;
  Cpc& c = s.machine;
  if (virtualKey == kVkControl) ui.hostKeys.controlHeld = 1;
  ui.hostKeys.textFollowsPadKey = isPadKey(virtualKey);
  if (!keepsPlace(ui, virtualKey)) return;
  // RETURN is typed after the characters before it, so a line ends where it was typed.
  if (virtualKey == kVkReturn) {
    c.singleStepRequest = 1;
    typeHostText(s, kTypedReturn);
    return;
  }
  if (!sessionOf(c).hostKeyboardEnabled) return;
  if (ui.shiftHeld && !ui.hostKeys.shiftWithKey) {
    pressMatrixKey(c, kShiftKey);
    ui.hostKeys.shiftWithKey = 1;
  }
  pressHostKey(c, virtualKey);
  ui.hostKeys.placed[virtualKey] = 1;
}

// Only what this mode pressed goes up: the typing holds its own keys, SHIFT among them.
void characterModeKeyUp(Cpc& c, int virtualKey, int shift) {
  UiState& ui = sessionOf(c).ui;
  if (virtualKey == kVkControl) ui.hostKeys.controlHeld = 0;
  // Function keys act during the typing too: the text is the user's own, typed as it comes.
  handleFunctionKey(c, shift, virtualKey);
  const bool placed = ui.hostKeys.placed[virtualKey];
  if (placed) {
    ui.hostKeys.placed[virtualKey] = 0;
    releaseHostKey(c, virtualKey);
  }
  if (ui.hostKeys.shiftWithKey && (placed || virtualKey == kVkShift)) {
    releaseMatrixKey(c, kShiftKey);
    ui.hostKeys.shiftWithKey = 0;
  }
}

}  // namespace

void windowKeyDown(Session& s, int virtualKey, int shiftInEvent) {
  UiState& ui = s.ui;
  Cpc& c = s.machine;
  if (virtualKey < 0 || virtualKey > 0xFF) return;
  ui.hostKeys.shiftAtPress[virtualKey] = 1 + (shiftInEvent >= 0 ? shiftInEvent != 0 : ui.shiftHeld != 0);
  if (joystickKeyChange(c, virtualKey, true)) return;
  if (characterMode(c)) {
    if (virtualKey == kVkShift) ui.shiftHeld = 1;
    characterModeKeyDown(s, virtualKey);
    return;
  }
  if (!sessionOf(c).hostKeyboardEnabled) return;
  if (virtualKey == kVkShift) ui.shiftHeld = 1;
  // RETURN also steps the debugger, so it is both a CPC key and the step key.
  if (virtualKey == kVkReturn) c.singleStepRequest = 1;
  if (pressKeycapKey(c, virtualKey)) return;
  pressHostKey(c, virtualKey);
}

void windowKeyUp(Cpc& c, int virtualKey) {
  UiState& ui = sessionOf(c).ui;
  if (virtualKey < 0 || virtualKey > 0xFF) return;
  const int shift = shiftOfPress(ui, virtualKey);
  if (joystickKeyChange(c, virtualKey, false)) return;
  if (characterMode(c)) {
    if (virtualKey == kVkShift) ui.shiftHeld = 0;
    characterModeKeyUp(c, virtualKey, shift);
    return;
  }
  if (!sessionOf(c).hostKeyboardEnabled) return;
  if (virtualKey == kVkShift) ui.shiftHeld = 0;
  handleFunctionKey(c, shift, virtualKey);
  if (releaseKeycapKey(c, virtualKey)) return;
  releaseHostKey(c, virtualKey);
}

void windowTextInput(Session& s, const char* text) {
  UiState& ui = s.ui;
  if (!characterMode(s.machine)) return;
  if (ui.hostKeys.textFollowsPadKey) {
    ui.hostKeys.textFollowsPadKey = 0;
    return;
  }
  typeHostText(s, text);
}

void advanceKeyPresses(Cpc& c) {
  UiState& ui = sessionOf(c).ui;
  if (ui.hostKeys.turboPresses == 0) return;
  for (int virtualKey = 0; virtualKey < 256; ++virtualKey) {
    uint8_t& frames = ui.hostKeys.turboFrames[virtualKey];
    if (frames == 0 || --frames != 0) continue;
    releaseMatrixKey(c, HostKeyMap[virtualKey]);
    --ui.hostKeys.turboPresses;
  }
}
