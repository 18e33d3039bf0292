// The three models end to end, through the headless runner: each boots to its own BASIC from
// its own ROMs (named by #CPC_MODEL or --model, none by the file), the 464 reads its tape with
// RUN" and CAT and its disc only through a DDI-1, and a snapshot brings its model back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/headless_runner.h"
#include "support/paths.h"

namespace {

namespace fs = std::filesystem;
using headless::hasLine;
using headless::ToolResult;

// The Multiface is the only ROM the files below name: the others are the model's own.
std::string modelConfig(const std::string& lines) {
  return "Settings of a model\n#ROM_MULTI  roms/mf2.rom\n" + lines;
}

// A program that shows its run and whether the disc controller answers at &FB7E (128 when it
// waits for a command, 255 for the empty bus).
constexpr const char* kProgram = "10 FOR i=1 TO 3:PRINT i*7;:NEXT:PRINT \"FDC\";INP(&FB7E)\nRUN\n";

class Models : public headless::RunnerDirectory {
 protected:
  ToolResult run(const std::string& config, std::vector<std::string> arguments) {
    writeFile("CONFIG.CPC", modelConfig(config));
    return headless(arguments);
  }

  // A tape holding a program that prints one line, as vireon-tape writes it.
  void makeTape() {
    writeFile("hello.bas", "10 PRINT \"HELLO FROM TAPE\"\n");
    const ToolResult made =
        runTool("tape", {"hello.cdt", "--name", "HELLO", "--type", "ascii", "hello.bas"});
    ASSERT_EQ(made.status, 0) << made.err;
  }
};

struct BootCase {
  const char* name;
  const char* config;
  std::vector<std::string> arguments;  // before --file
  const char* machine;  // the first banner line
  const char* basic;
  int fdc;
};

TEST_F(Models, EachBootsToItsBasicAndRunsAProgram) {
  const BootCase cases[] = {
      {"464", "#CPC_MODEL  464\n", {}, " Amstrad 64K Microcomputer  (f1)", " BASIC 1.0", 255},
      {"English 464", "#CPC_MODEL  464\n#LANGUAGE  EN\n", {}, " Amstrad 64K Microcomputer  (v1)",
       " BASIC 1.0", 255},
      {"464 with a DDI-1", "#CPC_MODEL  464\n#DISC_INTERFACE  1\n", {},
       " Amstrad 64K Microcomputer  (f1)", " BASIC 1.0", 128},
      {"664", "#CPC_MODEL  664\n", {}, " Amstrad 64K Microcomputer  (v2)", " BASIC 1.1", 128},
      {"6128", "#CPC_MODEL  6128\n", {}, " Amstrad 128K Microcomputer  (f3)", " BASIC 1.1", 128},
      {"--model 464 over a file of the 6128", "#CPC_MODEL  6128\n", {"--model", "464"},
       " Amstrad 64K Microcomputer  (f1)", " BASIC 1.0", 255},
      {"--model 664 over a file naming no model", "", {"--model", "664"},
       " Amstrad 64K Microcomputer  (v2)", " BASIC 1.1", 128},
  };
  writeFile("program.bas", kProgram);
  for (const BootCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = c.arguments;
    for (const char* more : {"--file", "program.bas", "--frames", "400", "--screen-text"}) {
      arguments.push_back(more);
    }
    // A file naming no model names no ROMs either: the 6128's of the usual lines are used.
    const ToolResult result =
        run(std::string(c.config[0] ? "" : romSettings(directory.string())) + c.config, arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(hasLine(result.out, c.machine)) << result.out;
    EXPECT_TRUE(hasLine(result.out, c.basic)) << result.out;
    EXPECT_TRUE(hasLine(result.out, " 7  14  21 FDC " + std::to_string(c.fdc))) << result.out;
    EXPECT_EQ(result.err, "");
  }
}

// The shipped sample settings of each model, copied to CONFIG.CPC.
TEST_F(Models, TheSampleSettingsBootTheirModel) {
  const std::pair<const char*, const char*> samples[] = {
      {"CONFIG-464.CPC", " BASIC 1.0"},
      {"CONFIG-664.CPC", " Amstrad 64K Microcomputer  (v2)"},
  };
  for (const auto& [sample, banner] : samples) {
    SCOPED_TRACE(sample);
    writeFile("CONFIG.CPC", headless::readText(fs::path(sourceDir()) / sample));
    const ToolResult result = headless({"--frames", "150", "--screen-text"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(hasLine(result.out, banner)) << result.out;
    EXPECT_TRUE(hasLine(result.out, "Ready")) << result.out;
  }
}

TEST_F(Models, AnUnknownModelOptionIsABadArgument) {
  const ToolResult result = run("#CPC_MODEL  464\n", {"--model", "6129", "--frames", "5"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "vireon-headless: model 464, 664 or 6128: 6129\nsee vireon-headless --help\n");
}

TEST_F(Models, AModelWhoseRomsAreMissingDoesNotStart) {
  const ToolResult result = run("#CPC_MODEL  464\n#ROM_INF  roms/os464xx.rom\n", {"--frames", "5"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Roms du CPC non trouvées\nroms/os464xx.rom\n");
}

// The 464's firmware reads the tape itself: RUN" and CAT need no |TAPE, which it does not know.
struct TapeCase {
  const char* name;
  const char* command;
  const char* shown;  // once the key is pressed at the prompt
};

TEST_F(Models, The464ReadsItsTapeWithRunAndCat) {
  makeTape();
  const TapeCase cases[] = {
      {"RUN\"", "run\\\"", "HELLO FROM TAPE"},
      {"CAT", "cat", "HELLO            block 1 * Ok"},
  };
  for (const TapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("tape.script", std::string("tape hello.cdt\n"
                                         "wait text \"Ready\" within 200\n"
                                         "type \"") + c.command + "\\r\"\n"
                             "wait text \"Press PLAY then any key:\" within 200\n"
                             "wait frames 5\n"
                             "press SPACE for 5\n"
                             "wait text \"" + c.shown + "\" within 1500\n");
    const ToolResult result = run("#CPC_MODEL  464\n", {"--script", "tape.script", "--screen-text"});
    EXPECT_EQ(result.status, 0) << result.err << result.out;
    EXPECT_TRUE(hasLine(result.out, c.shown)) << result.out;
  }
}

// Without a DDI-1 there is no AMSDOS: its commands are unknown; with one, CAT lists the disc.
TEST_F(Models, The464ReadsADiscOnlyWithADiscInterface) {
  writeFile("hello.bas", "10 PRINT \"HELLO FROM DISC\"\n");
  ASSERT_EQ(dsk({"new", "games.dsk"}).status, 0);
  ASSERT_EQ(dsk({"put", "games.dsk", "hello.bas", "--name", "HELLO.BAS"}).status, 0);
  const std::vector<std::string> arguments = {"--disk", "games.dsk", "--cmd", "|disc:cat",
                                              "--frames", "400", "--screen-text"};
  ToolResult result = run("#CPC_MODEL  464\n", arguments);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(hasLine(result.out, "Unknown command")) << result.out;
  EXPECT_FALSE(hasLine(result.out, "HELLO   .BAS   1K")) << result.out;

  result = run("#CPC_MODEL  464\n#DISC_INTERFACE  1\n", arguments);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(hasLine(result.out, "Drive A: user  0")) << result.out;
  EXPECT_TRUE(hasLine(result.out, "HELLO   .BAS   1K")) << result.out;
}

// Saved on a 464, the file names its model (version 2, machine type 0) and 64 KiB of RAM; a
// 6128 that loads it becomes a 464 again, its empty disc bus and its BASIC variable back.
TEST_F(Models, ASnapshotSavedOnA464LoadsBackAsA464) {
  ToolResult result =
      run("#CPC_MODEL  464\n", {"--cmd", "a=1234", "--frames", "200", "--save-snapshot", "464.sna"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string file = read("464.sna");
  ASSERT_EQ(file.size(), 256u + 65536u);
  EXPECT_EQ(file[0x10], 2) << "version";
  EXPECT_EQ(file[0x6D], 0) << "machine type";
  EXPECT_EQ(static_cast<uint8_t>(file[0x6B]) | file[0x6C] << 8, 64) << "memory size in KiB";

  result = run(romSettings(directory.string()),
               {"--snapshot", "464.sna", "--cmd", "PRINT a;INP(&FB7E)", "--frames", "300",
                "--screen-text", "--save-snapshot", "again.sna"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(hasLine(result.out, " 1234  255")) << result.out;
  EXPECT_EQ(result.err, "");
  // Saved again there, it is still a 464's file.
  const std::string again = read("again.sna");
  ASSERT_EQ(again.size(), 256u + 65536u);
  EXPECT_EQ(again[0x10], 2);
  EXPECT_EQ(again[0x6D], 0);

  // Without the 464's ROMs the load is refused with the file it lacks.
  fs::remove(directory / "roms" / "os464fr.rom");
  result = run(romSettings(directory.string()), {"--snapshot", "464.sna", "--frames", "10"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Roms du CPC non trouvées\nroms/os464fr.rom\n");
}

// A 6128's file (version 1, which names no model) loads into the 464 it is given, with a
// warning for the RAM the 464 does not have; the machine stays a 464.
TEST_F(Models, A6128SnapshotOnA464WarnsOfTheRamItLacks) {
  ToolResult result = run(romSettings(directory.string()),
                          {"--frames", "100", "--save-snapshot", "6128.sna"});
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(read("6128.sna").size(), 256u + 2 * 65536u);
  result = run("#CPC_MODEL  464\n",
               {"--snapshot", "6128.sna", "--frames", "10", "--save-snapshot", "after.sna"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "Le snapshot remplit 128 Ko de mémoire, le CPC 464 n'en a que 64 Ko.\n");
  const std::string after = read("after.sna");
  ASSERT_EQ(after.size(), 256u + 65536u);
  EXPECT_EQ(after[0x6D], 0);
}

}  // namespace
