#include "video/render.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bus/memory.h"
#include "platform/platform.h"
#include "platform/user_file.h"

int PixelPenTable[4][256][8];

const CellRenderer CellRenderers[2] = {drawNormalCell, drawSmallCell};

namespace {

constexpr int kPictureLines = 272;
constexpr int kBorderPen = 16;
// The last address whose byte pair lies inside cpcRam; a cell beyond it shows the border.
constexpr uint32_t kLastCellAddress = sizeof(cpcRam) - 2;

int bit(int value, int n) { return (value >> n) & 1; }

void fill(uint32_t* pixels, int count, uint32_t colour) {
  for (int k = 0; k < count; k++) pixels[k] = colour;
}

void putLittleEndian(uint8_t* out, uint32_t value, int size) {
  for (int k = 0; k < size; k++) out[k] = static_cast<uint8_t>(value >> (8 * k));
}

}  // namespace

void buildPixelPenTable() {
  for (int b = 0; b < 256; b++) {
    int left = bit(b, 7) | bit(b, 3) << 1 | bit(b, 5) << 2 | bit(b, 1) << 3;
    int right = bit(b, 6) | bit(b, 2) << 1 | bit(b, 4) << 2 | bit(b, 0) << 3;
    for (int p = 0; p < 8; p++) {
      int wide = p < 4 ? left : right;
      int cpcPixel = p >> 1;
      PixelPenTable[0][b][p] = wide;
      PixelPenTable[1][b][p] = bit(b, 7 - cpcPixel) | bit(b, 3 - cpcPixel) << 1;
      PixelPenTable[2][b][p] = bit(b, 7 - p);
      PixelPenTable[3][b][p] = wide;
    }
  }
}

namespace {

constexpr uint64_t kNeverDrawn = ~0ull;

constexpr int& copyToRowAbove = cpc.copyToRowAbove;
constexpr auto& DrawnColours = cpc.drawnCells.colours;
constexpr auto& DrawnBytes = cpc.drawnCells.bytes;

// A screen cell's colours: its mode and the count of changes of the pens that mode draws with.
[[gnu::always_inline]] inline uint64_t screenColours() {
  const int mode = gateArray.activeScreenMode & 3;
  return 1ull << 60 | static_cast<uint64_t>(gateArray.inkChanges[mode]) << 2 | mode;
}

// Blank, the border colour or the screen's colours, each kind apart in the top bits.
[[gnu::always_inline]] inline uint64_t cellColours(int address, int blank) {
  if (blank) return 1ull << 62;
  if (static_cast<uint32_t>(address) > kLastCellAddress) {
    return 1ull << 61 | gateArray.penColours[kBorderPen];
  }
  return screenColours();
}

// OR of drawn[k] ^ colours over n >= 4 cells, four at a time in vector registers without a
// branch per cell; the last four overlap those before them instead of leaving a scalar tail.
uint64_t colourDifferences(const uint64_t* drawn, uint64_t colours, int n) {
  uint64_t differences[4] = {};
  const auto block = [&](int first) {
    for (int j = 0; j < 4; j++) differences[j] |= drawn[first + j] ^ colours;
  };
  for (int first = 0; first < n - 4; first += 4) block(first);
  block(n - 4);
  return differences[0] | differences[1] | differences[2] | differences[3];
}

// The same for n >= 16 screen bytes, sixteen at a time.
uint64_t byteDifferences(const uint8_t* drawn, const uint8_t* bytes, int n) {
  uint64_t differences[2] = {};
  const auto block = [&](int first) {
    uint64_t was[2];
    uint64_t now[2];
    std::memcpy(was, drawn + first, sizeof(was));
    std::memcpy(now, bytes + first, sizeof(now));
    for (int j = 0; j < 2; j++) differences[j] |= was[j] ^ now[j];
  };
  for (int first = 0; first < n - 16; first += 16) block(first);
  block(n - 16);
  return differences[0] | differences[1];
}

// One screen byte as 8 table pixels: a mode 0 pixel covers 4 of them and a mode 1 pixel 2,
// so only every Width-th pen needs looking up.
template <int Width>
void drawScreenByte(uint32_t* pixels, const int* pens, const uint32_t* colours) {
  for (int k = 0; k < 8; k += Width) {
    const uint32_t colour = colours[pens[k]];
    for (int j = 0; j < Width; j++) pixels[k + j] = colour;
  }
}

template <int Width>
void drawScreenBytes(uint32_t* pixels, const int* left, const int* right,
                     const uint32_t* colours) {
  drawScreenByte<Width>(pixels, left, colours);
  drawScreenByte<Width>(pixels + 8, right, colours);
}

}  // namespace

