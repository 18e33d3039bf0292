#include "tape/cassette.h"

#include <cstdint>
#include <utility>

#include "bus/ppi.h"
#include "sound/psg.h"
#include "tape/csw.h"
#include "tape/tzx.h"
#include "tape/wav_file.h"
#include "z80/z80.h"

namespace {

constexpr int kBufferSamples = kTapeBufferSamples;
constexpr int kMotorBit = 0x10;
constexpr int kWriteBit = 0x20;
constexpr int kHighThreshold = 133;
constexpr uint8_t kRecordedHigh = 0xC0;
constexpr uint8_t kRecordedLow = 0x40;
constexpr int kMicrosecondsPerSecond = 1000000;
// A CDT tape's position counts half T-states of its 3.5 MHz clock: seven per NOP cycle.
constexpr uint64_t kHalfStatesPerCycle = 7;
constexpr uint64_t kHalfStatesPerSecond = 2 * uint64_t{kTzxClock};
// A WAV or CSW sample is a million units of tape: the file's rate of them passes each cycle.
constexpr uint64_t kUnitsPerSample = 1000000;
// A cassette mechanism's capstan comes up to speed, and runs down, with its flywheel's
// inertia. The tape stands still, or runs on, for this long after the relay switches: a
// loader sees the tape's signal that much later, never stretched. 10 ms: from 20 ms on, the
// firmware's first read of images whose first block starts at once misses that block and
// waits 2.6 s for the next one, where a real tape has a leader before it.
constexpr uint32_t kMotorLag = 10000;
constexpr int kEdgeWeight = 32;
constexpr int kWindowsPerSecond = 64;

// The tape is heard as a tone at half its level changes per second, measured over windows
// of 1/64 second: ticks count time in units of which windowLength make one second.
void runTapeSound(Cpc& c, int level, int64_t ticks, int64_t windowLength) {
  const int high = level != 0;
  if (high != c.tapeSound.lastLevel) {
    c.tapeSound.lastLevel = high;
    c.tapeSound.edgeCount += kEdgeWeight;
  }
  c.tapeSound.window += int64_t{kWindowsPerSecond} * ticks;
  if (c.tapeSound.window < windowLength) return;
  c.cassette.tapeSoundSilenced = 0;
  overrideGenerator(c, 1, c.tapeSound.edgeCount, 32);
  overrideGenerator(c, 4, c.tapeSound.edgeCount, 8);
  c.tapeSound.window = 0;
  c.tapeSound.edgeCount = 0;
}

bool motorRunning(const Cpc& c) { return c.ppi.portCValue & kMotorBit; }

void refillInput(Cpc& c) {
  TapeInput& in = c.tapeInput;
  in.index = 0;
  const long left = (in.layout.dataEnd - in.position) / in.layout.frameBytes;
  const size_t wanted = left < kBufferSamples ? static_cast<size_t>(left) : kBufferSamples;
  in.count = static_cast<int>(wanted);
  convertWavFrames(in.layout, in.wav.data() + in.position, in.count, in.samples);
  in.position += static_cast<long>(wanted) * in.layout.frameBytes;
}

// One sample of a WAV file as a pulse of a million units.
bool nextWavPulse(Cpc& c, int& level) {
  if (c.tapeInput.index == c.tapeInput.count) refillInput(c);
  if (c.tapeInput.index == c.tapeInput.count) return false;
  level = c.tapeInput.samples[c.tapeInput.index++] > kHighThreshold;
  if (c.cassette.tapeSoundEnabled) runTapeSound(c, level, 1, c.tapeInput.layout.rate);
  return true;
}

bool nextCdtPulse(Cpc& c, int& level, uint64_t& length) {
  TzxPulse pulse;
  if (!nextTzxPulse(c.tapeInput.cdt, pulse)) return false;
  level = pulse.level;
  length = 2 * uint64_t{pulse.length};
  if (c.cassette.tapeSoundEnabled) {
    runTapeSound(c, pulse.level, static_cast<int>(pulse.length), kTzxClock);
  }
  return true;
}

bool nextCswTapePulse(Cpc& c, int& level, uint64_t& length) {
  uint32_t samples;
  if (!nextCswPulse(c.tapeInput.csw, samples, level)) return false;
  length = samples * kUnitsPerSample;
  if (c.cassette.tapeSoundEnabled) runTapeSound(c, level, samples, c.tapeInput.csw.rate);
  return true;
}

bool nextPulse(Cpc& c, int& level, uint64_t& length) {
  if (c.tapeInput.kind == TapeKind::cdt) return nextCdtPulse(c, level, length);
  if (c.tapeInput.kind == TapeKind::csw) return nextCswTapePulse(c, level, length);
  length = kUnitsPerSample;
  return nextWavPulse(c, level);
}

void moveTapeTo(Cpc& c, uint32_t cycle) {
  const int32_t elapsed = static_cast<int32_t>(cycle - c.deck.reachedCycle);
  if (elapsed < 0) return;
  c.deck.reachedCycle = cycle;
  if (!c.deck.turning) return;
  c.deck.position += c.deck.unitsPerCycle * static_cast<uint32_t>(elapsed);
  while (c.deck.position >= c.deck.pulseEnd) {
    uint64_t length;
    if (!nextPulse(c, c.deck.level, length)) {
      c.deck.level = 0;
      c.deck.pulseEnd = UINT64_MAX;
      return;
    }
    c.deck.pulseEnd += length;
  }
}

void playDeckUntil(Cpc& c, uint32_t cycle) {
  if (c.deck.switching && static_cast<int32_t>(cycle - c.deck.switchCycle) >= 0) {
    moveTapeTo(c, c.deck.switchCycle);
    c.deck.turning = !c.deck.turning;
    c.deck.switching = false;
  }
  moveTapeTo(c, cycle);
}

// The capstan follows the motor's relay kMotorLag cycles late, both ways; a relay that
// switches back before then leaves it as it was. A tape stopped by its image plays on once
// the relay starts the motor again.
void followRelay(Cpc& c, uint32_t cycle) {
  playDeckUntil(c, cycle);
  const bool relay = motorRunning(c);
  if (relay && !c.deck.relay && c.tapeInput.kind == TapeKind::cdt && tzxStopped(c.tapeInput.cdt)) {
    resumeTzx(c.tapeInput.cdt);
    c.deck.pulseEnd = c.deck.position;
  }
  c.deck.relay = relay;
  if (relay == c.deck.turning) {
    c.deck.switching = false;
  } else if (!c.deck.switching) {
    c.deck.switching = true;
    c.deck.switchCycle = cycle + kMotorLag;
  }
}

// The tape stands at position: the next move reads the pulse found there.
void placeDeck(Cpc& c, uint64_t position, uint64_t unitsPerCycle, uint64_t unitsPerSecond) {
  c.deck.position = position;
  c.deck.pulseEnd = position;
  c.deck.level = 0;
  c.deck.unitsPerCycle = unitsPerCycle;
  c.deck.unitsPerSecond = unitsPerSecond;
  c.deck.relay = motorRunning(c);
  c.deck.turning = c.deck.relay;
  c.deck.switching = false;
  c.deck.reachedCycle = c.processorCycles;
}

void rewindCdt(Cpc& c) {
  rewindTzx(c.tapeInput.cdt);
  placeDeck(c, 0, kHalfStatesPerCycle, kHalfStatesPerSecond);
}

void rewindCswDeck(Cpc& c) {
  rewindCsw(c.tapeInput.csw);
  const uint64_t rate = c.tapeInput.csw.rate;
  placeDeck(c, 0, rate, rate * kUnitsPerSample);
}

// Plays the pulses up to the second, then stands where it falls within its pulse.
void windCsw(Cpc& c, int seconds) {
  rewindCswDeck(c);
  CswTape& csw = c.tapeInput.csw;
  const uint64_t target = static_cast<uint64_t>(seconds) * csw.rate;
  uint64_t played = 0;
  uint32_t samples = 0;
  int level = 0;
  while (played < target && nextCswPulse(csw, samples, level)) played += samples;
  c.deck.level = level;
  c.deck.pulseEnd = played * kUnitsPerSample;
  c.deck.position = (target < played ? target : played) * kUnitsPerSample;
}

// The bytes a tape of each kind plays from; none without a tape.
const std::vector<uint8_t>* tapeBytes(const TapeInput& in) {
  switch (in.kind) {
    case TapeKind::wav: return &in.wav;
    case TapeKind::cdt: return &in.cdt.image;
    case TapeKind::csw: return &in.csw.runs;
    case TapeKind::none: break;
  }
  return nullptr;
}

uint64_t hashBytes(const std::vector<uint8_t>* bytes) {
  uint64_t hash = 0xCBF29CE484222325ull;
  if (bytes) {
    for (const uint8_t byte : *bytes) hash = (hash ^ byte) * 0x100000001B3ull;
  }
  return hash;
}

size_t byteCount(const std::vector<uint8_t>* bytes) { return bytes ? bytes->size() : 0; }

// Plays the CDT tape from its start to the place's pulse; false when it ends first.
bool windCdt(TzxTape& tape, const TapePlace& place) {
  rewindTzx(tape);
  TzxPulse pulse;
  while (tape.pulsesPlayed < place.pulses) {
    if (nextTzxPulse(tape, pulse)) continue;
    if (!tzxStopped(tape)) return false;
    resumeTzx(tape);
  }
  // A tape that a stop block holds found it after its last pulse.
  return !place.stopped || (!nextTzxPulse(tape, pulse) && tzxStopped(tape));
}

// The CSW place is the start of a run, and the level the one the pulses before it leave.
bool cswPlaceFits(const CswTape& tape, const TapePlace& place) {
  size_t next = 0;
  int level = tape.firstLevel;
  while (next < static_cast<size_t>(place.offset)) {
    next += tape.runs[next] == 0 ? 5 : 1;
    level ^= 1;
  }
  return next == static_cast<size_t>(place.offset) && next <= tape.runs.size() &&
         level == place.index;
}

}  // namespace

