/*
 * Turns a true-colour picture into CPC screen bytes. The steps share a surface of kSurfaceWidth by
 * kSurfaceHeight pixels: fitPicture fills it, convertSurface reduces it to the mode's pens, and
 * writeScreenBytes packs those pens into the screen. Between the last two the pen number travels
 * in the top byte of each pixel, above its RGB value, so they must run in that order and with the
 * same mode. Colours are handled as the 27 firmware colours, numbered 9 * green + 3 * red + blue
 * with levels 0 to 2.
 */
#include "host/bitmap_import.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "bus/memory.h"
#include "host/packed_screen.h"

const uint8_t FirmwareToHardware[kFirmwareColours] = {
    20, 4, 21, 28, 24, 29, 12, 5, 13, 22, 6, 23, 30, 0, 31, 14, 7, 15, 18, 2, 19, 26, 25, 27, 10, 3, 11,
};

namespace {

// Keeps products with option values inside an int: 255 * 1000000 still fits.
constexpr int kValueLimit = 1000000;
constexpr int kLevels[3] = {0x00, 0x66, 0xF0};

int red(uint32_t pixel) { return (pixel >> 16) & 0xFF; }
int green(uint32_t pixel) { return (pixel >> 8) & 0xFF; }
int blue(uint32_t pixel) { return pixel & 0xFF; }
int pen(uint32_t pixel) { return pixel >> 24; }

uint32_t rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Level 0, 1 or 2 of a component of the gate array's colours (0x00, 0x66, 0xFE).
int hardwareLevel(int value) { return value == 0 ? 0 : value < 0x80 ? 1 : 2; }

// Cuts the range into thirds: 85 gives level 0, 86 level 1 and 171 level 2.
int quantisedLevel(int c) { return c > 170 ? 2 : c > 85 ? 1 : 0; }

// Reading stops at the first character that is no digit, and text without a number gives 0.
int readValue(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  return int(std::clamp<long>(value, -kValueLimit, kValueLimit));
}

// -D and -L may carry an offset: X or Y, then its value.
void readOffset(const char* after, ImportOptions& options) {
  // The cast is needed because toupper is undefined for negative char values. At the end of the
  // text neither axis matches and the offsets stay as they are.
  const char axis = char(std::toupper(static_cast<unsigned char>(*after)));
  if (axis == 'X') options.offsetX = readValue(after + 1);
  if (axis == 'Y') options.offsetY = readValue(after + 1);
}

// Surface pixels per CPC pixel, and pens, of modes 0, 1 and 2.
int stepOf(int mode) { return 4 >> mode; }
// Indexes a table of three, so the mode must have been checked before; the public functions return
// early on others.
int pensOf(int mode) {
  static constexpr int kPens[] = {16, 4, 2};
  return kPens[mode];
}

// A diffusion target: processed pixels across, processed lines (two surface lines) down.
struct Spread {
  int across;
  int down;
  int weight;  // 1 to 4: w1 to w4
};

// Every target lies to the right on the same line or on a later one, so a pixel already quantised
// is not disturbed.
constexpr Spread kPatternTwo[] = {{1, 0, 1}, {-1, 1, 2}, {0, 1, 3}, {1, 1, 4}};
constexpr Spread kPatternThree[] = {{1, 0, 1},  {2, 0, 3},  {-2, 1, 2}, {-1, 1, 3}, {0, 1, 1},
                                    {1, 1, 3},  {2, 1, 2},  {-1, 2, 2}, {0, 2, 3},  {1, 2, 2}};

// Numerators of w1 to w4 and the constant K of each weight set.
constexpr int kWeightSets[3][5] = {{16000, 70, 30, 50, 10}, {7500, 40, 20, 10, 5}, {15000, 80, 20, 40, 10}};

void scaleColours(uint32_t* surface, const ImportOptions& options) {
  if (options.red == 100 && options.green == 100 && options.blue == 100) return;
  const auto scale = [](int c, int percent) { return std::clamp(c * percent / 100, 0, 255); };
  for (int i = 0; i < kSurfacePixels; ++i) {
    const uint32_t p = surface[i];
    surface[i] = rgb(scale(red(p), options.red), scale(green(p), options.green),
                     scale(blue(p), options.blue));
  }
}

// Adds a component's share of the error to the processed pixel at (x, y), if on the surface.
void addError(uint32_t* surface, int x, int y, int shift, int amount) {
  // No test for a negative y is needed, as no spread points upwards.
  if (x < 0 || x >= kSurfaceWidth || y >= kSurfaceHeight) return;
  uint32_t& target = surface[y * kSurfaceWidth + x];
  // Clamping keeps a component from spilling into its neighbours in the packed pixel; error beyond
  // 0 or 255 is lost.
  const int value = std::clamp(int((target >> shift) & 0xFF) + amount, 0, 255);
  target = (target & ~(0xFFu << shift)) | uint32_t(value) << shift;
}

// Quantises every processed pixel in raster order, spreading each component's error over
// the pixels still to come, and counts the colours.
void quantise(uint32_t* surface, int step, const ImportOptions& options, int* histogram) {
  const bool diffuse = options.weights >= 1 && options.weights <= 3 &&
                       (options.pattern == 2 || options.pattern == 3);
  // The clamp gives a valid set even when the options switch diffusion off.
  const int* set = kWeightSets[std::clamp(options.weights, 1, 3) - 1];
  // Pattern 3 has ten targets instead of four, so a third of the strength passes on about the same
  // total.
  const int strength = options.pattern == 3 ? options.strength / 3 : options.strength;
  // Strength 0 would divide by zero. The large divisor instead makes each share round to 0, as
  // weight times error stays far below 100000.
  int divisor = strength == 0 ? 100000 : set[0] / strength;
  if (divisor == 0) divisor = 1;  // a strength above K: the strongest there is, not a fault
  const Spread* spreads = options.pattern == 3 ? kPatternThree : kPatternTwo;
  const int spreadCount = options.pattern == 3 ? std::size(kPatternThree) : std::size(kPatternTwo);
  // Each CPC pixel is represented by its top left surface pixel alone; mapPixels later fills the
  // rest of it.
  for (int y = 0; y < kSurfaceHeight; y += 2) {
    for (int x = 0; x < kSurfaceWidth; x += step) {
      uint32_t& pixel = surface[y * kSurfaceWidth + x];
      pixel &= 0xFFFFFF;
      int levels[3];
      for (int component = 0; component < 3; ++component) {
        const int shift = 16 - 8 * component;  // red, green, blue
        const int c = (pixel >> shift) & 0xFF;
        levels[component] = quantisedLevel(c);
        // A component of 200 becomes level 2, 0xF0 or 240, and leaves an error of -40, which
        // darkens the pixels around it.
        const int error = c - kLevels[levels[component]];
        pixel = (pixel & ~(0xFFu << shift)) | uint32_t(kLevels[levels[component]]) << shift;
        if (!diffuse) continue;
        for (int s = 0; s < spreadCount; ++s) {
          const Spread& spread = spreads[s];
          addError(surface, x + spread.across * step, y + 2 * spread.down, shift,
                   set[spread.weight] * error / divisor);
        }
      }
      // Green level 2, red 1 and blue 0 count for colour 18 + 3 + 0 = 21, the number
      // firmwareColourValue turns back into the same levels.
      histogram[9 * levels[1] + 3 * levels[0] + levels[2]] += 1;
    }
  }
}

// Pens not kept take the most frequent colours not yet taken, the lowest number among equal
// counts.
void choosePalette(int* histogram, int pens, const bool* kept, int* palette) {
  // Clearing the counts of kept colours first stops a free pen from taking one of them again.
  for (int i = 0; i < pens; ++i) {
    if (kept[i]) histogram[palette[i]] = 0;
  }
  for (int i = 0; i < pens; ++i) {
    if (kept[i]) continue;
    // When the picture has fewer colours than there are free pens, all counts are 0 by then and
    // the remaining pens get colour 0.
    const int colour = int(std::max_element(histogram, histogram + kFirmwareColours) - histogram);
    palette[i] = colour;
    histogram[colour] = 0;
  }
}

// The weights are the usual shares of red, green and blue in perceived brightness, times 1000, so
// a difference in green counts most.
int distance(uint32_t a, uint32_t b) {
  return 299 * std::abs(red(a) - red(b)) + 587 * std::abs(green(a) - green(b)) +
         114 * std::abs(blue(a) - blue(b));
}

void mapPixels(uint32_t* surface, int step, int pens, const int* palette) {
  for (int y = 0; y < kSurfaceHeight; y += 2) {
    for (int x = 0; x < kSurfaceWidth; x += step) {
      const uint32_t colour = surface[y * kSurfaceWidth + x] & 0xFFFFFF;
      int nearest = 0;
      for (int i = 1; i < pens; ++i) {
        // The strict comparison gives equal distances to the lower pen. A colour that is in the
        // palette has distance 0 and keeps its value.
        if (distance(colour, firmwareColourValue(palette[i])) <
            distance(colour, firmwareColourValue(palette[nearest]))) {
          nearest = i;
        }
      }
      const uint32_t value = firmwareColourValue(palette[nearest]) | uint32_t(nearest) << 24;
      for (int line = y; line < y + 2; ++line) {
        std::fill_n(surface + line * kSurfaceWidth + x, step, value);
      }
    }
  }
}

// The bits of the two pens are interleaved, in the order 0, 2, 1, 3 from the top. Pen 3 on the
// left and pen 0 on the right give 0x88.
uint8_t modeZeroByte(const uint32_t* source) {
  const int p0 = pen(source[0]);
  const int p1 = pen(source[4]);
  return uint8_t((p0 & 1) << 7 | (p1 & 1) << 6 | (p0 >> 2 & 1) << 5 | (p1 >> 2 & 1) << 4 |
                 (p0 >> 1 & 1) << 3 | (p1 >> 1 & 1) << 2 | (p0 >> 3 & 1) << 1 | (p1 >> 3 & 1));
}

// The low bits of the four pens form the upper half of the byte and their high bits the lower
// half: pen 2 in the leftmost pixel gives 0x08.
uint8_t modeOneByte(const uint32_t* source) {
  int byte = 0;
  for (int j = 0; j < 4; ++j) {
    const int p = pen(source[2 * j]);
    byte |= (p & 1) << (7 - j) | (p >> 1 & 1) << (3 - j);
  }
  return uint8_t(byte);
}

uint8_t modeTwoByte(const uint32_t* source) {
  int byte = 0;
  for (int j = 0; j < 8; ++j) byte |= (pen(source[j]) & 1) << (7 - j);
  return uint8_t(byte);
}

// Pen 0 shows the byte already on the screen: pixel by pixel in modes 0 and 1, bit by bit
// in mode 2.
uint8_t merged(uint8_t byte, uint8_t old, int mode) {
  if (mode == 2) return byte | old;
  static constexpr uint8_t kModeZeroPixels[] = {0xAA, 0x55};
  static constexpr uint8_t kModeOnePixels[] = {0x88, 0x44, 0x22, 0x11};
  const uint8_t* masks = mode == 0 ? kModeZeroPixels : kModeOnePixels;
  const int count = mode == 0 ? 2 : 4;
  // Each mask covers all bits of one pixel. In mode 0, 0x80 over an old 0xFF keeps its left pixel
  // and takes the right one, 0x55, giving 0xD5.
  for (int i = 0; i < count; ++i) {
    if (!(byte & masks[i])) byte |= old & masks[i];
  }
  return byte;
}

}  // namespace

