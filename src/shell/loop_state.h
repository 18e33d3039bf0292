// The main loop's counters, read by the typing and the speed reports.
#pragma once
#include <cstdint>

struct LoopState {
  int frameSkipCounter;   // frame ends since the last picture copy
  int displayedFrames;    // pictures copied to the window so far
  uint32_t lastFrameTime; // host time in us when the last timer wait ended
  int debuggerShown;      // the debugger display is drawn for the current stop
  uint32_t debuggerShownAt;  // processorCycles when it was drawn: a later stop draws it anew
  uint64_t completedCycles;  // NOP cycles of all finished frames, for speed reports
};
