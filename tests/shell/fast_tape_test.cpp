// "#TAPE_TURBO": a program on a tape, made by vireon-tape or saved by the emulator, loads to
// the same machine with the fast loading on and off, since only the host's waiting changes;
// on, the frames the motor plays the tape through wait for no host time. The host clock is
// the test's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hostio/platform.h"
#include "platform/headless_platform.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "support/headless_runner.h"
#include "tape/cassette.h"
#include "z80/z80.h"

namespace {

constexpr int kFrames = 1200;

// A host clock that moves only when slept on, a millisecond for each sleep or yield.
uint32_t fakeMilliseconds;

int answerNo(const char*, const char*) { return 0; }

struct LoadRun {
  std::vector<uint8_t> ram;
  Z80State registers;
  uint32_t hostMilliseconds;  // waited in all
  int pacedFrames;            // the frames that waited
  int playingFrames;          // the frames that ended with the tape playing
};

constexpr char kProgram[] = "10 FOR I=0 TO 99:POKE &8000+I,I*2+1:NEXT\r\n20 GOTO 20\r\n";

class FastTapeLoad : public headless::RunnerDirectory,
                     public ::testing::WithParamInterface<const char*> {
 protected:
  // The program on POKES.CDT as vireon-tape writes it, or on POKES.WAV as the emulator saves
  // it; the tape's name.
  std::string makeTape() {
    if (std::string(GetParam()) == "cdt") {
      writeFile("pokes.bas", kProgram);
      const headless::ToolResult made = runTool(
          "tape", {"--baud", "2000", "POKES.CDT", "--name", "POKES", "--type", "ascii", "pokes.bas"});
      EXPECT_EQ(made.status, 0) << made.err;
      return "POKES.CDT";
    }
    // The firmware asks for a key once it has started the motor: the empty lines type it.
    writeFile("save.txt", std::string(kProgram) + "|tape\nsave\"pokes\"\n\n\n");
    const headless::ToolResult saved =
        headless({"--record-tape", "POKES.WAV", "--file", "save.txt", "--frames", "1500",
                  "--screen-text"});
    EXPECT_TRUE(headless::hasLine(saved.out, "Saving POKES block 1")) << saved.out << saved.err;
    return "POKES.WAV";
  }

  // Loads and runs the tape's program for kFrames frames from power-on.
  LoadRun load(const std::string& tape, int tapeTurbo) {
    writeConfig("#TAPE_TURBO  " + std::to_string(tapeTurbo) + "\n");
    const auto session = std::make_unique<Session>();
    Session& s = *session;
    installHeadlessPlatform(HeadlessPacing::none, answerNo);
    EXPECT_EQ(startMachine(s, (directory / "CONFIG.CPC").c_str()), 1);
    fakeMilliseconds = 0;
    platform.milliseconds = [] { return fakeMilliseconds; };
    platform.sleepMilliseconds = [](int) { ++fakeMilliseconds; };
    EXPECT_EQ(runTape(s, (directory / tape).c_str()), 1);
    LoadRun run{};
    for (int frame = 0; frame < kFrames; ++frame) {
      const uint32_t before = fakeMilliseconds;
      runMainLoop(s, 1);
      run.pacedFrames += fakeMilliseconds != before;
      run.playingFrames += tapePlaying(s.machine);
    }
    run.ram.assign(s.machine.ram, s.machine.ram + sizeof s.machine.ram);
    run.registers = s.machine.z80;
    run.hostMilliseconds = fakeMilliseconds;
    stopMachine(s.machine);
    return run;
  }
};

TEST_P(FastTapeLoad, LoadsTheSameMachineInAFractionOfTheHostTime) {
  const std::string tape = makeTape();
  const LoadRun paced = load(tape, 0);
  const LoadRun fast = load(tape, 1);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(paced.ram[0x8000 + i], i * 2 + 1) << "the program loaded and ran, byte " << i;
  }
  EXPECT_TRUE(fast.ram == paced.ram);
  EXPECT_EQ(fast.registers.PC, paced.registers.PC);
  EXPECT_EQ(fast.registers.SP, paced.registers.SP);
  EXPECT_EQ(fast.playingFrames, paced.playingFrames);
  EXPECT_GT(paced.playingFrames, 100) << "a load of seconds";
  EXPECT_LT(paced.playingFrames, kFrames - 100) << "the program ran after it";

  EXPECT_EQ(paced.pacedFrames, kFrames);
  EXPECT_EQ(fast.pacedFrames, kFrames - fast.playingFrames);
  // Each paced frame waits its 20 ms; the playing ones no time at all.
  EXPECT_NEAR(paced.hostMilliseconds, 20.0 * kFrames, kFrames);
  EXPECT_NEAR(fast.hostMilliseconds, 20.0 * fast.pacedFrames, fast.pacedFrames);
  std::printf("%s: %d frames, %d of them playing the tape: %u ms waited paced, %u ms fast\n",
              tape.c_str(), kFrames, fast.playingFrames, paced.hostMilliseconds,
              fast.hostMilliseconds);
}

INSTANTIATE_TEST_SUITE_P(Tapes, FastTapeLoad, ::testing::Values("cdt", "wav"));

}  // namespace
