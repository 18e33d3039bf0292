/*
 * Turns four raw numbers into a window held within the screen, then into a list of byte offsets
 * and a 4-byte header; a window can also come from comparing two screens. Corners are inclusive,
 * and byte positions come from screenOffset, which handles the interleaved lines.
 */
#include "host/packed_screen.h"

#include <algorithm>

// Corners are clamped separately and never swapped, so left 50 with right 10 stays reversed and
// counts as empty.
ScreenWindow clampWindow(int left, int top, int right, int bottom) {
  return {std::clamp(left, 0, kScreenColumns - 1), std::clamp(top, 0, kScreenLines - 1),
          std::clamp(right, 0, kScreenColumns - 1), std::clamp(bottom, 0, kScreenLines - 1)};
}

int windowWidth(const ScreenWindow& window) {
  return std::max(window.right - window.left + 1, 0);
}

int windowHeight(const ScreenWindow& window) {
  return std::max(window.bottom - window.top + 1, 0);
}

int windowOffsets(const ScreenWindow& window, int lineOrder, uint16_t* offsets) {
  const int width = windowWidth(window);
  const int height = windowHeight(window);
  int count = 0;
  if (lineOrder) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        offsets[count++] = uint16_t(screenOffset(window.left + x, window.top + y));
      }
    }
  } else {
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) {
        offsets[count++] = uint16_t(screenOffset(window.left + x, window.top + y));
      }
    }
  }
  return count;
}

ScreenWindow changeBox(const uint8_t* screen, const uint8_t* reference) {
  // Starts inverted so that the first difference sets all four edges; with none, the width works
  // out as 0 - 79 + 1 = -78, which windowWidth raises to 0.
  ScreenWindow box{kScreenColumns - 1, kScreenLines - 1, 0, 0};
  for (int y = 0; y < kScreenLines; ++y) {
    for (int x = 0; x < kScreenColumns; ++x) {
      const int offset = screenOffset(x, y);
      if (screen[offset] == reference[offset]) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

void windowHeader(const ScreenWindow& window, int offsetHeader, uint8_t* header) {
  if (offsetHeader) {
    // For left 2 and top 9 the offset is 2048 + 80 + 2 = 2130 (0x0852), stored as 0x52, 0x08.
    const int offset = screenOffset(window.left, window.top);
    header[0] = uint8_t(offset & 0xFF);
    header[1] = uint8_t(offset >> 8);
    header[2] = uint8_t(windowWidth(window));
    header[3] = uint8_t(windowHeight(window));
  } else {
    header[0] = uint8_t(window.left);
    header[1] = uint8_t(window.top);
    header[2] = uint8_t(window.right);
    header[3] = uint8_t(window.bottom);
  }
}
