// CDT/TZX tape images: every block of the format played back as a sequence of pulses, each a
// signal level held for a number of T-states of the format's 3.5 MHz clock.
#pragma once
#include <cstdint>
#include <vector>

constexpr int kTzxClock = 3500000;  // T-states per second of tape

struct TzxPulse {
  uint32_t length;  // T-states
  int level;        // 0 or 1
};

// A symbol player of the generalized data block: where its alphabets, pilot runs and data
// stream are in the image and how far it got.
struct TzxSymbols {
  long pilotTable, pilotRuns, dataTable, dataStream;
  int pilotPulses, dataPulses;  // pulses per symbol (NPP, NPD)
  int dataBitsPerSymbol;
  long pilotRunCount, dataCount;  // TOTP, TOTD
  long run, repeat, symbol;       // pilot run and its repeat, or data symbol, being played
  long symbolAt;                  // offset of the symbol's definition
  int pulse;                      // pulse within the symbol
};

// Where the playback is: the block being played and the part of it.
struct TzxTape {
  std::vector<uint8_t> image;  // the whole file
  std::vector<long> blocks;    // offset of each block's id byte
  long block;                  // index of the current block
  int phase;
  int level;
  bool edgeOpen;  // a pulse was played since the last pause, which must end it with an edge
  // The current block's timings, pulse counts and data.
  uint32_t pilotLength, sync1Length, sync2Length, zeroLength, oneLength, pauseLength;
  long pilotCount;
  long dataStart, dataLength;
  int usedBitsLast;
  long pulseIndex;   // pilot pulse, sequence pulse or bit half (two per bit) within the phase
  long blockPulses;  // pulses played in the current block
  std::vector<uint32_t> recorded;  // a CSW recording's pulses in T-states
  TzxSymbols symbols;
  long loopStart, loopCount;  // the block after a loop start and the passes left
  long caller, callIndex;     // the call sequence block and the call being played, -1 if none
  uint64_t playedTStates;
  uint64_t pulsesPlayed;  // since the start of the tape: where a snapshot winds it back to
};

// Why an image cannot be played: it has no TZX signature, or a block (its id byte at offset
// in the image) is cut short, gives a length its parts disagree with, or cannot be played.
enum class TzxFaultKind { none, notATape, cutShort, wrongLength, unreadable };
struct TzxFault {
  TzxFaultKind kind;
  int id;
  long offset;
};

// Checks the image's signature and that every block is whole and can be played: kind none
// when it plays.
TzxFault checkTzxImage(const std::vector<uint8_t>& image);
// Back to the start of the tape, low level.
void rewindTzx(TzxTape& tape);
// The next pulse; false once the tape has ended or a block stopped it.
bool nextTzxPulse(TzxTape& tape, TzxPulse& pulse);
// True while a "stop the tape" block holds the tape; the deck resumes it when the motor
// starts again.
bool tzxStopped(const TzxTape& tape);
void resumeTzx(TzxTape& tape);
// The current block's id byte, or -1 once the tape has ended.
int tzxBlockType(const TzxTape& tape);
