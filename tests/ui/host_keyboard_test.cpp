// The host keyboard beyond the French map: typing by character ("#KEYBOARD_MODE") and the
// key presses of turbo, through the window's key and text messages.
#include "ui/keymap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bus/ports.h"
#include "shell/autotype.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "key_session.h"
#include "ui/virtual_keys.h"

namespace {

using Position = std::pair<int, int>;  // line, bit

std::vector<Position> pressedKeysIn(const Cpc& c) {
  std::vector<Position> pressed;
  for (int line = 0; line < 16; ++line) {
    for (int bit = 0; bit < 8; ++bit) {
      if (!(c.keyboardMatrix[line] & (1u << bit))) pressed.emplace_back(line, bit);
    }
  }
  return pressed;
}

constexpr Position kShift = {2, 5};
constexpr Position kUp = {0, 0};
constexpr Position kCpcF1 = {1, 5};
constexpr Position kFrenchA = {8, 3};  // where the host's A presses, by place
constexpr Position kX = {7, 7};

class HostKeyboard : public KeySessionTest {
 protected:
  std::vector<Position> pressedKeys() const { return pressedKeysIn(cpc); }
};

TEST_F(HostKeyboard, ByCharacterTheTextIsTypedAndReturnAfterIt) {
  settings.keyboardMode = 1;
  windowKeyDown(s, kVkShift);
  windowKeyDown(s, 'P');  // the key of a character: its text comes next
  EXPECT_TRUE(pressedKeys().empty());
  windowTextInput(s, "P");
  windowKeyUp(cpc, 'P');
  windowKeyUp(cpc, kVkShift);
  windowTextInput(s, "rint \"\xC3\xA9\xE2\x82\xAC\"");  // e acute, then a euro sign the CPC lacks
  windowKeyDown(s, kVkReturn);
  windowKeyUp(cpc, kVkReturn);
  EXPECT_TRUE(pressedKeys().empty());
  EXPECT_EQ(std::string(typing.autotypeText + typing.autotypePosition), "Print \"\xE9\"\r");
}

TEST_F(HostKeyboard, ByCharacterTheKeysWithoutOneActByPlace) {
  settings.keyboardMode = 1;
  // SHIFT goes down with a key kept by place, and up with it.
  windowKeyDown(s, kVkShift);
  EXPECT_TRUE(pressedKeys().empty());
  windowKeyDown(s, kVkUp);
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{kUp, kShift}));
  windowKeyUp(cpc, kVkUp);
  windowKeyUp(cpc, kVkShift);
  EXPECT_TRUE(pressedKeys().empty());

  // The numeric pad presses the CPC's function keys; the digit the host makes of it is no text.
  windowKeyDown(s, kVkNumpad0 + 1);
  windowTextInput(s, "1");
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{kCpcF1}));
  windowKeyUp(cpc, kVkNumpad0 + 1);
  EXPECT_TRUE(pressedKeys().empty());
  EXPECT_EQ(std::string(typing.autotypeText), "");

  // With CONTROL every key acts by place, and goes up even after CONTROL.
  windowKeyDown(s, kVkControl);
  windowKeyDown(s, 'A');
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{{2, 7}, kFrenchA}));
  windowKeyUp(cpc, kVkControl);
  windowKeyUp(cpc, 'A');
  EXPECT_TRUE(pressedKeys().empty());
}

TEST_F(HostKeyboard, ByPlaceTextMessagesTypeNothing) {
  windowTextInput(s, "abc");
  EXPECT_EQ(std::string(typing.autotypeText), "");
}

TEST_F(HostKeyboard, TextAddedWhileTypingComesAfterWhatIsLeft) {
  std::snprintf(typing.autotypeText, kAutotypeTextSize, "%s", "abc");
  typing.autotypePosition = 2;
  appendAutotype(s, "de");
  EXPECT_EQ(std::string(typing.autotypeText), "cde");
  EXPECT_EQ(typing.autotypePosition, 0);
}

