// The script verbs state save and state load: machines kept in memory by name within a run,
// gone back to as often as the script says, and the scripts refused for a state no earlier
// line saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless_runner.h"

namespace {

using headless::hasLine;
using headless::splitLines;
using headless::ToolResult;
using headless::report;

class States : public headless::RunnerDirectory {};

// The frames after the load are those after the save, numbered from the saved frame again,
// and both are the frames of a run that never went back; the result line counts every frame
// run.
TEST_F(States, ALoadGoesBackToTheSavedFrame) {
  const ToolResult straight = headless({"--frames", "150", "--frame-hashes"});
  ASSERT_EQ(straight.status, 0) << report(straight);
  const ToolResult result =
      headless({"--frame-hashes", "--result-line", "--do", "wait frames 100", "--do",
                "state save middle", "--do", "wait frames 50", "--do", "state load middle", "--do",
                "wait frames 50"});
  ASSERT_EQ(result.status, 0) << report(result);
  const std::vector<std::string> lines = splitLines(result.out);
  const std::vector<std::string> expected = splitLines(straight.out);
  ASSERT_EQ(lines.size(), 201u) << report(result);
  ASSERT_EQ(expected.size(), 150u);
  for (size_t k = 0; k < 150; ++k) EXPECT_EQ(lines[k], expected[k]) << "before the load";
  for (size_t k = 0; k < 50; ++k) EXPECT_EQ(lines[150 + k], expected[100 + k]) << "after it";
  EXPECT_EQ(lines[200], "--do: pass (200 frames)");
}

// Two inputs tried from one point: the second sees nothing of the first.
TEST_F(States, SeveralInputsFromOnePoint) {
  const ToolResult result = headless(
      {"--screen-text", "--do", "wait text \"Ready\" within 200", "--do", "state save prompt",
       "--do", "type \"PRINT 6*7\\r\"", "--do", "wait text \" 42\" within 100", "--do",
       "state load prompt", "--do", "type \"PRINT 5*5\\r\"", "--do",
       "wait text \" 25\" within 100", "--do", "state load prompt", "--do",
       "type \"PRINT 3*3\\r\"", "--do", "wait text \" 9\" within 100"});
  ASSERT_EQ(result.status, 0) << report(result);
  EXPECT_TRUE(hasLine(result.out, " 9")) << report(result);
  EXPECT_FALSE(hasLine(result.out, " 42")) << report(result);
  EXPECT_FALSE(hasLine(result.out, " 25")) << report(result);
}

// A disc written after the save is as it was once the state is loaded: the state holds the
// discs too. (The firmware takes typed keys again some time after a save.)
TEST_F(States, TheDiscsComeBackWithTheState) {
  ASSERT_EQ(dsk({"new", "blank.dsk"}).status, 0);
  const ToolResult result = headless(
      {"--disk", "blank.dsk", "--screen-text", "--do", "wait text \"Ready\" within 200", "--do",
       "state save empty", "--do", "type \"save \\\"kept\\\"\\r\"", "--do", "wait frames 400",
       "--do", "type \"cat\\r\"", "--do", "wait text \"KEPT    .BAS\" within 300", "--do",
       "state load empty", "--do", "type \"cat\\r\"", "--do", "wait text \"K free\" within 300"});
  ASSERT_EQ(result.status, 0) << report(result);
  EXPECT_TRUE(hasLine(result.out, "178K free")) << report(result);
  EXPECT_EQ(result.out.find("KEPT"), std::string::npos) << report(result);
}

struct BadLine {
  const char* line;
  const char* said;
};

TEST_F(States, AStateNoEarlierLineSavesRefusesTheScript) {
  const BadLine cases[] = {
      {"state load nowhere", "no earlier line saves a state named nowhere"},
      {"state save", "one state name, a word"},
      {"state save a b", "one state name, a word"},
      {"state save \"a\"", "one state name, a word"},
      {"state keep a", "unknown command state"},
  };
  for (const BadLine& bad : cases) {
    SCOPED_TRACE(bad.line);
    const ToolResult result = headless({"--do", bad.line});
    EXPECT_EQ(result.status, 2) << report(result);
    EXPECT_EQ(result.err, "vireon-headless: --do 1: " + std::string(bad.line) + ": " + bad.said +
                              "\n");
    EXPECT_EQ(result.out, "");
  }
  // A load before the line that saves is refused too, and so is the whole script: nothing runs.
  writeFile("late.script", "state load later\nwait frames 5\nstate save later\n");
  const ToolResult late = headless({"--script", "late.script", "--frame-hashes"});
  EXPECT_EQ(late.status, 2) << report(late);
  EXPECT_EQ(late.err, "vireon-headless: late.script:1: state load later: no earlier line saves a "
                      "state named later\n");
  EXPECT_EQ(late.out, "");
}

TEST_F(States, HelpListsTheVerbsAndTheExactForm) {
  const ToolResult help = headless({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"state save NAME", "state load NAME", "--exact-snapshot"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
}

}  // namespace
