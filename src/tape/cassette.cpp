#include "tape/cassette.h"

#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bus/ppi.h"
#include "hostio/platform.h"
#include "hostio/user_file.h"
#include "sound/psg.h"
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
// Far above any tape image; a larger file is refused rather than held in memory.
constexpr long kLargestCdt = 64L << 20;
// A WAV sample is a million units of tape: the file's rate of them passes each cycle.
constexpr uint64_t kUnitsPerSample = 1000000;
// A cassette mechanism's capstan comes up to speed, and runs down, with its flywheel's
// inertia. The tape stands still, or runs on, for this long after the relay switches: a
// loader sees the tape's signal that much later, never stretched. 10 ms: from 20 ms on, the
// firmware's first read of images whose first block starts at once misses that block and
// waits 2.6 s for the next one, where a real tape has a leader before it.
constexpr uint32_t kMotorLag = 10000;
constexpr int kEdgeWeight = 32;
constexpr int kWindowsPerSecond = 64;

// The open files stay with the deck's operations: the WAV file being read in buffers, and
// the recording with the samples not yet written.
std::FILE* inputFile = nullptr;

struct TapeOutput {
  ReplacedFile file = {{}, {}, -1, ""};  // the recording replaces the named file when it ends
  bool failed = false;               // a write went wrong: the recording is not kept
  int rate = 0;
  uint32_t written = 0;  // sample bytes already in the file
  uint8_t buffer[kBufferSamples] = {};
  int index = 0;
};
TapeOutput output;

