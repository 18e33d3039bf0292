// ED 0A through Z80 code: a BMP file of the trap folder imported into the screen and the
// inks, set through a stand-in for the firmware's SCR SET INK.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "host/bitmap_colour_bars.h"
#include "host/bitmap_import.h"
#include "host/screen_trap_fixture.h"
#include "platform/headless_platform.h"
#include "hostio/platform.h"
#include "platform/sdl_bitmap.h"
#include "shell/main_loop.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "support/paths.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kInkLog = 0x9800;  // pointer to the next entry, then A, B, C per call
constexpr uint16_t kName = 0xA000;
constexpr uint16_t kOptions = 0xA100;

class ImportTrap : public ScreenTrapTest {
 protected:
  void SetUp() override {
#ifndef VIREON_SDL_BITMAP
    GTEST_SKIP() << "built without SDL2: no BMP reader";
#endif
    ScreenTrapTest::SetUp();
    savedPlatform = platform;
    folder = makeShortTempDirectory();
    fs::create_directory(folder / "pictures");
    resetImport();
  }
  void TearDown() override {
    if (folder.empty()) return;
    platform = savedPlatform;
    fs::remove_all(folder);
    ScreenTrapTest::TearDown();
  }

  // The machine as at the start, the files kept.
  void resetImport() {
    resetMachine();
    platform = {};
#ifdef VIREON_SDL_BITMAP
    platform.loadBitmap = loadSdlBitmap;
#endif
    std::snprintf(settings.pcDriveDir, sizeof settings.pcDriveDir, "%s", (folder / "pictures").c_str());
    // SCR SET INK stand-in: records A, B and C and returns.
    load(0xBC32, {0xE5, 0x2A, 0x00, 0x98, 0x77, 0x23, 0x70, 0x23, 0x71, 0x23, 0x22, 0x00, 0x98,
                  0xE1, 0xC9});
    ram(kInkLog) = 0x02;
    ram(kInkLog + 1) = 0x98;
    for (int y = 0; y < kScreenLines; ++y)
      for (int x = 0; x < kScreenColumns; ++x) screen(x, y) = 0x5A;
  }
  // The (A, B, C) of each SCR SET INK call.
  std::vector<std::array<int, 3>> inkCalls() {
    std::vector<std::array<int, 3>> calls;
    for (uint16_t at = kInkLog + 2; at < word(kInkLog); at += 3) calls.push_back({ram(at), ram(at + 1), ram(at + 2)});
    return calls;
  }

  void importTrap(const std::string& name, const std::string& options) {
    load(kName, Bytes(name.begin(), name.end()));
    load(kOptions, Bytes(options.begin(), options.end()));
    z80.B = uint8_t(name.size());
    z80.HL = kName;
    z80.C = uint8_t(options.size());
    z80.DE = kOptions;
    z80.IX = 0x1234;
    z80.IY = 0x5678;
    EXPECT_EQ(callTrap(0x0A), 3);
    EXPECT_EQ(z80.B, uint8_t(name.size()));
    EXPECT_EQ(z80.HL, kName);
    EXPECT_EQ(z80.C, uint8_t(options.size()));
    EXPECT_EQ(z80.DE, kOptions);
  }

  void expectNothingChanged() {
    EXPECT_TRUE(inkCalls().empty());
    for (int y = 0; y < kScreenLines; ++y)
      for (int x = 0; x < kScreenColumns; ++x) ASSERT_EQ(screen(x, y), 0x5A) << x << "," << y;
  }

  Platform savedPlatform;
  fs::path folder;
};

TEST_F(ImportTrap, HostReaderGivesThePixelsOfTheFile) {
  writeBmpFile(folder / "bars.bmp", colourBars(), 640, 400);
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  ASSERT_EQ(platform.loadBitmap((folder / "bars.bmp").c_str(), &pixels, &width, &height), 1);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 400);
  EXPECT_EQ(pixels, colourBars());
}

TEST_F(ImportTrap, ColourBarsInTheThreeModes) {
  // The 320 x 200 file is scaled to the same picture.
  const std::vector<uint32_t> bars = colourBars();
  std::vector<uint32_t> half;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) half.push_back(bars[size_t(2 * y * 640 + 2 * x)]);
  writeBmpFile(folder / "pictures" / "BARS.BMP", colourBars(), 640, 400);
  writeBmpFile(folder / "pictures" / "small.bmp", half, 320, 200);
  for (const char* name : {"BARS.BMP", "small.bmp"}) {
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(testing::Message() << name << " mode " << mode);
      resetImport();
      gateArray.activeScreenMode = mode;
      importTrap(name, "");
      std::vector<std::array<int, 3>> expected;
      for (int pen = 0; pen < kPenCount; ++pen) {
        const int colour = colourBarInks(mode)[pen];
        expected.push_back({pen, colour, colour});
      }
      EXPECT_EQ(inkCalls(), expected);
      for (int y = 0; y < kScreenLines; ++y)
        for (int x = 0; x < kScreenColumns; ++x)
          ASSERT_EQ(screen(x, y), colourBarByte(mode, x)) << x << "," << y;
      EXPECT_EQ(ram(kScreenStart + 2000), 0);  // between the lines: untouched
    }
  }
}

TEST_F(ImportTrap, OptionsFromCpcMemory) {
  writeBmpFile(folder / "pictures" / "BARS.BMP", colourBars(), 640, 400);
  importTrap("BARS.BMP", "-l -dx16 -DY10");
  EXPECT_TRUE(inkCalls().empty());  // -L keeps the inks
  for (int x = 0; x < kScreenColumns; ++x) {
    EXPECT_EQ(screen(x, 9), 0x5A);
    if (x < 2) {
      EXPECT_EQ(screen(x, 10), 0x5A);
    }
  }
}

