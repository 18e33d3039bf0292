/*
 * Sorts the caller's modes in place by height, width and depth, then returns the index, in the new
 * order, of the first 32-bit mode covering the requested size, or -1.
 */
#include "ui/display_modes.h"

#include <algorithm>
#include <tuple>

int chooseDisplayMode(DisplayMode* modes, int count, int width, int height) {
  std::sort(modes, modes + count, [](const DisplayMode& a, const DisplayMode& b) {
    return std::tie(a.height, a.width, a.bitsPerPixel) < std::tie(b.height, b.width, b.bitsPerPixel);
  });
  for (int i = 0; i < count; ++i) {
    const DisplayMode& m = modes[i];
    if (m.width >= width && m.height >= height && m.bitsPerPixel == 32) return i;
  }
  return -1;
}
