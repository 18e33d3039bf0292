// How fast the machine runs against the host clock: paced at a percentage of the CPC's own
// speed ("#SPEED", stepped by SHIFT+F1 and SHIFT+F12), or unpaced while the turbo (F2) is on
// or, with "#TAPE_TURBO", while a tape plays. Only the host's waiting changes: the machine
// runs the same instructions at any speed.
#pragma once

struct Cpc;

// The speed the keys step to from percent: the next step of the list up (direction > 0) or
// down, staying at the list's ends.
int nextSpeedStep(int percent, int direction);

// "#TAPE_TURBO" is on and a tape plays with the motor on, which alone runs the machine
// unpaced (the turbo is off and no video is being recorded).
bool loadingTapeFast(const Cpc& c);
// The frames are not paced: turbo or fast tape loading, except while a video is recorded,
// which keeps the CPC's own speed.
bool runsUnpaced(const Cpc& c);
