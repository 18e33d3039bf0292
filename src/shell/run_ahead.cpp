#include "shell/run_ahead.h"

#include <memory>
#include <utility>
#include <vector>

#include "machine/machine_copy.h"
#include "machine/run.h"
#include "shell/session.h"

namespace {

// Two frames of 312 lines of 64 cycles: a frame of the copy that runs longer is not waited
// for.
constexpr int64_t kLongestAheadFrame = 2 * 312 * 64;

// The tape's images change only when a tape is inserted or taken out, never while it plays:
// the copy borrows the machine's for its frames rather than copying them every frame. The
// recording of a CSW block, decoded again as each one starts, is the copy's own.
struct TapeLoan {
  std::vector<uint8_t> wav;
  std::vector<uint8_t> image;
  std::vector<long> blocks;
  std::vector<uint8_t> runs;
};

void swapLoan(TapeInput& tape, TapeLoan& loan) {
  std::swap(tape.wav, loan.wav);
  std::swap(tape.cdt.image, loan.image);
  std::swap(tape.cdt.blocks, loan.blocks);
  std::swap(tape.csw.runs, loan.runs);
}

// 1 when the copy finished its frames.
int runAheadFrames(Cpc& ahead, int frames) {
  for (int frame = 0; frame < frames; ++frame) {
    startNextFrame(ahead);
    while (!ahead.monitor.frameComplete && !ahead.emulationStopped &&
           ahead.frameCycles < kLongestAheadFrame) {
      runToVideoEvent(ahead);
    }
    if (!ahead.monitor.frameComplete) return 0;
  }
  return 1;
}

}  // namespace

void runAhead(Session& s, int frames) {
  SavedStates& states = s.states;
  states.aheadShown = 0;
  if (frames <= 0 || s.machine.emulationStopped) return;
  if (!states.ahead) states.ahead = std::make_unique<Cpc>();
  Cpc& ahead = *states.ahead;
  TapeLoan loan;
  swapLoan(s.machine.tapeInput, loan);
  copyMachine(ahead, s.machine);
  swapLoan(ahead.tapeInput, loan);
  // The copy only draws: no host service answers it, and nothing stops it for the debugger.
  ahead.opcodeFetchHook = nullptr;
  ahead.hostTraps = nullptr;
  ahead.switchModel = nullptr;
  ahead.breakpoints.armed = 0;
  ahead.stopOnUnknownOpcodes = 0;
  states.aheadShown = runAheadFrames(ahead, frames);
  swapLoan(ahead.tapeInput, loan);
  swapLoan(s.machine.tapeInput, loan);
}

const uint32_t* shownPicture(const Session& s) {
  return s.states.aheadShown ? s.states.ahead->frameBuffer : s.machine.frameBuffer;
}
