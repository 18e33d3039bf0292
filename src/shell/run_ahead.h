// Run-ahead ("#RUN_AHEAD 1|2"): at each frame end a copy of the machine runs that many frames
// on with the keys as they are held, and the window shows the copy's picture; the machine
// itself, and its sound, go on untouched.
#pragma once
#include <cstdint>

struct Session;

// Runs the copy frames ahead (none for 0); the picture shown is the machine's own when the
// copy could not finish its frames (a breakpoint, a program that stops the frames).
void runAhead(Session& s, int frames);
// The frame buffer the window shows: the copy's after a run ahead, else the machine's.
const uint32_t* shownPicture(const Session& s);
