// Each position of a French keyboard, from the SDL scancode through the window's key handling,
// presses the CPC key at that place.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "bus/ports.h"
#include "platform/sdl_keys.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "ui/keymap.h"

namespace {

struct KeyCase {
  SDL_Scancode scancode;
  const char* cpcKey;  // KeyNameTable name
};

// By position: the US engraving (the SDL scancode's name) and the CPC key found there.
const KeyCase kFrenchPositions[] = {
    {SDL_SCANCODE_Q, "KEY_Q"},  // the French A
    {SDL_SCANCODE_A, "KEY_A"},  // the French Q
    {SDL_SCANCODE_W, "KEY_Z"},
    {SDL_SCANCODE_Z, "KEY_W"},
    {SDL_SCANCODE_SEMICOLON, "KEY_*"},  // the French M
    {SDL_SCANCODE_M, "KEY_M"},          // the French comma
    {SDL_SCANCODE_B, "KEY_B"}, {SDL_SCANCODE_C, "KEY_C"}, {SDL_SCANCODE_D, "KEY_D"},
    {SDL_SCANCODE_E, "KEY_E"}, {SDL_SCANCODE_F, "KEY_F"}, {SDL_SCANCODE_G, "KEY_G"},
    {SDL_SCANCODE_H, "KEY_H"}, {SDL_SCANCODE_I, "KEY_I"}, {SDL_SCANCODE_J, "KEY_J"},
    {SDL_SCANCODE_K, "KEY_K"}, {SDL_SCANCODE_L, "KEY_L"}, {SDL_SCANCODE_N, "KEY_N"},
    {SDL_SCANCODE_O, "KEY_O"}, {SDL_SCANCODE_P, "KEY_P"}, {SDL_SCANCODE_R, "KEY_R"},
    {SDL_SCANCODE_S, "KEY_S"}, {SDL_SCANCODE_T, "KEY_T"}, {SDL_SCANCODE_U, "KEY_U"},
    {SDL_SCANCODE_V, "KEY_V"}, {SDL_SCANCODE_X, "KEY_X"}, {SDL_SCANCODE_Y, "KEY_Y"},
    {SDL_SCANCODE_1, "KEY_2"},  // the CPC's 1 and 2 are swapped on the host map
    {SDL_SCANCODE_2, "KEY_1"},
    {SDL_SCANCODE_3, "KEY_3"}, {SDL_SCANCODE_4, "KEY_4"}, {SDL_SCANCODE_5, "KEY_5"},
    {SDL_SCANCODE_6, "KEY_6"}, {SDL_SCANCODE_7, "KEY_7"}, {SDL_SCANCODE_8, "KEY_8"},
    {SDL_SCANCODE_9, "KEY_9"}, {SDL_SCANCODE_0, "KEY_0"},
    {SDL_SCANCODE_KP_0, "KEY_F0"}, {SDL_SCANCODE_KP_1, "KEY_F1"}, {SDL_SCANCODE_KP_2, "KEY_F2"},
    {SDL_SCANCODE_KP_3, "KEY_F3"}, {SDL_SCANCODE_KP_4, "KEY_F4"}, {SDL_SCANCODE_KP_5, "KEY_F5"},
    {SDL_SCANCODE_KP_6, "KEY_F6"}, {SDL_SCANCODE_KP_7, "KEY_F7"}, {SDL_SCANCODE_KP_8, "KEY_F8"},
    {SDL_SCANCODE_KP_9, "KEY_F9"}, {SDL_SCANCODE_KP_PERIOD, "KEY_UNDEF"},
    {SDL_SCANCODE_UP, "KEY_UP"}, {SDL_SCANCODE_RIGHT, "KEY_RIGHT"},
    {SDL_SCANCODE_DOWN, "KEY_DOWN"}, {SDL_SCANCODE_LEFT, "KEY_LEFT"},
    {SDL_SCANCODE_LALT, "KEY_COPY"}, {SDL_SCANCODE_RALT, "KEY_COPY"},
    {SDL_SCANCODE_APPLICATION, "KEY_COPY"},
    {SDL_SCANCODE_DELETE, "KEY_CLR"},
    {SDL_SCANCODE_BACKSLASH, "KEY_["},  // the French star, right of u grave
    {SDL_SCANCODE_NONUSHASH, "KEY_["},  // the same key where it is reported as the ISO key
    {SDL_SCANCODE_RETURN, "KEY_RETURN"}, {SDL_SCANCODE_KP_ENTER, "KEY_RETURN"},
    {SDL_SCANCODE_GRAVE, "KEY_]"},  // the French square
    {SDL_SCANCODE_LSHIFT, "KEY_SHIFT"}, {SDL_SCANCODE_RSHIFT, "KEY_SHIFT"},
    {SDL_SCANCODE_RIGHTBRACKET, "KEY_\\"},  // the French dollar
    {SDL_SCANCODE_LCTRL, "KEY_CTRL"}, {SDL_SCANCODE_RCTRL, "KEY_CTRL"},
    {SDL_SCANCODE_EQUALS, "KEY_\xA3"},       // the French equals
    {SDL_SCANCODE_MINUS, "KEY_="},           // the French closing parenthesis
    {SDL_SCANCODE_LEFTBRACKET, "KEY_@"},     // the French circumflex
    {SDL_SCANCODE_APOSTROPHE, "KEY_+"},      // the French u grave
    {SDL_SCANCODE_SLASH, "KEY_?"},           // the French exclamation mark
    {SDL_SCANCODE_PERIOD, "KEY_>"},          // the French colon
    {SDL_SCANCODE_COMMA, "KEY_<"},           // the French semicolon
    {SDL_SCANCODE_SPACE, "KEY_SPC"}, {SDL_SCANCODE_ESCAPE, "KEY_ESC"},
    {SDL_SCANCODE_TAB, "KEY_TAB"}, {SDL_SCANCODE_CAPSLOCK, "KEY_CAPS"},
    {SDL_SCANCODE_BACKSPACE, "KEY_DEL"},
};

int keyNameIndex(const char* name) {
  for (int i = 0; i < 80; ++i) {
    if (std::string(KeyNameTable[i]) == name) return i;
  }
  return -1;
}

class FrenchKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    releaseAll();
  }
  void releaseAll() {
    for (uint32_t& line : KeyboardMatrix) line = 0xFF;
  }

  // The one (line, bit) pressed in the matrix, or (-1, -1) when none or several are.
  std::pair<int, int> pressedKey() {
    std::pair<int, int> found = {-1, -1};
    int count = 0;
    for (int line = 0; line < 16; ++line) {
      for (int bit = 0; bit < 8; ++bit) {
        if (!(KeyboardMatrix[line] & (1u << bit))) {
          found = {line, bit};
          ++count;
        }
      }
    }
    return count == 1 ? found : std::make_pair(-1, -1);
  }

  std::unique_ptr<Session> session = std::make_unique<Session>();
  Cpc& cpc = session->machine;
  uint32_t (&KeyboardMatrix)[16] = cpc.keyboardMatrix;
};