TEST_F(ImportTrap, NamesOutsideTheFolderAndUnreadableFilesChangeNothing) {
  writeBmpFile(folder / "BARS.BMP", colourBars(), 640, 400);  // beside the folder, not in it
  std::vector<uint8_t> good;
  {
    std::ifstream in(folder / "BARS.BMP", std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto writeBytes = [&](const char* name, const Bytes& bytes) {
    std::ofstream(folder / "pictures" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  writeBytes("CUT.BMP", Bytes(good.begin(), good.begin() + 70000));
  writeBytes("HEAD.BMP", Bytes(good.begin(), good.begin() + 30));
  writeBytes("TEXT.BMP", Bytes{'1', '0', ' ', 'P', 'R', 'I', 'N', 'T', '\n'});
  writeBytes("EMPTY.BMP", Bytes{});
  // Headers that claim gigabytes of pixels, with or without pixels after them.
  Bytes huge(good.begin(), good.begin() + 54);
  huge[18] = huge[19] = huge[20] = 0xFF;  // 16 million pixels wide
  writeBytes("HUGE.BMP", huge);
  Bytes tall = good;
  tall[22] = tall[23] = tall[24] = 0xFF;  // 16 million lines
  writeBytes("TALL.BMP", tall);
  const std::string absolute = (folder / "BARS.BMP").string();
  for (const std::string& name : {std::string("../BARS.BMP"), std::string("..\\BARS.BMP"), absolute,
                                  std::string(""), std::string("NONE.BMP"), std::string("CUT.BMP"),
                                  std::string("HEAD.BMP"), std::string("TEXT.BMP"),
                                  std::string("EMPTY.BMP"), std::string("HUGE.BMP"),
                                  std::string("TALL.BMP")}) {
    SCOPED_TRACE(name);
    resetImport();
    importTrap(name, "");
    expectNothingChanged();
  }
}

TEST_F(ImportTrap, NothingHappensInModeThreeOrWithoutAReader) {
  writeBmpFile(folder / "pictures" / "BARS.BMP", colourBars(), 640, 400);
  gateArray.activeScreenMode = 3;
  importTrap("BARS.BMP", "");
  expectNothingChanged();
  gateArray.activeScreenMode = 1;
  platform.loadBitmap = nullptr;
  importTrap("BARS.BMP", "");
  expectNothingChanged();
}

TEST_F(ImportTrap, FirmwareThatDoesNotReturnOrCallsTheTrapAgain) {
  writeBmpFile(folder / "pictures" / "BARS.BMP", colourBars(), 640, 400);
  gateArray.activeScreenMode = 2;
  load(0xBC32, {0x18, 0xFE});  // JR $: the ink calls are given up, the picture still comes
  importTrap("BARS.BMP", "");
  EXPECT_EQ(screen(79, 199), colourBarByte(2, 79));

  resetImport();
  gateArray.activeScreenMode = 2;
  // The entry holds the import trap itself, then RET: the nested imports do nothing.
  load(0xBC32, {0xED, 0x0A, 0xC9});
  importTrap("BARS.BMP", "");
  EXPECT_EQ(screen(0, 0), colourBarByte(2, 0));
  EXPECT_EQ(screen(79, 199), colourBarByte(2, 79));
}

// The real firmware sets the inks: the machine boots to BASIC, then runs a program that
// calls the trap in mode 1 and waits; the inks reach the gate array at the next frames.
TEST(ImportThroughFirmware, InksAndScreenOfModeOne) {
#ifndef VIREON_SDL_BITMAP
  GTEST_SKIP() << "built without SDL2: no BMP reader";
#else
  const fs::path folder = makeShortTempDirectory();
  linkRoms(folder.string());
  std::ofstream(folder / "CONFIG.CPC") << "Settings for a test run\n" << romSettings(folder.string());
  writeBmpFile(folder / "BARS.BMP", colourBars(), 640, 400);
  installHeadlessPlatform(HeadlessPacing::none, [](const char*, const char*) { return 0; });
  platform.loadBitmap = loadSdlBitmap;
  const auto session = std::make_unique<Session>();
  Cpc& cpc = session->machine;
  ASSERT_EQ(startMachine(*session, (folder / "CONFIG.CPC").c_str()), 1);
  ASSERT_EQ(runMainLoop(*session, 150), 150);
  Settings& settings = session->settings;
  std::snprintf(settings.pcDriveDir, sizeof settings.pcDriveDir, "%s", folder.c_str());

  const std::string name = "BARS.BMP";
  const uint8_t program[] = {0x06, uint8_t(name.size()), 0x21, 0x00, 0x81, 0x0E, 0x00,
                             0x11, 0x00, 0x82, 0xED, 0x0A, 0x18, 0xFE};
  std::memcpy(cpc.ram + 0x8000, program, sizeof program);
  std::memcpy(cpc.ram + 0x8100, name.data(), name.size());
  cpc.z80.PC = 0x8000;
  EXPECT_EQ(runMainLoop(*session, 10), 10);

  const std::vector<int> inks = colourBarInks(1);
  for (int pen = 0; pen < 4; ++pen) {
    EXPECT_EQ(cpc.gateArray.penInks[pen], FirmwareToHardware[inks[pen]]) << pen;
  }
  for (int y = 0; y < kScreenLines; ++y)
    for (int x = 0; x < kScreenColumns; ++x)
      ASSERT_EQ(cpc.ram[0xC000 + screenOffset(x, y)], colourBarByte(1, x)) << x << "," << y;
  stopMachine(cpc);
  platform = {};
  fs::remove_all(folder);
#endif
}

}  // namespace
