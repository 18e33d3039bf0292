// The program's options and the texts they give to type.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "host/pc_drive.h"
#include "hostio/platform.h"
#include "shell/autotype.h"
#include "shell/command_line.h"
#include "shell/session.h"
#include "support/power_on.h"
#include "shell/settings.h"
#include "snapshot/snapshot.h"
#include "z80/z80.h"
#include "ui/status_line.h"
#include "video/crtc.h"

namespace fs = std::filesystem;

namespace {

// Checks how program arguments become options, and what applying those options does to a session:
// the text to type, the discs, the PC drive folder, the snapshot, the CRTC type and the debugger's
// labels. The parsing tests hand argument lists to parseProgramArguments and look at the result
// alone. The fixture's tests power on a session, write small files into a directory of their own,
// then pass option lists to applyProgramOptions and read the outcome through references into that
// session. The fixture is built anew for each test, but the cases inside one test share its
// session, so their order and the resets between them matter.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    powerOnForTest(s);
    // The process id keeps test programs running at the same time out of each other's files. Tests
    // in one process reuse the name, which is why TearDown removes the directory.
    directory = fs::temp_directory_path() / ("vireon-options-" + std::to_string(::getpid()));
    fs::create_directories(directory);
  }
  void TearDown() override {
    fs::remove_all(directory);
  }

  // The name may hold folders, as "my-games/A B-1.DSK" does; they are made first. The contents are
  // written by size in binary mode, so zero bytes and line feeds reach the file as given. The
  // whole path is returned, ready to be an option's value.
  std::string writeFile(const std::string& name, const std::string& contents) {
    const fs::path path = directory / name;
    fs::create_directories(path.parent_path());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
    return path.string();
  }

  // A disc image with no track: enough for the drive to take it.
  std::string writeDisc(const std::string& name) {
    // The two text lines take 34 bytes, and 222 zeros bring them to 256, the size of a DSK file's
    // information block.
    return writeFile(name, "MV - CPCEMU Disk-File\r\nDisk-Info\r\n" + std::string(222, '\0'));
  }

  // What the typing takes from the text, until the text and the file are both used up.
  std::string drainTyping() {
    std::string typed;
    for (int step = 0; step < 100000; ++step) {
      // Takes all the waiting text at once instead of key by key, then moves the position to the
      // ending zero, so that autotypeStep finds the text used up and can bring in more of the
      // file. The pointer is worked out again on each turn because the step may change both text
      // and position. The loop's limit turns a source that never ends into a failed comparison
      // instead of a hang.
      const char* waiting = typing.autotypeText + typing.autotypePosition;
      if (!*waiting && !typing.source) break;
      typed += waiting;
      typing.autotypePosition += static_cast<int>(std::strlen(waiting));
      autotypeStep(s);
    }
    return typed;
  }

  fs::path directory;
  // Members are initialised in the order they are declared, so the session has to stay above the
  // references that are bound into it.
  std::unique_ptr<Session> session = std::make_unique<Session>();
  Session& s = *session;
  Cpc& cpc = s.machine;
  Typing& typing = s.typing;
  int& pcDriveEnabled = s.pcDrive.enabled;
  char (&statusDiscName)[kTextSize] = session->ui.statusDiscName;
  char (&statusDiscNameB)[kTextSize] = session->ui.statusDiscNameB;
  Z80State& z80 = cpc.z80;
  decltype(Cpc::discDrives)& discDrives = cpc.discDrives;
  DiscImage& discImage = discDrives[kDriveA];
};

// Options, bench and port are compared only when the verdict is run. A debugPort of -1 means that
// none was asked for; it can't be 0, which is accepted as a port.
struct ParseCase {
  std::vector<const char*> arguments;  // after the program name
  ArgumentsVerdict verdict;
  std::vector<ProgramOption> options;  // for ArgumentsVerdict::run
  bool bench = false;                  // for ArgumentsVerdict::run
  int debugPort = -1;                  // for ArgumentsVerdict::run
};