// The tape is heard as a tone at half its level changes per second, measured over windows
// of 1/64 second: ticks count time in units of which windowLength make one second.
void runTapeSound(Cpc& c, int level, int ticks, int windowLength) {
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

bool motorRunning(Cpc& c) { return c.ppi.portCValue & kMotorBit; }

void refillInput(Cpc& c) {
  TapeInput& in = c.tapeInput;
  in.index = 0;
  const long left = (in.layout.dataEnd - in.position) / in.layout.frameBytes;
  const size_t wanted = left < kBufferSamples ? static_cast<size_t>(left) : kBufferSamples;
  const size_t frames =
      wanted ? std::fread(in.raw, static_cast<size_t>(in.layout.frameBytes), wanted,
                          inputFile)
             : 0;
  in.count = static_cast<int>(frames);
  in.position += static_cast<long>(frames) * in.layout.frameBytes;
  convertWavFrames(in.layout, in.raw, in.count, in.samples);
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

bool nextPulse(Cpc& c, int& level, uint64_t& length) {
  if (c.tapeInput.kind == TapeKind::cdt) return nextCdtPulse(c, level, length);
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

bool hasCdtName(const char* path) {
  const char* dot = std::strrchr(path, '.');
  return dot && (strcasecmp(dot, ".cdt") == 0 || strcasecmp(dot, ".tzx") == 0);
}

bool hasCdtSignature(std::FILE* file) {
  char start[7] = {};
  const bool signature = std::fread(start, 1, sizeof start, file) == sizeof start &&
                         std::memcmp(start, "ZXTape!", sizeof start) == 0;
  std::rewind(file);
  return signature;
}

int openWav(Cpc& c, std::FILE* file) {
  if (!readWavLayout(file, c.tapeInput.layout) ||
      std::fseek(file, c.tapeInput.layout.dataStart, SEEK_SET) != 0) {
    std::fclose(file);
    showError(TextId::wavNotSupported);
    return 0;
  }
  c.tapeInput.kind = TapeKind::wav;
  inputFile = file;
  c.tapeInput.position = c.tapeInput.layout.dataStart;
  c.tapeInput.count = 0;
  c.tapeInput.index = 0;
  const uint64_t rate = static_cast<uint64_t>(c.tapeInput.layout.rate);
  placeDeck(c, 0, rate, rate * kUnitsPerSample);
  return 1;
}

int openCdt(Cpc& c, std::FILE* file, const char* path) {
  std::vector<uint8_t>& image = c.tapeInput.cdt.image;
  const bool sized = std::fseek(file, 0, SEEK_END) == 0;
  const long length = sized ? std::ftell(file) : -1;
  const bool fits = length >= 0 && length <= kLargestCdt;
  image.assign(fits ? static_cast<size_t>(length) : 0, 0);
  const bool read = fits && std::fseek(file, 0, SEEK_SET) == 0 &&
                    std::fread(image.data(), 1, image.size(), file) == image.size();
  std::fclose(file);
  char reason[128];
  if (!read) {
    const TextId why = fits ? TextId::cdtReadFailed : TextId::cdtTooLarge;
    std::snprintf(reason, sizeof reason, "%s", text(why));
  } else if (checkTzxImage(image, reason, sizeof reason)) {
    c.tapeInput.kind = TapeKind::cdt;
    c.tapeInput.cdt.blocks.clear();  // listed again for this image
    rewindCdt(c);
    return 1;
  }
  showError(TextId::cdtUnsupported, reason, path);
  image = {};
  return 0;
}

}  // namespace

void silenceTapeSound(Cpc& c) {
  if (!c.cassette.tapeSoundEnabled) return;
  c.cassette.tapeSoundSilenced = 1;
  overrideGenerator(c, 1, 0, 0);
  overrideGenerator(c, 4, 0, 0);
}

int openTapeInput(Cpc& c, const char* path) {
  closeTapeInput(c);
  const char* reason = "";
  std::FILE* file = openRegularFile(path, &reason);
  if (!file) {
    showFileFailure(TextId::readError, path, reason);
    return 0;
  }
  return hasCdtName(path) || hasCdtSignature(file) ? openCdt(c, file, path) : openWav(c, file);
}

void closeTapeInput(Cpc& c) {
  if (inputFile) std::fclose(inputFile);
  inputFile = nullptr;
  c.tapeInput.kind = TapeKind::none;
  c.tapeInput.cdt.image = {};
  silenceTapeSound(c);
  c.cassette.tapeInputBit = 0;
}

int openTapeOutput(Cpc& c, const char* path) {
  closeTapeOutput(c);
  if (!beginReplacingFile(path, &output.file)) {
    showFileFailure(TextId::createError, path, output.file.reason);
    return 0;
  }
  const int rate = c.cassette.wavOutputRate;
  output.rate = rate < 1 ? 1 : rate > kMicrosecondsPerSecond ? kMicrosecondsPerSecond : rate;
  uint8_t header[kWavHeaderSize];
  buildWavHeader(header, output.rate, 0);
  output.failed = !writeReplacingFile(&output.file, header, sizeof header);
  output.written = 0;
  output.index = 0;
  c.cassette.tapeOutputPeriod = kMicrosecondsPerSecond / output.rate;
  return 1;
}

int closeTapeOutput(Cpc& c) {
  bool written = true;
  if (output.file.fd >= 0) {
    const size_t buffered = static_cast<size_t>(output.index);
    written = !output.failed && writeReplacingFile(&output.file, output.buffer, buffered);
    output.written += static_cast<uint32_t>(buffered);
    uint8_t header[kWavHeaderSize];
    buildWavHeader(header, output.rate, output.written);
    written = written && writeReplacingFileAt(&output.file, 0, header, sizeof header);
    written = finishReplacingFile(&output.file, written) && written;
    if (!written) {
      showFileFailure(TextId::writeError, output.file.target,
                      output.file.reason);
    }
  }
  output.index = 0;
  silenceTapeSound(c);
  c.cassette.tapeOutputPeriod = 0;
  return written;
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

void followTapeMotor(Cpc& c, uint32_t cycle) {
  if (c.tapeInput.kind != TapeKind::none) followRelay(c, cycle);
}

namespace {

// The file is complete as it stands; the user is told why the recording stopped.
void finishFullRecording(Cpc& c) {
  char target[PATH_MAX];
  std::snprintf(target, sizeof target, "%s", output.file.target);
  if (!closeTapeOutput(c)) return;
  showError(TextId::tapeRecordingFull, target);
}

}  // namespace

void tapeOutputStep(Cpc& c) {
  if (!motorRunning(c)) return;
  const int level = c.ppi.portCValue & kWriteBit;
  if (c.cassette.tapeSoundEnabled) runTapeSound(c, level, 1, output.rate);
  output.buffer[output.index++] = level ? kRecordedHigh : kRecordedLow;
  if (output.written + static_cast<uint32_t>(output.index) >= c.cassette.wavOutputLimit) {
    finishFullRecording(c);
    return;
  }
  if (output.index < kBufferSamples) return;
  output.index = 0;
  output.written += kBufferSamples;
  if (!writeReplacingFile(&output.file, output.buffer, kBufferSamples)) output.failed = true;
}

int getTapePosition(Cpc& c) {
  if (c.tapeInput.kind == TapeKind::none) return -1;
  playDeckUntil(c, c.processorCycles);
  return static_cast<int>(c.deck.position / c.deck.unitsPerSecond);
}

void describeTapePlace(Cpc& c, char* out, int size) {
  TapeInput& in = c.tapeInput;
  const int seconds = getTapePosition(c);
  const int type = in.kind == TapeKind::cdt ? tzxBlockType(in.cdt) : -1;
  if (seconds < 0) {
    std::snprintf(out, size, "%s", "");
  } else if (type < 0) {
    std::snprintf(out, size, text(TextId::tapePlace), seconds);
  } else {
    std::snprintf(out, size, text(TextId::tapePlaceBlock), seconds,
                  in.cdt.block + 1, in.cdt.blocks.size(), type, in.cdt.blockPulses);
  }
}

void describeTapeCounter(Cpc& c, char* out, int size) {
  TapeInput& in = c.tapeInput;
  const int seconds = getTapePosition(c);
  const int type = in.kind == TapeKind::cdt ? tzxBlockType(in.cdt) : -1;
  if (seconds < 0) {
    std::snprintf(out, size, "%s", "");
  } else if (type < 0) {
    std::snprintf(out, size, text(TextId::tapeCounter), seconds);
  } else {
    std::snprintf(out, size, text(TextId::tapeCounterBlock), seconds, in.cdt.block + 1,
                  in.cdt.blocks.size());
  }
}

void setTapePosition(Cpc& c, int seconds) {
  TapeInput& in = c.tapeInput;
  if (seconds < 0) return;
  if (in.kind == TapeKind::wav) {
    const long long frames = static_cast<long long>(seconds) * in.layout.rate;
    const long long held = (in.layout.dataEnd - in.layout.dataStart) / in.layout.frameBytes;
    const long long frame = frames < held ? frames : held;
    in.position = in.layout.dataStart + static_cast<long>(frame * in.layout.frameBytes);
    std::fseek(inputFile, in.position, SEEK_SET);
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
  }
}
