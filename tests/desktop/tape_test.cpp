// The cassette from the desktop: F9 plays a CDT image chosen in the file dialog or dropped
// in an archive, RUN"" typed on the keyboard loads from it, and SHIFT+F9's counter winds
// it. Each program on the tape paints the border in a colour of its own, which the test reads
// from the window, as it reads the tape counter and the block from the status line's banner.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/desktop_session.h"
#include "desktop/window_picture.h"
#include "platform/sdl_text.h"
#include "support/zip_writer.h"
#include "ui/status_line.h"
#include "ui/texts.h"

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

// The tape counter after the banner's text, "K7 12 s, bloc 5/40", read from the window
// character by character: each prefix is drawn as the program draws it and compared with the
// window. A prefix's last glyph may differ by a pixel or two where the next one would have
// covered its edge; a wrong glyph differs by dozens. Empty when the banner shows no counter.
std::string bannerCounter(const XvfbServer& x, Window window) {
  constexpr int kEdgePixels = 4;
  const Picture picture = grab(x, window);
  std::string text = std::string(::text(TextId::statusBanner), 46) + "  ";
  const size_t start = text.size();
  const auto differences = [&picture, &text](char next) {
    const TextComparison c = compareText(picture, kStatusFontHeight, kBannerX, kBannerY,
                                         (text + next).c_str(), 12);
    return c.litPixels > 0 && c.differences >= 0 ? c.differences : INT_MAX;
  };
  // '#' stands for a number; the blank tail follows the counter.
  for (const char* shape = "K7 # s, bloc #/# "; *shape; ++shape) {
    if (*shape != '#') {
      if (differences(*shape) > kEdgePixels) break;
      text += *shape;
      continue;
    }
    for (;;) {
      char best = '0';
      for (char digit = '1'; digit <= '9'; ++digit) {
        if (differences(digit) < differences(best)) best = digit;
      }
      const int fit = differences(best);
      if (fit > kEdgePixels || fit >= differences(shape[1])) break;
      text += best;
    }
  }
  return text.substr(start);
}

// The seconds and the block of a counter, -1 for what it does not show.
std::pair<int, int> counterPlace(const std::string& counter) {
  int seconds = -1;
  int block = -1;
  std::sscanf(counter.c_str(), "K7 %d s, bloc %d/", &seconds, &block);
  return {seconds, block};
}

class DesktopTape : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_DESKTOP_TOOLS();
    ASSERT_FALSE(x_.name().empty()) << "Xvfb did not start";
    ASSERT_NE(x_.display(), nullptr);
    // At the CPC's speed, so that the counter is seen turning.
    writeConfig(0);
  }

  // Without a disc ROM, RUN"" reads the tape.
  void writeConfig(int tapeTurbo) const {
    const std::string roms = (folder_.path() / "roms").string();
    std::ofstream(folder_.path() / "CONFIG.CPC")
        << "Settings of the tape test\n#ROM_INF  " << roms << "/os6128fr.rom\n#ROM_EXT0  "
        << roms << "/basic11fr.rom\n#MULTIFACE  0\n#SMALL_SCREEN  0\n#TAPE_TURBO  "
        << tapeTurbo << "\n";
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
    // The listings stand apart, so that the dialog's completion offers the tape alone.
    const fs::path sources = folder_.path() / "sources";
    fs::create_directory(sources);
    for (const auto& [name, ink] : programs) {
      const fs::path source = sources / name;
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
  ASSERT_TRUE(waitFor([&] { return x_.findWindow("Ouvrir") == 0; }, 10)) << programOutput();
  // The tape waits at its start, on its first block.
  std::string shown;
  EXPECT_TRUE(waitFor([&] { return counterPlace(shown = bannerCounter(x_, window)) ==
                                   std::pair{0, 1}; }, 10)) << shown;
  x_.focus(window);
  typeRunTape();
  // While the first program loads the counter turns and the blocks go by; it stands where
  // the motor stopped once the program runs.
  std::pair<int, int> loading = {-1, -1};
  EXPECT_TRUE(waitFor([&] {
    const std::pair<int, int> place = counterPlace(bannerCounter(x_, window));
    if (place.first > 0 && place.second > 0) loading = place;
    return isRed(borderColour(x_, window));
  }, 60)) << programOutput();
  EXPECT_GT(loading.first, 0);
  EXPECT_GT(loading.second, 1);
  std::pair<int, int> loaded;
  EXPECT_TRUE(waitFor([&] { return (loaded = counterPlace(bannerCounter(x_, window))).second > 1; },
                      10));
  EXPECT_GE(loaded.first, loading.first);
  EXPECT_LT(loaded.first, third);

  // The counter: the third program's second is typed; RUN"" then skips the second program.
  press({"keydown shift", "key F9", "keyup shift"});
  const Window counter = x_.waitForWindow("Saisie valeur compteur", 20);
  ASSERT_NE(counter, 0u) << programOutput();
  x_.focus(counter);
  press({"key ctrl+a"});
  ASSERT_TRUE(x_.xdotool("type --delay 20 " + std::to_string(third)));
  press({"key Return"});
  ASSERT_TRUE(waitFor([&] { return x_.findWindow("Saisie valeur compteur") == 0; }, 10));
  EXPECT_TRUE(waitFor([&] { return counterPlace(shown = bannerCounter(x_, window)).first == third; },
                      10)) << shown;
  x_.focus(window);
  typeRunTape();
  EXPECT_TRUE(waitFor([&] { return isGreen(borderColour(x_, window)); }, 60)) << programOutput();

  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
}

// An archive holding the tape in a folder after a text file, dropped on the window, puts it
// in the deck at its start: RUN"" loads the first program from it, and nothing is written
// beside the archive.
TEST_F(DesktopTape, ADroppedArchivePlaysItsTape) {
  const fs::path tape = folder_.path() / "THREE.CDT";
  ASSERT_GT(makeTape(tape), 0);
  const fs::path archive = folder_.path() / "archives" / "three.zip";
  fs::create_directory(archive.parent_path());
  zipped::writeZip(archive.string(), {{"read me.txt", "a tape"}, {"TAPES/THREE.CDT", readFile(tape)}});
  fs::remove(tape);
  ProgramRun program(folder_.path(), x_.name(), {}, {{"GSETTINGS_BACKEND", "memory"}});
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();
  ASSERT_TRUE(waitFor([&] { return isBlue(borderColour(x_, window)); }, 20)) << programOutput();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(bannerCounter(x_, window), "") << "no tape yet";

  ASSERT_TRUE(dropFileOn(x_, window, archive)) << programOutput();
  std::string shown;
  EXPECT_TRUE(waitFor([&] { return counterPlace(shown = bannerCounter(x_, window)) ==
                                   std::pair{0, 1}; }, 10)) << shown << programOutput();
  x_.focus(window);
  typeRunTape();
  EXPECT_TRUE(waitFor([&] { return isRed(borderColour(x_, window)); }, 60)) << programOutput();
  EXPECT_GT(counterPlace(bannerCounter(x_, window)).second, 1);

  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(archive.parent_path())) files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"three.zip"});
}