TapePlace tapePlace(const Cpc& c) {
  const TapeInput& in = c.tapeInput;
  TapePlace place = {};
  place.kind = static_cast<int32_t>(in.kind);
  place.size = byteCount(tapeBytes(in));
  place.hash = hashBytes(tapeBytes(in));
  if (in.kind == TapeKind::wav) {
    place.offset = in.position;
    place.count = in.count;
    place.index = in.index;
  } else if (in.kind == TapeKind::csw) {
    place.offset = static_cast<int64_t>(in.csw.next);
    place.index = in.csw.level;
  } else if (in.kind == TapeKind::cdt) {
    place.pulses = in.cdt.pulsesPlayed;
    place.stopped = tzxStopped(in.cdt);
  }
  return place;
}

bool sameTape(const Cpc& c, const TapePlace& place) {
  const std::vector<uint8_t>* bytes = tapeBytes(c.tapeInput);
  return place.kind == static_cast<int32_t>(c.tapeInput.kind) && place.size == byteCount(bytes) &&
         place.hash == hashBytes(bytes);
}

bool placeOnTape(const Cpc& c, const TapePlace& place) {
  const TapeInput& in = c.tapeInput;
  switch (in.kind) {
    case TapeKind::wav: {
      const WavLayout& layout = in.layout;
      const int64_t played = place.offset - layout.dataStart;
      return place.offset >= layout.dataStart && place.offset <= layout.dataEnd &&
             played % layout.frameBytes == 0 && place.count >= 0 &&
             place.count <= kBufferSamples && place.index >= 0 && place.index <= place.count &&
             int64_t{place.count} * layout.frameBytes <= played;
    }
    case TapeKind::csw:
      return place.offset >= 0 && static_cast<uint64_t>(place.offset) <= in.csw.runs.size() &&
             (place.index == 0 || place.index == 1) && cswPlaceFits(in.csw, place);
    case TapeKind::cdt: {
      TzxTape copy = in.cdt;
      return windCdt(copy, place);
    }
    case TapeKind::none: break;
  }
  return true;
}

