// vireon-headless end to end: with #STOP_ON_UNKNOWN 1 an opcode without an instruction stops
// the machine for the debugger unless the screen is small, and the listing of memory after the
// run.
#include <string>
#include <vector>

#include "support/headless_runner.h"

namespace {

using headless::hasLine;
using headless::splitLines;
using headless::ToolResult;

class HeadlessDebugger : public headless::RunnerDirectory {};

// ED FF then RET at &4000, called from BASIC.
constexpr char kUnassignedEd[] = "POKE &4000,&ED:POKE &4001,&FF:POKE &4002,&C9:CALL &4000";

TEST_F(HeadlessDebugger, UnassignedEdStopsTheMachineWhenAskedUnlessTheScreenIsSmall) {
  struct Case {
    const char* stop;
    const char* smallScreen;
    int status;
  };
  for (const Case& c : {Case{"1", "0", 3}, Case{"1", "1", 0}, Case{"0", "0", 0}}) {
    const std::string settings = std::string("#STOP_ON_UNKNOWN  ") + c.stop + "\n" +
                                 "#SMALL_SCREEN  " + c.smallScreen + "\n";
    writeConfig(settings);
    const ToolResult result = headless(
        {"--cmd", kUnassignedEd, "--frames", "600", "--screen-text", "--disassemble", "4000:2"});
    const std::string context = settings + result.err + result.out;
    EXPECT_EQ(result.status, c.status) << context;

    // The listing is of memory as the run left it, whether it stopped or not.
    const std::vector<std::string> lines = splitLines(result.out);
    ASSERT_GE(lines.size(), 2u) << context;
    EXPECT_EQ(lines[lines.size() - 2], "4000  ED FF        ????") << context;
    EXPECT_EQ(lines[lines.size() - 1], "4002  C9           RET") << context;

    // BASIC is back after the CALL only when the machine ran on.
    size_t call = 0;
    while (call + 1 < lines.size() && lines[call] != ",&C9:CALL &4000") ++call;
    ASSERT_LT(call + 1, lines.size()) << context;
    EXPECT_EQ(lines[call + 1], c.status == 0 ? "Ready" : "") << context;
    if (c.status == 0) {
      EXPECT_EQ(result.err, "") << context;
      continue;
    }
    // Stopped after the two-byte no-operation, on the RET.
    const std::vector<std::string> panel = splitLines(result.err);
    ASSERT_EQ(panel.size(), 3u) << context;
    EXPECT_EQ(panel[1].size(), 73u);
    EXPECT_EQ(panel[1].substr(0, 9), " PC=4002 ") << context;
    EXPECT_EQ(panel[2].size(), 73u);
    EXPECT_EQ(panel[2].substr(12, 4), "C9  ") << context;
    EXPECT_EQ(panel[2].substr(52, 21), "RET                  ") << context;
  }
}

TEST_F(HeadlessDebugger, ListingWrapsAtTheTopOfMemoryAndDefaultsToSixteenLines) {
  ToolResult result = headless({"--frames", "100", "--disassemble", "FFFF:2"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<std::string> lines = splitLines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out;
  // The screen's last byte, unused and cleared, is a NOP.
  EXPECT_EQ(lines[0], "FFFF  00           NOP");
  EXPECT_EQ(lines[1].substr(0, 6), "0000  ");

  result = headless({"--frames", "100", "--disassemble", "&4000"});
  EXPECT_EQ(splitLines(result.out).size(), 16u) << result.out;
}

TEST_F(HeadlessDebugger, NewOptionsAreListedAndTheirBadValuesGiveStatusTwo) {
  const ToolResult help = headless({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--disk", "--save-disc", "--disassemble"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--disk"},
           {"--save-disc", "oui"},
           {"--save-disc"},
           {"--disassemble", "10000"},
           {"--disassemble", "G000"},
           {"--disassemble", "4000:0"},
           {"--disassemble", "4000:"},
           {"--disassemble", "4000:2x"},
           {"--disassemble", "-4000"}}) {
    const ToolResult result = headless(arguments);
    const std::string context = arguments[0] + " " + (arguments.size() > 1 ? arguments[1] : "");
    EXPECT_EQ(result.status, 2) << context;
    EXPECT_NE(result.err.find("\nsee vireon-headless --help\n"), std::string::npos) << context;
  }
}

}  // namespace
