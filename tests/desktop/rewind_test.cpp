// SHIFT+F8 held through the real window: a counting BASIC program's output goes backwards
// while the key is down, and counts on from there once it is released.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "desktop/desktop_session.h"
#include "desktop/screen_fixture.h"
#include "desktop/window_picture.h"

namespace {

using namespace desktop;

class DesktopRewind : public ScreenFixture {
 protected:
  // The counter the program prints on the screen's first line; -1 while there is none. A
  // picture of a frame that ended while the firmware drew a digit shows a cell of no
  // character ('?'), and "78?" is no 78: such a picture is read again.
  long counter(Window window) const {
    std::string line;
    waitFor([&] {
      const std::vector<std::string> lines = screenLines(grab(x_, window), font_);
      line = lines.empty() ? "?" : lines[0];
      return line.find('?') == std::string::npos;
    }, 2);
    char* end = nullptr;
    const long value = std::strtol(line.c_str(), &end, 10);
    return end != line.c_str() && *end == '\0' ? value : -1;
  }
};

TEST_F(DesktopRewind, HoldingShiftF8PlaysTheOutputBackwardsAndReleasingItResumes) {
  ProgramRun program(folder_.path(), x_.name(),
                     {"-cmd", "CLS:FOR i=1 TO 999999:LOCATE 1,1:PRINT i:NEXT"});
  ASSERT_TRUE(program.started());
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u);
  // Twenty seconds of counting: more than the three seconds held go back.
  ASSERT_TRUE(waitFor([&] { return counter(window) > 0; }, 30))
      << joined(screenLines(grab(x_, window), font_));
  sleep(20);
  x_.focus(window);
  const long counted = counter(window);
  ASSERT_GT(counted, 0);
  ASSERT_TRUE(x_.xdotool("keydown shift"));
  ASSERT_TRUE(x_.xdotool("keydown F8"));
  sleep(3);
  const long held = counter(window);
  sleep(1);
  const long heldLonger = counter(window);
  ASSERT_TRUE(x_.xdotool("keyup F8"));
  ASSERT_TRUE(x_.xdotool("keyup shift"));
  EXPECT_GT(held, 0);
  EXPECT_LT(held, counted) << "the output went back";
  EXPECT_LT(heldLonger, held) << "and kept going back while the key was held";
  // Released, the program counts on from where the rewind left it.
  long resumed = -1;
  EXPECT_TRUE(waitFor([&] {
    resumed = counter(window);
    return resumed > heldLonger + 50;
  }, 20)) << heldLonger << " then " << resumed;
  EXPECT_LT(resumed, counted + 20000);
}

}  // namespace
