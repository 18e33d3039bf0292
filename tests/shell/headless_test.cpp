// The whole machine from start-up with the real ROMs: the boot screen, typed commands, the
// printer file, the screen shot, and the headless runner's exits.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless_platform.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "support/paths.h"
#include "video/screen_text.h"

namespace fs = std::filesystem;

namespace {

// Runs the emulated machine for a fixed number of frames and compares what it leaves behind with
// exact text, bytes or pixels. MachineDirectory gives a test its own temporary directory and
// writes the configuration there, and two fixtures build on it. Machine drives a Session inside
// the test process: platform, start, typing, main loop, screen text, stop. Runner starts
// vireon-headless through a shell and reads back its exit status and both captured streams. Time
// is counted in emulated frames, so a frame count has to cover the boot, the typing and the work
// of the typed command.
int answerNo(const char*, const char*) { return 0; }

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Empty lines inside the text are kept, so an index is also a screen row; a final newline adds no
// entry. "a\n\nb\n" gives three lines.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The whole line must match, leading blanks included: " 42" does not match "42".
bool hasLine(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const std::string& line : lines) {
    if (line == wanted) return true;
  }
  return false;
}

// The bars make blanks at either end of a row visible in a failure message.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "|" + line + "|\n";
  return text;
}

// A temporary directory with a settings file naming the shared ROMs by absolute path.
class MachineDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = makeShortTempDirectory();
    linkRoms(directory.string());
  }
  void TearDown() override { fs::remove_all(directory); }

  // Each call replaces the previous CONFIG.CPC, so one test can go through several configurations.
  // The stream closes on return, before the caller starts a machine that reads the file.
  std::string writeConfig(const std::string& extraLines, const std::string& lowerRom = "") {
    const fs::path path = directory / "CONFIG.CPC";
    std::ofstream out(path);
    out << "Settings for a test run\n" << romSettings(directory.string(), lowerRom) << extraLines;
    return path.string();
  }

  fs::path directory;
};

// Runs a session of its own in this process with the headless platform.
class Machine : public MachineDirectory {
 protected:
  // The text is typed after the start and before the first frame; with no type function the
  // machine just boots. The screen has to be read before stopMachine.
  std::vector<std::string> run(int frames, void (*type)(Session&, const char*) = nullptr,
                               const char* text = nullptr) {
    installHeadlessPlatform(HeadlessPacing::none, answerNo);
    EXPECT_EQ(startMachine(s, writeConfig("").c_str()), 1);
    if (type) type(s, text);
    EXPECT_EQ(runMainLoop(s, frames), frames);
    const std::vector<std::string> lines = splitLines(screenText(s.machine));
    stopMachine(s.machine);
    return lines;
  }

  std::unique_ptr<Session> session = std::make_unique<Session>();
  // Must stay declared after session: members are initialised in declaration order, and this one
  // dereferences the pointer.
  Session& s = *session;
};

// 150 frames of 19,968 us are about 3 emulated seconds, time enough for the firmware to reach its
// prompt.
TEST_F(Machine, BootsToTheBasicPrompt) {
  const std::vector<std::string> screen = run(150);
  EXPECT_TRUE(hasLine(screen, " Amstrad 128K Microcomputer  (f3)")) << joined(screen);
  EXPECT_TRUE(hasLine(screen, " .1985 Amstrad Consumer Electronics plc")) << joined(screen);
  EXPECT_TRUE(hasLine(screen, "           and Locomotive Software Ltd.")) << joined(screen);
  EXPECT_TRUE(hasLine(screen, " BASIC 1.1")) << joined(screen);
  EXPECT_TRUE(hasLine(screen, "Ready")) << joined(screen);
}

// Checks the echo as well as the answer, so a mistyped key shows up apart from a wrong result.
// BASIC prints a positive number with a blank in the place of its sign, hence " 42".
TEST_F(Machine, TypedCommandRuns) {
  const std::vector<std::string> screen = run(250, typeCommand, "PRINT 6*7");
  EXPECT_TRUE(hasLine(screen, "PRINT 6*7")) << joined(screen);
  EXPECT_TRUE(hasLine(screen, " 42")) << joined(screen);
}

TEST_F(Machine, TypedFileProgramRuns) {
  const fs::path program = directory / "prog.txt";
  std::ofstream(program) << "10 FOR i=1 TO 3:PRINT i*11;:NEXT\n20 PRINT \"fin\"\nRUN\n";
  const std::string path = program.string();
  // A lambda without captures converts to the plain function pointer that run() takes. The file
  // name travels as the text argument, and path keeps its characters alive during the call.
  const std::vector<std::string> screen = run(600, [](Session& s, const char* file) { typeFile(s, file); }, path.c_str());
  // BASIC puts a blank before and after each positive number and the semicolons keep them on one
  // row, so 11, 22 and 33 stand two blanks apart and "fin" follows after one.
  EXPECT_TRUE(hasLine(screen, " 11  22  33 fin")) << joined(screen);
}

