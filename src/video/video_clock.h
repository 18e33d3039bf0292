// The video runs behind the processor: the main loop runs instructions back to back and the
// video catches up before anything the processor can see of it may change (a horizontal sync
// end that moves the interrupt request or ends the frame, a line start that may change the
// vertical sync or the display), and before anything that changes what it draws is written.
#pragma once
#include <cstdint>

#include "bus/memory.h"
#include "z80/z80.h"

// Whether the processor may run another instruction before the video catches up.
inline bool videoMayLag(Cpc& c) {
  return static_cast<int32_t>(c.processorCycles - c.videoClock.deadline) < 0;
}
// Ends the processor's run of instructions at this one without a catch-up.
inline void endProcessorRun(Cpc& c) { c.videoClock.deadline = c.processorCycles; }

// Runs the video for the lagging cycles and plans how far the processor may run ahead.
void catchUpVideo(Cpc& c);
// Catches up before a write that changes the video or what it draws, and plans again at the
// next instruction boundary, when that write is done.
void syncVideo(Cpc& c);

// A write to a screen byte that the beam can still fetch before the next catch-up must wait
// until the cells before it are drawn.
inline void syncVideoBeforeWrite(Cpc& c, const uint8_t* byte) {
  const uint32_t offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(byte) -
                                                reinterpret_cast<uintptr_t>(c.ram));
  if (offset - c.videoClock.watchLow < c.videoClock.watchSpan &&
      (c.videoClock.watchRasters >> ((offset >> 11) & 7) & 1)) {
    syncVideo(c);
  }
}