// "#TAPE_TURBO 1": a long program (32 KiB at 1000 baud, five minutes of tape) loads
// unpaced, the status line saying so while the motor runs and no more once it has stopped
// and the program runs (it paints the border red). --bench reports the load as a period
// run unpaced; its figures are printed, the host's time being no test's business.
TEST_F(DesktopTape, FastLoadingIsShownWhileTheMotorRuns) {
  writeConfig(1);
  const fs::path tape = folder_.path() / "LONG.CDT";
  const fs::path binary = folder_.path() / "sources" / "long.bin";
  fs::create_directory(binary.parent_path());
  // DI, then the border red (hardware colour &4C) for good, then the padding.
  std::string code = "\xF3\x01\x10\x7F\xED\x49\x0E\x4C\xED\x49\x18\xFE";
  code.resize(0x8000, '\0');
  std::ofstream(binary, std::ios::binary) << code;
  const std::string command = std::string(VIREON_BIN_DIR) + "/vireon-tape --baud 1000 '" +
                              tape.string() + "' --name LONG --type binary --load 0x1000 " +
                              "--exec 0x1000 '" + binary.string() + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  ProgramRun program(folder_.path(), x_.name(), {"--bench"}, {{"GSETTINGS_BACKEND", "memory"}});
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();
  ASSERT_TRUE(waitFor([&] { return isBlue(borderColour(x_, window)); }, 20)) << programOutput();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  x_.focus(window);
  press({"key F9"});
  ASSERT_TRUE(openInDialog(x_, tape)) << programOutput();
  ASSERT_TRUE(waitFor([&] { return x_.findWindow("Ouvrir") == 0; }, 10)) << programOutput();
  const auto shows = [&](const char* speed) {
    return compareText(grab(x_, window), kStatusFontHeight, kTurboX, kTurboY, speed, 12).differences == 0;
  };
  EXPECT_TRUE(shows(kNoTurboText)) << "the motor is off";
  x_.focus(window);
  typeRunTape();
  EXPECT_TRUE(waitFor([&] { return shows(text(TextId::fastTape)); }, 20)) << programOutput();
  EXPECT_FALSE(isRed(borderColour(x_, window))) << "loaded before it was seen loading";
  EXPECT_TRUE(waitFor([&] { return isRed(borderColour(x_, window)); }, 120)) << programOutput();
  EXPECT_TRUE(waitFor([&] { return shows(kNoTurboText); }, 10)) << programOutput();
  EXPECT_FALSE(shows(text(TextId::fastTape)));

  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
  std::istringstream lines(programOutput());
  double longest = 0;
  for (std::string line; std::getline(lines, line);) {
    double emulated = 0;
    if (std::sscanf(line.c_str(), "period=turbo emulated_s=%lf", &emulated) == 1) {
      longest = std::max(longest, emulated);
      std::printf("fast tape loading: %s\n", line.c_str());
    } else if (line.rfind("period=", 0) == 0) {
      std::printf("%s\n", line.c_str());
    }
  }
  EXPECT_GT(longest, 200.0) << "the load ran unpaced\n" << programOutput();
}

