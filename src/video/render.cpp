#include "video/render.h"

#include <algorithm>
#include <cstring>

#include "bus/memory.h"

const CellRenderer CellRenderers[2] = {drawNormalCell, drawSmallCell};

namespace {

constexpr int kPictureLines = 272;
constexpr int kBorderPen = 16;
// The last address whose byte pair lies inside cpcRam; a cell beyond it shows the border.
constexpr uint32_t kLastCellAddress = sizeof(Cpc::ram) - 2;

constexpr int bit(int value, int n) { return (value >> n) & 1; }

constexpr PixelPens buildPixelPens() {
  PixelPens pens{};
  for (int b = 0; b < 256; b++) {
    int left = bit(b, 7) | bit(b, 3) << 1 | bit(b, 5) << 2 | bit(b, 1) << 3;
    int right = bit(b, 6) | bit(b, 2) << 1 | bit(b, 4) << 2 | bit(b, 0) << 3;
    for (int p = 0; p < 8; p++) {
      int wide = p < 4 ? left : right;
      int cpcPixel = p >> 1;
      pens[0][b][p] = wide;
      pens[1][b][p] = bit(b, 7 - cpcPixel) | bit(b, 3 - cpcPixel) << 1;
      pens[2][b][p] = bit(b, 7 - p);
      pens[3][b][p] = wide;
    }
  }
  return pens;
}

void fill(uint32_t* pixels, int count, uint32_t colour) {
  for (int k = 0; k < count; k++) pixels[k] = colour;
}

}  // namespace

constexpr PixelPens PixelPenTable = buildPixelPens();