TEST(ProgramArgumentsTest, EachValueIsOneWholeArgument) {
  using K = OptionKind;
  // An option that takes a value takes the next argument whatever it looks like: "-run" "-disk" is
  // one option with the value "-disk", not a disc option lacking its value. Order and repeats are
  // kept in the result, so the last one can win when they are applied. CRTC type, model and port
  // are checked while parsing: port 65535 passes and 65536 is bad.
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
      {{"-tape", "games/hello.cdt"}, ArgumentsVerdict::run, {{K::tape, "games/hello.cdt"}}},
      {{"-tape"}, ArgumentsVerdict::bad, {}},
      {{"-crtc", "1", "--crtc", "0"}, ArgumentsVerdict::run, {{K::crtcType, "1"}, {K::crtcType, "0"}}},
      {{"-crtc", "2"}, ArgumentsVerdict::bad, {}},
      {{"--crtc", "one"}, ArgumentsVerdict::bad, {}},
      {{"-crtc", ""}, ArgumentsVerdict::bad, {}},
      {{"-crtc"}, ArgumentsVerdict::bad, {}},
      {{"-model", "464", "--model", "664", "-model", "6128"},
       ArgumentsVerdict::run,
       {{K::model, "464"}, {K::model, "664"}, {K::model, "6128"}}},
      {{"-model", "6129"}, ArgumentsVerdict::bad, {}},
      {{"--model", "cpc464"}, ArgumentsVerdict::bad, {}},
      {{"-model"}, ArgumentsVerdict::bad, {}},
      // --bench takes no value: what follows is the next option.
      {{"--bench", "-cmd", "cat"}, ArgumentsVerdict::run, {{K::cmd, "cat"}}, true},
      {{"-cmd", "cat", "-bench"}, ArgumentsVerdict::run, {{K::cmd, "cat"}}, true},
      {{"-cmd", "--bench"}, ArgumentsVerdict::run, {{K::cmd, "--bench"}}, false},
      {{"--benchmark"}, ArgumentsVerdict::bad, {}},
      {{"-debug-port", "1234", "-cmd", "cat"}, ArgumentsVerdict::run, {{K::cmd, "cat"}}, false, 1234},
      {{"--debug-port", "0"}, ArgumentsVerdict::run, {}, false, 0},
      {{"-debug-port", "65535", "--bench"}, ArgumentsVerdict::run, {}, true, 65535},
      {{"-debug-port", "65536"}, ArgumentsVerdict::bad, {}},
      {{"-debug-port", "-1"}, ArgumentsVerdict::bad, {}},
      {{"-debug-port", "12a"}, ArgumentsVerdict::bad, {}},
      {{"--debug-port", ""}, ArgumentsVerdict::bad, {}},
      {{"-debug-port"}, ArgumentsVerdict::bad, {}},
  };
  for (const ParseCase& c : cases) {
    // The parser expects the program's name first, as main receives it, so the case's own
    // arguments start at index 1.
    std::vector<const char*> argv = {"vireon"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    ProgramArguments parsed;
    std::string line;
    // The brackets make an empty argument, or one with blanks, visible in a failure message.
    for (const char* argument : c.arguments) line += std::string("[") + argument + "]";
    EXPECT_EQ(parseProgramArguments(static_cast<int>(argv.size()), argv.data(), parsed), c.verdict)
        << line;
    if (c.verdict == ArgumentsVerdict::run) {
      EXPECT_TRUE(parsed.options == c.options) << line;
      EXPECT_EQ(parsed.bench, c.bench) << line;
      EXPECT_EQ(parsed.debugPort, c.debugPort) << line;
    }
    // An error text goes with the bad verdict and no other; asking for help leaves it empty.
    EXPECT_EQ(parsed.error.empty(), c.verdict != ArgumentsVerdict::bad) << line;
  }
}

TEST_F(CommandLine, OptionsGiveTheTextToType) {
  using K = OptionKind;
  struct Case {
    std::vector<ProgramOption> options;
    const char* typed;
  };
  // The name given to -run is put in capitals after run" while the text of -cmd keeps its case;
  // both end with RETURN, even when the value is empty.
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
    // Without this the case with no option would still find the text of the case before it.
    clearAutotype(s);
    applyProgramOptions(s, c.options);
    EXPECT_EQ(std::string(typing.autotypeText), c.typed) << c.typed;
  }
}

TEST_F(CommandLine, DiscOptionInsertsTheWholePathAndNamesItInTheStatusLine) {
  // Switched on beforehand, so that the 0 expected at the end shows that inserting a disc switches
  // the PC drive off.
  pcDriveEnabled = 1;
  const std::string disc = writeDisc("my-games/A B-1.DSK");
  EXPECT_EQ(applyProgramOptions(s, {{OptionKind::disk, disc}, {OptionKind::run, "GAME"}}), 1);
  EXPECT_EQ(std::string(typing.autotypeText), "run\"GAME\r");
  // The name is the one given, dashes and blanks and all.
  EXPECT_EQ(std::string(discImage.path), disc);
  EXPECT_EQ(std::string(statusDiscName), disc);
  EXPECT_EQ(discImage.discLoaded, 1);
  EXPECT_EQ(pcDriveEnabled, 0);
}

