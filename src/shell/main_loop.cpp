#include "shell/main_loop.h"

#include <algorithm>
#include <cstdint>

#include "capture/avi.h"
#include "capture/ym.h"
#include "disc/fdc.h"
#include "host/gdb_server.h"
#include "hostio/platform.h"
#include "machine/run.h"
#include "media/printer_file.h"
#include "media/tape_file.h"
#include "shell/autotype.h"
#include "shell/rewind.h"
#include "shell/run_ahead.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "sound/psg.h"
#include "tape/cassette.h"
#include "ui/debugger.h"
#include "ui/debugger_panel.h"
#include "ui/joystick.h"
#include "ui/keymap.h"
#include "ui/speed.h"
#include "ui/status_line.h"
#include "video/crtc.h"
#include "video/video_clock.h"
#include "z80/z80.h"

namespace {

void dispatchMessage(Cpc& c) {
  // The disc light as the run left it, shown with the messages as the picture is.
  if (platform.drawDiscLed && c.events.discLight >= 0) {
    platform.drawDiscLed(c.events.discLight);
  }
  if (platform.dispatchMessage) platform.dispatchMessage();
}

// A remote debugger that stops or resumes the machine has the debugger lines drawn anew.
void pollDebugServer(Session& s) {
  if (pollGdbServer(s.debugServer, s.machine)) s.loop.debuggerShown = 0;
}

// While the debugger holds the machine only a requested step runs, and the remote debugger
// is heard.
int stoppedTurn(Session& s) {
  Cpc& c = s.machine;
  pollDebugServer(s);
  if (!c.emulationStopped) return 0;
  if (!s.loop.debuggerShown || s.loop.debuggerShownAt != c.processorCycles) {
    updateDebuggerLines(c, s.debugger.lines);
    followMachine(c, s.debugger);
    if (platform.drawDebugger) platform.drawDebugger(c);
    s.loop.debuggerShown = 1;
    s.loop.debuggerShownAt = c.processorCycles;
  }
  dispatchMessage(c);
  if (!c.singleStepRequest) return 0;
  const int cycles = executeInstruction(c);
  s.loop.debuggerShown = 0;
  c.singleStepRequest = 0;
  return cycles;
}

void paceWithVerticalBlank(Cpc& c) {
  do {
    dispatchMessage(c);
  } while (!platform.inVerticalBlank());
}

void pace(Session& s) {
  if (runsUnpaced(s.machine)) return;
  // The display's refresh gives the CPC's own speed only.
  if (s.settings.useMonitorVbl && s.settings.speed == kNormalSpeed && platform.inVerticalBlank) {
    paceWithVerticalBlank(s.machine);
  } else if (platform.milliseconds) {
    paceWithTimer(s);
  }
}

}  // namespace

void paceWithTimer(Session& s) {
  // At N % of the CPC's speed a frame lasts 100 / N of its emulated length.
  const int64_t frameCycles = s.machine.frameCycles * kNormalSpeed / s.settings.speed;
  // A frame longer than the clock's 71-minute turn is waited for as one turn.
  const uint32_t frameLength = static_cast<uint32_t>(std::min<int64_t>(frameCycles, UINT32_MAX));
  uint32_t now;
  uint32_t elapsed;
  do {
    now = platform.milliseconds() * 1000u;
    elapsed = now - s.loop.lastFrameTime;
    // Whole milliseconds are slept while one remains; the last one is spent yielding.
    platform.sleepMilliseconds(int64_t{elapsed} < frameCycles - 1000 ? 1 : 0);
  } while (elapsed < frameLength);
  s.loop.lastFrameTime = now;
}

void endFrame(Session& s) {
  Cpc& c = s.machine;
  playTapeUntil(c, c.processorCycles);
  writePrinterOutput(c);
  autotypeStep(s);
  dispatchMessage(c);
  pollDebugServer(s);
  advanceKeyPresses(c);
  advanceStatusMessage(s.ui);
  if (!s.settings.smallScreen && platform.drawTrackNumber) platform.drawTrackNumber(currentTrack(c));
  if (!s.settings.smallScreen) refreshBannerLine(c);
  if (s.aviCapture.active) recordAviFrame(s.aviCapture, c, c.frameCycles);
  if (s.ymCapture.active) recordYmFrame(s.ymCapture, c);
  pollJoysticks(c);
  pace(s);
  if (++s.loop.frameSkipCounter > s.settings.frameSkip) {
    s.loop.frameSkipCounter = 0;
    ++s.loop.displayedFrames;
    runAhead(s, s.settings.runAhead);
    if (platform.presentFrame) platform.presentFrame();
  }
  s.loop.completedCycles += static_cast<uint64_t>(c.frameCycles);
  // The frame's chores may have reset or reloaded the machine.
  startNextFrame(c);
  keepRewindStates(s);
}

namespace {

int finishFrameIfComplete(Session& s) {
  if (!s.machine.monitor.frameComplete) return 0;
  endFrame(s);
  return 1;
}

}  // namespace

[[gnu::flatten]] int runTurn(Session& s) {
  Cpc& c = s.machine;
  advanceMachine(c, c.emulationStopped ? stoppedTurn(s) : executeInstruction(c));
  if (tapeRecordingWaits(c)) takeTapeRecording(c);
  return finishFrameIfComplete(s);
}

int runToVideoEvent(Session& s) {
  runToVideoEvent(s.machine);
  if (tapeRecordingWaits(s.machine)) takeTapeRecording(s.machine);
  return finishFrameIfComplete(s);
}

int runFrame(Session& s, int64_t cycleLimit) {
  const Cpc& c = s.machine;
  while (!c.events.quitRequested && c.frameCycles <= cycleLimit) {
    // Turn by turn near the limit, so that the run stops after the same instruction.
    const bool nearLimit = cycleLimit - c.frameCycles < 2 * kLongestVideoLag;
    if (c.emulationStopped || nearLimit ? runTurn(s) : runToVideoEvent(s)) return 1;
  }
  return 0;
}

int runMainLoop(Session& s, int frameLimit) {
  int frameEnds = 0;
  while (!s.machine.events.quitRequested && (frameLimit <= 0 || frameEnds < frameLimit)) {
    frameEnds += s.machine.emulationStopped ? runTurn(s) : runToVideoEvent(s);
  }
  return frameEnds;
}