namespace {

[[gnu::noinline]] void paintNormalCell(int x, int y, int address, int blank) {
  uint32_t* pixels = FrameBuffer + ((kPictureLines - y) * kFrameWidth + x) * 2;
  const uint32_t* colours = gateArray.penColours;
  if (blank) {
    fill(pixels, 16, 0);
  } else if (static_cast<uint32_t>(address) > kLastCellAddress) {
    fill(pixels, 16, colours[kBorderPen]);
  } else {
    const int mode = gateArray.activeScreenMode & 3;
    const int* left = PixelPenTable[mode][cpcRam[address]];
    const int* right = PixelPenTable[mode][cpcRam[address + 1]];
    switch (mode) {
      case 1: drawScreenBytes<2>(pixels, left, right, colours); break;
      case 2: drawScreenBytes<1>(pixels, left, right, colours); break;
      default: drawScreenBytes<4>(pixels, left, right, colours); break;
    }
  }
  if (copyToRowAbove) std::memcpy(pixels + kFrameWidth, pixels, 16 * sizeof(uint32_t));
}

[[gnu::noinline]] void paintSmallCell(int x, int y, int address, int blank) {
  uint32_t* pixels = FrameBuffer + (kFrameHeight - y) * kFrameWidth + x;
  const uint32_t* colours = gateArray.penColours;
  if (blank) {
    fill(pixels, 8, 0);
  } else if (static_cast<uint32_t>(address) > kLastCellAddress) {
    fill(pixels, 8, colours[kBorderPen]);
  } else {
    const auto& pens = PixelPenTable[gateArray.activeScreenMode & 3];
    const int* left = pens[cpcRam[address]];
    const int* right = pens[cpcRam[address + 1]];
    // Averaged packed: odd halves spill into the next lower channel, harmless for the even
    // levels of the colour monitor.
    for (int k = 0; k < 4; k++) pixels[k] = (colours[left[2 * k]] + colours[left[2 * k + 1]]) >> 1;
    for (int k = 0; k < 4; k++) {
      pixels[4 + k] = (colours[right[2 * k]] + colours[right[2 * k + 1]]) >> 1;
    }
  }
}

// Blank or border cells, all of one colour. Below four cells the loop that paints is the
// cheaper check.
template <void (*Paint)(int, int, int, int)>
void drawChangedPlainRun(int x, int y, int address, int cells, int blank) {
  uint64_t* drawn = &DrawnColours[y - 1][x >> 3];
  const uint64_t colours = cellColours(address, blank);
  if (cells >= 4 && colourDifferences(drawn, colours, cells) == 0) return;
  for (int k = 0; k < cells; k++) {
    if (drawn[k] == colours) continue;
    drawn[k] = colours;
    Paint(x + 8 * k, y, address, blank);
  }
}

// Cells whose addresses follow each other two by two, all inside cpcRam: on a still picture
// a run of eight or more is passed over with a few wide comparisons, a shorter one by the
// loop that paints.
template <void (*Paint)(int, int, int, int)>
void drawChangedScreenRun(int x, int y, int address, int cells) {
  uint64_t* drawn = &DrawnColours[y - 1][x >> 3];
  uint8_t* drawnBytes = &DrawnBytes[y - 1][x >> 2];
  const uint8_t* bytes = cpcRam + address;
  const uint64_t colours = screenColours();
  if (cells >= 8 && (colourDifferences(drawn, colours, cells) |
                     byteDifferences(drawnBytes, bytes, 2 * cells)) == 0) {
    return;
  }
  for (int k = 0; k < cells; k++) {
    uint16_t was;
    uint16_t now;
    std::memcpy(&was, drawnBytes + 2 * k, 2);
    std::memcpy(&now, bytes + 2 * k, 2);
    if (((drawn[k] ^ colours) | (was ^ now)) == 0) continue;
    drawn[k] = colours;
    std::memcpy(drawnBytes + 2 * k, &now, 2);
    Paint(x + 8 * k, y, address + 2 * k, 0);
  }
}

template <void (*Paint)(int, int, int, int)>
void drawChangedCell(int x, int y, int address, int blank) {
  if (blank || static_cast<uint32_t>(address) > kLastCellAddress) {
    drawChangedPlainRun<Paint>(x, y, address, 1, blank);
  } else {
    drawChangedScreenRun<Paint>(x, y, address, 1);
  }
}

template <void (*Paint)(int, int, int, int)>
void drawChangedRun(int x, int y, int address, int cells, int blank) {
  if (blank || address < 0) {
    drawChangedPlainRun<Paint>(x, y, address, cells, blank);
  } else if (static_cast<uint32_t>(address + 2 * (cells - 1)) > kLastCellAddress) {
    for (int k = 0; k < cells; k++) drawChangedCell<Paint>(x + 8 * k, y, address + 2 * k, blank);
  } else {
    drawChangedScreenRun<Paint>(x, y, address, cells);
  }
}

}  // namespace