// The error hook receives only the text, with no session or test to store it in, so the messages
// are gathered at namespace scope and cleared before each case.
std::vector<std::string> shownErrors;
void recordError(const char* text) { shownErrors.push_back(text); }

// A file an option cannot use is reported with its reason and changes nothing: the drive,
// the status line, the PC drive and the text to type stay as they were.
TEST_F(CommandLine, FileThatCannotServeIsReportedAndChangesNothing) {
  using K = OptionKind;
  // The platform hooks are shared by the whole program, not held in the session; they are put back
  // at the end so that later tests don't report here.
  platform.showError = recordError;
  const std::string disc = writeDisc("kept.dsk");
  const std::string text = writeFile("notes.txt", "cat\n");
  // The length is given because the literal holds zero bytes: without it the string would end
  // after "BM".
  const std::string picture = writeFile("picture.bmp", std::string("BM\0\0", 4));
  // A folder named like a disc image, so its name alone can't tell that it is unusable.
  fs::create_directories(directory / "folder.dsk");
  const std::string folder = (directory / "folder.dsk").string();
  const std::string missing = (directory / "nothere.dsk").string();
  struct Case {
    ProgramOption option;
    std::string message;
  };
  const std::string unreadable = "Erreur lecture fichier le fichier ";
  const Case cases[] = {
      {{K::disk, missing}, unreadable + missing + ".\nFichier introuvable."},
      {{K::diskB, folder}, unreadable + folder + ".\nC'est un répertoire."},
      {{K::disk, picture}, unreadable + picture + ".\nCe n'est pas une image de disquette (DSK)."},
      {{K::snapshot, disc}, unreadable + disc + ".\nCe n'est pas un snapshot (SNA)."},
      {{K::file, picture}, unreadable + picture + ".\nCe n'est pas un fichier texte."},
      {{K::file, missing}, unreadable + missing + ".\nFichier introuvable."},
      {{K::tape, missing}, unreadable + missing + ".\nFichier introuvable."},
      {{K::pcDrive, text}, "Impossible d'ouvrir le répertoire " + text + ".\nCe n'est pas un répertoire."},
  };
  for (const Case& c : cases) {
    // Puts a known disc, status name and text in place before the bad option is applied, so that
    // the checks below have something that could be lost. Inserting the disc also leaves the PC
    // drive off.
    ASSERT_EQ(applyProgramOptions(s, {{K::disk, disc}, {K::file, text}}), 1);
    shownErrors.clear();
    EXPECT_EQ(checkOptionFiles({c.option}), 0) << c.message;
    EXPECT_EQ(applyProgramOptions(s, {c.option}), 0) << c.message;
    // The same message is expected twice, once from checkOptionFiles, which gets no session, and
    // once from applyProgramOptions.
    EXPECT_EQ(shownErrors, (std::vector<std::string>{c.message, c.message}));
    EXPECT_EQ(std::string(statusDiscName), disc) << c.message;
    EXPECT_EQ(discDrives[kDriveA].discLoaded, 1) << c.message;
    EXPECT_EQ(std::string(discDrives[kDriveA].path), disc) << c.message;
    EXPECT_EQ(std::string(typing.autotypeText), "cat\n\r") << c.message;
    EXPECT_EQ(pcDriveEnabled, 0) << c.message;
  }
  platform = {};
}

TEST_F(CommandLine, PcDriveOptionServesTheFolderUntilADiscIsInserted) {
  const Settings& settings = s.settings;
  const std::string folder = (directory / "my files").string();
  fs::create_directories(folder);
  const std::string disc = writeDisc("x.dsk");
  const char* const argv[] = {"vireon", "--pc-drive", folder.c_str(), "-disk", disc.c_str()};
  ProgramArguments arguments;
  ASSERT_EQ(parseProgramArguments(5, argv, arguments), ArgumentsVerdict::run);
  ASSERT_EQ(arguments.options.size(), 2u);
  EXPECT_EQ(arguments.options[0], (ProgramOption{OptionKind::pcDrive, folder}));

  // The folder option goes alone first, to see the PC drive come on; the full list then switches
  // it on and, with the disc that follows, off again.
  applyProgramOptions(s, {arguments.options[0]});
  EXPECT_EQ(pcDriveEnabled, 1);
  EXPECT_EQ(std::string(settings.pcDriveDir), folder);
  applyProgramOptions(s, arguments.options);
  EXPECT_EQ(pcDriveEnabled, 0);

  // A folder that is not there changes nothing.
  applyProgramOptions(s, {{OptionKind::pcDrive, folder + "/gone"}});
  EXPECT_EQ(pcDriveEnabled, 0);
  // The earlier folder is still the one in the settings, so the path that failed was not stored.
  EXPECT_EQ(std::string(settings.pcDriveDir), folder);
}

