#include "video/render.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bus/memory.h"
#include "platform/platform.h"
#include "platform/user_file.h"

uint32_t FrameBuffer[kFrameWidth * kFrameHeight];
uint64_t DrawnCells[272][48];
int PixelPenTable[4][256][8];

const CellRenderer CellRenderers[2] = {drawNormalCell, drawSmallCell};
CellRenderer drawCrtcCell = drawNormalCell;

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

// "#DOUBLE_LINES" as it was when the renderer was installed.
int copyToRowAbove = 0;

// What decides the pixels of a cell: a cell drawn again from the same source is left as it
// is, so a still picture costs one comparison per cell instead of its pixel stores.
[[gnu::always_inline]] inline uint64_t cellSource(int address, int blank) {
  if (blank) return 1ull << 62;
  if (static_cast<uint32_t>(address) > kLastCellAddress) {
    return 1ull << 61 | gateArray.penColours[kBorderPen];
  }
  const int mode = gateArray.activeScreenMode & 3;
  return 1ull << 60 | static_cast<uint64_t>(gateArray.inkChanges[mode]) << 24 |
         static_cast<uint64_t>(mode) << 16 | cpcRam[address + 1] << 8 | cpcRam[address];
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

template <void (*Paint)(int, int, int, int)>
void drawChangedCell(int x, int y, int address, int blank) {
  const uint64_t source = cellSource(address, blank);
  uint64_t& drawn = DrawnCells[y - 1][x >> 3];
  if (drawn == source) return;
  drawn = source;
  Paint(x, y, address, blank);
}

// Cells whose addresses follow each other two by two: on a still picture one load and one
// comparison per cell.
template <void (*Paint)(int, int, int, int)>
void drawChangedRun(int x, int y, int address, int cells, int blank) {
  uint64_t* drawn = &DrawnCells[y - 1][x >> 3];
  if (blank || address < 0) {  // every cell the same
    const uint64_t source = cellSource(address, blank);
    for (int k = 0; k < cells; k++) {
      if (drawn[k] == source) continue;
      drawn[k] = source;
      Paint(x + 8 * k, y, address, blank);
    }
    return;
  }
  if (static_cast<uint32_t>(address + 2 * (cells - 1)) > kLastCellAddress) {
    for (int k = 0; k < cells; k++) drawChangedCell<Paint>(x + 8 * k, y, address + 2 * k, blank);
    return;
  }
  const int mode = gateArray.activeScreenMode & 3;
  const uint64_t colours = 1ull << 60 | static_cast<uint64_t>(gateArray.inkChanges[mode]) << 24 |
                           static_cast<uint64_t>(mode) << 16;
  const uint8_t* bytes = cpcRam + address;
  for (int k = 0; k < cells; k++) {
    uint16_t pair;  // the two bytes of the cell, the first in the low half as cellSource has it
    std::memcpy(&pair, bytes + 2 * k, 2);
    const uint64_t source = colours | pair;
    if (drawn[k] == source) continue;
    drawn[k] = source;
    Paint(x + 8 * k, y, address + 2 * k, blank);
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

void forgetDrawnCells() { std::fill(&DrawnCells[0][0], &DrawnCells[0][0] + 272 * 48, kNeverDrawn); }

namespace {

void reportFileError(const char* format, const char* path) {
  char text[1100];
  std::snprintf(text, sizeof(text), format, path);
  showError(text);
}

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
    reportFileError("Impossible de créer le fichier %s.", path);
    return 0;
  }
  constexpr uint32_t kHeaderSize = 54;
  uint8_t header[kHeaderSize] = {'B', 'M'};
  fillBmpHeader(header, kHeaderSize);
  const bool written = writeReplacingFile(&file, header, sizeof(header)) &&
                       writeReplacingFile(&file, FrameBuffer, sizeof(FrameBuffer));
  if (!finishReplacingFile(&file, written)) {
    reportFileError("Erreur écriture fichier le fichier %s.", path);
    return 0;
  }
  return 1;
}
