// A desktop test on an X server and in a folder of its own, reading the CPC's screen through
// the character matrix of the lower ROM.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/desktop_session.h"
#include "desktop/window_picture.h"

namespace desktop {

// The xdotool keys a French user presses for the characters of a BASIC line: letters by
// their AZERTY place (A and Q, Z and W swapped, M right of L), capitals and digits with SHIFT,
// '&' on the 1 key, '"' on the 3 key, '(' on the 5 key, ')' where a US keyboard has its
// minus, ',' on the US M key and ':' on the US full stop; anything else is RETURN.
inline std::vector<std::string> frenchKeys(const std::string& text) {
  std::vector<std::string> keys;
  for (const char c : text) {
    const auto shifted = [&keys](const std::string& key) {
      keys.insert(keys.end(), {"keydown shift", "key " + key, "keyup shift"});
    };
    if (c >= 'A' && c <= 'Z') {
      const char lower = static_cast<char>(c - 'A' + 'a');
      shifted(lower == 'a' ? "q" : lower == 'q' ? "a" : lower == 'z' ? "w" : lower == 'w' ? "z"
              : lower == 'm' ? "semicolon" : std::string(1, lower));
    } else if (c >= '0' && c <= '9') {
      shifted(std::string(1, c));
    } else {
      keys.push_back(c == '&' ? "key 1" : c == '"' ? "key 3" : c == '(' ? "key 5"
                   : c == ')' ? "key minus" : c == ',' ? "key m" : c == ':' ? "key period"
                   : c == ' ' ? "key space" : "key Return");
    }
  }
  return keys;
}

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
