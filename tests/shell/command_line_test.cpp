// The program's options and the texts they give to type.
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
#include "support/power_on.h"
#include "shell/settings.h"
#include "snapshot/snapshot.h"
#include "z80/z80.h"
#include "ui/status_line.h"
#include "video/crtc.h"

namespace fs = std::filesystem;

namespace {

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    powerOnForTest();
    statusDiscName[0] = '\0';
    directory = fs::temp_directory_path() / ("vireon-options-" + std::to_string(::getpid()));
    fs::create_directories(directory);
  }
  void TearDown() override {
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

struct ParseCase {
  std::vector<const char*> arguments;  // after the program name
  ArgumentsVerdict verdict;
  std::vector<ProgramOption> options;  // for ArgumentsVerdict::run
  bool bench = false;                  // for ArgumentsVerdict::run
};

TEST(ProgramArgumentsTest, EachValueIsOneWholeArgument) {
  using K = OptionKind;
  const ParseCase cases[] = {
      {{}, ArgumentsVerdict::run, {}},
      {{"-disk", "/home/me/my-games/x.dsk", "-run", "hello"},
       ArgumentsVerdict::run,
       {{K::disk, "/home/me/my-games/x.dsk"}, {K::run, "hello"}}},
      {{"-run", "hello", "-disk", "/home/me/my games/x-1.dsk"},
       ArgumentsVerdict::run,
       {{K::run, "hello"}, {K::disk, "/home/me/my games/x-1.dsk"}}},
      {{"-cmd", "print 5-2", "-disk", "d.dsk"},
       ArgumentsVerdict::run,
       {{K::cmd, "print 5-2"}, {K::disk, "d.dsk"}}},
      {{"-snapshot", "saves/GAME-2.SNA", "-file", "a b.txt", "-cmd", "cat"},
       ArgumentsVerdict::run,
       {{K::snapshot, "saves/GAME-2.SNA"}, {K::file, "a b.txt"}, {K::cmd, "cat"}}},
      // A value may start with a dash, even look like an option.
      {{"-cmd", "-5"}, ArgumentsVerdict::run, {{K::cmd, "-5"}}},
      {{"-run", "-disk"}, ArgumentsVerdict::run, {{K::run, "-disk"}}},
      {{"--disk", "a.dsk", "--cmd", ""}, ArgumentsVerdict::run, {{K::disk, "a.dsk"}, {K::cmd, ""}}},
      {{"--help"}, ArgumentsVerdict::help, {}},
      {{"-disk", "a.dsk", "-h"}, ArgumentsVerdict::help, {}},
      {{"-x"}, ArgumentsVerdict::bad, {}},
      {{"-running", "x"}, ArgumentsVerdict::bad, {}},  // option words are whole words
      {{"game.dsk"}, ArgumentsVerdict::bad, {}},
      {{"-disk"}, ArgumentsVerdict::bad, {}},
      {{"-cmd", "cat", "-run"}, ArgumentsVerdict::bad, {}},
      {{"-crtc", "1", "--crtc", "0"}, ArgumentsVerdict::run, {{K::crtcType, "1"}, {K::crtcType, "0"}}},
      {{"-crtc", "2"}, ArgumentsVerdict::bad, {}},
      {{"--crtc", "one"}, ArgumentsVerdict::bad, {}},
      {{"-crtc", ""}, ArgumentsVerdict::bad, {}},
      {{"-crtc"}, ArgumentsVerdict::bad, {}},
      // --bench takes no value: what follows is the next option.
      {{"--bench", "-cmd", "cat"}, ArgumentsVerdict::run, {{K::cmd, "cat"}}, true},
      {{"-cmd", "cat", "-bench"}, ArgumentsVerdict::run, {{K::cmd, "cat"}}, true},
      {{"-cmd", "--bench"}, ArgumentsVerdict::run, {{K::cmd, "--bench"}}, false},
      {{"--benchmark"}, ArgumentsVerdict::bad, {}},
  };
  for (const ParseCase& c : cases) {
    std::vector<const char*> argv = {"vireon"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ProgramArguments parsed;
    std::string line;
    for (const char* argument : c.arguments) line += std::string("[") + argument + "]";
    EXPECT_EQ(parseProgramArguments(static_cast<int>(argv.size()), argv.data(), parsed), c.verdict)
        << line;
    if (c.verdict == ArgumentsVerdict::run) {
      EXPECT_TRUE(parsed.options == c.options) << line;
      EXPECT_EQ(parsed.bench, c.bench) << line;
    }
    EXPECT_EQ(parsed.error.empty(), c.verdict != ArgumentsVerdict::bad) << line;
  }
}

TEST_F(CommandLine, OptionsGiveTheTextToType) {
  using K = OptionKind;
  struct Case {
    std::vector<ProgramOption> options;
    const char* typed;
  };
  const Case cases[] = {
      {{{K::run, "game.bas"}}, "run\"GAME.BAS\r"},
      {{{K::cmd, "cat"}}, "cat\r"},
      {{{K::cmd, "print -5"}}, "print -5\r"},
      {{{K::run, "a"}, {K::cmd, "list"}}, "list\r"},  // a later option replaces the text
      {{{K::cmd, "list"}, {K::run, "a"}}, "run\"A\r"},
      {{{K::run, ""}}, "run\"\r"},
      {{{K::cmd, ""}}, "\r"},
      {{{K::cmd, "PRINT \"\xC3\xA9t\xC3\xA9\""}}, "PRINT \"\xE9t\xE9\"\r"},  // UTF-8 to bytes
      {{{K::cmd, "a\xE2\x82\xAC"}}, "a\x7F\r"},  // a character the CPC lacks is a pause
      {{}, ""},
  };
  for (const Case& c : cases) {
    clearAutotype();
    applyProgramOptions(c.options);
    EXPECT_EQ(std::string(typing.autotypeText), c.typed) << c.typed;
  }
}

TEST_F(CommandLine, DiscOptionInsertsTheWholePathAndNamesItInTheStatusLine) {
  pcDriveEnabled = 1;
  const std::string disc = (directory / "my-games" / "A B-1.DSK").string();
  applyProgramOptions({{OptionKind::disk, disc}, {OptionKind::run, "GAME"}});
  EXPECT_EQ(std::string(typing.autotypeText), "run\"GAME\r");
  // The missing file leaves the drive empty, but the name is the one given, dashes and all.
  EXPECT_EQ(std::string(discImage.path), disc);
  EXPECT_EQ(std::string(statusDiscName), disc);
  EXPECT_EQ(discImage.discLoaded, 0);
  EXPECT_EQ(pcDriveEnabled, 0);
}

TEST_F(CommandLine, PcDriveOptionServesTheFolderUntilADiscIsInserted) {
  Settings saved = settings;
  const std::string folder = (directory / "my files").string();
  fs::create_directories(folder);
  const char* const argv[] = {"vireon", "--pc-drive", folder.c_str(), "-disk", "x.dsk"};
  ProgramArguments arguments;
  ASSERT_EQ(parseProgramArguments(5, argv, arguments), ArgumentsVerdict::run);
  ASSERT_EQ(arguments.options.size(), 2u);
  EXPECT_EQ(arguments.options[0], (ProgramOption{OptionKind::pcDrive, folder}));

  applyProgramOptions({arguments.options[0]});
  EXPECT_EQ(pcDriveEnabled, 1);
  EXPECT_EQ(std::string(settings.pcDriveDir), folder);
  applyProgramOptions(arguments.options);
  EXPECT_EQ(pcDriveEnabled, 0);

  // A folder that is not there changes nothing.
  applyProgramOptions({{OptionKind::pcDrive, folder + "/gone"}});
  EXPECT_EQ(pcDriveEnabled, 0);
  EXPECT_EQ(std::string(settings.pcDriveDir), folder);
  setPcDriveEnabled(0);
  settings = saved;
}

// The CRTC type goes through the settings, as "#CRTC_TYPE" would give it.
TEST(ProgramArgumentsTest, CrtcOptionFitsTheType) {
  const Settings saved = settings;
  applyProgramOptions({{OptionKind::crtcType, "1"}});
  EXPECT_EQ(crtc.crtcType, kCrtcType1);
  EXPECT_EQ(settings.crtcType, 1);
  applyProgramOptions({{OptionKind::crtcType, "0"}});
  EXPECT_EQ(crtc.crtcType, kCrtcType0);
  settings = saved;
  setCrtcType(kCrtcTypeDefault);
}

TEST(ProgramArgumentsTest, DriveBOptionHasTwoSpellings) {
  using K = OptionKind;
  for (const char* word : {"-diskb", "--diskb", "-disk-b", "--disk-b"}) {
    const char* argv[] = {"vireon", "-disk", "a.dsk", word, "b.dsk"};
    ProgramArguments arguments;
    ASSERT_EQ(parseProgramArguments(5, argv, arguments), ArgumentsVerdict::run) << word;
    EXPECT_EQ(arguments.options,
              (std::vector<ProgramOption>{{K::disk, "a.dsk"}, {K::diskB, "b.dsk"}}))
        << word;
  }
}

TEST_F(CommandLine, DriveBOptionInsertsIntoDriveBOnly) {
  const std::string discA = (directory / "a.dsk").string();
  const std::string discB = (directory / "my-games" / "B-1.DSK").string();
  statusDiscNameB[0] = '\0';
  applyProgramOptions({{OptionKind::disk, discA}, {OptionKind::diskB, discB}});
  EXPECT_EQ(std::string(discImage.path), discA);
  EXPECT_EQ(std::string(discDrives[kDriveB].path), discB);
  EXPECT_EQ(std::string(statusDiscName), discA);
  EXPECT_EQ(std::string(statusDiscNameB), discB);
  statusDiscNameB[0] = '\0';
}

TEST_F(CommandLine, SnapshotOptionLoadsTheWholePath) {
  const fs::path folder = directory / "my-saves";
  fs::create_directories(folder);
  const std::string path = (folder / "GAME 1-2.SNA").string();
  z80.PC = 0x1234;
  ASSERT_EQ(saveSnapshot(path.c_str()), 1);
  z80.PC = 0x0000;
  applyProgramOptions({{OptionKind::snapshot, path}, {OptionKind::cmd, "x"}});
  EXPECT_EQ(z80.PC, 0x1234);
  EXPECT_EQ(std::string(typing.autotypeText), "x\r");
}

TEST_F(CommandLine, LongArgumentIsCut) {
  const std::string name(400, 'a');
  applyProgramOptions({{OptionKind::run, name}});
  EXPECT_EQ(std::string(typing.autotypeText), "run\"" + std::string(255, 'A') + "\r");

  const std::string command(5000, 'b');
  applyProgramOptions({{OptionKind::cmd, command}});
  EXPECT_EQ(std::string(typing.autotypeText), std::string(4094, 'b') + "\r");
}

TEST_F(CommandLine, FileLinesKeepTheirLineFeedAndGetAReturn) {
  const std::string path = writeFile("prog.txt", "10 PRINT 1\n20 GOTO 10\nRUN\n");
  applyProgramOptions({{OptionKind::file, path}});
  EXPECT_EQ(std::string(typing.autotypeText), "10 PRINT 1\n\r20 GOTO 10\n\rRUN\n\r");

  const std::string crlf = writeFile("dos.txt", "LIST\r\nRUN");
  typeFile(crlf.c_str());
  EXPECT_EQ(std::string(typing.autotypeText), "LIST\n\rRUN\r");
}

TEST_F(CommandLine, FileIsCutAfterTheLastWholeLineThatFits) {
  // 100 lines of 49 characters and a line feed: each takes 51 characters once typed.
  std::string contents;
  for (int i = 0; i < 100; ++i) contents += std::string(49, 'x') + "\n";
  typeFile(writeFile("long.txt", contents).c_str());
  const std::string typed = typing.autotypeText;
  EXPECT_EQ(typed.size(), 80u * 51);  // 81 lines would make 4131
  EXPECT_EQ(typed.substr(typed.size() - 2), "\n\r");

  // Lines are read 255 characters at a time; a text of 4095 characters fits, 4096 do not.
  std::string full;
  for (int i = 0; i < 15; ++i) full += std::string(254, 'y') + "\n";
  typeFile(writeFile("fits.txt", full + std::string(253, 'z') + "\n").c_str());
  EXPECT_EQ(std::string(typing.autotypeText).size(), 4095u);
  typeFile(writeFile("over.txt", full + std::string(254, 'z') + "\n").c_str());
  EXPECT_EQ(std::string(typing.autotypeText).size(), 15u * 256);
}

TEST_F(CommandLine, MissingFileChangesNothing) {
  applyProgramOptions({{OptionKind::cmd, "cat"}, {OptionKind::file, (directory / "absent.txt").string()}});
  EXPECT_EQ(std::string(typing.autotypeText), "cat\r");
}

}  // namespace
