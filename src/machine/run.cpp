#include "machine/run.h"

#include "sound/psg.h"
#include "tape/cassette.h"
#include "video/crtc.h"
#include "video/video_clock.h"
#include "z80/z80.h"

namespace {

// At most one step of the recording per turn; the remainder carries over.
[[gnu::noinline]] void advanceTapeOutput(Cpc& c, int cycles) {
  if ((c.tapeOutputAccumulator += cycles) >= c.cassette.tapeOutputPeriod) {
    c.tapeOutputAccumulator -= c.cassette.tapeOutputPeriod;
    recordTapeSample(c);
  }
}

// The devices other than the video, advanced by one instruction's cycles.
[[gnu::always_inline]] inline void advanceDevices(Cpc& c, int cycles) {
  if (c.cassette.tapeOutputPeriod) advanceTapeOutput(c, cycles);
  c.frameCycles += cycles;
  advanceEnvelope(c, cycles);
  c.psg.envelopeReached += static_cast<uint32_t>(cycles);
}

// The steps of a run of instructions are those of the same instructions one by one.
bool envelopeMayLag(const Cpc& c) {
  return c.psg.envelopePeriod == 0 || (c.psg.envelopePeriod > kLongestInstruction &&
                                       c.psg.envelopeAccumulator < c.psg.envelopePeriod);
}

// A stop (an unassigned opcode, a host trap) brings the video up to date, which ends either
// run at that instruction as the loop test would. A full block of recorded samples ends it
// too, for the host to take them.
[[gnu::always_inline]] inline void runDevicesEachInstruction(Cpc& c) {
  do {
    const int cycles = executeInstruction(c);
    advanceDevices(c, cycles);
    c.processorCycles += static_cast<uint32_t>(cycles);
  } while (videoMayLag(c) && c.events.recordedCount < kRecordedSampleBlock);
}

// Its own function, so that the few registers it needs are not taken by the catch-up around it.
[[gnu::noinline]] void runUncheckedInstructions(Cpc& c) {
  do {
    c.processorCycles += static_cast<uint32_t>(executeUncheckedInstruction(c));
  } while (videoMayLag(c));
}

// Without a recording, a fetch hook or a short envelope step, only the video and the envelope
// count the cycles, each behind the processor. Whatever starts one of those three
// brings the video up to date, which ends the run. A request that waits already is taken
// after the first instruction, which is then the whole run.
[[gnu::always_inline]] inline void runDevicesBehind(Cpc& c) {
  const uint32_t start = c.processorCycles;
  if (c.interruptPending && c.z80.IFF1) endProcessorRun(c);
  runUncheckedInstructions(c);
  c.processorCycles += static_cast<uint32_t>(takeInterruptAfterRun(c));
  c.frameCycles += c.processorCycles - start;
  catchUpEnvelope(c);
  settleR(c);
}

}  // namespace

void advanceMachine(Cpc& c, int cycles) {
  advanceDevices(c, cycles);
  advanceVideo(c, cycles);
}

[[gnu::flatten]] void runToVideoEvent(Cpc& c) {
  if (c.opcodeFetchHook || c.breakpoints.armed || c.cassette.tapeOutputPeriod ||
      !envelopeMayLag(c)) {
    runDevicesEachInstruction(c);
  } else {
    runDevicesBehind(c);
  }
  catchUpVideo(c);
}

void startNextFrame(Cpc& c) {
  c.monitor.frameComplete = 0;
  c.frameCycles = 0;
  c.videoClock.deadline = c.processorCycles;
}
