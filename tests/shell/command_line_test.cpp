// The command-line scanner and the texts it gives to type.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "host/pc_drive.h"
#include "shell/autotype.h"
#include "shell/command_line.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> snapshotsLoaded;

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    clearAutotype();
    snapshotsLoaded.clear();
    commandLineActions.loadSnapshot = [](const char* path) { snapshotsLoaded.push_back(path); };
    // No dash in the path: the scanner would take it for an option.
    directory = fs::temp_directory_path() / ("vireon_options_" + std::to_string(::getpid()));
    fs::create_directories(directory);
  }
  void TearDown() override {
    commandLineActions = {};
    fs::remove_all(directory);
  }

  std::string writeFile(const std::string& name, const std::string& contents) {
    const fs::path path = directory / name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
    return path.string();
  }

  fs::path directory;
};

TEST_F(CommandLine, OptionsGiveTheTextToType) {
  struct Case {
    const char* line;
    const char* typed;
  };
  const Case cases[] = {
      {"-run game.bas", "run\"GAME.BAS\r"},
      {"-cmd cat", "cat\r"},
      {"-cmd print -5", "print -5\r"},  // the later dash matches no option
      {"-run a -cmd list", "list\r"},     // a later option replaces the text
      {"-cmd list -run a", "run\"A\r"},   // and so does the run option inside the cmd text
      {"-run", "run\"\r"},
      {"-cmd", "\r"},
      {"-running x", "run\"ING X\r"},  // option words are compared by prefix
      {"x-run y", ""},                  // a dash inside a word followed by a blank is skipped
      {"go x-run", "run\"\r"},         // but the last word is walked character by character
      {"-cmd PRINT \"\xC3\xA9t\xC3\xA9\"", "PRINT \"\xE9t\xE9\"\r"},  // UTF-8 to single bytes
      {"-cmd a\xE2\x82\xAC", "a\x7F\r"},  // a character the CPC lacks is typed as a pause
      {"nothing here", ""},
  };
  for (const Case& c : cases) {
    clearAutotype();
    scanCommandLine(c.line);
    EXPECT_EQ(std::string(autotypeText), c.typed) << c.line;
  }
}

TEST_F(CommandLine, DiscArgumentRunsToTheNextDashWithItsBlank) {
  pcDriveEnabled = 1;
  const std::string disc = (directory / "A.DSK").string();
  scanCommandLine(("-disk " + disc + " -run GAME").c_str());
  EXPECT_EQ(std::string(commandArgument), "GAME");
  EXPECT_EQ(std::string(autotypeText), "run\"GAME\r");
  // The blank before the next option is no part of the name; the missing file leaves the
  // drive empty.
  EXPECT_EQ(std::string(discImage.path), disc);
  EXPECT_EQ(discImage.discLoaded, 0);
  EXPECT_EQ(pcDriveEnabled, 0);

  scanCommandLine(("-disk " + disc + " -cmd x").c_str());
  EXPECT_EQ(std::string(commandArgument), disc + " ");
}

TEST_F(CommandLine, SnapshotOptionCallsItsAction) {
  scanCommandLine("-snapshot saves/GAME.SNA -cmd x");
  ASSERT_EQ(snapshotsLoaded.size(), 1u);
  EXPECT_EQ(snapshotsLoaded[0], "saves/GAME.SNA");

  commandLineActions = {};  // a machine without snapshots ignores the option
  scanCommandLine("-snapshot C.SNA");
  EXPECT_EQ(std::string(commandArgument), "C.SNA");
}

TEST_F(CommandLine, LongArgumentIsCut) {
  const std::string name(400, 'a');
  scanCommandLine(("-run " + name).c_str());
  EXPECT_EQ(std::string(autotypeText), "run\"" + std::string(255, 'A') + "\r");

  const std::string command(5000, 'b');
  scanCommandLine(("-cmd " + command).c_str());
  EXPECT_EQ(std::string(autotypeText), std::string(4094, 'b') + "\r");
}

TEST_F(CommandLine, FileLinesKeepTheirLineFeedAndGetAReturn) {
  const std::string path = writeFile("prog.txt", "10 PRINT 1\n20 GOTO 10\nRUN\n");
  scanCommandLine(("-file " + path).c_str());
  EXPECT_EQ(std::string(autotypeText), "10 PRINT 1\n\r20 GOTO 10\n\rRUN\n\r");

  const std::string crlf = writeFile("dos.txt", "LIST\r\nRUN");
  typeFile(crlf.c_str());
  EXPECT_EQ(std::string(autotypeText), "LIST\n\rRUN\r");
}

TEST_F(CommandLine, FileIsCutAfterTheLastWholeLineThatFits) {
  // 100 lines of 49 characters and a line feed: each takes 51 characters once typed.
  std::string contents;
  for (int i = 0; i < 100; ++i) contents += std::string(49, 'x') + "\n";
  typeFile(writeFile("long.txt", contents).c_str());
  const std::string typed = autotypeText;
  EXPECT_EQ(typed.size(), 80u * 51);  // 81 lines would make 4131
  EXPECT_EQ(typed.substr(typed.size() - 2), "\n\r");

  // Lines are read 255 characters at a time; a text of 4095 characters fits, 4096 do not.
  std::string full;
  for (int i = 0; i < 15; ++i) full += std::string(254, 'y') + "\n";
  typeFile(writeFile("fits.txt", full + std::string(253, 'z') + "\n").c_str());
  EXPECT_EQ(std::string(autotypeText).size(), 4095u);
  typeFile(writeFile("over.txt", full + std::string(254, 'z') + "\n").c_str());
  EXPECT_EQ(std::string(autotypeText).size(), 15u * 256);
}

TEST_F(CommandLine, MissingFileChangesNothing) {
  scanCommandLine("-cmd cat");
  scanCommandLine(("-file " + (directory / "absent.txt").string()).c_str());
  EXPECT_EQ(std::string(autotypeText), "cat\r");
}

}  // namespace
