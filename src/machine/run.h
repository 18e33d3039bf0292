// Running the machine: instructions, and the devices and the video advanced by their cycles.
#pragma once
#include "machine/cpc.h"

// The devices and the video advanced by cycles NOP cycles that the processor has run (or
// spent stopped). The frame end, when the video raises it, is in monitor.frameComplete.
void advanceMachine(Cpc& c, int cycles);
// Instructions back to back while the processor cannot tell that the video lags behind,
// then the video catches up; the same machine as one instruction at a time.
void runToVideoEvent(Cpc& c);
// The next frame starts once the host has done with the one that ended: its cycles count
// from zero and the video from where the processor is.
void startNextFrame(Cpc& c);
