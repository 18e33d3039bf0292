#include <gtest/gtest.h>

#include <vector>

#include "ui/display_modes.h"

namespace {

struct ModeCase {
  std::vector<DisplayMode> modes;
  int width, height;
  int chosenWidth, chosenHeight;  // 0, 0: none fits
};

TEST(DisplayModes, TheSmallest32BitModeThatHoldsTheWindow) {
  const ModeCase cases[] = {
      // Listed out of order: the 16-bit 800 x 600 is passed over for the 32-bit one.
      {{{1024, 768, 32, 0}, {800, 600, 16, 1}, {640, 480, 32, 2}, {800, 600, 32, 3}}, 800, 600, 800, 600},
      {{{1024, 768, 32, 0}, {800, 600, 32, 1}}, 801, 600, 1024, 768},
      // Height counts first: 1280 x 720 comes before 1024 x 768.
      {{{1024, 768, 32, 0}, {1280, 720, 32, 1}}, 1000, 700, 1280, 720},
      {{{640, 480, 32, 0}, {800, 600, 24, 1}}, 800, 600, 0, 0},
      {{}, 640, 480, 0, 0},
  };
  for (const ModeCase& c : cases) {
    std::vector<DisplayMode> modes = c.modes;
    const int chosen = chooseDisplayMode(modes.data(), static_cast<int>(modes.size()), c.width, c.height);
    if (c.chosenWidth == 0) {
      EXPECT_EQ(chosen, -1) << c.width << "x" << c.height;
      continue;
    }
    ASSERT_GE(chosen, 0) << c.width << "x" << c.height;
    EXPECT_EQ(modes[chosen].width, c.chosenWidth);
    EXPECT_EQ(modes[chosen].height, c.chosenHeight);
    EXPECT_EQ(modes[chosen].bitsPerPixel, 32);
  }
}

}  // namespace
