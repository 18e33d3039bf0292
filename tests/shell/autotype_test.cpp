// Typing text into the keyboard matrix at frame ends.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bus/ports.h"
#include "hostio/platform.h"
#include "shell/autotype.h"
#include "shell/main_loop.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "support/paths.h"
#include "support/power_on.h"

namespace {

// The keys held down in the machine's matrix, by their names, in matrix order.
std::string keysDownIn(const Cpc& c) {
  std::string keys;
  for (int line = 0; line < 10; ++line) {
    for (int bit = 0; bit < 8; ++bit) {
      if (c.keyboardMatrix[line] & (1u << bit)) continue;
      if (!keys.empty()) keys += ' ';
      keys += KeyNameTable[line * 8 + bit];
    }
  }
  return keys;
}

class Autotype : public ::testing::Test {
 protected:
  void SetUp() override {
    powerOnForTest(s);
  }

  std::unique_ptr<Session> session = std::make_unique<Session>();
  Session& s = *session;
  Settings& settings = s.settings;
  int& hostKeyboardEnabled = s.hostKeyboardEnabled;
  Typing& typing = s.typing;
  LoopState& loopState = s.loop;

  std::string keysDown() const { return keysDownIn(s.machine); }

  void type(const char* text) {
    std::strcpy(typing.autotypeText, text);
    loopState.displayedFrames = kAutotypeStartFrames + 1;
  }

  // The keys down after each step, two frame ends apart, until the typing gives the
  // keyboard back to the host.
  std::vector<std::string> steps() {
    std::vector<std::string> seen;
    autotypeStep(s);  // the first active frame end only shuts the host keyboard off
    EXPECT_EQ(hostKeyboardEnabled, 0);
    EXPECT_EQ(keysDown(), "");
    for (int frame = 0; frame < 200; ++frame) {
      autotypeStep(s);
      if (hostKeyboardEnabled) return seen;
      if (typing.autotypeStepToggle == 0) seen.push_back(keysDown());
    }
    ADD_FAILURE() << "typing never ended";
    return seen;
  }
};

TEST_F(Autotype, RunCommandPressesShiftAStepBeforeEachCapital) {
  type("run\"GAME\r");
  const std::vector<std::string> expected = {
      "KEY_R",
      "KEY_U",
      "KEY_N",
      "KEY_3",  // the double quote needs no SHIFT on the French keyboard
      "KEY_SHIFT",
      "KEY_SHIFT KEY_G",
      "KEY_SHIFT",  // G and SHIFT up, SHIFT down again for A
      "KEY_SHIFT KEY_Q",
      "KEY_SHIFT",
      "KEY_SHIFT KEY_*",
      "KEY_SHIFT",
      "KEY_SHIFT KEY_E",
      "",  // SHIFT is seen up before RETURN goes down
      "KEY_RETURN",
      "",
  };
  EXPECT_EQ(steps(), expected);
}

TEST_F(Autotype, KeySequences) {
  struct Case {
    const char* text;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"1", {"KEY_SHIFT", "KEY_SHIFT KEY_2", ""}},
      {"&", {"KEY_2", ""}},
      {"ll", {"KEY_L", "", "KEY_L", ""}},  // the key comes up between the two
      {"6*", {"KEY_SHIFT", "KEY_SHIFT KEY_6", "", "KEY_[", ""}},
      {"Ab", {"KEY_SHIFT", "KEY_SHIFT KEY_Q", "", "KEY_B", ""}},
      {"aA", {"KEY_Q", "KEY_SHIFT", "KEY_SHIFT KEY_Q", ""}},
      {"a\n\r", {"KEY_Q", "", "KEY_RETURN", ""}},
      {"\x01\xE9", {"", "KEY_1", ""}},
      {"\t", {"KEY_TAB", ""}},
      {"\xF9%", {"KEY_+", "KEY_SHIFT", "KEY_SHIFT KEY_+", ""}},
  };
  for (const Case& c : cases) {
    SetUp();
    type(c.text);
    EXPECT_EQ(steps(), c.keys) << "text: " << c.text;
  }
}

// A character typed with CONTROL holds it a step before the key, as SHIFT is held, and
// CONTROL is seen up before a key typed without it.
TEST_F(Autotype, ControlIsHeldAStepBeforeItsKeyAndSeenUpAfter) {
  KeyTable table = builtInKeyTable(CpcKeyboard::English);
  table['~'] = {8, 0xFE, 0, 1};
  useKeyTable(typing, CpcKeyboard::English, table);
  type("~~a");
  const std::vector<std::string> expected = {
      "KEY_CTRL", "KEY_CTRL KEY_2", "KEY_CTRL", "KEY_CTRL KEY_2", "", "KEY_A", "",
  };
  EXPECT_EQ(steps(), expected);
}

