// Exact snapshots through the headless runner: a run split in two, its first part saved in the
// exact form and its second run by a new process that loads it, gives the frame hashes
// (picture, registers and RAM) of the same run made straight, at the BASIC prompt after
// 10,000 frames and in the middle of a program's load from a disc and from a tape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless_runner.h"
#include "support/workloads.h"

namespace {

using headless::splitLines;
using headless::ToolResult;
using headless::report;

// The lines of --frame-hashes without their frame numbers.
std::vector<std::string> hashes(const std::string& out) {
  std::vector<std::string> lines = splitLines(out);
  for (std::string& line : lines) line.erase(0, line.find(' ') + 1);
  return lines;
}

// A BASIC listing on tape, loaded with |TAPE and RUN"" once the prompt is up: typed at frame
// 150, its blocks play from about frame 270 to 600.
const char kTapeProgram[] = "10 MODE 1:FOR i=1 TO 40:PRINT i,i*i:NEXT\n20 PRINT \"TAPE DONE\"\n";
const std::vector<std::string> kTapeLoad = {
    "--do", "at 150 type \"|tape\\r\"", "--do", "at 180 type \"run\\\"\\\"\\r\"",
    "--do", "at 220 press SPACE for 3"};

struct Split {
  const char* name;
  const char* medium;  // "", "disc" or "tape"
  int at;              // the frame after which the run is saved
  int total;
};

class ExactSnapshot : public headless::RunnerDirectory,
                      public ::testing::WithParamInterface<Split> {
 protected:
  // The workload's media, made with the repository's tools, and what puts them in.
  std::vector<std::string> media(const std::string& medium) {
    if (medium == "disc") {
      writeFile("demo.bas", kDiscProgram);
      EXPECT_EQ(dsk({"new", "demo.dsk"}).status, 0);
      EXPECT_EQ(dsk({"put", "demo.dsk", "demo.bas", "--name", "DEMO.BAS"}).status, 0);
      return {"--disk", "demo.dsk"};
    }
    if (medium == "tape") {
      writeFile("prog.txt", kTapeProgram);
      EXPECT_EQ(runTool("tape", {"--baud", "2000", "prog.cdt", "--type", "ascii", "--name",
                                 "PROG", "prog.txt"})
                    .status,
                0);
      return {"--tape", "prog.cdt"};
    }
    return {};
  }
  // How the workload starts: typed options or script lines.
  static std::vector<std::string> start(const std::string& medium) {
    if (medium == "disc") return {"--run", "demo"};
    if (medium == "tape") return kTapeLoad;
    return {};
  }
};

TEST_P(ExactSnapshot, ASplitRunGivesTheFramesOfTheStraightRun) {
  const Split split = GetParam();
  const std::vector<std::string> inserted = media(split.medium);
  std::vector<std::string> straight = inserted;
  for (const std::string& a : start(split.medium)) straight.push_back(a);
  std::vector<std::string> first = straight;
  // The straight run leaves the disc as it was; the first part saves what it wrote on it.
  const std::string end = std::to_string(split.total);
  for (const char* a : {"--frame-hashes", "--do"}) straight.push_back(a);
  straight.push_back("at " + end + " release all");
  const ToolResult whole = headless(straight);
  ASSERT_EQ(whole.status, 0) << report(whole);
  const std::vector<std::string> expected = hashes(whole.out);
  ASSERT_EQ(expected.size(), static_cast<size_t>(split.total));

  for (const char* a : {"--exact-snapshot", "--save-disc", "yes", "--do"}) first.push_back(a);
  first.push_back("at " + std::to_string(split.at) + " save-snapshot part.sna");
  const ToolResult saved = headless(first);
  ASSERT_EQ(saved.status, 0) << report(saved);

  std::vector<std::string> second = inserted;
  for (const std::string& a : {std::string("--snapshot"), std::string("part.sna"),
                               std::string("--frame-hashes"), std::string("--frames"),
                               std::to_string(split.total - split.at)}) {
    second.push_back(a);
  }
  const ToolResult resumed = headless(second);
  ASSERT_EQ(resumed.status, 0) << report(resumed);
  const std::vector<std::string> actual = hashes(resumed.out);
  ASSERT_EQ(actual.size(), static_cast<size_t>(split.total - split.at));
  for (size_t k = 0; k < actual.size(); ++k) {
    ASSERT_EQ(actual[k], expected[split.at + k])
        << "first difference at frame " << split.at + k + 1 << " (picture, registers and RAM)";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Workloads, ExactSnapshot,
    ::testing::Values(Split{"BootAt10000", "", 10000, 20000},
                      Split{"DiscProgramAt10000", "disc", 10000, 20000},
                      // The motor turns between two commands, then a sector is being read.
                      Split{"DiscLoadAt150", "disc", 150, 700},
                      Split{"DiscLoadAt175", "disc", 175, 700},
                      Split{"TapeLoadAt300", "tape", 300, 800},
                      Split{"TapeLoadAt450", "tape", 450, 800}),
    [](const ::testing::TestParamInfo<Split>& info) { return std::string(info.param.name); });

}  // namespace