uint32_t firmwareColourValue(int colour) {
  colour = std::clamp(colour, 0, kFirmwareColours - 1);
  return rgb(kLevels[colour / 3 % 3], kLevels[colour / 9], kLevels[colour % 3]);
}

// The 32 hardware numbers share 27 colours, so different inks can give the same result.
int firmwareColourOfInk(int hardware) {
  const uint32_t value = HardwareColourTable[hardware & 31];
  return 9 * hardwareLevel(green(value)) + 3 * hardwareLevel(red(value)) + hardwareLevel(blue(value));
}

ImportOptions parseImportOptions(const char* text) {
  ImportOptions options;
  for (const char* dash = text; (dash = std::strchr(dash, '-')) != nullptr;) {
    const char* letter = dash + 1;
    if (!*letter) break;
    const char* value = letter + 1;
    switch (std::toupper(static_cast<unsigned char>(*letter))) {
      case 'A': options.merge = 1; break;
      case 'B': options.blue = readValue(value); break;
      case 'D': readOffset(value, options); break;
      case 'L':
        options.lock = 1;
        readOffset(value, options);
        break;
      case 'P': options.strength = readValue(value); break;
      case 'R': options.red = readValue(value); break;
      case 'T': options.weights = readValue(value); break;
      case 'V': options.green = readValue(value); break;
      case 'X': options.pattern = readValue(value); break;
      default: break;
    }
    // The scan goes on right after the letter, not after the number. In "-D-5" no offset is read,
    // and the second dash then introduces the letter 5, which is ignored.
    dash = value;
  }
  return options;
}

