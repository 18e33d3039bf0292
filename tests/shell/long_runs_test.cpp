// Runs as long as a user asks for: frame, cycle and sample counts past 2^32 cycles, a day of
// emulated time, and a tape recording that reaches the largest WAV file.
// VIREON_SKIP_LONG_RUNS=1 (set by the slower sanitizer pass) leaves out the million-frame runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "bus/ppi.h"
#include "media/tape_file.h"
#include "platform/headless_platform.h"
#include "hostio/platform.h"
#include "shell/command_line.h"
#include "shell/loop_state.h"
#include "shell/main_loop.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "support/headless_runner.h"
#include "support/paths.h"
#include "support/power_on.h"
#include "support/recording_step.h"
#include "tape/cassette.h"
#include "video/render.h"
#include "video/screen_text.h"
#include "z80/z80.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kFirmwareFrameCycles = 312 * 64;
constexpr int kMillion = 1'000'000;

bool longRunsSkipped() {
  const char* skip = std::getenv("VIREON_SKIP_LONG_RUNS");
  return skip && std::strcmp(skip, "1") == 0;
}

int answerNo(const char*, const char*) { return 0; }

class LongHeadlessRun : public headless::RunnerDirectory,
                        public ::testing::WithParamInterface<int> {};

// The runner reports the frames asked for and their emulated time: each frame of the
// firmware's screen lasts 19,968 microseconds.
TEST_P(LongHeadlessRun, ReportsTheFramesAskedFor) {
  const int frames = GetParam();
  if (frames >= kMillion && longRunsSkipped()) GTEST_SKIP() << "VIREON_SKIP_LONG_RUNS=1";
  const headless::ToolResult result =
      headless({"--frames", std::to_string(frames), "--bench", "--screen-text"});
  ASSERT_EQ(result.status, 0) << result.err;
  int reported = 0;
  double emulated = 0;
  double host = 0;
  double speed = 0;
  const size_t bench = result.out.find("frames=");
  ASSERT_NE(bench, std::string::npos) << result.out;
  ASSERT_EQ(std::sscanf(result.out.c_str() + bench, "frames=%d emulated_s=%lf host_s=%lf speed=%lfx",
                        &reported, &emulated, &host, &speed),
            4)
      << result.out;
  EXPECT_EQ(reported, frames);
  EXPECT_NEAR(emulated, frames * (kFirmwareFrameCycles / 1e6), frames * 2e-5);
  EXPECT_TRUE(headless::hasLine(result.out, "Ready")) << result.out;
  std::printf("%d frames: %.1f emulated seconds in %.1f host seconds\n", frames, emulated, host);
}

INSTANTIATE_TEST_SUITE_P(Frames, LongHeadlessRun, ::testing::Values(60'000, kMillion));

// The main loop of both programs, in this process without a window.
class LongMainLoop : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    directory = makeShortTempDirectory();
    linkRoms(directory.string());
    std::ofstream(directory / "CONFIG.CPC") << "Settings for a long run\n"
                                            << romSettings(directory.string());
  }
  void TearDown() override { fs::remove_all(directory); }

  void start() {
    installHeadlessPlatform(HeadlessPacing::none, answerNo);
    ASSERT_EQ(startMachine(s, (directory / "CONFIG.CPC").c_str()), 1);
  }

  fs::path directory;
  std::unique_ptr<Session> session = std::make_unique<Session>();
  Session& s = *session;
  Cpc& cpc = s.machine;
  LoopState& loopState = s.loop;
};