namespace {

constexpr uint64_t kNeverDrawn = ~0ull;

// A screen cell's colours: its mode and the count of changes of the pens that mode draws with.
[[gnu::always_inline]] inline uint64_t screenColours(Cpc& c) {
  const int mode = c.gateArray.activeScreenMode & 3;
  return 1ull << 60 | static_cast<uint64_t>(c.gateArray.inkChanges[mode]) << 2 | mode;
}

// Blank, the border colour or the screen's colours, each kind apart in the top bits.
[[gnu::always_inline]] inline uint64_t cellColours(Cpc& c, int address, int blank) {
  if (blank) return 1ull << 62;
  if (static_cast<uint32_t>(address) > kLastCellAddress) {
    return 1ull << 61 | c.gateArray.penColours[kBorderPen];
  }
  return screenColours(c);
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

[[gnu::noinline]] void paintNormalCell(Cpc& c, int x, int y, int address, int blank) {
  uint32_t* pixels = c.frameBuffer + ((kPictureLines - y) * kFrameWidth + x) * 2;
  const uint32_t* colours = c.gateArray.penColours;
  if (blank) {
    fill(pixels, 16, 0);
  } else if (static_cast<uint32_t>(address) > kLastCellAddress) {
    fill(pixels, 16, colours[kBorderPen]);
  } else {
    const int mode = c.gateArray.activeScreenMode & 3;
    const int* left = PixelPenTable[mode][c.ram[address]].data();
    const int* right = PixelPenTable[mode][c.ram[address + 1]].data();
    switch (mode) {
      case 1: drawScreenBytes<2>(pixels, left, right, colours); break;
      case 2: drawScreenBytes<1>(pixels, left, right, colours); break;
      default: drawScreenBytes<4>(pixels, left, right, colours); break;
    }
  }
  if (c.copyToRowAbove) std::memcpy(pixels + kFrameWidth, pixels, 16 * sizeof(uint32_t));
}

[[gnu::noinline]] void paintSmallCell(Cpc& c, int x, int y, int address, int blank) {
  uint32_t* pixels = c.frameBuffer + (kFrameHeight - y) * kFrameWidth + x;
  const uint32_t* colours = c.gateArray.penColours;
  if (blank) {
    fill(pixels, 8, 0);
  } else if (static_cast<uint32_t>(address) > kLastCellAddress) {
    fill(pixels, 8, colours[kBorderPen]);
  } else {
    const auto& pens = PixelPenTable[c.gateArray.activeScreenMode & 3];
    const int* left = pens[c.ram[address]].data();
    const int* right = pens[c.ram[address + 1]].data();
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
template <void (*Paint)(Cpc&, int, int, int, int)>
void drawChangedPlainRun(Cpc& c, int x, int y, int address, int cells, int blank) {
  uint64_t* drawn = &c.drawnCells.colours[y - 1][x >> 3];
  const uint64_t colours = cellColours(c, address, blank);
  if (cells >= 4 && colourDifferences(drawn, colours, cells) == 0) return;
  for (int k = 0; k < cells; k++) {
    if (drawn[k] == colours) continue;
    drawn[k] = colours;
    Paint(c, x + 8 * k, y, address, blank);
  }
}

// Cells whose addresses follow each other two by two, all inside cpcRam: on a still picture
// a run of eight or more is passed over with a few wide comparisons, a shorter one by the
// loop that paints.
template <void (*Paint)(Cpc&, int, int, int, int)>
void drawChangedScreenRun(Cpc& c, int x, int y, int address, int cells) {
  uint64_t* drawn = &c.drawnCells.colours[y - 1][x >> 3];
  uint8_t* drawnBytes = &c.drawnCells.bytes[y - 1][x >> 2];
  const uint8_t* bytes = c.ram + address;
  const uint64_t colours = screenColours(c);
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
    Paint(c, x + 8 * k, y, address + 2 * k, 0);
  }
}

template <void (*Paint)(Cpc&, int, int, int, int)>
void drawChangedCell(Cpc& c, int x, int y, int address, int blank) {
  if (blank || static_cast<uint32_t>(address) > kLastCellAddress) {
    drawChangedPlainRun<Paint>(c, x, y, address, 1, blank);
  } else {
    drawChangedScreenRun<Paint>(c, x, y, address, 1);
  }
}

template <void (*Paint)(Cpc&, int, int, int, int)>
void drawChangedRun(Cpc& c, int x, int y, int address, int cells, int blank) {
  if (blank || address < 0) {
    drawChangedPlainRun<Paint>(c, x, y, address, cells, blank);
  } else if (static_cast<uint32_t>(address + 2 * (cells - 1)) > kLastCellAddress) {
    for (int k = 0; k < cells; k++) drawChangedCell<Paint>(c, x + 8 * k, y, address + 2 * k, blank);
  } else {
    drawChangedScreenRun<Paint>(c, x, y, address, cells);
  }
}

}  // namespace

void drawNormalCell(Cpc& c, int x, int y, int address, int blank) {
  drawChangedCell<paintNormalCell>(c, x, y, address, blank);
}

void drawSmallCell(Cpc& c, int x, int y, int address, int blank) {
  drawChangedCell<paintSmallCell>(c, x, y, address, blank);
}

void drawNormalRun(Cpc& c, int x, int y, int address, int cells, int blank) {
  drawChangedRun<paintNormalCell>(c, x, y, address, cells, blank);
}

void drawSmallRun(Cpc& c, int x, int y, int address, int cells, int blank) {
  drawChangedRun<paintSmallCell>(c, x, y, address, cells, blank);
}

void installRenderer(Cpc& c, int smallScreen, int doubleLines) {
  c.drawCrtcCell = CellRenderers[smallScreen != 0];
  c.copyToRowAbove = doubleLines != 0;
  forgetDrawnCells(c);
}

void clearFrameBuffer(Cpc& c) {
  std::memset(c.frameBuffer, 0, sizeof(c.frameBuffer));
  forgetDrawnCells(c);
}

void forgetDrawnCells(Cpc& c) {
  uint64_t* const first = &c.drawnCells.colours[0][0];
  std::fill(first, first + kPictureLines * 48, kNeverDrawn);
}
