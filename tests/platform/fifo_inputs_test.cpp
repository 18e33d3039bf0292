// A FIFO named as any input (the settings file, a ROM, a disc, a snapshot, a tape, the files of
// vireon-dsk and vireon-cpm) is refused at once with a message naming it: nothing waits for a
// writer that never comes. A timeout turns a wait into a failed run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/headless_runner.h"

namespace {

using headless::ToolResult;

struct InputCase {
  const char* name;
  const char* tool;
  std::vector<std::string> arguments;  // "FIFO" stands for the FIFO's name
  bool romSetting;                     // the FIFO is named in the settings as the lower ROM
  const char* message;                 // a part of the message ("FIFO": the FIFO's name)
  int status;                          // the exit status, as for any unreadable file
};

const InputCase kInputs[] = {
    {"Config", "headless", {"--config", "FIFO", "--frames", "1"}, false,
     "Fichier de configuration du CPC non trouvé.", 1},
    {"Rom", "headless", {"--frames", "1"}, true, "FIFO", 1},
    {"Disk", "headless", {"--disk", "FIFO", "--frames", "1"}, false, "FIFO", 1},
    {"Snapshot", "headless", {"--snapshot", "FIFO", "--frames", "1"}, false, "FIFO", 1},
    {"Tape", "headless", {"--tape", "FIFO", "--frames", "1"}, false, "FIFO", 1},
    {"DskImage", "dsk", {"ls", "FIFO"}, false, "FIFO", 1},
    {"DskHostFile", "dsk", {"put", "blank.dsk", "FIFO", "--name", "F.TXT"}, false, "FIFO", 1},
    {"CpmProgram", "cpm", {"FIFO"}, false, "FIFO", 1},
};

class FifoInput : public headless::RunnerDirectory,
                  public ::testing::WithParamInterface<InputCase> {};

TEST_P(FifoInput, IsRefusedAtOnceWithAMessage) {
  const InputCase& c = GetParam();
  const std::string fifo = "input.fifo";
  ASSERT_EQ(mkfifo((directory / fifo).c_str(), 0644), 0);
  if (c.romSetting) writeConfig("#ROM_INF  " + (directory / fifo).string() + "\n");
  ASSERT_EQ(dsk({"new", "blank.dsk"}).status, 0);
  std::vector<std::string> arguments = c.arguments;
  for (std::string& argument : arguments) {
    if (argument == "FIFO") argument = fifo;
  }
  shellPrefix = "timeout 60 ";

  const ToolResult result = runTool(c.tool, arguments);

  EXPECT_NE(result.status, 124) << "the run waited on the FIFO";
  EXPECT_EQ(result.status, c.status) << result.err;
  const std::string message = c.message == std::string("FIFO") ? fifo : c.message;
  EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  EXPECT_EQ(headless::fs::status(directory / fifo).type(), headless::fs::file_type::fifo);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FifoInput, ::testing::ValuesIn(kInputs),
                         [](const auto& info) { return std::string(info.param.name); });

class CpmRun : public headless::RunnerDirectory {};

TEST_F(CpmRun, AFolderIsRefused) {
  headless::fs::create_directory(directory / "folder.com");
  const ToolResult result = runTool("cpm", {"folder.com"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vireon-cpm: cannot read folder.com: a folder, not a regular file\n");
}

// Nothing in vireon-cpm raises an interrupt: a HALT, after DI or EI, would wait for ever.
TEST_F(CpmRun, AHaltEndsTheRunAsAFailure) {
  struct HaltCase {
    std::string program;
    const char* message;
  };
  const HaltCase cases[] = {
      {"\xF3\x76", "vireon-cpm: the program halted at 0101 (interrupts off): no interrupt comes "
                   "here to wake it\n"},
      {std::string("\x00\xFB\x76", 3), "vireon-cpm: the program halted at 0102 (interrupts on): no interrupt "
                       "comes here to wake it\n"},
  };
  for (const HaltCase& c : cases) {
    writeFile("halt.com", c.program);
    shellPrefix = "timeout 60 ";
    const ToolResult result = runTool("cpm", {"halt.com"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.message);
  }
}

}  // namespace
