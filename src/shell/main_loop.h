// The emulation loop: one instruction per turn, the frame-level chores at each frame end.
#pragma once
#include <cstdint>

struct LoopState {
  int frameCycles;        // NOP cycles since the last frame end
  int frameSkipCounter;   // frame ends since the last picture copy
  int displayedFrames;    // pictures copied to the window so far
  uint32_t lastFrameTime; // host time in us when the last timer wait ended
  int debuggerShown;      // the debugger display is drawn for the current stop
  uint64_t completedCycles;  // NOP cycles of all finished frames, for speed reports
  int tapeInputAccumulator;   // NOP cycles counted towards the next tape step, each way
  int tapeOutputAccumulator;
};
extern LoopState loopState;

// Returns the loop to its start values.
void resetLoopState();
// One turn: one instruction (or none while stopped), the devices advanced by its cycles,
// and the frame end when the video raised it. Returns 1 when a frame ended.
int runTurn();
// The frame-end chores: typing, one window message, pacing, frame skipping, picture copy.
void endFrame();
// Waits until the host clock has caught up with the emulated length of the frame.
void paceWithTimer();
// Turns until quitRequested, or until frameLimit frame ends when frameLimit > 0.
// Returns the number of frame ends.
int runMainLoop(int frameLimit);
