// The CPC-side demonstration under examples/, typed into BASIC and run on the real firmware.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/headless_runner.h"
#include "support/paths.h"

namespace {

namespace fs = std::filesystem;

// Feeds a BASIC listing to the headless emulator as typed text and judges the run by what it
// leaves: the screen's text, the picture the program saves and the final memory snapshot. The run
// has to come first, because the later checks read files it writes into the test's folder.
class HostExample : public headless::RunnerDirectory {};

TEST_F(HostExample, BasicDemonstrationDetectsAndCallsTheEmulator) {
  const std::string program = headless::readText(fs::path(sourceDir()) / "examples" / "host_traps.bas");
  ASSERT_FALSE(program.empty());
  writeFile("demo.txt", program + "RUN\n");
  const headless::ToolResult result = headless(
      {"--file", "demo.txt", "--frames", "4000", "--screen-text", "--save-snapshot", "end.sna"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(headless::hasLine(result.out, "Vireon present")) << result.out;
  EXPECT_TRUE(headless::hasLine(result.out, "Cadre inverse, image DEMO.BMP")) << result.out;
  EXPECT_FALSE(headless::hasLine(result.out, "Pas de Vireon ici")) << result.out;
  ASSERT_TRUE(fs::exists(directory / "DEMO.BMP"));
  EXPECT_EQ(fs::file_size(directory / "DEMO.BMP"), 54u + 768u * 544u * 4u);

  // The frame: columns 10 to 69, pixel lines 100 to 180, inverted on a blank screen.
  const std::string snapshot = read("end.sna");
  ASSERT_EQ(snapshot.size(), 256u + 131072u);
  auto screenByte = [&](int x, int y) {
    return uint8_t(snapshot[256 + 0xC000 + (y % 8) * 2048 + (y / 8) * 80 + x]);
  };
  for (int x = 10; x <= 69; ++x) {
    EXPECT_EQ(screenByte(x, 100), 0xFF) << x;
    EXPECT_EQ(screenByte(x, 180), 0xFF) << x;
  }
  for (int y = 101; y < 180; ++y) {
    EXPECT_EQ(screenByte(10, y), 0xFF) << y;
    EXPECT_EQ(screenByte(69, y), 0xFF) << y;
    EXPECT_EQ(screenByte(40, y), 0x00) << y;
  }
  EXPECT_EQ(screenByte(9, 100), 0x00);
  EXPECT_EQ(screenByte(70, 180), 0x00);
}

}  // namespace