void windTapeTo(Cpc& c, const TapePlace& place) {
  TapeInput& in = c.tapeInput;
  if (in.kind == TapeKind::wav) {
    // The buffered frames are read again from the file, as they were.
    in.position = static_cast<long>(place.offset - int64_t{place.count} * in.layout.frameBytes);
    refillInput(c);
    in.count = place.count;
    in.position = static_cast<long>(place.offset);
    in.index = place.index;
  } else if (in.kind == TapeKind::csw) {
    in.csw.next = static_cast<size_t>(place.offset);
    in.csw.level = place.index;
  } else if (in.kind == TapeKind::cdt) {
    windCdt(in.cdt, place);
  }
}

void silenceTapeSound(Cpc& c) {
  if (!c.cassette.tapeSoundEnabled) return;
  c.cassette.tapeSoundSilenced = 1;
  overrideGenerator(c, 1, 0, 0);
  overrideGenerator(c, 4, 0, 0);
}

int playWavTape(Cpc& c, std::vector<uint8_t> bytes) {
  WavLayout layout = {};
  if (!readWavLayout(bytes.data(), bytes.size(), layout)) return 0;
  closeTapeInput(c);
  TapeInput& in = c.tapeInput;
  in.layout = layout;
  in.kind = TapeKind::wav;
  in.wav = std::move(bytes);
  in.position = in.layout.dataStart;
  in.count = 0;
  in.index = 0;
  const uint64_t rate = static_cast<uint64_t>(in.layout.rate);
  placeDeck(c, 0, rate, rate * kUnitsPerSample);
  return 1;
}

TzxFault playCdtTape(Cpc& c, std::vector<uint8_t> bytes) {
  const TzxFault fault = checkTzxImage(bytes);
  if (fault.kind != TzxFaultKind::none) return fault;
  closeTapeInput(c);
  c.tapeInput.kind = TapeKind::cdt;
  c.tapeInput.cdt.image = std::move(bytes);
  c.tapeInput.cdt.blocks.clear();  // listed again for this image
  rewindCdt(c);
  return fault;
}

