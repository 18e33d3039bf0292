// The renderers that turn the CRTC's cells into pixels, and the frame buffer they draw into.
#pragma once
#include <cstdint>

constexpr int kFrameWidth = 768;
constexpr int kFrameHeight = 544;

// 0x00RRGGBB pixels, bottom row of the picture first; the small picture uses the top-left quarter.
extern uint32_t FrameBuffer[kFrameWidth * kFrameHeight];

// The renderer that advanceVideo calls for each visible microsecond: x 0..376 step 8,
// y 1..272, address < 0 for border, blank 0/1.
using CellRenderer = void (*)(int x, int y, int address, int blank);
extern CellRenderer drawCrtcCell;

// Pen of each of the 8 table pixels of a byte, per screen mode (mode 3 draws as mode 0).
extern int PixelPenTable[4][256][8];

void buildPixelPenTable();

// 16 pixels on picture row 2y - 1, copied to row 2y - 2 when #DOUBLE_LINES is set.
void drawNormalCell(int x, int y, int address, int blank);
// 8 pixels on picture row y - 1, each the average of two table pixels.
void drawSmallCell(int x, int y, int address, int blank);

// The same for a run of cells side by side on one line, from x on, with the addresses
// address, address + 2... (all border when address is negative).
void drawNormalRun(int x, int y, int address, int cells, int blank);
void drawSmallRun(int x, int y, int address, int cells, int blank);

// Indexed by #SMALL_SCREEN.
extern const CellRenderer CellRenderers[2];

// Installs as drawCrtcCell the renderer for the small or the full picture, with or without
// double lines.
void installRenderer(int smallScreen, int doubleLines);
void clearFrameBuffer();
// Makes every cell draw again at its next call, as after the frame buffer was cleared.
void forgetDrawnCells();

// Writes the frame buffer as a 768 x 544 x 32 BMP file; 0 (after telling the user) if the
// file cannot be created.
int saveScreenBmp(const char* path);
