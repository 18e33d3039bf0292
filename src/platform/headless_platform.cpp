/*
 * Fills the platform table for a run without a window: messages go to stderr, the picture stays in
 * the frame buffer, and a debugger stop asks the machine to quit. The clock and sleep operations
 * are installed only for realtime pacing.
 */
#include "platform/headless_platform.h"

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "hostio/platform.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "video/render.h"
#include "ui/debugger.h"

namespace {

void printMessage(const char* text) { std::fprintf(stderr, "%s\n", text); }

void printReport(const char* title, const char* text) {
  std::fprintf(stderr, "%s: %s\n", title, text);
}

int createFrameBufferWindow(Session& s) {
  installRenderer(s.machine, s.settings.smallScreen, s.settings.doubleLines);
  clearFrameBuffer(s.machine);
  return 1;
}

// Nobody can step the machine here, so a debugger stop ends the run.
void reportStop(Cpc& c) {
  const DebuggerLines& lines = sessionOf(c).debugger.lines;
  std::fprintf(stderr, "vireon-headless: the machine stopped for the debugger\n%s\n%s\n",
               lines.line1, lines.line2);
  c.events.quitRequested = 1;
}

uint32_t hostMilliseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Cut to 32 bits, the count wraps after about 49.7 days, so only unsigned differences between
  // two readings mean anything.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void sleepHost(int milliseconds) {
  if (milliseconds > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  } else {
    // A zero or negative wait still gives other threads a turn.
    sched_yield();
  }
}

}  // namespace

void installHeadlessPlatform(HeadlessPacing pacing, int (*askYesNo)(const char*, const char*)) {
  // Clears operations left by an earlier install, so whatever is not set below is null.
  platform = {};
  platform.askYesNo = askYesNo;
  platform.showError = printMessage;
  platform.showWarning = printMessage;
  platform.showMessage = printReport;
  platform.createMainWindow = createFrameBufferWindow;
  platform.drawDebugger = reportStop;
  if (pacing == HeadlessPacing::realtime) {
    platform.milliseconds = hostMilliseconds;
    platform.sleepMilliseconds = sleepHost;
  }
}
