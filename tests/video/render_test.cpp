/*
 * These tests draw CRTC cells and runs from chosen RAM bytes and inks, then compare the colours
 * found in the frame buffer, and save that buffer as a BMP file. The fixture builds a machine,
 * clears its picture, gives each pen a colour of its own and installs the renderer. Most tests
 * then call the cell functions directly, while one programs the CRTC and lets the video run for
 * several frames. The BMP tests add a temporary folder and collect the error messages that a
 * failed save reports.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "hostio/platform.h"
#include "media/screen_bmp.h"
#include "support/own_machine.h"
#include "video/crtc.h"
#include "video/render.h"

namespace {

constexpr int kScreen = 0x4000;  // where the tests put their screen bytes

// Each pen's colour differs from the others and from 0, the value of a cleared picture, so a pixel
// tells which pen drew it or that none did. Pen 16 gives 0x00204060, and even pen 31 carries
// nothing from one channel into the next.
uint32_t penColour(int pen) { return 0x00102030u + static_cast<uint32_t>(pen) * 0x00010203u; }

class RenderTest : public ::testing::Test {
 protected:
  std::unique_ptr<Cpc> machine = ownMachine();
  // The references are bound in the order of declaration, so machine has to stay above them.
  Cpc& cpc = *machine;
  GateArray& gateArray = cpc.gateArray;
  // References to the arrays themselves, not pointers, so that sizeof(cpcRam) and
  // std::size(FrameBuffer) give the full sizes.
  decltype(Cpc::ram)& cpcRam = cpc.ram;
  decltype(Cpc::frameBuffer)& FrameBuffer = cpc.frameBuffer;
  // The picture size and line doubling the renderer is installed for.
  int smallScreen = 0;
  // With 1 a cell at line y fills picture rows 2y-2 and 2y-1; with 0 it fills row 2y-1 alone.
  // Tests that change either setting call installRenderer again.
  int doubleLines = 1;

  void SetUp() override {
    clearFrameBuffer(cpc);
    for (int pen = 0; pen < 32; pen++) gateArray.penColours[pen] = penColour(pen);
    installRenderer(cpc, smallScreen, doubleLines);
    gateArray.activeScreenMode = 1;
  }

  // Picture row counted from the top.
  uint32_t pixel(int row, int column) const {
    // The frame buffer holds the bottom row first, so row 0 of the picture is the last kFrameWidth
    // entries of the array.
    return FrameBuffer[(kFrameHeight - 1 - row) * kFrameWidth + column];
  }
};

// One screen byte and the pens expected in the eight picture columns it covers. The lower modes
// repeat a pen: twice in mode 1, four times in modes 0 and 3.
struct DecodeCase {
  int mode;
  int byte;
  std::array<int, 8> pens;
};

class DecodeTest : public RenderTest, public ::testing::WithParamInterface<DecodeCase> {};

// A normal cell is 16 columns wide, 8 for each byte, and starts at column 2x. The cells at x 0 and
// x 8 therefore cover columns 0-15 and 16-31, and y 10 puts their lower row at 2 * 10 - 1 = 19.
TEST_P(DecodeTest, BothBytesOfACellUseTheModeTable) {
  const DecodeCase& c = GetParam();
  gateArray.activeScreenMode = c.mode;
  // The byte first on the left, then on the right of a cell; the other byte is 0 (pen 0).
  cpcRam[kScreen] = static_cast<uint8_t>(c.byte);
  cpcRam[kScreen + 1] = 0;
  drawNormalCell(cpc, 0, 10, kScreen, 0);
  cpcRam[kScreen] = 0;
  cpcRam[kScreen + 1] = static_cast<uint8_t>(c.byte);
  drawNormalCell(cpc, 8, 10, kScreen, 0);
  for (int p = 0; p < 8; p++) {
    EXPECT_EQ(pixel(19, p), penColour(c.pens[p])) << "pixel " << p;
    EXPECT_EQ(pixel(19, 8 + p), penColour(0));
    EXPECT_EQ(pixel(19, 16 + p), penColour(0));
    EXPECT_EQ(pixel(19, 24 + p), penColour(c.pens[p])) << "pixel " << p;
  }
}

// The single-bit cases pin down the weight of each bit and the others add them up. In mode 0 the
// left pixel takes 0x80 as 1, 0x08 as 2, 0x20 as 4 and 0x02 as 8, so 0xAA gives pen 15. In mode 1
// the first pixel takes 0x80 as 1 and 0x08 as 2, so 0x88 gives pen 3.
INSTANTIATE_TEST_SUITE_P(
    Render, DecodeTest,
    ::testing::Values(DecodeCase{2, 0x81, {1, 0, 0, 0, 0, 0, 0, 1}},
                      DecodeCase{2, 0x40, {0, 1, 0, 0, 0, 0, 0, 0}},
                      DecodeCase{1, 0x88, {3, 3, 0, 0, 0, 0, 0, 0}},
                      DecodeCase{1, 0x80, {1, 1, 0, 0, 0, 0, 0, 0}},
                      DecodeCase{1, 0x08, {2, 2, 0, 0, 0, 0, 0, 0}},
                      DecodeCase{1, 0x44, {0, 0, 3, 3, 0, 0, 0, 0}},
                      DecodeCase{1, 0x10, {0, 0, 0, 0, 0, 0, 1, 1}},
                      DecodeCase{1, 0x01, {0, 0, 0, 0, 0, 0, 2, 2}},
                      DecodeCase{0, 0xAA, {15, 15, 15, 15, 0, 0, 0, 0}},
                      DecodeCase{0, 0x55, {0, 0, 0, 0, 15, 15, 15, 15}},
                      DecodeCase{0, 0x80, {1, 1, 1, 1, 0, 0, 0, 0}},
                      DecodeCase{0, 0x08, {2, 2, 2, 2, 0, 0, 0, 0}},
                      DecodeCase{0, 0x20, {4, 4, 4, 4, 0, 0, 0, 0}},
                      DecodeCase{0, 0x02, {8, 8, 8, 8, 0, 0, 0, 0}},
                      DecodeCase{0, 0x44, {0, 0, 0, 0, 3, 3, 3, 3}},
                      DecodeCase{0, 0x11, {0, 0, 0, 0, 12, 12, 12, 12}},
                      DecodeCase{3, 0xAA, {15, 15, 15, 15, 0, 0, 0, 0}},
                      DecodeCase{3, 0x44, {0, 0, 0, 0, 3, 3, 3, 3}}));

TEST_F(RenderTest, ModeThreeIsModeZero) {
  for (int b = 0; b < 256; b++) {
    for (int p = 0; p < 8; p++) EXPECT_EQ(PixelPenTable[3][b][p], PixelPenTable[0][b][p]);
  }
}

TEST_F(RenderTest, NormalCellPlacementWithAndWithoutDoubleLines) {
  cpcRam[kScreen] = 0xFF;
  cpcRam[kScreen + 1] = 0xFF;
  gateArray.activeScreenMode = 2;
  drawNormalCell(cpc, 0, 1, kScreen, 0);
  // The last cell of the picture: columns 752 to 767 and rows 542 and 543.
  drawNormalCell(cpc, 376, 272, kScreen, 0);
  for (int k = 0; k < 16; k++) {
    EXPECT_EQ(pixel(0, k), penColour(1));
    EXPECT_EQ(pixel(1, k), penColour(1));
    EXPECT_EQ(pixel(542, 752 + k), penColour(1));
    EXPECT_EQ(pixel(543, 752 + k), penColour(1));
  }
  // The pixels next to the two cells must still be 0, which shows that neither cell spills over
  // its edges.
  EXPECT_EQ(pixel(0, 16), 0u);
  EXPECT_EQ(pixel(2, 0), 0u);
  EXPECT_EQ(pixel(541, 767), 0u);

  // The picture has to be emptied here, or row 0 would keep what the doubled drawing left and the
  // check for an undrawn row would fail.
  clearFrameBuffer(cpc);
  doubleLines = 0;
  installRenderer(cpc, smallScreen, doubleLines);
  drawNormalCell(cpc, 0, 1, kScreen, 0);
  drawNormalCell(cpc, 8, 2, -1, 0);
  for (int k = 0; k < 16; k++) {
    EXPECT_EQ(pixel(0, k), 0u);
    EXPECT_EQ(pixel(1, k), penColour(1));
    EXPECT_EQ(pixel(2, 16 + k), 0u);
    EXPECT_EQ(pixel(3, 16 + k), penColour(16));
  }
}

TEST_F(RenderTest, BlankBorderAndOutOfRangeCells) {
  cpcRam[kScreen] = 0xFF;
  cpcRam[kScreen + 1] = 0xFF;
  struct {
    int address, blank;
    uint32_t colour;
  } cases[] = {
      {kScreen, 1, 0},                                   // blank wins over the display
      {-1, 1, 0},                                        // and over the border
      {-1, 0, penColour(16)},                            // border
      {-2 - 0x3800, 0, penColour(16)},                   // any negative address is border
      {static_cast<int>(sizeof(cpcRam)), 0, penColour(16)},  // past the RAM: border
      {kScreen, 0, penColour(3)},
  };
  // The cell at x 8, y 5 in each picture size.
  struct {
    // The same cell lands at 2 * 5 - 1 = row 9, column 16 in the normal picture and at row 4,
    // column 8 in the small one, where it is 8 pixels wide. Both bytes are 0xFF in mode 1, hence
    // pen 3 for the displayed case.
    CellRenderer renderer;
    int row, column, count;
  } targets[] = {{drawNormalCell, 9, 16, 16}, {drawSmallCell, 4, 8, 8}};
  for (const auto& t : targets) {
    for (const auto& c : cases) {
      clearFrameBuffer(cpc);
      t.renderer(cpc, 8, 5, c.address, c.blank);
      for (int k = 0; k < t.count; k++) {
        EXPECT_EQ(pixel(t.row, t.column + k), c.colour) << c.address << " " << c.blank;
      }
    }
  }
}

// A cell whose bytes, mode and inks are unchanged is left as drawn; any change shows at once.
TEST_F(RenderTest, ACellDrawnAgainFollowsItsBytesModeAndInks) {
  gateArray.activeScreenMode = 2;
  cpcRam[kScreen] = 0x80;  // pixel 0 pen 1, the rest pen 0
  drawNormalCell(cpc, 0, 1, kScreen, 0);
  EXPECT_EQ(pixel(1, 0), penColour(1));

  // Between two drawings of the same cell the ink is changed through gateArrayWrite. Tests that
  // write penColours directly clear the picture before drawing again or draw at another place.
  gateArrayWrite(cpc, 0x01);         // pen 1
  gateArrayWrite(cpc, 0x40 | 0x14);  // black
  drawNormalCell(cpc, 0, 1, kScreen, 0);
  EXPECT_EQ(pixel(1, 0), 0u);

  cpcRam[kScreen] = 0x00;
  drawNormalCell(cpc, 0, 1, kScreen, 0);
  EXPECT_EQ(pixel(1, 0), penColour(0));

  cpcRam[kScreen] = 0x88;  // mode 1: pixel 0 has pen 3
  gateArray.activeScreenMode = 1;
  drawNormalCell(cpc, 0, 1, kScreen, 0);
  EXPECT_EQ(pixel(1, 0), penColour(3));

  // A colour that no pen has is put straight into the picture. It survives the next drawing
  // because nothing the cell depends on has changed; clearing the picture must then make the same
  // call draw again.
  FrameBuffer[(kFrameHeight - 2) * kFrameWidth] = 0x00ABCDEF;  // picture row 1, column 0
  drawNormalCell(cpc, 0, 1, kScreen, 0);
  EXPECT_EQ(pixel(1, 0), 0x00ABCDEFu) << "an unchanged cell is not drawn again";
  clearFrameBuffer(cpc);
  drawNormalCell(cpc, 0, 1, kScreen, 0);
  EXPECT_EQ(pixel(1, 0), penColour(3)) << "a cleared picture is drawn again";
}

// A run drawn again over the picture of the step before shows what its cells drawn afresh one
// by one show, whichever of its cells changed (the first, a middle one, the last) and however
// long the run, for screen bytes, inks, modes, the border and blank.
TEST_F(RenderTest, ARunDrawnAgainShowsEveryChangeOfItsCells) {
  using RunRenderer = void (*)(Cpc&, int, int, int, int, int);
  const struct {
    RunRenderer run;
    CellRenderer cell;
  } renderers[] = {{drawNormalRun, drawNormalCell}, {drawSmallRun, drawSmallCell}};
  constexpr int y = 7;
  std::vector<uint32_t> drawnAgain(std::size(FrameBuffer));
  for (const auto& r : renderers) {
    for (int cells : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 39, 48}) {
      // A line holds 48 cells of 8 units. With 8 cells x is 320, so the run ends exactly at 384;
      // an odd count starts at 0.
      const int x = cells % 2 ? 0 : 8 * (48 - cells);  // from the left edge or to the right one
      // Refilled for each length because the steps below alter bytes, inks and mode. As 37 is odd,
      // the 96 bytes of the longest run all differ, so a cell drawn from the wrong address shows.
      for (int k = 0; k < 2 * cells; k++) cpcRam[kScreen + k] = static_cast<uint8_t>(k * 37 + 11);
      for (int pen = 0; pen < 32; pen++) gateArray.penColours[pen] = penColour(pen);
      gateArray.activeScreenMode = 1;
      clearFrameBuffer(cpc);
      const struct {
        // The steps build on each other: each change is made to the state the step before left, so
        // their order matters. The middle byte at offset n belongs to cell n / 2; with a single
        // cell it is the same byte as the last one.
        const char* what;
        int address, blank;
        void (*change)(Cpc& c, int cells);
      } steps[] = {
          {"first drawing", kScreen, 0, [](Cpc&, int) {}},
          {"nothing changed", kScreen, 0, [](Cpc&, int) {}},
          {"first byte", kScreen, 0, [](Cpc& c, int) { c.ram[kScreen] ^= 0x80; }},
          {"last byte", kScreen, 0, [](Cpc& c, int n) { c.ram[kScreen + 2 * n - 1] ^= 0x01; }},
          {"middle byte", kScreen, 0, [](Cpc& c, int n) { c.ram[kScreen + n] ^= 0x44; }},
          {"ink of pen 1", kScreen, 0,
           [](Cpc& c, int) {
             gateArrayWrite(c, 0x01);
             gateArrayWrite(c, 0x40 | 0x0A);
           }},
          {"mode", kScreen, 0, [](Cpc& c, int) { c.gateArray.activeScreenMode = 0; }},
          {"to the border", -1, 0, [](Cpc&, int) {}},
          {"border colour", -1, 0,
           [](Cpc& c, int) {
             gateArrayWrite(c, 0x10);
             gateArrayWrite(c, 0x40 | 0x0C);
           }},
          {"to blank", -1, 1, [](Cpc&, int) {}},
          {"back to the screen", kScreen, 0, [](Cpc&, int) {}},
      };
      for (const auto& s : steps) {
        // The change comes first, then the run is drawn over the old picture and copied. Only
        // after the copy is the buffer cleared and the reference drawn cell by cell. That
        // reference stays in the buffer and is what the next step's run is drawn over.
        s.change(cpc, cells);
        r.run(cpc, x, y, s.address, cells, s.blank);
        std::copy(std::begin(FrameBuffer), std::end(FrameBuffer), drawnAgain.begin());
        clearFrameBuffer(cpc);
        for (int k = 0; k < cells; k++) {
          // A negative address means border for the whole run and is passed on as it is. Adding 2
          // * k to -1 would turn the second cell into a read of RAM address 1.
          r.cell(cpc, x + 8 * k, y, s.address < 0 ? s.address : s.address + 2 * k, s.blank);
        }
        // The whole picture is compared, so a run that writes outside its own cells fails too.
        EXPECT_TRUE(std::equal(drawnAgain.begin(), drawnAgain.end(), std::begin(FrameBuffer)))
            << s.what << ", " << cells << " cells";
      }
    }
  }
}

// Column 15 is the last one of the first cell and column 16 the first of the second. A new border
// colour must not reach back to a cell already drawn.
TEST_F(RenderTest, BorderTakesPenSixteenAtTheTimeOfTheCall) {
  drawNormalCell(cpc, 0, 1, -1, 0);
  gateArray.penColours[16] = 0x00ABCDEF;
  drawNormalCell(cpc, 8, 1, -1, 0);
  EXPECT_EQ(pixel(1, 15), penColour(16));
  EXPECT_EQ(pixel(1, 16), 0x00ABCDEFu);
}

// The highest address at which both bytes of a cell still lie inside the RAM. Together with the
// border case at sizeof(cpcRam) it fixes where the display ends.
TEST_F(RenderTest, LastBytesOfTheRamAreDrawn) {
  const int last = static_cast<int>(sizeof(cpcRam)) - 2;
  cpcRam[last] = 0xFF;
  cpcRam[last + 1] = 0x00;
  gateArray.activeScreenMode = 2;
  drawNormalCell(cpc, 0, 1, last, 0);
  EXPECT_EQ(pixel(1, 7), penColour(1));
  EXPECT_EQ(pixel(1, 8), penColour(0));
}

TEST_F(RenderTest, SmallCellPlacementAndAveraging) {
  gateArray.activeScreenMode = 2;
  cpcRam[kScreen] = 0xAA;  // pens 1, 0, 1, 0...
  cpcRam[kScreen + 1] = 0xF0;
  // Pen 1, pen 0 and the average expected. 0xAA pairs pen 1 with pen 0 in every small pixel, while
  // 0xF0 pairs equal pens, which must come out unchanged. Halving each colour before adding would
  // make 0x007F7F7F into 0x007F7F7E.
  const uint32_t cases[][3] = {
      {0x0000FE66, 0, 0x00007F33},
      {0x007F7F7F, 0, 0x003FBFBF},  // odd halves fall into the next lower channel
      {0x00808080, 0x00202020, 0x00505050},
  };
  for (const auto& c : cases) {
    clearFrameBuffer(cpc);
    gateArray.penColours[1] = c[0];
    gateArray.penColours[0] = c[1];
    drawSmallCell(cpc, 0, 1, kScreen, 0);
    drawSmallCell(cpc, 376, 272, kScreen, 0);
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(pixel(0, k), c[2]);
      EXPECT_EQ(pixel(0, 4 + k), k < 2 ? c[0] : c[1]);
      EXPECT_EQ(pixel(271, 376 + k), c[2]);
    }
    // Just right of and just below both cells. The small picture takes the top left 384 columns
    // and 272 rows of the same buffer, so its last cell ends at column 383 and row 271.
    EXPECT_EQ(pixel(0, 8), 0u);
    EXPECT_EQ(pixel(1, 0), 0u);
    EXPECT_EQ(pixel(272, 376), 0u);
    EXPECT_EQ(pixel(271, 384), 0u);
  }
}

// A mode 0 pixel is four columns wide in the normal picture and two in the small one. Each average
// is taken inside one pixel, so no mixed colours appear.
TEST_F(RenderTest, SmallCellInModeZero) {
  gateArray.activeScreenMode = 0;
  cpcRam[kScreen] = 0xAA;
  cpcRam[kScreen + 1] = 0x55;
  drawSmallCell(cpc, 0, 1, kScreen, 0);
  for (int k = 0; k < 2; k++) {
    EXPECT_EQ(pixel(0, k), penColour(15));
    EXPECT_EQ(pixel(0, 2 + k), penColour(0));
    EXPECT_EQ(pixel(0, 4 + k), penColour(0));
    EXPECT_EQ(pixel(0, 6 + k), penColour(15));
  }
}

TEST_F(RenderTest, InstallRendererFollowsTheScreenSize) {
  smallScreen = 1;
  installRenderer(cpc, smallScreen, doubleLines);
  EXPECT_EQ(cpc.drawCrtcCell, drawSmallCell);
  smallScreen = 0;
  installRenderer(cpc, smallScreen, doubleLines);
  EXPECT_EQ(cpc.drawCrtcCell, drawNormalCell);
}

// The firmware's screen at 0xC000 through the CRTC into the normal picture.
TEST_F(RenderTest, FirmwareScreenLandsOnPictureLineFortyOne) {
  installRenderer(cpc, smallScreen, doubleLines);
  resetVideo(cpc);
  cpc.crtc.vsyncActive = 0;
  // 40 cells of 16 columns make 640 pixels, and 25 rows of 8 lines make 200 lines, or picture rows
  // 80 to 479. A frame is (38 + 1) * 8 = 312 lines of 64 cycles.
  const int registers[][2] = {{0, 63}, {1, 40}, {2, 46}, {3, 0x8E}, {4, 38}, {5, 0},
                              {6, 25}, {7, 30}, {9, 7}, {12, 0x30}, {13, 0}};
  for (const auto& r : registers) {
    writeCrtcPort(cpc, 0xBC00, static_cast<uint8_t>(r[0]));
    writeCrtcPort(cpc, 0xBD00, static_cast<uint8_t>(r[1]));
  }
  // The fixture left mode 1 active and only the requested mode is set here. Column 65 in pen 0
  // proves mode 2 was used, since in mode 1 the byte 0x80 would colour two columns.
  gateArray.requestedScreenMode = 2;
  std::memset(cpcRam + 0xC000, 0, 0x4000);
  cpcRam[0xC000] = 0x80;   // top-left pixel of the screen
  cpcRam[0xFFCF] = 0x01;   // bottom-right pixel
  advanceVideo(cpc, 4 * 312 * 64);
  // Line 41 of the picture is rows 80 and 81; the screen starts 32 cells (64 pixels) in.
  EXPECT_EQ(pixel(81, 63), penColour(16));
  EXPECT_EQ(pixel(81, 64), penColour(1));
  EXPECT_EQ(pixel(80, 64), penColour(1));
  EXPECT_EQ(pixel(81, 65), penColour(0));
  EXPECT_EQ(pixel(479, 64 + 639), penColour(1));
  EXPECT_EQ(pixel(479, 64 + 640), penColour(16));
  EXPECT_EQ(pixel(481, 64 + 639), penColour(16));
}

class BmpTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a string
    // literal.
    char pattern[] = "/tmp/vireon-bmp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    shown.clear();
    // The hook captures nothing and can only reach a static list. That list outlives each test,
    // hence the clear above, and the hook is taken out again in TearDown.
    platform.showError = [](const char* text) { shown.push_back(text); };
  }
  void TearDown() override {
    platform.showError = nullptr;
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  static inline std::vector<std::string> shown;
};

// Reads a little-endian number by starting at its highest byte: 00 03 00 00 gives 3 << 8 = 768.
// The caller makes sure that offset + size stays within bytes.
uint32_t le(const std::vector<uint8_t>& bytes, int offset, int size) {
  uint32_t value = 0;
  for (int k = size - 1; k >= 0; k--) value = value << 8 | bytes[offset + k];
  return value;
}

TEST_F(BmpTest, HeaderAndPixelsOfAScreenShot) {
  // The unsigned product wraps and scatters the values, so shifted or swapped rows would show in
  // the comparison. The shift leaves the top byte of each pixel 0.
  for (int i = 0; i < kFrameWidth * kFrameHeight; i++) FrameBuffer[i] = static_cast<uint32_t>(i * 2654435761u) >> 8;
  std::string path = dir + "/CPC_0000.BMP";
  EXPECT_EQ(saveScreenBmp(cpc.frameBuffer, path.c_str()), 1);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 54 header bytes plus 768 * 544 pixels of 4 bytes. It is an ASSERT because the checks below
  // index into the data.
  ASSERT_EQ(bytes.size(), 1671222u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  // Offset, size and value of each header field. The positive height 544 marks rows stored from
  // the bottom up, the frame buffer's own order, so the pixels can match it byte for byte.
  const int fields[][3] = {{2, 4, 1671222}, {6, 4, 0}, {10, 4, 54}, {14, 4, 40}, {18, 4, 768},
                           {22, 4, 544},    {26, 2, 1}, {28, 2, 32}, {30, 4, 0}, {34, 4, 0},
                           {38, 4, 0},      {42, 4, 0}, {46, 4, 0},  {50, 4, 0}};
  for (const auto& f : fields) EXPECT_EQ(le(bytes, f[0], f[1]), static_cast<uint32_t>(f[2])) << f[0];
  EXPECT_EQ(std::memcmp(bytes.data() + 54, FrameBuffer, sizeof(FrameBuffer)), 0);
  EXPECT_TRUE(shown.empty());
}

// The directory gives its names in no fixed order, which is enough here because the callers expect
// one name or none.
std::vector<std::string> folderEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST_F(BmpTest, AnEarlierPictureIsReplacedWhole) {
  const std::string path = dir + "/CPC_0000.BMP";
  std::ofstream(path) << "an earlier picture";
  EXPECT_EQ(saveScreenBmp(cpc.frameBuffer, path.c_str()), 1);
  EXPECT_EQ(std::filesystem::file_size(path), 1671222u);
  EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"CPC_0000.BMP"});
  EXPECT_TRUE(shown.empty());
}

// Under a file size limit, with the signal for passing it ignored, writes fail as on a full
// disc.
int saveUnderSizeLimit(const Cpc& c, const char* path) {
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  // Far below the 1671222 bytes of a picture, so the save fails partway. Only the soft limit is
  // lowered, which lets the process raise it again afterwards.
  limited.rlim_cur = 51200;
  setrlimit(RLIMIT_FSIZE, &limited);
  // By default this signal ends the process; ignored, it lets the write return the error "File too
  // large". Limit and handler apply to the whole process, so both are put back before the caller
  // checks anything.
  const sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
  const int result = saveScreenBmp(c.frameBuffer, path);
  signal(SIGXFSZ, handler);
  setrlimit(RLIMIT_FSIZE, &saved);
  return result;
}

TEST_F(BmpTest, FailedWriteIsReportedAndLeavesTheEarlierPicture) {
  const std::string path = dir + "/CPC_0000.BMP";
  EXPECT_EQ(saveUnderSizeLimit(cpc, path.c_str()), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Erreur écriture fichier le fichier " + path + ".\nFile too large");
  // With no earlier picture, a failed save must leave neither a partial file nor a helper file
  // behind.
  EXPECT_TRUE(folderEntries(dir).empty());

  // The temporary stream closes at the end of this statement, so the text is on file before the
  // save starts.
  std::ofstream(path) << "an earlier picture";
  EXPECT_EQ(saveUnderSizeLimit(cpc, path.c_str()), 0);
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier picture");
  EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"CPC_0000.BMP"});
}

// The parent folder does not exist, so the failure comes at creating the file and carries a
// different message from a failed write.
TEST_F(BmpTest, UncreatableFileIsReported) {
  std::string path = dir + "/missing/CPC_0001.BMP";
  EXPECT_EQ(saveScreenBmp(cpc.frameBuffer, path.c_str()), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Impossible de créer le fichier " + path + ".\nNo such file or directory");
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