void fitPicture(const uint32_t* pixels, int width, int height, uint32_t* surface) {
  if (width <= 0 || height <= 0) {
    std::fill_n(surface, kSurfacePixels, 0);
    return;
  }
  for (int y = 0; y < kSurfaceHeight; ++y) {
    // The division must come before the multiplication by width: it yields a whole line number,
    // which is then turned into the start of that line. The 64-bit product avoids overflow with
    // tall pictures.
    const uint32_t* line = pixels + int64_t(y) * height / kSurfaceHeight * width;
    for (int x = 0; x < kSurfaceWidth; ++x) {
      // Takes the nearest source pixel without averaging, stretching each axis by itself, and
      // clears the top byte that will hold the pen.
      surface[y * kSurfaceWidth + x] = line[int64_t(x) * width / kSurfaceWidth] & 0xFFFFFF;
    }
  }
}

void convertSurface(uint32_t* surface, int mode, const ImportOptions& options, const int* inks,
                    int* palette) {
  if (mode < 0 || mode > 2) return;
  bool kept[kPenCount];
  for (int i = 0; i < kPenCount; ++i) {
    // The lock keeps all pens at the current inks; inks is read only in that case. Without it,
    // pens beyond those of the mode stay at colour 0.
    kept[i] = options.lock;
    palette[i] = options.lock ? firmwareColourOfInk(inks[i]) : 0;
  }
  scaleColours(surface, options);
  int histogram[kFirmwareColours] = {};
  quantise(surface, stepOf(mode), options, histogram);
  choosePalette(histogram, pensOf(mode), kept, palette);
  mapPixels(surface, stepOf(mode), pensOf(mode), palette);
}

void writeScreenBytes(const uint32_t* surface, int mode, const ImportOptions& options,
                      uint8_t* screen) {
  if (mode < 0 || mode > 2) return;
  using ByteBuilder = uint8_t (*)(const uint32_t* source);
  static constexpr ByteBuilder kBuilders[] = {modeZeroByte, modeOneByte, modeTwoByte};
  // With an offset of 16 the picture starts at column 2, where source becomes 0 on the first line.
  // Columns to the left keep their bytes.
  const int firstColumn = options.offsetX >> 3;
  for (int y = 0; y < kScreenLines; ++y) {
    for (int i = std::max(firstColumn, 0); i < kScreenColumns; ++i) {
      // Two surface lines per screen line; the eight pixels of a byte must lie on the surface.
      const int64_t source = int64_t(y - options.offsetY) * 2 * kSurfaceWidth + 8 * i - options.offsetX;
      if (source < 0 || source + 8 > kSurfacePixels) continue;
      uint8_t& byte = screen[screenOffset(i, y)];
      const uint8_t built = kBuilders[mode](surface + source);
      byte = options.merge ? merged(built, byte, mode) : built;
    }
  }
}