// The CRTC type goes through the settings, as "#CRTC_TYPE" would give it.
TEST(ProgramArgumentsTest, CrtcOptionFitsTheType) {
  const auto session = std::make_unique<Session>();
  const Settings& settings = session->settings;
  const Crtc& crtc = session->machine.crtc;
  // Type 1 and then type 0: whichever type the session starts with, at least one of the two has to
  // change it.
  applyProgramOptions(*session, {{OptionKind::crtcType, "1"}});
  EXPECT_EQ(crtc.crtcType, kCrtcType1);
  EXPECT_EQ(settings.crtcType, 1);
  applyProgramOptions(*session, {{OptionKind::crtcType, "0"}});
  EXPECT_EQ(crtc.crtcType, kCrtcType0);
}

TEST(ProgramArgumentsTest, DriveBOptionHasTwoSpellings) {
  using K = OptionKind;
  // The word may have one or two dashes in front, with or without the one before "b". The -disk
  // ahead of it shows that the longer word is not taken for a second -disk.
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
  const std::string discA = writeDisc("a.dsk");
  const std::string discB = writeDisc("my-games/B-1.DSK");
  // Emptied so that the name found below can only come from this insertion.
  statusDiscNameB[0] = '\0';
  applyProgramOptions(s, {{OptionKind::disk, discA}, {OptionKind::diskB, discB}});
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
  ASSERT_EQ(saveSnapshot(cpc, path.c_str()), 1);
  // PC is changed after saving, so the 0x1234 expected below can only have come back from the
  // file.
  z80.PC = 0x0000;
  applyProgramOptions(s, {{OptionKind::snapshot, path}, {OptionKind::cmd, "x"}});
  EXPECT_EQ(z80.PC, 0x1234);
  EXPECT_EQ(std::string(typing.autotypeText), "x\r");
}

TEST_F(CommandLine, LongArgumentIsCut) {
  const std::string name(400, 'a');
  applyProgramOptions(s, {{OptionKind::run, name}});
  // The name is cut to 255 characters before run" and RETURN are added, so 260 are typed and the
  // RETURN is not lost.
  EXPECT_EQ(std::string(typing.autotypeText), "run\"" + std::string(255, 'A') + "\r");

  const std::string command(5000, 'b');
  applyProgramOptions(s, {{OptionKind::cmd, command}});
  // 4094 characters, the RETURN and the ending zero make 4096. The cut leaves room for the RETURN,
  // without which the command would not be entered.
  EXPECT_EQ(std::string(typing.autotypeText), std::string(4094, 'b') + "\r");
}

TEST_F(CommandLine, FileLinesKeepTheirLineFeedAndGetAReturn) {
  const std::string path = writeFile("prog.txt", "10 PRINT 1\n20 GOTO 10\nRUN\n");
  applyProgramOptions(s, {{OptionKind::file, path}});
  // The line feed that ends the file doesn't start another line: three lines give three RETURNs.
  EXPECT_EQ(std::string(typing.autotypeText), "10 PRINT 1\n\r20 GOTO 10\n\rRUN\n\r");

  const std::string crlf = writeFile("dos.txt", "LIST\r\nRUN");
  typeFile(s, crlf.c_str());
  // The carriage return of a CR LF pair is dropped, so "LIST" gives the same "\n\r" as in a file
  // with bare line feeds. "RUN" has no line feed and gets RETURN alone.
  EXPECT_EQ(std::string(typing.autotypeText), "LIST\n\rRUN\r");
}

