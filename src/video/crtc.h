// The CRTC 6845 and the gate array's timing: syncs, the 300 Hz interrupt, the monitor model.
#pragma once
#include <cstdint>

#include "machine/cpc.h"

void resetVideo(Cpc& c);
// Every line steps on its own until one records itself again, as after the lines' timing
// changed.
void forgetLineSchedule(Cpc& c);
// 0 or 1 fit that type of CRTC; any other number the first model.
void setCrtcType(Cpc& c, int type);
void writeCrtcPort(Cpc& c, uint16_t port, uint8_t value);
int readCrtcPort(Cpc& c, uint16_t port);
void advanceVideo(Cpc& c, int cycles);
