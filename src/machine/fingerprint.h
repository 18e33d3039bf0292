// Hashes of the machine's state, to compare two runs frame by frame.
#pragma once
#include <cstdint>

#include "machine/cpc.h"

// The frame buffer as the video left it.
uint64_t pictureHash(const Cpc& c);
// The processor's registers and the whole RAM.
uint64_t machineHash(const Cpc& c);
