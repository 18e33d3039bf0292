// Frame ends, pacing against a fake host clock, and the stopped machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bus/memory.h"
#include "platform/platform.h"
#include "shell/flags.h"
#include "shell/main_loop.h"
#include "shell/settings.h"
#include "support/power_on.h"
#include "video/crtc.h"
#include "z80/z80.h"

namespace {

// A host clock that moves only when slept on; a yield lets 1 ms pass every third call.
struct FakeHost {
  uint32_t milliseconds = 0;
  int yields = 0;
  std::vector<int> sleeps;
  int presents = 0;
  int messages = 0;
  int debuggerDraws = 0;
};
FakeHost host;

void installFakeHost() {
  host = FakeHost{};
  platform = {};
  platform.milliseconds = [] { return host.milliseconds; };
  platform.sleepMilliseconds = [](int ms) {
    host.sleeps.push_back(ms);
    if (ms > 0 || ++host.yields % 3 == 0) host.milliseconds += ms > 0 ? ms : 1;
  };
  platform.presentFrame = [] { ++host.presents; };
  platform.dispatchMessage = [] { ++host.messages; };
  platform.drawDebugger = [] { ++host.debuggerDraws; };
}

class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    powerOnForTest();
    installFakeHost();
    singleStepRequest = 0;
  }
  void TearDown() override {
    platform = {};
    emulationStopped = 0;
  }
};

TEST_F(MainLoop, FrameSkipShowsOneFrameInNPlusOne) {
  for (int frameSkip : {0, 1, 2}) {
    SetUp();
    turboMode = 1;
    settings.frameSkip = frameSkip;
    std::vector<int> shownAt;
    for (int frameEnd = 1; frameEnd <= 9; ++frameEnd) {
      monitor.frameComplete = 1;
      const int before = host.presents;
      endFrame();
      EXPECT_EQ(monitor.frameComplete, 0);
      EXPECT_EQ(loopState.frameCycles, 0);
      if (host.presents != before) shownAt.push_back(frameEnd);
    }
    std::vector<int> expected;
    for (int frameEnd = frameSkip + 1; frameEnd <= 9; frameEnd += frameSkip + 1) {
      expected.push_back(frameEnd);
    }
    EXPECT_EQ(shownAt, expected) << "frame skip " << frameSkip;
    EXPECT_EQ(loopState.displayedFrames, static_cast<int>(expected.size()));
    EXPECT_EQ(host.messages, 9);  // one window message per frame end
  }
}

TEST_F(MainLoop, TimerPacingWaitsForTheFrameLengthInMillisecondSlices) {
  struct Case {
    uint32_t lastFrameMs;  // when the previous wait ended
    uint32_t nowMs;        // when this frame ends
    int frameCycles;
    int millisecondSleeps;
  };
  const Case cases[] = {
      {1000, 1000, 19968, 19},  // 19 whole ms remain for sure, then yields to 20 ms
      {1000, 1005, 19968, 14},  // a frame that took 5 ms of host time waits less
      {1000, 1030, 19968, 0},   // a late frame is not made up: one yield and on
      {4294960, 4294960, 19968, 19},  // the microsecond clock wraps during the wait
      {2000, 2000, 500, 0},     // less than a millisecond: only yields
  };
  for (const Case& c : cases) {
    SetUp();
    host.milliseconds = c.nowMs;
    loopState.lastFrameTime = c.lastFrameMs * 1000u;
    loopState.frameCycles = c.frameCycles;
    paceWithTimer();

    int millisecondSleeps = 0;
    bool yielded = false;
    for (int ms : host.sleeps) {
      if (ms == 1) {
        EXPECT_FALSE(yielded) << "a 1 ms sleep after a yield, case " << c.nowMs;
        ++millisecondSleeps;
      } else {
        EXPECT_EQ(ms, 0);
        yielded = true;
      }
    }
    EXPECT_EQ(millisecondSleeps, c.millisecondSleeps) << c.nowMs;
    ASSERT_FALSE(host.sleeps.empty());
    EXPECT_EQ(host.sleeps.back(), 0);
    // The wait ends at the first clock reading that covers the frame, and the next frame
    // is measured from there.
    const uint32_t elapsed = loopState.lastFrameTime - c.lastFrameMs * 1000u;
    EXPECT_EQ(loopState.lastFrameTime, host.milliseconds * 1000u);
    EXPECT_GE(elapsed, static_cast<uint32_t>(c.frameCycles));
    EXPECT_LT(elapsed, static_cast<uint32_t>(c.frameCycles) + 1000u + (c.nowMs - c.lastFrameMs) * 1000u);
  }
}

TEST_F(MainLoop, FrameEndPacesUnlessTurbo) {
  loopState.frameCycles = 19968;
  host.milliseconds = 50;
  loopState.lastFrameTime = 50000;
  endFrame();
  EXPECT_EQ(host.milliseconds, 70u);
  EXPECT_FALSE(host.sleeps.empty());

  host.sleeps.clear();
  turboMode = 1;
  loopState.frameCycles = 19968;
  endFrame();
  EXPECT_TRUE(host.sleeps.empty());
  EXPECT_EQ(host.milliseconds, 70u);
}

TEST_F(MainLoop, MonitorVerticalBlankPacingHandlesMessagesWhileWaiting) {
  static int queries;
  queries = 0;
  platform.inVerticalBlank = [] { return ++queries == 4 ? 1 : 0; };
  settings.useMonitorVbl = 1;
  loopState.frameCycles = 19968;
  endFrame();
  EXPECT_EQ(queries, 4);
  EXPECT_EQ(host.messages, 1 + 4);  // the frame end's own message, then one per query
  EXPECT_TRUE(host.sleeps.empty());
}

// A NOP in RAM at 0x4000 for the processor to step over.
void placeNopAt0x4000() {
  resetProcessor();
  rebuildMemoryMap();
  cpcRam[0x4000] = 0x00;
  cpcRam[0x4001] = 0x00;
  z80.PC = 0x4000;
}

TEST_F(MainLoop, StoppedMachineTurnsWithNoCyclesUntilAStepIsRequested) {
  resetVideo();
  placeNopAt0x4000();
  emulationStopped = 1;
  for (int turn = 0; turn < 5; ++turn) EXPECT_EQ(runTurn(), 0);
  EXPECT_EQ(z80.PC, 0x4000);
  EXPECT_EQ(loopState.frameCycles, 0);
  EXPECT_EQ(monitor.rasterX, 0);
  EXPECT_EQ(crtc.horizontalCount, 0);
  EXPECT_EQ(host.debuggerDraws, 1);  // drawn once for the stop
  EXPECT_EQ(host.messages, 5);       // one window message per turn

  singleStepRequest = 1;
  runTurn();
  EXPECT_EQ(z80.PC, 0x4001);
  EXPECT_EQ(singleStepRequest, 0);
  EXPECT_EQ(loopState.frameCycles, 1);
  runTurn();
  EXPECT_EQ(z80.PC, 0x4001);
  EXPECT_EQ(host.debuggerDraws, 2);  // redrawn after the step
}

TEST_F(MainLoop, LoopStopsOnQuitOrAfterTheFrameLimit) {
  resetVideo();
  placeNopAt0x4000();
  emulationStopped = 1;
  platform.dispatchMessage = [] {
    if (++host.messages == 3) quitRequested = 1;
  };
  EXPECT_EQ(runMainLoop(0), 0);
  EXPECT_EQ(host.messages, 3);
}

}  // namespace
