// The host keyboard beyond the French map: typing by character ("#KEYBOARD_MODE") and the
// key presses of turbo, through the window's key and text messages.
#include "ui/keymap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bus/ports.h"
#include "shell/autotype.h"
#include "shell/flags.h"
#include "shell/settings.h"
#include "support/power_on.h"

namespace {

using Position = std::pair<int, int>;  // line, bit

std::vector<Position> pressedKeys() {
  std::vector<Position> pressed;
  for (int line = 0; line < 16; ++line) {
    for (int bit = 0; bit < 8; ++bit) {
      if (!(KeyboardMatrix[line] & (1u << bit))) pressed.emplace_back(line, bit);
    }
  }
  return pressed;
}

constexpr Position kShift = {2, 5};
constexpr Position kUp = {0, 0};
constexpr Position kCpcF1 = {1, 5};
constexpr Position kFrenchA = {8, 3};  // where the host's A presses, by place
constexpr Position kX = {7, 7};

class HostKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    powerOnForTest();
    shiftHeld = 0;
  }
  void TearDown() override {
    // Turbo presses still running end here, so no key is left for the next test.
    for (int frame = 0; frame < kTurboKeyFrames; ++frame) advanceKeyPresses();
    settings = Settings{};
    turboMode = 0;
    shiftHeld = 0;
    clearAutotype();
    for (uint32_t& line : KeyboardMatrix) line = 0xFF;
  }
};

TEST_F(HostKeyboard, ByCharacterTheTextIsTypedAndReturnAfterIt) {
  settings.keyboardMode = 1;
  windowKeyDown(kVkShift);
  windowKeyDown('P');  // the key of a character: its text comes next
  EXPECT_TRUE(pressedKeys().empty());
  windowTextInput("P");
  windowKeyUp('P');
  windowKeyUp(kVkShift);
  windowTextInput("rint \"\xC3\xA9\xE2\x82\xAC\"");  // e acute, then a euro sign the CPC lacks
  windowKeyDown(kVkReturn);
  windowKeyUp(kVkReturn);
  EXPECT_TRUE(pressedKeys().empty());
  EXPECT_EQ(std::string(typing.autotypeText + typing.autotypePosition), "Print \"\xE9\"\r");
}

TEST_F(HostKeyboard, ByCharacterTheKeysWithoutOneActByPlace) {
  settings.keyboardMode = 1;
  // SHIFT goes down with a key kept by place, and up with it.
  windowKeyDown(kVkShift);
  EXPECT_TRUE(pressedKeys().empty());
  windowKeyDown(kVkUp);
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{kUp, kShift}));
  windowKeyUp(kVkUp);
  windowKeyUp(kVkShift);
  EXPECT_TRUE(pressedKeys().empty());

  // The numeric pad presses the CPC's function keys; the digit the host makes of it is no text.
  windowKeyDown(kVkNumpad0 + 1);
  windowTextInput("1");
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{kCpcF1}));
  windowKeyUp(kVkNumpad0 + 1);
  EXPECT_TRUE(pressedKeys().empty());
  EXPECT_EQ(std::string(typing.autotypeText), "");

  // With CONTROL every key acts by place, and goes up even after CONTROL.
  windowKeyDown(kVkControl);
  windowKeyDown('A');
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{{2, 7}, kFrenchA}));
  windowKeyUp(kVkControl);
  windowKeyUp('A');
  EXPECT_TRUE(pressedKeys().empty());
}

TEST_F(HostKeyboard, ByPlaceTextMessagesTypeNothing) {
  windowTextInput("abc");
  EXPECT_EQ(std::string(typing.autotypeText), "");
}

TEST_F(HostKeyboard, TextAddedWhileTypingComesAfterWhatIsLeft) {
  std::snprintf(typing.autotypeText, kAutotypeTextSize, "%s", "abc");
  typing.autotypePosition = 2;
  appendAutotype("de");
  EXPECT_EQ(std::string(typing.autotypeText), "cde");
  EXPECT_EQ(typing.autotypePosition, 0);
}

// In turbo a press lasts kTurboKeyFrames frames whenever the host lets go; each repeat of a
// held key presses it again; SHIFT stays down as long as the host holds it.
TEST_F(HostKeyboard, InTurboAKeyPressLastsAFewFrames) {
  turboMode = 1;
  windowKeyDown(kVkShift);
  windowKeyDown('X');
  windowKeyUp('X');
  for (int frame = 1; frame < kTurboKeyFrames; ++frame) {
    advanceKeyPresses();
    EXPECT_EQ(pressedKeys(), (std::vector<Position>{kShift, kX})) << frame;
  }
  advanceKeyPresses();
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{kShift}));

  windowKeyDown('X');
  for (int frame = 0; frame < kTurboKeyFrames; ++frame) advanceKeyPresses();
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{kShift}));  // held, but pressed once
  windowKeyDown('X');  // the host's automatic repeat
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{kShift, kX}));
  windowKeyUp('X');
  windowKeyUp(kVkShift);
  EXPECT_EQ(pressedKeys(), (std::vector<Position>{kX}));

  // Without turbo the key goes up with the host's.
  for (int frame = 0; frame < kTurboKeyFrames; ++frame) advanceKeyPresses();
  turboMode = 0;
  windowKeyDown('X');
  windowKeyUp('X');
  EXPECT_TRUE(pressedKeys().empty());
}

}  // namespace