std::vector<uint8_t> readRom(const std::string& name) {
  std::ifstream file(romPath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool sameEntry(const AutotypeKey& a, const AutotypeKey& b) {
  return a.line == b.line && a.mask == b.mask && a.shift == b.shift && a.control == b.control;
}

// The firmware's key translation found in each OS ROM gives the typing table of the built-in
// keyboard it is closest to, except for the characters that keyboard lacks or types on a
// neighbour key: the ROM has their real keys (on every layout "~" is typed with CONTROL).
TEST(RomKeyTable, EachRomsTranslationAgreesWithItsBuiltInKeyboard) {
  struct Case {
    const char* rom;
    CpcKeyboard keyboard;
    const char* better;  // where the ROM's table differs from the built-in one
  };
  const Case cases[] = {
      {"os6128fr.rom", CpcKeyboard::French, "_{}~"},  {"os464fr.rom", CpcKeyboard::French, "_{}~"},
      {"os6128uk.rom", CpcKeyboard::English, "~"},    {"os464uk.rom", CpcKeyboard::English, "~"},
      {"os664uk.rom", CpcKeyboard::English, "~"},     {"os6128es.rom", CpcKeyboard::Spanish, "{}~"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> rom = readRom(c.rom);
    ASSERT_EQ(rom.size(), 16384u) << c.rom;
    KeyTable table;
    CpcKeyboard keyboard;
    ASSERT_TRUE(readRomKeyTable(rom.data(), rom.size(), table, keyboard)) << c.rom;
    EXPECT_EQ(keyboard, c.keyboard) << c.rom;
    const KeyTable& builtIn = builtInKeyTable(c.keyboard);
    for (int code = 0; code < 256; ++code) {
      const bool better = code > 0 && std::strchr(c.better, code) != nullptr;
      EXPECT_EQ(sameEntry(table[code], builtIn[code]), !better) << c.rom << " code " << code;
      if (better) {
        EXPECT_NE(table[code].line, 15) << c.rom << " code " << code;
      }
    }
    EXPECT_EQ(table['~'].control, 1) << c.rom;
  }
}

// The translation is known by its cursor and keypad keys, and by the cursor codes that
// SHIFT and CONTROL move by 4 and 8; a ROM without it (BASIC), a start alone, or a start
// too near the end to hold the three tables is not taken for one.
TEST(RomKeyTable, OnlyAWholeTranslationIsTakenForOne) {
  constexpr uint8_t kStart[] = {0xF0, 0xF3, 0xF1, 0x89, 0x86, 0x83, 0x8B, 0x8A,
                                0xF2, 0xE0, 0x87, 0x88, 0x85, 0x81, 0x82, 0x80};
  KeyTable table;
  CpcKeyboard keyboard;
  const std::vector<uint8_t> basic = readRom("basic11fr.rom");
  EXPECT_FALSE(readRomKeyTable(basic.data(), basic.size(), table, keyboard));

  std::vector<uint8_t> rom(1000, 0);
  std::copy(std::begin(kStart), std::end(kStart), rom.begin() + 100);
  EXPECT_FALSE(readRomKeyTable(rom.data(), rom.size(), table, keyboard));
  for (int key = 0; key < 3; ++key) {
    rom[100 + 80 + key] = static_cast<uint8_t>(kStart[key] + 4);
    rom[100 + 160 + key] = static_cast<uint8_t>(kStart[key] + 8);
  }
  rom[100 + 47] = ' ';  // the space bar's key
  ASSERT_TRUE(readRomKeyTable(rom.data(), rom.size(), table, keyboard));
  EXPECT_EQ(table[' '].line, 5);
  EXPECT_EQ(table[' '].mask, 0x7F);
  EXPECT_FALSE(readRomKeyTable(rom.data(), 100 + 239, table, keyboard));
  EXPECT_TRUE(readRomKeyTable(rom.data(), 100 + 240, table, keyboard));
}

TEST_F(Autotype, TableHasExactlyTheFrenchKeyboardCharacters) {
  int mapped = 0;
  for (int c = 0; c < 256; ++c) {
    const AutotypeKey& key = typing.keyTable[c];
    if (key.line == 15) {
      EXPECT_EQ(key.mask, 0xFF) << c;
      EXPECT_EQ(key.shift, 0) << c;
      continue;
    }
    ++mapped;
    EXPECT_LE(key.line, 8) << c;
    EXPECT_EQ(std::popcount(key.mask), 7) << c;
  }
  // Every printable ASCII character, tab, return and the five accented letters.
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_NE(typing.keyTable[c].line, 15) << c;
  for (int c : {0x0A, 0x00, 0x7F, 0x80, 0xA3, 0xE2, 0xFF}) {
    EXPECT_EQ(typing.keyTable[c].line, 15) << c;
  }
  EXPECT_EQ(mapped, 95 + 2 + 5);
}

// Typing waits for the CPC to start up, counted in shown frames, so frame skipping makes
// the wait longer in frames.
TEST_F(Autotype, StartsAfterTheShownFramesWithHostKeyboardOffOneFrameBeforeTheKey) {
  for (int frameSkip : {0, 1, 2}) {
    SetUp();
    settings.frameSkip = frameSkip;
    std::strcpy(typing.autotypeText, "r");
    const int lastIdleFrameEnd = (kAutotypeStartFrames + 1) * (frameSkip + 1);
    for (int frameEnd = 1; frameEnd <= lastIdleFrameEnd + 2; ++frameEnd) {
      endFrame(s);
      const bool idle = frameEnd <= lastIdleFrameEnd;
      EXPECT_EQ(hostKeyboardEnabled, idle ? 1 : 0) << frameSkip << " " << frameEnd;
      const bool keyDown = frameEnd == lastIdleFrameEnd + 2;
      EXPECT_EQ(keysDown(), keyDown ? "KEY_R" : "") << frameSkip << " " << frameEnd;
    }
  }
}

}  // namespace
