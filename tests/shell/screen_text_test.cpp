// Reading characters back from the screen memory and from grids of pixel values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "media/rom_files.h"
#include "shell/session.h"
#include "support/paths.h"
#include "support/power_on.h"
#include "video/crtc.h"
#include "video/render.h"
#include "video/screen_text.h"

namespace {

// Offset of the character shapes in the lower ROM, eight bytes a character, top row first: 'A'
// (0x41) starts at 0x3800 + 0x41 * 8 = 0x3A08.
constexpr int kFont = 0x3800;

// Draws characters with the ROM's own font, either into a cell of pixel values for matchCharacter
// or into the machine's memory for screenText, so what is read back is compared with known text.
class ScreenText : public ::testing::Test {
 protected:
  // A failed assertion here leaves font null, and the test framework then skips the test body, so
  // the drawing helpers never use it unset.
  void SetUp() override {
    powerOnForTest(*session);
    std::FILE* file = std::fopen(romPath("os6128fr.rom").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fread(lowerRom, 1, kBlockSize, file), static_cast<size_t>(kBlockSize));
    std::fclose(file);
    font = lowerRom + kFont;
  }

  // Bit 7 of a font byte is the leftmost pixel, hence the mask 0x80 >> column.
  void drawGlyph(CharacterCell& cell, int code, uint32_t pen, uint32_t paper) {
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        cell[row][column] = (font[code * 8 + row] & (0x80 >> column)) ? pen : paper;
      }
    }
  }

  // The CPC screen layout for a start offset in bytes within the 16 KiB page at base.
  uint8_t* screenByte(int base, int offset, int charRow, int byteColumn, int line,
                      int bytesPerRow) {
    // Each of the eight lines of a character row has its own 2 KiB block, and the mask wraps the
    // position inside that block without moving to the next one.
    return cpcRam + base + line * 0x800 + ((offset + charRow * bytesPerRow + byteColumn) & 0x7FF);
  }

  // Mode 1: pen 1 is bits 7..4 for the four pixels of a byte, pen 2 bits 3..0.
  void writeMode1(int base, int offset, int row, int column, const char* text, int pen) {
    for (int i = 0; text[i]; ++i) {
      for (int line = 0; line < 8; ++line) {
        const uint8_t glyph = font[static_cast<uint8_t>(text[i]) * 8 + line];
        // A character is two bytes wide in this mode, four pixels in each. A font byte of 0xC3 is
        // stored as 0xC0, 0x30 with pen 1, as 0x0C, 0x03 with pen 2, and as 0xCC, 0x33 with pen 3,
        // which sets both halves.
        const uint8_t left = glyph >> 4, right = glyph & 0x0F;
        *screenByte(base, offset, row, (column + i) * 2, line, 80) =
            pen == 1 ? left << 4 : pen == 2 ? left : left << 4 | left;
        *screenByte(base, offset, row, (column + i) * 2 + 1, line, 80) =
            pen == 1 ? right << 4 : pen == 2 ? right : right << 4 | right;
      }
    }
  }

  // Mode 2: one byte is one line of a character.
  void writeMode2(int base, int offset, int row, int column, const char* text) {
    for (int i = 0; text[i]; ++i) {
      for (int line = 0; line < 8; ++line) {
        *screenByte(base, offset, row, column + i, line, 80) =
            font[static_cast<uint8_t>(text[i]) * 8 + line];
      }
    }
  }

  // Mode 0: a byte holds two pixels; pen 1 sets b7 for the left pixel and b6 for the right.
  void writeMode0(int base, int offset, int row, int column, const char* text) {
    for (int i = 0; text[i]; ++i) {
      for (int line = 0; line < 8; ++line) {
        const uint8_t glyph = font[static_cast<uint8_t>(text[i]) * 8 + line];
        for (int pair = 0; pair < 4; ++pair) {
          // Each pair of font bits fills one byte, from the left: 0xB0 gives the pairs 10, 11, 00,
          // 00 and so the bytes 0x80, 0xC0, 0, 0. Four bytes a character leave room for 20 in a
          // row.
          const int left = (glyph >> (7 - 2 * pair)) & 1, right = (glyph >> (6 - 2 * pair)) & 1;
          *screenByte(base, offset, row, (column + i) * 4 + pair, line, 80) =
              static_cast<uint8_t>(left << 7 | right << 6);
        }
      }
    }
  }

  // Sets up 40 CRTC characters of two bytes by 25 rows of eight lines, which matches the 80 bytes
  // per row used by the writers. Bits 4 and 5 of r12 choose the 16 KiB page: 0x30 gives 0xC000,
  // 0x23 gives 0x8000.
  void programCrtc(int r12, int r13) {
    resetVideo(cpc);
    const int values[16] = {63, 40, 46, 0x8E, 38, 0, 25, 30, 0, 7, 0, 0, r12, r13, 0, 0};
    for (int r = 0; r < 16; ++r) {
      // The register number must go to the select port first, since the data port writes to
      // whichever register was last selected.
      writeCrtcPort(cpc, 0xBC00, static_cast<uint8_t>(r));
      writeCrtcPort(cpc, 0xBD00, static_cast<uint8_t>(values[r]));
    }
  }

  // Declared first because the references below are bound to its machine, and members are
  // initialised in order of declaration.
  std::unique_ptr<Session> session = std::make_unique<Session>();
  Cpc& cpc = session->machine;
  uint8_t (&cpcRam)[sizeof cpc.ram] = cpc.ram;
  GateArray& gateArray = cpc.gateArray;
  const uint8_t* font = nullptr;
};

