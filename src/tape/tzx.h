// CDT/TZX tape images: the blocks a CPC tape uses, played back as a sequence of pulses, each
// a signal level held for a number of T-states of the format's 3.5 MHz clock.
#pragma once
#include <cstdint>
#include <vector>

constexpr int kTzxClock = 3500000;  // T-states per second of tape

struct TzxPulse {
  uint32_t length;  // T-states
  int level;        // 0 or 1
};

// Where the playback is: the block being played and the part of it.
struct TzxTape {
  std::vector<uint8_t> image;  // the whole file
  long block;                  // offset of the current block's id byte
  int phase;
  int level;
  // The current block's timings, pulse counts and data.
  uint32_t pilotLength, sync1Length, sync2Length, zeroLength, oneLength, pauseLength;
  long pilotCount;
  long dataStart, dataLength;
  int usedBitsLast;
  long pulseIndex;  // pilot pulse, sequence pulse or bit half (two per bit) within the phase
  uint64_t playedTStates;
};

// Checks the image's signature and that every block is known and whole. Empty text when it
// plays; otherwise the reason, in the user's language, written into error.
bool checkTzxImage(const std::vector<uint8_t>& image, char* error, int errorSize);
// Back to the start of the tape, low level.
void rewindTzx(TzxTape& tape);
// The next pulse; false once the tape has ended.
bool nextTzxPulse(TzxTape& tape, TzxPulse& pulse);