CswFault playCswTape(Cpc& c, const std::vector<uint8_t>& bytes) {
  CswTape tape;
  const CswFault fault = readCswFile(bytes, tape);
  if (fault != CswFault::none) return fault;
  closeTapeInput(c);
  c.tapeInput.kind = TapeKind::csw;
  c.tapeInput.csw = std::move(tape);
  rewindCswDeck(c);
  return fault;
}

void closeTapeInput(Cpc& c) {
  c.tapeInput.kind = TapeKind::none;
  c.tapeInput.wav = {};
  c.tapeInput.cdt.image = {};
  c.tapeInput.csw.runs = {};
  silenceTapeSound(c);
  c.cassette.tapeInputBit = 0;
}

void startTapeRecording(Cpc& c, int rate) {
  c.cassette.tapeOutputRate = rate;
  c.cassette.tapeOutputPeriod = kMicrosecondsPerSecond / rate;
  c.cassette.recordedTotal = 0;
  c.events.recordedCount = 0;
  c.events.recordingFull = 0;
}

void stopTapeRecording(Cpc& c) {
  c.events.recordedCount = 0;
  c.events.recordingFull = 0;
  silenceTapeSound(c);
  c.cassette.tapeOutputPeriod = 0;
}

int readTapeInput(Cpc& c, uint32_t cycle) {
  if (c.tapeInput.kind == TapeKind::none) return c.cassette.tapeInputBit;
  playDeckUntil(c, cycle);
  c.cassette.tapeInputBit = c.deck.turning && c.deck.level ? 0x80 : 0;
  return c.cassette.tapeInputBit;
}

void playTapeUntil(Cpc& c, uint32_t cycle) {
  if (c.tapeInput.kind != TapeKind::none) playDeckUntil(c, cycle);
}

bool tapePlaying(const Cpc& c) {
  return c.tapeInput.kind != TapeKind::none && motorRunning(c) && c.deck.pulseEnd != UINT64_MAX;
}

void followTapeMotor(Cpc& c, uint32_t cycle) {
  if (c.tapeInput.kind != TapeKind::none) followRelay(c, cycle);
}

int recordTapeSample(Cpc& c) {
  if (!motorRunning(c)) return 0;
  const int level = c.ppi.portCValue & kWriteBit;
  if (c.cassette.tapeSoundEnabled) runTapeSound(c, level, 1, c.cassette.tapeOutputRate);
  CpcEvents& events = c.events;
  if (events.recordedCount < kRecordedSampleBlock) {
    events.recordedSamples[events.recordedCount++] = level ? kRecordedHigh : kRecordedLow;
  }
  // A WAV file holds no more: the recording stops here, for the host to finish.
  if (++c.cassette.recordedTotal >= c.cassette.wavOutputLimit) {
    c.cassette.tapeOutputPeriod = 0;
    events.recordingFull = 1;
  }
  return 1;
}

int getTapePosition(Cpc& c) {
  if (c.tapeInput.kind == TapeKind::none) return -1;
  playDeckUntil(c, c.processorCycles);
  return static_cast<int>(c.deck.position / c.deck.unitsPerSecond);
}

void setTapePosition(Cpc& c, int seconds) {
  TapeInput& in = c.tapeInput;
  if (seconds < 0) return;
  if (in.kind == TapeKind::wav) {
    const long long frames = static_cast<long long>(seconds) * in.layout.rate;
    const long long held = (in.layout.dataEnd - in.layout.dataStart) / in.layout.frameBytes;
    const long long frame = frames < held ? frames : held;
    in.position = in.layout.dataStart + static_cast<long>(frame * in.layout.frameBytes);
    in.count = 0;
    in.index = 0;
    placeDeck(c, static_cast<uint64_t>(frame) * kUnitsPerSample, c.deck.unitsPerCycle,
              c.deck.unitsPerSecond);
  } else if (in.kind == TapeKind::cdt) {
    rewindCdt(c);
    const uint64_t target = static_cast<uint64_t>(seconds) * kTzxClock;
    TzxPulse pulse = {0, 0};
    while (in.cdt.playedTStates < target && nextTzxPulse(in.cdt, pulse)) {
    }
    c.deck.level = pulse.level;
    c.deck.pulseEnd = 2 * in.cdt.playedTStates;
    c.deck.position = 2 * (target < in.cdt.playedTStates ? target : in.cdt.playedTStates);
  } else if (in.kind == TapeKind::csw) {
    windCsw(c, seconds);
  }
}