TEST_P(LongMainLoop, CountsEveryFrameAndCycle) {
  const int frames = GetParam();
  if (frames >= kMillion && longRunsSkipped()) GTEST_SKIP() << "VIREON_SKIP_LONG_RUNS=1";
  start();
  EXPECT_EQ(runMainLoop(s, frames), frames);
  // At the prompt the frames are the firmware's; their sum is well past 2^32.
  const double cycles = static_cast<double>(loopState.completedCycles);
  EXPECT_NEAR(cycles, static_cast<double>(frames) * kFirmwareFrameCycles, kFirmwareFrameCycles);
  EXPECT_EQ(loopState.displayedFrames, frames);
  const std::string screen = screenText(cpc);
  stopMachine(cpc);
  EXPECT_NE(screen.find("Ready"), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(Frames, LongMainLoop, ::testing::Values(60'000, kMillion));

// The machine at a frame: its registers, its RAM and its picture.
struct MachineState {
  Z80State registers;
  std::vector<uint8_t> ram;
  std::vector<uint32_t> picture;
};

MachineState machineState(const Cpc& c) {
  return {c.z80, std::vector<uint8_t>(c.ram, c.ram + sizeof c.ram),
          std::vector<uint32_t>(c.frameBuffer,
                                c.frameBuffer + sizeof c.frameBuffer / sizeof *c.frameBuffer)};
}

struct ClockCase {
  const char* name;
  uint64_t cycles;  // emulated microseconds already run
};

// The processor's cycle count and the clocks kept against it (the video's, the envelope's)
// turn over every 71 minutes; the main loop's sums do not. A machine started at a day of
// emulated time, or just before the 32-bit count turns over, runs as one started at 0.
TEST_F(LongMainLoop, ADayOfEmulatedTimeRunsAsTheFirstSecond) {
  constexpr int kFrames = 400;  // the prompt, then a typed sound with an envelope
  const ClockCase cases[] = {
      {"a day", 24ull * 3600 * 1'000'000},
      {"just before the turn", (1ull << 32) - 3 * kFirmwareFrameCycles * 50},
  };
  auto runFrom = [&](uint64_t cycles) {
    cpc.processorCycles = static_cast<uint32_t>(cycles);
    start();
    loopState.completedCycles = cycles;
    typeCommand(s, "ENV 1,=10,300:SOUND 1,100,200,0,1");
    EXPECT_EQ(runMainLoop(s, kFrames), kFrames);
    MachineState state = machineState(cpc);
    const uint64_t run = loopState.completedCycles - cycles;
    stopMachine(cpc);
    return std::make_pair(state, run);
  };
  const auto [first, firstCycles] = runFrom(0);
  for (const ClockCase& c : cases) {
    const auto [later, laterCycles] = runFrom(c.cycles);
    EXPECT_EQ(laterCycles, firstCycles) << c.name;
    EXPECT_EQ(std::memcmp(&later.registers, &first.registers, sizeof first.registers), 0) << c.name;
    EXPECT_TRUE(later.ram == first.ram) << c.name;
    EXPECT_TRUE(later.picture == first.picture) << c.name;
  }
}

std::vector<std::string> shownErrors;
void recordError(const char* text) { shownErrors.push_back(text); }

uint32_t littleEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<uint8_t>(bytes[at + k]);
  return value;
}

// At the largest size a WAV file holds (lowered here from its 4 GiB) the recording is
// finished, complete and named, and the user is told; the next recording starts afresh.
TEST(TapeRecordingLimit, EndsCompleteAtTheLargestWav) {
  const auto session = std::make_unique<Session>();
  Cpc& cpc = session->machine;
  Cassette& cassette = cpc.cassette;
  PpiState& ppi = cpc.ppi;
  powerOnForTest(*session);
  platform.showError = recordError;
  shownErrors.clear();
  const fs::path folder = makeShortTempDirectory();
  const fs::path wav = folder / "long.wav";
  cassette.wavOutputLimit = 5000;
  ASSERT_EQ(openTapeOutput(cpc, wav.c_str()), 1);
  ppi.portCValue = 0x10;  // the motor on
  int steps = 0;
  while (cassette.tapeOutputPeriod && steps < 20000) {
    recordingStep(cpc);
    ++steps;
  }
  EXPECT_EQ(steps, 5000);
  const std::string bytes = headless::readText(wav);
  ASSERT_EQ(bytes.size(), 44u + 5000) << "the file holds what was recorded";
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(littleEndian(bytes, 4), 36u + 5000);
  EXPECT_EQ(littleEndian(bytes, 40), 5000u);
  ASSERT_EQ(shownErrors.size(), 1u);
  EXPECT_NE(shownErrors[0].find(wav.string()), std::string::npos) << shownErrors[0];
  EXPECT_NE(shownErrors[0].find("4 Go"), std::string::npos) << shownErrors[0];
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file is left";
  // Closing again at the end of the run changes nothing.
  EXPECT_EQ(closeTapeOutput(cpc), 1);
  EXPECT_EQ(headless::readText(wav), bytes);
  ASSERT_EQ(openTapeOutput(cpc, wav.c_str()), 1);
  EXPECT_NE(cassette.tapeOutputPeriod, 0);
  EXPECT_EQ(closeTapeOutput(cpc), 1);
  platform = {};
  fs::remove_all(folder);
}

}  // namespace
