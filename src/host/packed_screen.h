// Windows of the CPC screen for the packing services: the screen's byte layout, the two
// gathering orders, the header put before a packed window and the box of changed bytes.
#pragma once
#include <cstdint>

constexpr int kScreenColumns = 80;  // bytes per pixel line
constexpr int kScreenLines = 200;
constexpr int kScreenBytes = kScreenColumns * kScreenLines;
constexpr int kScreenMemorySize = 16384;  // 0xC000-0xFFFF
constexpr uint16_t kScreenStart = 0xC000;

// Byte column x (0-79) of pixel line y (0-199), from the screen's start.
constexpr int screenOffset(int x, int y) {
  return (y % 8) * 2048 + (y / 8) * kScreenColumns + x;
}

// Columns and lines, all inclusive; left > right or top > bottom is an empty window.
struct ScreenWindow {
  int left;
  int top;
  int right;
  int bottom;
};

// The window named by four values from CPC memory: each is brought to the screen's edges
// (columns 0-79, lines 0-199), so a window never reaches outside the screen.
ScreenWindow clampWindow(int left, int top, int right, int bottom);

int windowWidth(const ScreenWindow& window);   // 0 when empty
int windowHeight(const ScreenWindow& window);  // 0 when empty

// The screen offsets of the window's bytes in gathering order: line by line when lineOrder
// is nonzero, else column by column. offsets holds kScreenBytes; returns their number.
int windowOffsets(const ScreenWindow& window, int lineOrder, uint16_t* offsets);

// The smallest window holding every visible byte where screen and reference differ; without
// a difference it is left 79, top 199, right 0, bottom 0 (empty).
ScreenWindow changeBox(const uint8_t* screen, const uint8_t* reference);

// The 4 bytes put before a packed window: its corners, or with offsetHeader the screen
// offset of its top-left byte (low byte first), its width and its height.
void windowHeader(const ScreenWindow& window, int offsetHeader, uint8_t* header);