// In turbo a press lasts kTurboKeyFrames frames whenever the host lets go; each repeat of a
// held key presses it again; SHIFT stays down as long as the host holds it.
TEST_F(HostKeyboard, InTurboAKeyPressLastsAFewFrames) {
  turboMode = 1;
  windowKeyDown(s, kVkShift);
  windowKeyDown(s, 'X');
  windowKeyUp(cpc, 'X');
  for (int frame = 1; frame < kTurboKeyFrames; ++frame) {
    advanceKeyPresses(cpc);
    EXPECT_EQ(pressedKeys(), (std::vector<Position>{kShift, kX})) << frame;
  }
  advanceKeyPresses(cpc);
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{kShift}));

  windowKeyDown(s, 'X');
  for (int frame = 0; frame < kTurboKeyFrames; ++frame) advanceKeyPresses(cpc);
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{kShift}));  // held, but pressed once
  windowKeyDown(s, 'X');  // the host's automatic repeat
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{kShift, kX}));
  windowKeyUp(cpc, 'X');
  windowKeyUp(cpc, kVkShift);
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{kX}));

  // Without turbo the key goes up with the host's.
  for (int frame = 0; frame < kTurboKeyFrames; ++frame) advanceKeyPresses(cpc);
  turboMode = 0;
  windowKeyDown(s, 'X');
  windowKeyUp(cpc, 'X');
  EXPECT_TRUE(pressedKeys().empty());
}

}  // namespace

namespace {

constexpr Position kCpc2 = {8, 1};      // 2 and its quote on the English keyboard
constexpr Position kCpcAt = {3, 2};     // @ and |
constexpr Position kCpcMinus = {3, 1};  // - and =
constexpr Position kCpcColon = {3, 4};  // ; and +

struct KeycapCase {
  int host;  // "#HOST_KEYBOARD": 2 US, 3 UK
  int shift;
  int virtualKey;
  std::vector<Position> pressed;  // in matrix order
};

// A QWERTY host's symbol keys type what their keycaps show on the English machine: SHIFT goes
// to the CPC as its own key needs, whatever the host's SHIFT says, and comes back after.
TEST_F(HostKeyboard, AQwertyHostsSymbolKeysTypeTheirKeycaps) {
  useCpcKeyboard(typing, CpcKeyboard::English);
  const KeycapCase cases[] = {
      {2, 1, kVkKeycap + kKeyApostrophe, {kShift, kCpc2}},  // US "
      {2, 1, kVkKeycap + kKeyEquals, {kShift, kCpcColon}},  // US +
      {2, 0, kVkKeycap + kKeyEquals, {kShift, kCpcMinus}},  // US =, SHIFT on the CPC only
      {2, 1, '2', {kCpcAt}},                                // US @, SHIFT let go
      {3, 1, '2', {kShift, kCpc2}},                         // UK "
      {3, 1, kVkKeycap + kKeyApostrophe, {kCpcAt}},         // UK @
  };
  for (const KeycapCase& c : cases) {
    settings.hostKeyboard = c.host;
    if (c.shift) windowKeyDown(s, kVkShift);
    windowKeyDown(s, c.virtualKey);
    EXPECT_EQ(pressedKeys(), c.pressed) << c.host << " " << c.virtualKey;
    windowKeyUp(cpc, c.virtualKey);
    EXPECT_EQ(pressedKeys(), c.shift ? std::vector<Position>{kShift} : std::vector<Position>{})
        << c.virtualKey;
    if (c.shift) windowKeyUp(cpc, kVkShift);
    EXPECT_TRUE(pressedKeys().empty());
  }
}

// Letters keep their places on a QWERTY host: the host's A is the CPC's A key.
TEST_F(HostKeyboard, AQwertyHostsLettersKeepTheirPlaces) {
  settings.hostKeyboard = 2;
  windowKeyDown(s, 'Q');  // the key a French layout calls A sits where QWERTY has Q
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{{8, 5}}));
  windowKeyUp(cpc, 'Q');
  EXPECT_TRUE(pressedKeys().empty());
}

// "#JOY_ON_KEYS 1": the cursor keys and CONTROL are joystick 0; SHIFT+F10 gives the cursor
// keys back and takes them again.
TEST_F(HostKeyboard, TheCursorKeysCanBeTheJoystick) {
  const Position joystickUp = {9, 0};
  const Position joystickFire = {9, 4};
  settings.joystickOnKeys = 1;
  windowKeyDown(s, kVkUp);
  windowKeyDown(s, kVkControl);
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{joystickUp, joystickFire}));
  windowKeyUp(cpc, kVkUp);
  windowKeyUp(cpc, kVkControl);
  EXPECT_TRUE(pressedKeys().empty());

  windowKeyDown(s, kVkShift);
  windowKeyUp(cpc, kVkF10);
  windowKeyUp(cpc, kVkShift);
  EXPECT_EQ(settings.joystickOnKeys, 0);
  windowKeyDown(s, kVkUp);
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{kUp}));
  windowKeyUp(cpc, kVkUp);

  windowKeyDown(s, kVkF10, 1);
  windowKeyUp(cpc, kVkF10);
  EXPECT_EQ(settings.joystickOnKeys, 1);
  windowKeyDown(s, kVkUp);
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{joystickUp}));
  windowKeyUp(cpc, kVkUp);
}

}  // namespace