void drawNormalCell(int x, int y, int address, int blank) {
  drawChangedCell<paintNormalCell>(x, y, address, blank);
}

void drawSmallCell(int x, int y, int address, int blank) {
  drawChangedCell<paintSmallCell>(x, y, address, blank);
}

void drawNormalRun(int x, int y, int address, int cells, int blank) {
  drawChangedRun<paintNormalCell>(x, y, address, cells, blank);
}

void drawSmallRun(int x, int y, int address, int cells, int blank) {
  drawChangedRun<paintSmallCell>(x, y, address, cells, blank);
}

void installRenderer(int smallScreen, int doubleLines) {
  drawCrtcCell = CellRenderers[smallScreen != 0];
  copyToRowAbove = doubleLines != 0;
  forgetDrawnCells();
}

void clearFrameBuffer() {
  std::memset(FrameBuffer, 0, sizeof(FrameBuffer));
  forgetDrawnCells();
}

void forgetDrawnCells() {
  std::fill(&DrawnColours[0][0], &DrawnColours[0][0] + kPictureLines * 48, kNeverDrawn);
}

namespace {

// The BMP header of the frame buffer: 32 bits a pixel, rows from the bottom up.
void fillBmpHeader(uint8_t* header, uint32_t headerSize) {
  putLittleEndian(header + 2, headerSize + sizeof(FrameBuffer), 4);
  putLittleEndian(header + 10, headerSize, 4);
  putLittleEndian(header + 14, 40, 4);
  putLittleEndian(header + 18, kFrameWidth, 4);
  putLittleEndian(header + 22, kFrameHeight, 4);
  putLittleEndian(header + 26, 1, 2);
  putLittleEndian(header + 28, 32, 2);
}

}  // namespace

// Written through a temporary file so that a full disc leaves neither a cut picture nor an
// empty one, and an earlier picture of the same name stays whole.
int saveScreenBmp(const char* path) {
  ReplacedFile file;
  if (!beginReplacingFile(path, &file)) {
    showFileFailure("Impossible de créer le fichier %s.", path, file.reason);
    return 0;
  }
  constexpr uint32_t kHeaderSize = 54;
  uint8_t header[kHeaderSize] = {'B', 'M'};
  fillBmpHeader(header, kHeaderSize);
  const bool written = writeReplacingFile(&file, header, sizeof(header)) &&
                       writeReplacingFile(&file, FrameBuffer, sizeof(FrameBuffer));
  if (!finishReplacingFile(&file, written)) {
    showFileFailure("Erreur écriture fichier le fichier %s.", path, file.reason);
    return 0;
  }
  return 1;
}
