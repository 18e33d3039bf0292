// The bitmap conversion over pixel arrays: options, quantisation and diffusion, the inks
// chosen, and the screen bytes of the three modes.
#include "host/bitmap_import.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "bus/memory.h"
#include "host/bitmap_colour_bars.h"
#include "host/packed_screen.h"

namespace {

using Pixels = std::vector<uint32_t>;
using Screen = std::vector<uint8_t>;

Pixels plain(uint32_t colour) { return Pixels(kSurfacePixels, colour); }

struct Converted {
  Pixels surface;
  std::vector<int> palette;
  Screen screen;
};

// The whole conversion of a 640 x 400 picture onto a screen holding `old` everywhere.
Converted convert(const Pixels& picture, int mode, const char* optionText, const int* inks = nullptr,
                  uint8_t old = 0) {
  Converted result{Pixels(kSurfacePixels), std::vector<int>(kPenCount, -1),
                   Screen(kScreenMemorySize, old)};
  const ImportOptions options = parseImportOptions(optionText);
  fitPicture(picture.data(), kSurfaceWidth, kSurfaceHeight, result.surface.data());
  convertSurface(result.surface.data(), mode, options, inks, result.palette.data());
  writeScreenBytes(result.surface.data(), mode, options, result.screen.data());
  return result;
}

std::set<uint32_t> coloursOf(const Pixels& surface) {
  std::set<uint32_t> colours;
  for (uint32_t p : surface) colours.insert(p & 0xFFFFFF);
  return colours;
}

TEST(BitmapImport, FirmwareColours) {
  EXPECT_EQ(firmwareColourValue(0), 0x000000u);
  EXPECT_EQ(firmwareColourValue(6), 0xF00000u);
  EXPECT_EQ(firmwareColourValue(13), 0x666666u);
  EXPECT_EQ(firmwareColourValue(18), 0x00F000u);
  EXPECT_EQ(firmwareColourValue(2), 0x0000F0u);
  EXPECT_EQ(firmwareColourValue(26), 0xF0F0F0u);
  for (int colour = 0; colour < kFirmwareColours; ++colour) {
    EXPECT_EQ(firmwareColourOfInk(FirmwareToHardware[colour]), colour) << colour;
  }
  // The gate array numbers the table leaves out repeat other colours.
  const int duplicates[][2] = {{1, 13}, {8, 7}, {9, 24}, {16, 1}, {17, 19}};
  for (const auto& [hardware, colour] : duplicates) {
    EXPECT_EQ(firmwareColourOfInk(hardware), colour) << hardware;
  }
}

TEST(BitmapImport, OptionText) {
  const struct {
    const char* text;
    ImportOptions expected;
  } cases[] = {
      {"", {}},
      {"-A", {.merge = 1}},
      {"-a -l", {.merge = 1, .lock = 1}},
      {"-R0 -V 50 -B+120", {.red = 0, .green = 50, .blue = 120}},
      {"-DX16 -DY10", {.offsetX = 16, .offsetY = 10}},
      {"-dx-8 -Dy  -3", {.offsetX = -8, .offsetY = -3}},
      {"-LX24", {.lock = 1, .offsetX = 24}},
      {"-T1 -P60 -X3", {.strength = 60, .weights = 1, .pattern = 3}},
      {"-T", {.weights = 0}},
      {"-Q5 -Z -", {}},
      {"-R99999999999999 -B-99999999999", {.red = 1000000, .blue = -1000000}},
      {"x-T2y", {.weights = 2}},
  };
  for (const auto& c : cases) {
    const ImportOptions o = parseImportOptions(c.text);
    const ImportOptions& e = c.expected;
    EXPECT_EQ(o.merge, e.merge) << c.text;
    EXPECT_EQ(o.lock, e.lock) << c.text;
    EXPECT_EQ(o.red, e.red) << c.text;
    EXPECT_EQ(o.green, e.green) << c.text;
    EXPECT_EQ(o.blue, e.blue) << c.text;
    EXPECT_EQ(o.offsetX, e.offsetX) << c.text;
    EXPECT_EQ(o.offsetY, e.offsetY) << c.text;
    EXPECT_EQ(o.strength, e.strength) << c.text;
    EXPECT_EQ(o.weights, e.weights) << c.text;
    EXPECT_EQ(o.pattern, e.pattern) << c.text;
  }
}

TEST(BitmapImport, PureRedInModeOne) {
  const Converted red = convert(plain(0xF00000), 1, "");
  EXPECT_EQ(red.palette, (std::vector<int>{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (uint32_t p : red.surface) ASSERT_EQ(p, 0xF00000u);  // pen 0 in the top byte
  for (int y = 0; y < kScreenLines; ++y)
    for (int x = 0; x < kScreenColumns; ++x) ASSERT_EQ(red.screen[screenOffset(x, y)], 0) << x << "," << y;
}

TEST(BitmapImport, GreyWithAndWithoutDiffusion) {
  // Mode 0 has pens enough for every grey that occurs, so the surface shows the quantised
  // colours themselves.
  const Converted flat = convert(plain(0x808080), 0, "");
  EXPECT_EQ(coloursOf(flat.surface), std::set<uint32_t>{0x666666});
  EXPECT_EQ(flat.palette[0], 13);

  const Converted diffused = convert(plain(0x808080), 0, "-T1 -P100");
  const std::set<uint32_t> colours = coloursOf(diffused.surface);
  EXPECT_GT(colours.size(), 1u);
  for (uint32_t c : colours) EXPECT_TRUE(c == 0x666666 || c == 0xF0F0F0 || c == 0) << std::hex << c;
  EXPECT_EQ(diffused.palette[0], 13);  // still the most frequent

  // Line 0 gets its errors from the left only: 7/16 of 0x1A and what follows stay below
  // 171, so the first line remains grey.
  for (int x = 0; x < kSurfaceWidth; ++x) ASSERT_EQ(diffused.surface[x] & 0xFFFFFF, 0x666666u) << x;

  // Without strength nothing is diffused; another pattern diffuses too; an unknown one not.
  EXPECT_EQ(coloursOf(convert(plain(0x808080), 0, "-T1 -P0").surface).size(), 1u);
  EXPECT_GT(coloursOf(convert(plain(0x808080), 0, "-T3 -X3").surface).size(), 1u);
  EXPECT_EQ(coloursOf(convert(plain(0x808080), 0, "-T2 -X4").surface).size(), 1u);
  // A strength beyond every divisor saturates instead of dividing by zero.
  EXPECT_GT(coloursOf(convert(plain(0x808080), 0, "-T1 -P999999").surface).size(), 1u);
}

TEST(BitmapImport, ColourScales) {
  EXPECT_EQ(convert(plain(0x808080), 1, "-R0").palette[0], 10);  // green and blue 0x66
  EXPECT_EQ(convert(plain(0x808080), 1, "-V0 -B0").palette[0], 3);
  EXPECT_EQ(convert(plain(0x808080), 1, "-R200").palette[0], 9 + 6 + 1);
  EXPECT_EQ(convert(plain(0x404040), 1, "-R1000000 -V-50").palette[0], 6);
}

TEST(BitmapImport, ColourBarsInTheThreeModes) {
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    const Converted bars = convert(colourBars(), mode, "");
    EXPECT_EQ(bars.palette, colourBarInks(mode));
    for (int y = 0; y < kScreenLines; ++y) {
      for (int x = 0; x < kScreenColumns; ++x) {
        ASSERT_EQ(bars.screen[screenOffset(x, y)], colourBarByte(mode, x)) << x << "," << y;
      }
    }
  }
}

TEST(BitmapImport, PixelsWithinAByte) {
  // Four surface pixels of one colour, four of another: mode 0's left and right pixels.
  Pixels halves(kSurfacePixels);
  for (int i = 0; i < kSurfacePixels; ++i) halves[i] = i % 8 < 4 ? 0xF00000 : 0x0000F0;
  Converted c = convert(halves, 0, "");
  EXPECT_EQ(c.palette[0], 2);  // equal counts: the lower colour number first
  EXPECT_EQ(c.palette[1], 6);
  EXPECT_EQ(c.screen[0], 0x80);  // left pen 1, right pen 0

  // Mode 1: pens 0 to 3 across one byte (two surface pixels each).
  Pixels four(kSurfacePixels);
  const uint32_t colours[] = {0xF00000, 0x00F000, 0x0000F0, 0xF0F0F0};  // red, green, blue, white
  for (int i = 0; i < kSurfacePixels; ++i) four[i] = colours[i % 8 / 2];
  c = convert(four, 1, "");
  EXPECT_EQ(c.palette[0], 2);
  EXPECT_EQ(c.palette[1], 6);
  EXPECT_EQ(c.palette[2], 18);
  EXPECT_EQ(c.palette[3], 26);
  EXPECT_EQ(c.screen[0], 0x95);  // pens 1, 2, 0, 3: bit 0 of each in 7-4, bit 1 in 3-0
}

TEST(BitmapImport, OffsetsKeepTheBytesBeforeThePicture) {
  const Converted plainBars = convert(colourBars(), 2, "");
  const Converted shifted = convert(colourBars(), 2, "-DX16 -DY10", nullptr, 0x5A);
  for (int y = 0; y < kScreenLines; ++y) {
    for (int x = 0; x < kScreenColumns; ++x) {
      const uint8_t expected = x < 2 || y < 10 ? 0x5A : plainBars.screen[screenOffset(x - 2, y - 10)];
      ASSERT_EQ(shifted.screen[screenOffset(x, y)], expected) << x << "," << y;
    }
  }
  // Offsets far outside the surface, either way, touch nothing.
  for (const char* text : {"-DX999999 -DY999999", "-DX-999999", "-DY-999999", "-DY500"}) {
    const Converted away = convert(colourBars(), 0, text, nullptr, 0x5A);
    EXPECT_EQ(away.screen, Screen(kScreenMemorySize, 0x5A)) << text;
  }
  // A negative X offset moves the picture left: column 0 shows surface pixel 8.
  const Converted left = convert(colourBars(), 2, "-DX-8", nullptr, 0x5A);
  EXPECT_EQ(left.screen[0], plainBars.screen[1]);
}

TEST(BitmapImport, MergeLetsPenZeroShowTheScreen) {
  EXPECT_EQ(convert(plain(0), 2, "-A", nullptr, 0xC3).screen, Screen(kScreenMemorySize, 0xC3));
  // Mode 1: pens 1, 2, 0, 3 over 0xFF: pixel 2 (mask 0x22) comes from the old byte.
  Pixels four(kSurfacePixels);
  const uint32_t colours[] = {0xF00000, 0x00F000, 0x0000F0, 0xF0F0F0};
  for (int i = 0; i < kSurfacePixels; ++i) four[i] = colours[i % 8 / 2];
  const Converted merged = convert(four, 1, "-A", nullptr, 0xFF);
  EXPECT_EQ(merged.screen[0], 0x95 | 0x22);
  // Mode 0: a left pixel of pen 0 takes the old left pixel's bits.
  Pixels halves(kSurfacePixels);
  for (int i = 0; i < kSurfacePixels; ++i) halves[i] = i % 8 < 4 ? 0x0000F0 : 0xF00000;
  EXPECT_EQ(convert(halves, 0, "-A", nullptr, 0xFF).screen[0], 0x40 | 0xAA);
}

TEST(BitmapImport, LockedPaletteMapsOntoTheCurrentInks) {
  int inks[kPenCount];
  for (int pen = 0; pen < kPenCount; ++pen) inks[pen] = FirmwareToHardware[(pen * 5 + 1) % 27];
  inks[0] = FirmwareToHardware[26];  // white
  inks[1] = FirmwareToHardware[0];   // black
  const Converted locked = convert(colourBars(), 1, "-L", inks);
  for (int pen = 0; pen < kPenCount; ++pen) {
    EXPECT_EQ(locked.palette[pen], firmwareColourOfInk(inks[pen])) << pen;
  }
  // Mode 1 uses pens 0-3 (white, black, colours 11 and 16): every bar maps onto one of them.
  for (uint32_t p : locked.surface) {
    const uint32_t colour = p & 0xFFFFFF;
    const int pen = int(p >> 24);
    ASSERT_LT(pen, 4);
    ASSERT_EQ(colour, firmwareColourValue(locked.palette[pen]));
  }
  EXPECT_EQ(locked.surface[0] >> 24, 1u);  // the black bar on the black ink
}

TEST(BitmapImport, PicturesOfOtherSizesAreScaled) {
  // Half size: each pixel covers two by two of the surface.
  const Pixels bars = colourBars();
  Pixels half(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) half[y * 320 + x] = bars[2 * y * kSurfaceWidth + 2 * x];
  Pixels surface(kSurfacePixels);
  fitPicture(half.data(), 320, 200, surface.data());
  EXPECT_EQ(surface, colourBars());
  // A single pixel fills the surface; odd sizes stay inside the picture.
  const uint32_t one = 0x123456;
  fitPicture(&one, 1, 1, surface.data());
  EXPECT_EQ(surface, Pixels(kSurfacePixels, 0x123456));
  Pixels odd(641 * 3, 0x00FF00);
  fitPicture(odd.data(), 641, 3, surface.data());
  EXPECT_EQ(surface, Pixels(kSurfacePixels, 0x00FF00));
}

TEST(BitmapImport, ModeThreeChangesNothing) {
  Pixels surface = colourBars();
  std::vector<int> palette(kPenCount, -1);
  convertSurface(surface.data(), 3, ImportOptions{}, nullptr, palette.data());
  EXPECT_EQ(surface, colourBars());
  EXPECT_EQ(palette, std::vector<int>(kPenCount, -1));
  Screen screen(kScreenMemorySize, 7);
  writeScreenBytes(surface.data(), 3, ImportOptions{}, screen.data());
  EXPECT_EQ(screen, Screen(kScreenMemorySize, 7));
}

}  // namespace
