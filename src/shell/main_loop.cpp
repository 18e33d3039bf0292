#include "shell/main_loop.h"

#include <algorithm>
#include <cstdint>

#include "capture/avi.h"
#include "capture/ym.h"
#include "disc/fdc.h"
#include "media/tape_file.h"
#include "platform/platform.h"
#include "shell/autotype.h"
#include "shell/flags.h"
#include "shell/settings.h"
#include "sound/psg.h"
#include "tape/cassette.h"
#include "ui/debugger.h"
#include "ui/joystick.h"
#include "ui/keymap.h"
#include "ui/status_line.h"
#include "video/crtc.h"
#include "video/video_clock.h"
#include "z80/z80.h"

LoopState loopState = {};

void resetLoopState() { loopState = {}; }

namespace {

void dispatchMessage() {
  // The disc light as the run left it, shown with the messages as the picture is.
  if (platform.drawDiscLed && cpc.events.discLight >= 0) {
    platform.drawDiscLed(cpc.events.discLight);
  }
  if (platform.dispatchMessage) platform.dispatchMessage();
}

// While the debugger holds the machine only a requested step runs.
int stoppedTurn() {
  if (!loopState.debuggerShown) {
    updateDebuggerLines();
    if (platform.drawDebugger) platform.drawDebugger();
    loopState.debuggerShown = 1;
  }
  dispatchMessage();
  if (!singleStepRequest) return 0;
  const int cycles = executeInstruction(cpc);
  loopState.debuggerShown = 0;
  singleStepRequest = 0;
  return cycles;
}

void paceWithVerticalBlank() {
  do {
    dispatchMessage();
  } while (!platform.inVerticalBlank());
}

void pace() {
  // A video is recorded at the CPC's own speed, turbo or not.
  if (turboMode && !aviCaptureActive) return;
  if (settings.useMonitorVbl && platform.inVerticalBlank) {
    paceWithVerticalBlank();
  } else if (platform.milliseconds) {
    paceWithTimer();
  }
}

}  // namespace

void paceWithTimer() {
  // A frame longer than the clock's 71-minute turn is waited for as one turn.
  const uint32_t frameLength =
      static_cast<uint32_t>(std::min<int64_t>(loopState.frameCycles, UINT32_MAX));
  uint32_t now;
  uint32_t elapsed;
  do {
    now = platform.milliseconds() * 1000u;
    elapsed = now - loopState.lastFrameTime;
    // Whole milliseconds are slept while one remains; the last one is spent yielding.
    platform.sleepMilliseconds(int64_t{elapsed} < int64_t{loopState.frameCycles} - 1000 ? 1 : 0);
  } while (elapsed < frameLength);
  loopState.lastFrameTime = now;
}

void endFrame() {
  playTapeUntil(cpc, processorCycles);
  autotypeStep();
  dispatchMessage();
  advanceKeyPresses();
  advanceStatusMessage();
  if (!settings.smallScreen && platform.drawTrackNumber) platform.drawTrackNumber(currentTrack(cpc));
  if (!settings.smallScreen) refreshBannerLine();
  if (aviCaptureActive) recordAviFrame(loopState.frameCycles);
  if (ymCaptureActive) recordYmFrame();
  pollJoysticks();
  pace();
  monitor.frameComplete = 0;
  if (++loopState.frameSkipCounter > settings.frameSkip) {
    loopState.frameSkipCounter = 0;
    ++loopState.displayedFrames;
    if (platform.presentFrame) platform.presentFrame();
  }
  loopState.completedCycles += static_cast<uint64_t>(loopState.frameCycles);
  loopState.frameCycles = 0;
}

namespace {

// At most one step of the recording per turn; the remainder carries over.
[[gnu::noinline]] void advanceTapeOutput(int cycles) {
  if ((loopState.tapeOutputAccumulator += cycles) >= cassette.tapeOutputPeriod) {
    loopState.tapeOutputAccumulator -= cassette.tapeOutputPeriod;
    tapeOutputStep(cpc);
  }
}

// The devices other than the video, advanced by one instruction's cycles.
[[gnu::always_inline]] inline void advanceDevices(int cycles) {
  if (cassette.tapeOutputPeriod) advanceTapeOutput(cycles);
  loopState.frameCycles += cycles;
  advanceEnvelope(cpc, cycles);
  psg.envelopeReached += static_cast<uint32_t>(cycles);
}

int finishFrameIfComplete() {
  if (!monitor.frameComplete) return 0;
  endFrame();
  // The frame's chores may have reset or reloaded the machine.
  videoClock.deadline = processorCycles;
  return 1;
}

}  // namespace

[[gnu::flatten]] int runTurn() {
  const int cycles = emulationStopped ? stoppedTurn() : executeInstruction(cpc);
  advanceDevices(cycles);
  advanceVideo(cpc, cycles);
  return finishFrameIfComplete();
}

namespace {

// The steps of a run of instructions are those of the same instructions one by one.
bool envelopeMayLag() {
  return psg.envelopePeriod == 0 || (psg.envelopePeriod > kLongestInstruction &&
                                     psg.envelopeAccumulator < psg.envelopePeriod);
}

// A stop (an unassigned opcode, a host trap) brings the video up to date, which ends either
// run at that instruction as the loop test would.
[[gnu::always_inline]] inline void runDevicesEachInstruction() {
  do {
    const int cycles = executeInstruction(cpc);
    advanceDevices(cycles);
    processorCycles += static_cast<uint32_t>(cycles);
  } while (videoMayLag(cpc));
}

// Its own function, so that the few registers it needs are not taken by the catch-up around it.
[[gnu::noinline]] void runUncheckedInstructions() {
  do {
    processorCycles += static_cast<uint32_t>(executeUncheckedInstruction(cpc));
  } while (videoMayLag(cpc));
}

// Without a recording, a fetch hook or a short envelope step, only the video and the envelope
// count the cycles, each behind the processor. Whatever starts one of those three
// brings the video up to date, which ends the run. A request that waits already is taken
// after the first instruction, which is then the whole run.
[[gnu::always_inline]] inline void runDevicesBehind() {
  const uint32_t start = processorCycles;
  if (interruptPending && z80.IFF1) endProcessorRun(cpc);
  runUncheckedInstructions();
  processorCycles += static_cast<uint32_t>(takeInterruptAfterRun(cpc));
  loopState.frameCycles += processorCycles - start;
  catchUpEnvelope(cpc);
  settleR(cpc);
}

}  // namespace

// Instructions back to back while the processor cannot tell that the video lags behind, then
// the video catches up; the same machine as one turn at a time.
[[gnu::flatten]] int runToVideoEvent() {
  if (opcodeFetchHook || cassette.tapeOutputPeriod ||
      !envelopeMayLag()) {
    runDevicesEachInstruction();
  } else {
    runDevicesBehind();
  }
  catchUpVideo(cpc);
  return finishFrameIfComplete();
}

int runFrame(int64_t cycleLimit) {
  while (!quitRequested && loopState.frameCycles <= cycleLimit) {
    // Turn by turn near the limit, so that the run stops after the same instruction.
    const bool nearLimit = cycleLimit - loopState.frameCycles < 2 * kLongestVideoLag;
    if (emulationStopped || nearLimit ? runTurn() : runToVideoEvent()) return 1;
  }
  return 0;
}

int runMainLoop(int frameLimit) {
  int frameEnds = 0;
  while (!quitRequested && (frameLimit <= 0 || frameEnds < frameLimit)) {
    frameEnds += emulationStopped ? runTurn() : runToVideoEvent();
  }
  return frameEnds;
}
