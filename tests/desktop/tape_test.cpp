// The cassette from the desktop: F9 plays a CDT image chosen in the file dialog, RUN"" typed
// on the keyboard loads from it, and SHIFT+F9's counter winds it. Each program on the tape
// paints the border in a colour of its own, which the test reads from the window.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "desktop/desktop_session.h"

namespace {

using namespace desktop;

constexpr char kTitle[] = "Vireon - Version 0.1an (Build May 14 2007)";

// A pixel of the left border half way down the picture, from whichever of two rows is lit
// (without "#DOUBLE_LINES" every other row stays black).
uint32_t borderColour(const XvfbServer& x, Window window) {
  int width = 0;
  int height = 0;
  const std::vector<uint32_t> pixels = x.grab(window, width, height);
  if (pixels.size() < static_cast<size_t>(302) * width) return 0;
  const uint32_t even = pixels[static_cast<size_t>(300) * width + 20];
  return even ? even : pixels[static_cast<size_t>(301) * width + 20];
}

bool isBlue(uint32_t c) { return (c & 0xFF) > 0x40 && (c >> 8 & 0xFF) < 0x40 && (c >> 16) < 0x40; }
bool isRed(uint32_t c) { return (c >> 16) > 0xC0 && (c >> 8 & 0xFF) < 0x40 && (c & 0xFF) < 0x40; }
bool isGreen(uint32_t c) { return (c >> 8 & 0xFF) > 0xC0 && (c >> 16) < 0x40 && (c & 0xFF) < 0x40; }

class DesktopTape : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_DESKTOP_TOOLS();
    ASSERT_FALSE(x_.name().empty()) << "Xvfb did not start";
    ASSERT_NE(x_.display(), nullptr);
    // Without a disc ROM, RUN"" reads the tape.
    const std::string roms = (folder_.path() / "roms").string();
    std::ofstream(folder_.path() / "CONFIG.CPC")
        << "Settings of the tape test\n#ROM_INF  " << roms << "/os6128fr.rom\n#ROM_EXT0  "
        << roms << "/basic11fr.rom\n#MULTIFACE  0\n#SMALL_SCREEN  0\n";
  }

  void press(std::initializer_list<const char*> commands) const {
    for (const char* command : commands) ASSERT_TRUE(x_.xdotool(command)) << command;
  }

  std::string programOutput() const {
    std::ifstream in(folder_.path() / "vireon-output.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Three BASIC programs in ASCII, each setting the border; returns where the third starts
  // on the tape counter.
  int makeTape(const fs::path& tape) {
    const std::pair<const char*, int> programs[] = {{"FIRST", 6}, {"SECOND", 24}, {"THIRD", 18}};
    std::string command = std::string(VIREON_BIN_DIR) + "/vireon-tape --baud 2000 '" +
                          tape.string() + "'";
    for (const auto& [name, ink] : programs) {
      const fs::path source = folder_.path() / name;
      std::ofstream(source) << "10 BORDER " << ink << "\r\n";
      command += std::string(" --type ascii --name ") + name + " '" + source.string() + "'";
    }
    std::FILE* listing = popen(command.c_str(), "r");
    if (!listing) return -1;
    char line[64];
    int third = -1;
    while (std::fgets(line, sizeof line, listing)) std::sscanf(line, "THIRD: %d s", &third);
    return pclose(listing) == 0 ? third : -1;
  }

  // RUN"" as typed on a French keyboard ('"' is on the 3 key), then the key the firmware
  // asks for once it has started the motor.
  void typeRunTape() const {
    press({"key --delay 80 r u n 3 3 Return"});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    press({"key Return"});
  }

  XvfbServer x_;
  WorkFolder folder_;
};

TEST_F(DesktopTape, F9PlaysACdtAndTheCounterWindsIt) {
  const fs::path tape = folder_.path() / "THREE.CDT";
  const int third = makeTape(tape);
  ASSERT_GT(third, 0);
  ProgramRun program(folder_.path(), x_.name(), {}, {{"GSETTINGS_BACKEND", "memory"}});
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();
  ASSERT_TRUE(waitFor([&] { return isBlue(borderColour(x_, window)); }, 20)) << programOutput();
  std::this_thread::sleep_for(std::chrono::seconds(2));  // BASIC's prompt follows the border
  x_.focus(window);

  press({"key F9"});
  ASSERT_TRUE(openInDialog(x_, tape)) << programOutput();
  ASSERT_TRUE(waitFor([&] { return x_.findWindow("Ouvrir") == 0; }, 10));
  x_.focus(window);
  typeRunTape();
  EXPECT_TRUE(waitFor([&] { return isRed(borderColour(x_, window)); }, 60)) << programOutput();

  // The counter: the third program's second is typed; RUN"" then skips the second program.
  press({"keydown shift", "key F9", "keyup shift"});
  const Window counter = x_.waitForWindow("Saisie valeur compteur", 20);
  ASSERT_NE(counter, 0u) << programOutput();
  x_.focus(counter);
  press({"key ctrl+a"});
  ASSERT_TRUE(x_.xdotool("type --delay 20 " + std::to_string(third)));
  press({"key Return"});
  ASSERT_TRUE(waitFor([&] { return x_.findWindow("Saisie valeur compteur") == 0; }, 10));
  x_.focus(window);
  typeRunTape();
  EXPECT_TRUE(waitFor([&] { return isGreen(borderColour(x_, window)); }, 60)) << programOutput();

  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
}

}  // namespace
