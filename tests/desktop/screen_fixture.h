// A desktop test on an X server and in a folder of its own, reading the CPC's screen through
// the character matrix of the lower ROM.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/desktop_session.h"
#include "desktop/window_picture.h"

namespace desktop {

class ScreenFixture : public ::testing::Test {
 protected:
  explicit ScreenFixture(int width = 1024, int height = 768) : x_(width, height) {}

  void SetUp() override {
    SKIP_WITHOUT_DESKTOP_TOOLS();
    const std::string rom = readFile(romPath("os6128fr.rom"));
    ASSERT_GE(rom.size(), static_cast<size_t>(kFontOffset + kFontSize));
    font_ = rom.substr(kFontOffset, kFontSize);
    ASSERT_FALSE(x_.name().empty()) << "Xvfb did not start";
    ASSERT_NE(x_.display(), nullptr) << "cannot open display " << x_.name();
  }

  std::string programOutput() const { return readFile(folder_.path() / "vireon-output.txt"); }
  std::vector<std::string> screen(Window window) const { return screenLines(grab(x_, window), font_); }

  XvfbServer x_;
  WorkFolder folder_;
  std::string font_;
};

}  // namespace desktop
