// One step of a tape recording as the main loop gives it: the machine's sample, then what the
// host takes of the samples to the file.
#pragma once
#include "machine/cpc.h"
#include "media/tape_file.h"
#include "tape/cassette.h"

inline void recordingStep(Cpc& c) {
  recordTapeSample(c);
  takeTapeRecording(c);
}
