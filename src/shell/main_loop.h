// The emulation loop: one instruction per turn, the frame-level chores at each frame end. Each
// runs the session's machine and keeps its loop's counters.
#pragma once
#include <cstdint>

struct Session;

// One turn: one instruction (or none while stopped), the devices advanced by its cycles,
// and the frame end when the video raised it. Returns 1 when a frame ended.
int runTurn(Session& s);
// Instructions back to back until the video must catch up, then the catch-up; the same
// machine as turns. Returns 1 when a frame ended.
int runToVideoEvent(Session& s);
// The frame-end chores: typing, one window message, the remote debugger's port, pacing, frame
// skipping, picture copy.
void endFrame(Session& s);
// Waits until the host clock has caught up with the emulated length of the frame, at the
// speed of "#SPEED".
void paceWithTimer(Session& s);
// Turns until a frame ends (1), or until a quit is requested or more than cycleLimit NOP cycles in
// the frame (0). The video is up to date on return.
int runFrame(Session& s, int64_t cycleLimit);
// Turns until a quit is requested, or until frameLimit frame ends when frameLimit > 0.
// Returns the number of frame ends.
int runMainLoop(Session& s, int frameLimit);