// The same tape with "#TAPE_TURBO 0" and 1: 4 KiB of bytes after a program that adds them up
// and paints the border red when the sum is theirs (green otherwise). Both loads end red, the
// fast one in a fraction of the real time the tape takes; once the motor has stopped the
// machine runs at its own speed again, as --bench's last period shows.
TEST_F(DesktopTape, FastLoadingLoadsTheSameBytesInAFractionOfTheTime) {
  constexpr int kCount = 4096;
  std::string data;
  unsigned sum = 0;
  for (int i = 0; i < kCount; ++i) {
    data += static_cast<char>((i * 37 + (i >> 8) * 11) & 0xFF);
    sum += static_cast<uint8_t>(data.back());
  }
  sum &= 0xFFFF;
  constexpr int kCode = 43;  // the program's length: the bytes follow it at &1000 + kCode
  const auto lowHigh = [](unsigned word) {
    return std::string{static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
  };
  std::string code = "\xF3\x21" + lowHigh(0x1000 + kCode) +  // DI; LD HL,bytes
                     "\x11" + lowHigh(kCount) +               // LD DE,count
                     std::string("\x01\x00\x00", 3) +         // LD BC,0
                     "\x7E\x81\x4F\x30\x01\x04"               // add: LD A,(HL); ADD A,C; LD C,A; JR NC,+1; INC B
                     "\x23\x1B\x7A\xB3\x20\xF4"               // INC HL; DEC DE; LD A,D; OR E; JR NZ,add
                     "\x21" + lowHigh(sum) +                  // LD HL,sum
                     "\xB7\xED\x42"                           // OR A; SBC HL,BC
                     "\x3E\x4C\x28\x02\x3E\x52"               // LD A,red; JR Z,+2; LD A,green
                     "\x01\x10\x7F\xED\x49\xED\x79\x18\xFE";  // the border's pen; OUT (C),A; JR $
  ASSERT_EQ(code.size(), static_cast<size_t>(kCode));
  const fs::path tape = folder_.path() / "SUM.CDT";
  const fs::path binary = folder_.path() / "sources" / "sum.bin";
  fs::create_directory(binary.parent_path());
  std::ofstream(binary, std::ios::binary) << code << data;
  const std::string command = std::string(VIREON_BIN_DIR) + "/vireon-tape --baud 2000 '" +
                              tape.string() + "' --name SUM --type binary --load 0x1000 " +
                              "--exec 0x1000 '" + binary.string() + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  double seconds[2] = {};
  for (const int tapeTurbo : {0, 1}) {
    SCOPED_TRACE("#TAPE_TURBO " + std::to_string(tapeTurbo));
    writeConfig(tapeTurbo);
    ProgramRun program(folder_.path(), x_.name(), {"-tape", tape.string(), "--bench"},
                       {{"GSETTINGS_BACKEND", "memory"}});
    const Window window = x_.waitForWindow(kTitle, 20);
    ASSERT_NE(window, 0u) << programOutput();
    const auto start = std::chrono::steady_clock::now();
    bool red = false;
    EXPECT_TRUE(waitFor([&] {
      const uint32_t colour = borderColour(x_, window);
      red = isRed(colour);
      return red || isGreen(colour);
    }, 120)) << programOutput();
    EXPECT_TRUE(red) << "the bytes' sum";
    seconds[tapeTurbo] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    x_.requestClose(window);
    EXPECT_EQ(program.waitForExit(20), 0) << programOutput();

    std::istringstream lines(programOutput());
    std::string last;
    double turboSeconds = 0;
    for (std::string line; std::getline(lines, line);) {
      double emulated = 0;
      if (std::sscanf(line.c_str(), "period=turbo emulated_s=%lf", &emulated) == 1) turboSeconds += emulated;
      if (line.rfind("period=", 0) == 0 && line.rfind("period=run", 0) != 0) last = line;
    }
    double emulated = 0;
    double host = 0;
    ASSERT_EQ(std::sscanf(last.c_str(), "period=normal emulated_s=%lf host_s=%lf", &emulated, &host), 2)
        << programOutput();
    EXPECT_GT(host, 1.5) << programOutput();
    EXPECT_NEAR(emulated / host, 1.0, 0.1) << programOutput();
    if (tapeTurbo) {
      EXPECT_GT(turboSeconds, 15.0) << "the load ran unpaced\n" << programOutput();
    } else {
      EXPECT_EQ(turboSeconds, 0.0) << programOutput();
    }
  }
  std::printf("the same tape to the program's start: %.1f s paced, %.1f s fast\n", seconds[0], seconds[1]);
  EXPECT_GT(seconds[0], 15.0);
  EXPECT_LT(seconds[1] * 4, seconds[0]);
}

}  // namespace
