// The host key map and the window's key messages.
#include "ui/keymap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "bus/memory.h"
#include "bus/ports.h"
#include "hostio/platform.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "key_session.h"
#include "z80/z80.h"

namespace {

KeyPosition positionOf(const std::string& name) {
  for (int i = 0; i < 80; ++i) {
    if (name == KeyNameTable[i]) {
      return {static_cast<uint8_t>(~(1 << (i % 8))), static_cast<uint8_t>(i / 8)};
    }
  }
  // The failure must be recorded here: the value returned next equals that of a code without a
  // key, so a misspelt name could otherwise compare as a match.
  ADD_FAILURE() << "no key named " << name;
  return {0xFF, 15};
}

// Every code with a CPC key and the name of that key; all other codes press none.
std::map<int, std::string> expectedNames() {
  std::map<int, std::string> names;
  for (char c = 'A'; c <= 'Z'; ++c) names[c] = std::string("KEY_") + c;
  for (char c = '0'; c <= '9'; ++c) names[c] = std::string("KEY_") + c;
  // The French host layout moves these.
  names['A'] = "KEY_Q";
  names['Q'] = "KEY_A";
  // Overwrites the KEY_M set by the loop above; the list below gives KEY_M to the comma's code
  // instead.
  names['M'] = "KEY_*";
  names['1'] = "KEY_2";
  names['2'] = "KEY_1";
  const std::pair<int, const char*> others[] = {
      {kVkUp, "KEY_UP"},          {kVkRight, "KEY_RIGHT"},   {kVkDown, "KEY_DOWN"},
      {0x69, "KEY_F9"},           {0x66, "KEY_F6"},          {0x63, "KEY_F3"},
      {kVkDecimal, "KEY_UNDEF"},  {kVkLeft, "KEY_LEFT"},     {kVkMenu, "KEY_COPY"},
      {kVkApps, "KEY_COPY"},      {0x67, "KEY_F7"},          {0x68, "KEY_F8"},
      {0x65, "KEY_F5"},           {0x61, "KEY_F1"},          {0x62, "KEY_F2"},
      {kVkNumpad0, "KEY_F0"},     {kVkDelete, "KEY_CLR"},    {kVkOem5, "KEY_["},
      {kVkReturn, "KEY_RETURN"},  {kVkOem7, "KEY_]"},        {0x64, "KEY_F4"},
      {kVkShift, "KEY_SHIFT"},    {kVkOem1, "KEY_\\"},       {kVkControl, "KEY_CTRL"},
      {kVkOemPlus, "KEY_\xA3"},   {kVkOem4, "KEY_="},        {kVkOem6, "KEY_@"},
      {kVkOem3, "KEY_+"},         {kVkOem8, "KEY_?"},        {kVkOem2, "KEY_>"},
      {kVkOemComma, "KEY_M"},     {kVkOemPeriod, "KEY_<"},   {kVkSpace, "KEY_SPC"},
      {kVkEscape, "KEY_ESC"},     {kVkTab, "KEY_TAB"},       {kVkCapital, "KEY_CAPS"},
      {kVkBack, "KEY_DEL"},
  };
  for (const auto& [code, name] : others) names[code] = name;
  return names;
}

TEST(HostKeyMap, EveryCodeMatchesTheKeyOfItsName) {
  const std::map<int, std::string> names = expectedNames();
  for (int code = 0; code < 256; ++code) {
    const auto found = names.find(code);
    const KeyPosition expected =
        found == names.end() ? KeyPosition{0xFF, 15} : positionOf(found->second);
    EXPECT_EQ(HostKeyMap[code].mask, expected.mask) << std::hex << code;
    EXPECT_EQ(HostKeyMap[code].line, expected.line) << std::hex << code;
  }
}

TEST(HostKeyMap, FunctionKeysPressNoKey) {
  for (int code = kVkF1; code <= kVkF12; ++code) {
    EXPECT_EQ(HostKeyMap[code].mask, 0xFF) << code;
    EXPECT_EQ(HostKeyMap[code].line, 15) << code;
  }
}

class WindowKeys : public KeySessionTest {
 protected:
  void SetUp() override {
    KeySessionTest::SetUp();
    // Cleared after the power-on, so that a 1 seen later can come only from the RETURN press under
    // test.
    singleStepRequest = 0;
  }
};

TEST_F(WindowKeys, KeysPressAndReleaseTheirMatrixBits) {
  windowKeyDown(s, 'R');
  // A pressed key is a 0 bit. R is bit 2, so 0xFF becomes 0xFB; T is bit 3, so both together give
  // 0xF3, and releasing R alone leaves 0xF7.
  EXPECT_EQ(KeyboardMatrix[6], 0xFBu);
  windowKeyDown(s, 'R');  // automatic repeat
  EXPECT_EQ(KeyboardMatrix[6], 0xFBu);
  windowKeyDown(s, 'T');
  EXPECT_EQ(KeyboardMatrix[6], 0xF3u);
  windowKeyUp(cpc, 'R');
  EXPECT_EQ(KeyboardMatrix[6], 0xF7u);
  windowKeyUp(cpc, 'T');
  EXPECT_EQ(KeyboardMatrix[6], 0xFFu);
  // A key the CPC does not have touches nothing, not even line 15.
  windowKeyDown(s, 0x5B);
  windowKeyUp(cpc, 0x5B);
  for (uint32_t line : KeyboardMatrix) EXPECT_EQ(line, 0xFFu);
}

TEST_F(WindowKeys, ShiftAndReturn) {
  windowKeyDown(s, kVkShift);
  EXPECT_EQ(shiftHeld, 1);
  EXPECT_EQ(KeyboardMatrix[2], 0xDFu);
  windowKeyDown(s, kVkReturn);
  EXPECT_EQ(singleStepRequest, 1);
  EXPECT_EQ(KeyboardMatrix[2], 0xDBu);
  windowKeyUp(cpc, kVkReturn);
  windowKeyUp(cpc, kVkShift);
  EXPECT_EQ(shiftHeld, 0);
  EXPECT_EQ(KeyboardMatrix[2], 0xFFu);
}

// A function key acts when it is released, but the choice between its plain and SHIFT actions is
// fixed when it is pressed. The monitor type shows which one ran: it moves on with SHIFT+F4 and
// stays with plain F4.
TEST_F(WindowKeys, ReleaseActsAsFunctionKeyWithTheShiftStateOfItsPress) {
  windowKeyDown(s, kVkShift);
  windowKeyDown(s, kVkF4);
  windowKeyUp(cpc, kVkF4);  // SHIFT+F4: next monitor type
  EXPECT_EQ(gateArray.monitorType, 1);
  windowKeyDown(s, kVkF4);
  windowKeyUp(cpc, kVkShift);
  windowKeyUp(cpc, kVkF4);  // SHIFT up first, as in a quick chord: still SHIFT+F4
  EXPECT_EQ(gateArray.monitorType, 2);
  windowKeyDown(s, kVkF4);
  windowKeyDown(s, kVkShift);
  windowKeyUp(cpc, kVkF4);  // SHIFT down after F4: plain F4
  windowKeyUp(cpc, kVkShift);
  EXPECT_EQ(gateArray.monitorType, 2);
  // Only SHIFT counts: Ctrl+F2 is F2.
  windowKeyDown(s, kVkControl);
  windowKeyDown(s, kVkF2);
  windowKeyUp(cpc, kVkF2);
  EXPECT_EQ(turboMode, 1);
  EXPECT_EQ(gateArray.monitorType, 2);
}

// The host's press event tells SHIFT even before SHIFT's own press message is seen.
TEST_F(WindowKeys, AFunctionKeyTakesTheShiftOfItsPressEvent) {
  // The third argument is the SHIFT state carried by the press event. Here 1 selects SHIFT+F4
  // although no SHIFT message came before it.
  windowKeyDown(s, kVkF4, 1);
  windowKeyUp(cpc, kVkF4);
  EXPECT_EQ(gateArray.monitorType, 1);
  windowKeyDown(s, kVkShift);
  // The event's 0 overrides the SHIFT already recorded as held, so this is plain F2: turbo goes on
  // and the monitor type stays at 1.
  windowKeyDown(s, kVkF2, 0);
  windowKeyUp(cpc, kVkF2);
  windowKeyUp(cpc, kVkShift);
  EXPECT_EQ(turboMode, 1);
  EXPECT_EQ(gateArray.monitorType, 1);
}

TEST_F(WindowKeys, NothingHappensWhileTheTypingHoldsTheKeyboard) {
  hostKeyboardEnabled = 0;
  // The braced list needs a single element type, hence the conversion of the character to int.
  for (int key : {kVkShift, kVkReturn, int{'R'}, kVkF2, kVkSpace}) {
    windowKeyDown(s, key);
    windowKeyUp(cpc, key);
  }
  for (uint32_t line : KeyboardMatrix) EXPECT_EQ(line, 0xFFu);
  EXPECT_EQ(shiftHeld, 0);
  EXPECT_EQ(singleStepRequest, 0);
  EXPECT_EQ(turboMode, 0);
}

TEST_F(WindowKeys, AKeyHeldWhenTypingStartsStaysPressed) {
  windowKeyDown(s, 'R');
  hostKeyboardEnabled = 0;
  // With the host keyboard disabled a release is dropped just as a press is, so R's bit stays 0.
  windowKeyUp(cpc, 'R');
  EXPECT_EQ(KeyboardMatrix[6], 0xFBu);
}

TEST_F(WindowKeys, CodesOutsideTheMapAreIgnored) {
  // Valid codes are 0 to 255; -1 and 256 are the nearest values on either side.
  for (int key : {-1, 256, 0x10000}) {
    windowKeyDown(s, key);
    windowKeyUp(cpc, key);
  }
  for (uint32_t line : KeyboardMatrix) EXPECT_EQ(line, 0xFFu);
}

}  // namespace
