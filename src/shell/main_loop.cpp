#include "shell/main_loop.h"

#include <algorithm>
#include <cstdint>

#include "capture/avi.h"
#include "capture/ym.h"
#include "disc/fdc.h"
#include "hostio/platform.h"
#include "machine/run.h"
#include "media/printer_file.h"
#include "media/tape_file.h"
#include "shell/autotype.h"
#include "shell/flags.h"
#include "shell/program_machine.h"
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
    updateDebuggerLines(cpc);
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
      static_cast<uint32_t>(std::min<int64_t>(cpc.frameCycles, UINT32_MAX));
  uint32_t now;
  uint32_t elapsed;
  do {
    now = platform.milliseconds() * 1000u;
    elapsed = now - loopState.lastFrameTime;
    // Whole milliseconds are slept while one remains; the last one is spent yielding.
    platform.sleepMilliseconds(int64_t{elapsed} < int64_t{cpc.frameCycles} - 1000 ? 1 : 0);
  } while (elapsed < frameLength);
  loopState.lastFrameTime = now;
}

void endFrame() {
  playTapeUntil(cpc, processorCycles);
  writePrinterOutput(cpc);
  autotypeStep();
  dispatchMessage();
  advanceKeyPresses(cpc);
  advanceStatusMessage();
  if (!settings.smallScreen && platform.drawTrackNumber) platform.drawTrackNumber(currentTrack(cpc));
  if (!settings.smallScreen) refreshBannerLine(cpc);
  if (aviCaptureActive) recordAviFrame(cpc, cpc.frameCycles);
  if (ymCaptureActive) recordYmFrame(cpc);
  pollJoysticks(cpc);
  pace();
  if (++loopState.frameSkipCounter > settings.frameSkip) {
    loopState.frameSkipCounter = 0;
    ++loopState.displayedFrames;
    if (platform.presentFrame) platform.presentFrame();
  }
  loopState.completedCycles += static_cast<uint64_t>(cpc.frameCycles);
  // The frame's chores may have reset or reloaded the machine.
  startNextFrame(cpc);
}

namespace {

int finishFrameIfComplete() {
  if (!monitor.frameComplete) return 0;
  endFrame();
  return 1;
}

}  // namespace

[[gnu::flatten]] int runTurn() {
  advanceMachine(cpc, emulationStopped ? stoppedTurn() : executeInstruction(cpc));
  if (tapeRecordingWaits(cpc)) takeTapeRecording(cpc);
  return finishFrameIfComplete();
}

int runToVideoEvent() {
  runToVideoEvent(cpc);
  if (tapeRecordingWaits(cpc)) takeTapeRecording(cpc);
  return finishFrameIfComplete();
}

int runFrame(int64_t cycleLimit) {
  while (!quitRequested && cpc.frameCycles <= cycleLimit) {
    // Turn by turn near the limit, so that the run stops after the same instruction.
    const bool nearLimit = cycleLimit - cpc.frameCycles < 2 * kLongestVideoLag;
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