TEST_F(FrenchKeyboard, EachPositionPressesTheCpcKeyFoundThereAndReleasesIt) {
  for (const KeyCase& key : kFrenchPositions) {
    SCOPED_TRACE(SDL_GetScancodeName(key.scancode));
    const int index = keyNameIndex(key.cpcKey);
    ASSERT_GE(index, 0) << key.cpcKey;
    const int virtualKey = virtualKeyFromScancode(key.scancode, 0);
    releaseAll();
    windowKeyDown(*session, virtualKey);
    EXPECT_EQ(pressedKey(), std::make_pair(index / 8, index % 8)) << key.cpcKey;
    windowKeyUp(cpc, virtualKey);
    EXPECT_EQ(pressedKey(), std::make_pair(-1, -1)) << key.cpcKey << " stays pressed";
  }
}

TEST_F(FrenchKeyboard, EveryOtherPositionPressesNothing) {
  std::set<int> mapped;
  for (const KeyCase& key : kFrenchPositions) mapped.insert(key.scancode);
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    if (mapped.count(scancode)) continue;
    releaseAll();
    // Only the press: releases of function keys act on the machine.
    windowKeyDown(*session, virtualKeyFromScancode(scancode, 0));
    EXPECT_EQ(pressedKey(), std::make_pair(-1, -1))
        << SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
  }
}

TEST_F(FrenchKeyboard, FunctionKeysKeepTheirWindowsCodes) {
  for (int key = 0; key < 12; ++key) {
    EXPECT_EQ(virtualKeyFromScancode(SDL_SCANCODE_F1 + key, 0), 0x70 + key);
  }
  EXPECT_EQ(virtualKeyFromScancode(-1, 0), 0);
  EXPECT_EQ(virtualKeyFromScancode(SDL_NUM_SCANCODES, 0), 0);
}

}  // namespace
