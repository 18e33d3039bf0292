#include "shell/run_ahead.h"

#include <memory>

#include "machine/machine_copy.h"
#include "machine/run.h"
#include "shell/session.h"

namespace {

// Two frames of 312 lines of 64 cycles: a frame of the copy that runs longer is not waited
// for.
constexpr int64_t kLongestAheadFrame = 2 * 312 * 64;

}  // namespace

void runAhead(Session& s, int frames) {
  SavedStates& states = s.states;
  states.aheadShown = 0;
  if (frames <= 0 || s.machine.emulationStopped) return;
  if (!states.ahead) states.ahead = std::make_unique<Cpc>();
  Cpc& ahead = *states.ahead;
  copyMachine(ahead, s.machine);
  // The copy only draws: no host service answers it, and nothing stops it for the debugger.
  ahead.opcodeFetchHook = nullptr;
  ahead.hostTraps = nullptr;
  ahead.switchModel = nullptr;
  ahead.breakpoints.armed = 0;
  ahead.stopOnUnknownOpcodes = 0;
  for (int frame = 0; frame < frames; ++frame) {
    startNextFrame(ahead);
    while (!ahead.monitor.frameComplete && !ahead.emulationStopped &&
           ahead.frameCycles < kLongestAheadFrame) {
      runToVideoEvent(ahead);
    }
    if (!ahead.monitor.frameComplete) return;
  }
  states.aheadShown = 1;
}

const uint32_t* shownPicture(const Session& s) {
  return s.states.aheadShown ? s.states.ahead->frameBuffer : s.machine.frameBuffer;
}