TEST_F(Machine, DiscAndRunOptionsLoadAndRunAProgramThatPrints) {
  fs::copy_file(testDataPath("dsk/printer-hello.dsk"), directory / "HELLO.DSK");
  // The copy takes over the permissions of the test file, which may be read-only.
  fs::permissions(directory / "HELLO.DSK", fs::perms::owner_write, fs::perm_options::add);
  const fs::path home = fs::current_path();
  fs::current_path(directory);  // the printer file goes to the current directory
  installHeadlessPlatform(HeadlessPacing::none, answerNo);
  ASSERT_EQ(startMachine(s, writeConfig("#USE_PRINTER  1\n").c_str()), 1);
  applyProgramOptions(s, {{OptionKind::disk, "HELLO.DSK"}, {OptionKind::run, "hello"}});
  EXPECT_EQ(runMainLoop(s, 600), 600);
  stopMachine(s.machine);
  // The working directory belongs to the whole process, so it is put back before TearDown deletes
  // this one.
  fs::current_path(home);
  std::string expected = readFile(testDataPath("dsk/printer-hello.expected"));
  EXPECT_EQ(readFile(directory / "print.txt"), expected);
}

// The headless runner as a separate program, in the test's directory.
class Runner : public MachineDirectory {
 protected:
  struct Result {
    int status;
    std::string out;
    std::string err;
  };

  static std::string binary() { return std::string(VIREON_BIN_DIR) + "/vireon-headless"; }

  // Each argument goes between single quotes, so blanks, &, # and double quotes reach the program
  // unchanged; an argument must not hold a single quote itself. The cd happens in the child shell
  // and leaves the test's own directory alone. Both output files are overwritten by the next call.
  Result runTool(const std::vector<std::string>& arguments) {
    std::string command = "cd '" + directory.string() + "' && '" + binary() + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    command += " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    // -1 marks a shell that did not exit normally, a value no real exit status can have.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(directory / "stdout.txt"),
            readFile(directory / "stderr.txt")};
  }
};

