// The state of the cassette deck, apart from its operations so that the machine can hold it:
// the deck's lines, the tape being played and where it stands, and the tape sound.
#pragma once
#include <cstdint>
#include <vector>

#include "tape/csw.h"
#include "tape/tzx.h"
#include "tape/wav_file.h"

// The deck's lines to the 8255 and what the main loop clocks it by.
struct Cassette {
  int tapeInputBit;       // 0x80 while the input last read high
  int tapeSoundSilenced;  // 1 once the tape sound holds no generator
  // NOP cycles until the next step of the recording, 0 while nothing is recorded: the
  // recording's sample period, and its samples per second.
  int tapeOutputPeriod;
  int tapeOutputRate;
  // Copied from "#USE_SOUND_CAS" and the recording rate when the settings are read.
  int tapeSoundEnabled;
  int wavOutputRate = 11025;
  // A recording that reaches this many sample bytes is finished and named there, as a WAV
  // file can hold no more (4 GiB); the next one starts with the next F11.
  uint32_t wavOutputLimit = kLargestWavData;
  uint32_t recordedTotal;  // sample bytes of the recording so far
};

enum class TapeKind { none, wav, cdt, csw };

constexpr int kTapeBufferSamples = 2048;

// The tape being played: a whole WAV file, its frames buffered as samples, a whole CDT
// image, or a CSW file's run lengths.
struct TapeInput {
  TapeKind kind = TapeKind::none;
  std::vector<uint8_t> wav;
  WavLayout layout = {};
  long position = 0;  // file offset of the next frame to buffer
  uint8_t samples[kTapeBufferSamples] = {};
  int count = 0;  // samples in the buffer; past them the tape is silent
  int index = 0;
  TzxTape cdt = {};
  CswTape csw = {};
};

// A tape runs on the machine's clock, so nothing but the machine's time decides what a
// loader reads: the deck is brought up to a cycle when the input is read, the motor switched
// or a frame ends, and passes the pulses the tape played meanwhile. A CDT tape's pulses are
// counted in half T-states, seven a cycle; a WAV or CSW file's samples are each a million
// units and the tape moves its rate of units a cycle, so all stand exactly on the machine's
// cycles.
struct Deck {
  uint32_t reachedCycle;  // the machine cycle that position stands for
  uint64_t position;      // units of tape played
  uint64_t pulseEnd;      // where the current pulse ends
  int level;              // the current pulse's level, 0 past the tape's end
  bool turning;           // the capstan pulls the tape
  bool relay;             // the motor's relay as the 8255 last set it
  bool switching;         // the capstan follows the relay at switchCycle
  uint32_t switchCycle;
  uint64_t unitsPerCycle;
  uint64_t unitsPerSecond;
};

// The tape heard as a tone: the level changes counted over a window.
struct TapeSound {
  int lastLevel;
  int edgeCount;
  int64_t window;
};