// A cell carries only pixel values, not which of them is the ink, so inverse text must match too.
// The values may be pen numbers or colours.
TEST_F(ScreenText, CellMatchesAnyTwoValuesEitherWayRound) {
  struct Case {
    int code;
    uint32_t pen;
    uint32_t paper;
  };
  const Case cases[] = {
      {'A', 1, 0}, {'A', 0, 1}, {'R', 3, 2}, {'7', 0xFEFE00, 0x000066}, {'(', 15, 9},
      {0x7B, 1, 0},  // a letter with an accent on the French ROM
  };
  for (const Case& c : cases) {
    CharacterCell cell;
    drawGlyph(cell, c.code, c.pen, c.paper);
    EXPECT_EQ(matchCharacter(cell, font), c.code) << c.code;
  }
}

TEST_F(ScreenText, CellsThatShowNoCharacter) {
  CharacterCell cell;
  drawGlyph(cell, 'A', 1, 0);
  cell[7][7] = 2;  // a third value
  EXPECT_EQ(matchCharacter(cell, font), -1);
  drawGlyph(cell, 'A', 1, 0);
  // Flips 0 and 1, so the cell still has just two values and only its shape is wrong.
  cell[0][0] ^= 1;  // one pixel off
  EXPECT_EQ(matchCharacter(cell, font), -1);

  drawGlyph(cell, 'A', 5, 5);  // pen on the same paper: a blank
  EXPECT_EQ(matchCharacter(cell, font), ' ');
}

// Keeps only text ended by a newline: "a\n\nb\n" gives "a", "" and "b", while an unfinished last
// line is dropped.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    result.push_back(text.substr(start, end - start));
  }
  return result;
}

// The memory is cleared before each mode so that no bytes of the previous one are read as
// characters. The last row and column are covered by "end", at columns 37 to 39 of row 24.
TEST_F(ScreenText, ReadsTheDisplayedAreaInEachMode) {
  std::memset(cpcRam, 0, 0x10000);
  programCrtc(0x30, 0);
  gateArray.activeScreenMode = 1;
  writeMode1(0xC000, 0, 0, 0, "Ready", 1);
  writeMode1(0xC000, 0, 3, 10, "PRINT 6*7", 2);
  writeMode1(0xC000, 0, 24, 37, "end", 3);
  std::vector<std::string> text = lines(screenText(cpc));
  ASSERT_EQ(text.size(), 25u);
  EXPECT_EQ(text[0], "Ready");
  EXPECT_EQ(text[3], std::string(10, ' ') + "PRINT 6*7");
  EXPECT_EQ(text[24], std::string(37, ' ') + "end");
  EXPECT_EQ(text[1], "");

  std::memset(cpcRam, 0, 0x10000);
  gateArray.activeScreenMode = 2;
  writeMode2(0xC000, 0, 2, 70, "mode two");
  text = lines(screenText(cpc));
  ASSERT_EQ(text.size(), 25u);
  EXPECT_EQ(text[2], std::string(70, ' ') + "mode two");

  std::memset(cpcRam, 0, 0x10000);
  gateArray.activeScreenMode = 0;
  writeMode0(0xC000, 0, 5, 15, "zero");
  text = lines(screenText(cpc));
  ASSERT_EQ(text.size(), 25u);
  EXPECT_EQ(text[5], std::string(15, ' ') + "zero");
  // 15 columns of spaces and four letters: the blank 20th column is not kept at the end of the
  // line.
  EXPECT_EQ(text[5].size(), 19u);
}

TEST_F(ScreenText, FollowsTheStartAddressAcrossTheWrapOfThePage) {
  // The screen at 0x8000, scrolled so that the second row wraps to the start of each line block.
  std::memset(cpcRam, 0, 0x10000);
  programCrtc(0x23, 0xE8);
  gateArray.activeScreenMode = 1;
  // The low ten bits of the start address, 0x3E8, count two-byte units, so the screen starts at
  // byte 2000 of each block. The second row would start at 2080, which wraps to 2080 - 2048 = 32.
  const int offset = 0x3E8 * 2;
  writeMode1(0x8000, offset, 0, 0, "top", 1);
  writeMode1(0x8000, offset, 1, 0, "wrapped", 1);
  const std::vector<std::string> text = lines(screenText(cpc));
  ASSERT_EQ(text.size(), 25u);
  EXPECT_EQ(text[0], "top");
  EXPECT_EQ(text[1], "wrapped");
}

TEST_F(ScreenText, UnmatchedCellsAndUnprogrammedCrtc) {
  std::memset(cpcRam, 0, 0x10000);
  programCrtc(0x30, 0);
  gateArray.activeScreenMode = 1;
  writeMode1(0xC000, 0, 0, 0, "ok", 1);
  // Two bytes a character put offset 4 in column 2, right after "ok".
  cpcRam[0xC000 + 4] = 0x12;  // pens 1 and 2 in one cell with paper: three values
  EXPECT_EQ(lines(screenText(cpc))[0], "ok?");

  // The text is still in memory here, so the empty result comes from the CRTC registers alone.
  resetVideo(cpc);
  EXPECT_EQ(screenText(cpc), "");
}

}  // namespace