TEST_F(Runner, StartUpFailuresGiveTheirMessageAndStatusOne) {
  // SetUp writes no configuration, so this run finds none.
  Result result = runTool({"--frames", "5"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Fichier de configuration du CPC non trouvé.\n");

  writeConfig("", (directory / "absent.rom").string());
  result = runTool({"--frames", "5"});
  EXPECT_EQ(result.status, 1);
  // The ROM messages name the file on a second line.
  const std::string absent = (directory / "absent.rom").string();
  EXPECT_EQ(result.err, "Roms du CPC non trouvées\n" + absent + "\n");

  writeConfig("#MULTIFACE  1\n#ROM_MULTI  " + (directory / "absent.rom").string() + "\n");
  result = runTool({"--frames", "5"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Rom multiface non trouvée\n" + absent + "\n");

  // The same absent ROM as before: with the Multiface switched off its path does not stop the
  // start.
  writeConfig("#MULTIFACE  0\n#ROM_MULTI  " + (directory / "absent.rom").string() + "\n");
  result = runTool({"--frames", "5"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");

  // A valid CONFIG.CPC is still in the directory, so status 1 shows that the runner does not fall
  // back on it when --config names an absent file.
  EXPECT_EQ(runTool({"--frames", "5", "--config", "elsewhere.cpc"}).status, 1);
}

// No configuration exists here, which alone would give status 1; getting 2 shows that bad
// arguments are reported first.
TEST_F(Runner, BadArgumentsGiveStatusTwo) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--frames"}, {"--frames", "ten"}, {"--frames", "0"},
                                             {"--disk"}, {"-cmd", "cat"}}) {
    const Result result = runTool(arguments);
    EXPECT_EQ(result.status, 2) << arguments[0];
    EXPECT_NE(result.err.find("\nsee vireon-headless --help\n"), std::string::npos);
  }
  const Result help = runTool({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--config", "--run", "--cmd", "--file", "--frames", "--realtime",
                             "--screenshot", "--screen-text", "--bench"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

// A bad argument is named on one line that points to --help; the usage is not repeated.
TEST_F(Runner, ABadArgumentGivesOneLineThatPointsToHelp) {
  struct Case {
    std::vector<std::string> arguments;
    const char* line;
  };
  const Case cases[] = {
      {{"--frames", "ten"}, "vireon-headless: bad frame count: ten"},
      {{"-x"}, "vireon-headless: unknown option or missing value: -x"},
      {{"--crtc", "3"}, "vireon-headless: CRTC type 0 or 1: 3"},
  };
  for (const Case& c : cases) {
    const Result result = runTool(c.arguments);
    EXPECT_EQ(result.status, 2) << c.line;
    EXPECT_EQ(result.err, std::string(c.line) + "\nsee vireon-headless --help\n");
    EXPECT_EQ(result.out, "") << c.line;
  }
}

TEST_F(Runner, PrinterOutputGoesToPrintTxtInTheCurrentDirectory) {
  const std::string config = writeConfig("#USE_PRINTER  1\n");
  const Result result =
      runTool({"--config", config, "--frames", "350", "--cmd", "PRINT #8,\"Vireon imprime\""});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(readFile(directory / "print.txt").find("Vireon imprime"), std::string::npos);
}

TEST_F(Runner, BenchReportsEmulatedAndHostTime) {
  const Result result = runTool({"--config", writeConfig(""), "--frames", "100", "--bench"});
  EXPECT_EQ(result.status, 0) << result.err;
  int frames = 0;
  double emulated = 0, host = 0, speed = 0;
  // sscanf counts the converted values, so 4 means that all the numbers were found in this order.
  ASSERT_EQ(std::sscanf(result.out.c_str(), "frames=%d emulated_s=%lf host_s=%lf speed=%lfx",
                        &frames, &emulated, &host, &speed),
            4)
      << result.out;
  EXPECT_EQ(frames, 100);
  // A frame of the firmware's screen lasts 19 968 us.
  EXPECT_NEAR(emulated, 100 * 0.019968, 0.05);

  // Only the exit status is checked; three frames are about 0.06 s, which keeps the paced run
  // short.
  EXPECT_EQ(runTool({"--config", writeConfig(""), "--frames", "3", "--realtime"}).status, 0);
}

// The 1000 frames are just an upper limit. The two trap bytes lie at &4000 and &4001, so the
// reported PC is 4002.
TEST_F(Runner, DebuggerStopEndsTheRunWithStatusThree) {
  // ED 10 is the host trap that breaks into the debugger; nobody can step the machine here.
  const Result result = runTool({"--config", writeConfig(""), "--frames", "1000", "--cmd",
                                 "POKE &4000,&ED:POKE &4001,&10:CALL &4000"});
  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_NE(result.err.find("PC=4002"), std::string::npos) << result.err;
}

// Starts at the highest byte and shifts down to the lowest: 00 03 00 00 gives 0x300, or 768. The
// cast keeps a byte above 0x7F from being sign-extended over the others. The caller makes sure
// that offset + 3 is inside the data.
uint32_t little32(const std::string& data, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(data[offset + i]);
  return value;
}

TEST_F(Runner, ScreenshotShowsTheBootScreen) {
  const Result result = runTool({"--config", writeConfig(""), "--frames", "150", "--screenshot",
                                 "boot.bmp", "--screen-text"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string bmp = readFile(directory / "boot.bmp");
  // 54 header bytes and 768 * 544 pixels of 4 bytes make 1,671,222. This is an ASSERT because the
  // pixel reads below index the data without a check of their own.
  ASSERT_EQ(bmp.size(), 1671222u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(little32(bmp, 18), 768u);
  EXPECT_EQ(little32(bmp, 22), 544u);

  // Picture row r (from the top) is stored 543 - r rows into the pixels; without line
  // doubling CPC line y of the picture lands on row 2y - 1.
  auto pixel = [&](int x, int row) { return little32(bmp, 54 + ((543 - row) * 768 + x) * 4); };
  // The firmware's screen: 40 columns of mode 1 from x = 64, 25 rows of 8 lines from
  // picture line 41, so character (r, c) pixel (px, line) is at x 64 + 16c + 2px, row
  // 81 + 16r + 2line.
  const std::vector<std::string> screen = splitLines(result.out);
  int readyRow = -1;
  for (size_t r = 0; r < screen.size(); ++r) {
    // There is no break, so the lowest "Ready" on the screen wins.
    if (screen[r] == "Ready") readyRow = static_cast<int>(r);
  }
  ASSERT_GE(readyRow, 0) << result.out;

  // x = 8 is left of the text area, which starts at 64; the row, 273, is level with text row 12.
  const uint32_t border = pixel(8, 81 + 16 * 12);
  // A point inside the last character cell, column 39 of row 24, which is blank after the boot.
  const uint32_t paper = pixel(64 + 16 * 39 + 4, 81 + 16 * 24 + 4);
  EXPECT_EQ(border, paper);  // the firmware starts with the border in the paper's ink
  EXPECT_EQ(pixel(8, 80), 0u);  // rows between CPC lines stay black

  std::ifstream rom(romPath("os6128fr.rom"), std::ios::binary);
  std::string romData((std::istreambuf_iterator<char>(rom)), std::istreambuf_iterator<char>());
  ASSERT_EQ(romData.size(), 16384u);
  // Equal to paper means that no pen pixel has been seen yet.
  uint32_t pen = paper;
  for (int line = 0; line < 8; ++line) {
    // The ROM's character shapes start at 0x3800, eight bytes each with the top line first, so 'R'
    // (82) begins at 0x3800 + 656 = 0x3A90.
    const uint8_t glyph = static_cast<uint8_t>(romData[0x3800 + 'R' * 8 + line]);
    for (int px = 0; px < 8; ++px) {
      const uint32_t colour = pixel(64 + 2 * px, 81 + 16 * readyRow + 2 * line);
      // Bit 7 is the leftmost pixel. The first set bit fixes the pen colour, and every later one
      // must match it and differ from the paper; clear bits must show the paper.
      if (glyph & (0x80 >> px)) {
        if (pen == paper) pen = colour;
        EXPECT_EQ(colour, pen) << line << "," << px;
        EXPECT_NE(colour, paper) << line << "," << px;
      } else {
        EXPECT_EQ(colour, paper) << line << "," << px;
      }
    }
  }
}

}  // namespace