TEST_F(CommandLine, FileOfAnyLengthIsTypedWhole) {
  // 1,000 lines of 49 characters and a line feed: 51 characters each once typed, twelve
  // times the text the typing holds at once.
  std::string contents;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    // The padding shrinks as the number grows, which keeps the length at 49: "0" is followed by a
    // blank and 47 x's, "9990" by a blank and 44.
    const std::string line = std::to_string(i * 10) + " " + std::string(49 - 1 - std::to_string(i * 10).size(), 'x');
    contents += line + "\n";
    expected += line + "\n\r";
  }
  ASSERT_EQ(typeFile(s, writeFile("long.txt", contents).c_str()), 1);
  EXPECT_EQ(drainTyping(), expected);

  // Lines are read 255 characters at a time: a longer one is typed in pieces, each with
  // RETURN; the last line needs no line feed.
  ASSERT_EQ(typeFile(s, writeFile("wide.txt", std::string(300, 'y') + "\nz").c_str()), 1);
  // The 300 y's come as 255 with RETURN but no line feed, since the line goes on, then as 45 with
  // both.
  EXPECT_EQ(drainTyping(), std::string(255, 'y') + "\r" + std::string(45, 'y') + "\n\rz\r");

  // A later option replaces the rest of the file.
  ASSERT_EQ(typeFile(s, writeFile("again.txt", contents).c_str()), 1);
  applyProgramOptions(s, {{OptionKind::cmd, "cat"}});
  // Had the source stayed open, the drained text would go on with the file's lines after "cat".
  EXPECT_EQ(typing.source, nullptr);
  EXPECT_EQ(drainTyping(), "cat\r");
}

TEST_F(CommandLine, MissingFileChangesNothing) {
  applyProgramOptions(s, {{OptionKind::cmd, "cat"}, {OptionKind::file, (directory / "absent.txt").string()}});
  EXPECT_EQ(std::string(typing.autotypeText), "cat\r");
}

}  // namespace

namespace {

// Returns nothing because ASSERT_NE can only be used in a void function; when it fails it leaves
// this helper, not the test that called it.
void writeText(const fs::path& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// -symbols gives the debugger its labels; without it a symbol file beside the disc does, the
// program's of -run first.
TEST_F(CommandLine, SymbolsComeFromTheOptionOrBesideTheDisc) {
  const fs::path named = directory / "labels.txt";
  writeText(named, "start equ &4000\nloop: &4010\n");
  const std::string disc = writeDisc("game.dsk");
  // Both symbol files lie beside the disc, one named after the disc and one after the program
  // "menu", so the label that is found tells which file was read.
  writeText(directory / "game.sym", "from_disc equ &5000\n");
  writeText(directory / "menu.sym", "from_program equ &6000\n");

  const char* const argv[] = {"vireon", "-disk", disc.c_str(), "--symbols", named.c_str()};
  ProgramArguments arguments;
  ASSERT_EQ(parseProgramArguments(5, argv, arguments), ArgumentsVerdict::run);
  ASSERT_EQ(arguments.options.size(), 2u);
  EXPECT_EQ(arguments.options[1], (ProgramOption{OptionKind::symbols, named.string()}));
  EXPECT_EQ(applyProgramOptions(s, arguments.options), 1);
  ASSERT_NE(findSymbol(s.debugger.symbols, "loop"), nullptr);
  EXPECT_EQ(findSymbol(s.debugger.symbols, "loop")->address, 0x4010);
  // With the option given, game.sym is not read as well, although it is beside the disc.
  EXPECT_EQ(findSymbol(s.debugger.symbols, "from_disc"), nullptr);

  const struct {
    std::vector<ProgramOption> options;
    const char* label;
  } cases[] = {
      {{{OptionKind::disk, disc}}, "from_disc"},
      {{{OptionKind::disk, disc}, {OptionKind::run, "menu"}}, "from_program"},
      {{{OptionKind::disk, disc}, {OptionKind::run, "other"}}, "from_disc"},
  };
  for (const auto& each : cases) {
    // Emptied before each case, or a label left by the one before could satisfy it. The program
    // "other" has no symbol file, so its case falls back to the disc's.
    s.debugger.symbols = {};
    applyProgramOptions(s, each.options);
    EXPECT_NE(findSymbol(s.debugger.symbols, each.label), nullptr) << each.label;
  }

  // A file that is not there is reported and leaves the labels as they were.
  const fs::path missing = directory / "gone.sym";
  EXPECT_EQ(applyProgramOptions(s, {{OptionKind::symbols, missing.string()}}), 0);
  EXPECT_NE(findSymbol(s.debugger.symbols, "from_disc"), nullptr);
}

}  // namespace
