// The renderers that turn the CRTC's cells into pixels, and the frame buffer they draw into.
#pragma once
#include <array>
#include <cstdint>

#include "machine/cpc.h"

// Pen of each of the 8 table pixels of a byte, per screen mode (mode 3 draws as mode 0).
using PixelPens = std::array<std::array<std::array<int, 8>, 256>, 4>;
extern const PixelPens PixelPenTable;

// 16 pixels on picture row 2y - 1, copied to row 2y - 2 when #DOUBLE_LINES is set.
void drawNormalCell(Cpc& c, int x, int y, int address, int blank);
// 8 pixels on picture row y - 1, each the average of two table pixels.
void drawSmallCell(Cpc& c, int x, int y, int address, int blank);

// The same for a run of cells side by side on one line, from x on, with the addresses
// address, address + 2... (all border when address is negative).
void drawNormalRun(Cpc& c, int x, int y, int address, int cells, int blank);
void drawSmallRun(Cpc& c, int x, int y, int address, int cells, int blank);

// Indexed by #SMALL_SCREEN.
extern const CellRenderer CellRenderers[2];

// Installs as drawCrtcCell the renderer for the small or the full picture, with or without
// double lines.
void installRenderer(Cpc& c, int smallScreen, int doubleLines);
void clearFrameBuffer(Cpc& c);
// Makes every cell draw again at its next call, as after the frame buffer was cleared.
void forgetDrawnCells(Cpc& c);
