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
#include "platform/platform.h"
#include "platform/user_file.h"
#include "sound/psg.h"
#include "tape/tzx.h"
#include "tape/wav_file.h"
#include "z80/z80.h"

Cassette cassette;

namespace {

constexpr int kBufferSamples = 2048;
constexpr int kLargestFrame = 4;  // 16-bit stereo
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

enum class TapeKind { none, wav, cdt };

struct TapeInput {
  TapeKind kind = TapeKind::none;
  std::FILE* file = nullptr;  // a WAV file being read
  WavLayout layout = {};
  long position = 0;          // file offset of the next frame to buffer
  uint8_t raw[kBufferSamples * kLargestFrame] = {};
  uint8_t samples[kBufferSamples] = {};
  int count = 0;              // samples in the buffer; past them the tape is silent
  int index = 0;
  TzxTape cdt = {};
};
TapeInput input;

// A tape runs on the machine's clock, so nothing but the machine's time decides what a
// loader reads: the deck is brought up to a cycle when the input is read, the motor switched
// or a frame ends, and passes the pulses the tape played meanwhile. A CDT tape's pulses are
// counted in half T-states, seven a cycle; a WAV file's samples are each a million units and
// the tape moves its rate of units a cycle, so both stand exactly on the machine's cycles.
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
Deck deck = {};

struct TapeOutput {
  ReplacedFile file = {{}, {}, -1, ""};  // the recording replaces the named file when it ends
  bool failed = false;               // a write went wrong: the recording is not kept
  int rate = 0;
  uint32_t written = 0;  // sample bytes already in the file
  uint8_t buffer[kBufferSamples] = {};
  int index = 0;
};
TapeOutput output;

struct TapeSound {
  int lastLevel;
  int edgeCount;
  int64_t window;
};
TapeSound sound = {};

// The tape is heard as a tone at half its level changes per second, measured over windows
// of 1/64 second: ticks count time in units of which windowLength make one second.
void runTapeSound(int level, int ticks, int windowLength) {
  const int high = level != 0;
  if (high != sound.lastLevel) {
    sound.lastLevel = high;
    sound.edgeCount += kEdgeWeight;
  }
  sound.window += int64_t{kWindowsPerSecond} * ticks;
  if (sound.window < windowLength) return;
  cassette.tapeSoundSilenced = 0;
  overrideGenerator(cpc, 1, sound.edgeCount, 32);
  overrideGenerator(cpc, 4, sound.edgeCount, 8);
  sound.window = 0;
  sound.edgeCount = 0;
}

bool motorRunning() { return ppi.portCValue & kMotorBit; }

void refillInput() {
  input.index = 0;
  const long left = (input.layout.dataEnd - input.position) / input.layout.frameBytes;
  const size_t wanted = left < kBufferSamples ? static_cast<size_t>(left) : kBufferSamples;
  const size_t frames =
      wanted ? std::fread(input.raw, static_cast<size_t>(input.layout.frameBytes), wanted,
                          input.file)
             : 0;
  input.count = static_cast<int>(frames);
  input.position += static_cast<long>(frames) * input.layout.frameBytes;
  convertWavFrames(input.layout, input.raw, input.count, input.samples);
}

// One sample of a WAV file as a pulse of a million units.
bool nextWavPulse(int& level) {
  if (input.index == input.count) refillInput();
  if (input.index == input.count) return false;
  level = input.samples[input.index++] > kHighThreshold;
  if (cassette.tapeSoundEnabled) runTapeSound(level, 1, input.layout.rate);
  return true;
}

bool nextCdtPulse(int& level, uint64_t& length) {
  TzxPulse pulse;
  if (!nextTzxPulse(input.cdt, pulse)) return false;
  level = pulse.level;
  length = 2 * uint64_t{pulse.length};
  if (cassette.tapeSoundEnabled) {
    runTapeSound(pulse.level, static_cast<int>(pulse.length), kTzxClock);
  }
  return true;
}

bool nextPulse(int& level, uint64_t& length) {
  if (input.kind == TapeKind::cdt) return nextCdtPulse(level, length);
  length = kUnitsPerSample;
  return nextWavPulse(level);
}

void moveTapeTo(uint32_t cycle) {
  const int32_t elapsed = static_cast<int32_t>(cycle - deck.reachedCycle);
  if (elapsed < 0) return;
  deck.reachedCycle = cycle;
  if (!deck.turning) return;
  deck.position += deck.unitsPerCycle * static_cast<uint32_t>(elapsed);
  while (deck.position >= deck.pulseEnd) {
    uint64_t length;
    if (!nextPulse(deck.level, length)) {
      deck.level = 0;
      deck.pulseEnd = UINT64_MAX;
      return;
    }
    deck.pulseEnd += length;
  }
}

void playDeckUntil(uint32_t cycle) {
  if (deck.switching && static_cast<int32_t>(cycle - deck.switchCycle) >= 0) {
    moveTapeTo(deck.switchCycle);
    deck.turning = !deck.turning;
    deck.switching = false;
  }
  moveTapeTo(cycle);
}

// The capstan follows the motor's relay kMotorLag cycles late, both ways; a relay that
// switches back before then leaves it as it was. A tape stopped by its image plays on once
// the relay starts the motor again.
void followRelay(uint32_t cycle) {
  playDeckUntil(cycle);
  const bool relay = motorRunning();
  if (relay && !deck.relay && input.kind == TapeKind::cdt && tzxStopped(input.cdt)) {
    resumeTzx(input.cdt);
    deck.pulseEnd = deck.position;
  }
  deck.relay = relay;
  if (relay == deck.turning) {
    deck.switching = false;
  } else if (!deck.switching) {
    deck.switching = true;
    deck.switchCycle = cycle + kMotorLag;
  }
}

// The tape stands at position: the next move reads the pulse found there.
void placeDeck(uint64_t position, uint64_t unitsPerCycle, uint64_t unitsPerSecond) {
  deck.position = position;
  deck.pulseEnd = position;
  deck.level = 0;
  deck.unitsPerCycle = unitsPerCycle;
  deck.unitsPerSecond = unitsPerSecond;
  deck.relay = motorRunning();
  deck.turning = deck.relay;
  deck.switching = false;
  deck.reachedCycle = processorCycles;
}

void rewindCdt() {
  rewindTzx(input.cdt);
  placeDeck(0, kHalfStatesPerCycle, kHalfStatesPerSecond);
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

int openWav(std::FILE* file) {
  if (!readWavLayout(file, input.layout) ||
      std::fseek(file, input.layout.dataStart, SEEK_SET) != 0) {
    std::fclose(file);
    showError(TextId::wavNotSupported);
    return 0;
  }
  input.kind = TapeKind::wav;
  input.file = file;
  input.position = input.layout.dataStart;
  input.count = 0;
  input.index = 0;
  const uint64_t rate = static_cast<uint64_t>(input.layout.rate);
  placeDeck(0, rate, rate * kUnitsPerSample);
  return 1;
}

int openCdt(std::FILE* file, const char* path) {
  std::vector<uint8_t>& image = input.cdt.image;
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
    input.kind = TapeKind::cdt;
    input.cdt.blocks.clear();  // listed again for this image
    rewindCdt();
    return 1;
  }
  showError(TextId::cdtUnsupported, reason, path);
  image = {};
  return 0;
}

}  // namespace

void silenceTapeSound() {
  if (!cassette.tapeSoundEnabled) return;
  cassette.tapeSoundSilenced = 1;
  overrideGenerator(cpc, 1, 0, 0);
  overrideGenerator(cpc, 4, 0, 0);
}

int openTapeInput(const char* path) {
  closeTapeInput();
  const char* reason = "";
  std::FILE* file = openRegularFile(path, &reason);
  if (!file) {
    showFileFailure(TextId::readError, path, reason);
    return 0;
  }
  return hasCdtName(path) || hasCdtSignature(file) ? openCdt(file, path) : openWav(file);
}

void closeTapeInput() {
  if (input.file) std::fclose(input.file);
  input.file = nullptr;
  input.kind = TapeKind::none;
  input.cdt.image = {};
  silenceTapeSound();
  cassette.tapeInputBit = 0;
}

int openTapeOutput(const char* path) {
  closeTapeOutput();
  if (!beginReplacingFile(path, &output.file)) {
    showFileFailure(TextId::createError, path, output.file.reason);
    return 0;
  }
  const int rate = cassette.wavOutputRate;
  output.rate = rate < 1 ? 1 : rate > kMicrosecondsPerSecond ? kMicrosecondsPerSecond : rate;
  uint8_t header[kWavHeaderSize];
  buildWavHeader(header, output.rate, 0);
  output.failed = !writeReplacingFile(&output.file, header, sizeof header);
  output.written = 0;
  output.index = 0;
  cassette.tapeOutputPeriod = kMicrosecondsPerSecond / output.rate;
  return 1;
}

int closeTapeOutput() {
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
  silenceTapeSound();
  cassette.tapeOutputPeriod = 0;
  return written;
}

int readTapeInput(uint32_t cycle) {
  if (input.kind == TapeKind::none) return cassette.tapeInputBit;
  playDeckUntil(cycle);
  cassette.tapeInputBit = deck.turning && deck.level ? 0x80 : 0;
  return cassette.tapeInputBit;
}

void playTapeUntil(uint32_t cycle) {
  if (input.kind != TapeKind::none) playDeckUntil(cycle);
}

void followTapeMotor(uint32_t cycle) {
  if (input.kind != TapeKind::none) followRelay(cycle);
}

namespace {

// The file is complete as it stands; the user is told why the recording stopped.
void finishFullRecording() {
  char target[PATH_MAX];
  std::snprintf(target, sizeof target, "%s", output.file.target);
  if (!closeTapeOutput()) return;
  showError(TextId::tapeRecordingFull, target);
}

}  // namespace

void tapeOutputStep() {
  if (!motorRunning()) return;
  const int level = ppi.portCValue & kWriteBit;
  if (cassette.tapeSoundEnabled) runTapeSound(level, 1, output.rate);
  output.buffer[output.index++] = level ? kRecordedHigh : kRecordedLow;
  if (output.written + static_cast<uint32_t>(output.index) >= cassette.wavOutputLimit) {
    finishFullRecording();
    return;
  }
  if (output.index < kBufferSamples) return;
  output.index = 0;
  output.written += kBufferSamples;
  if (!writeReplacingFile(&output.file, output.buffer, kBufferSamples)) output.failed = true;
}

int getTapePosition() {
  if (input.kind == TapeKind::none) return -1;
  playDeckUntil(processorCycles);
  return static_cast<int>(deck.position / deck.unitsPerSecond);
}

void describeTapePlace(char* out, int size) {
  const int seconds = getTapePosition();
  const int type = input.kind == TapeKind::cdt ? tzxBlockType(input.cdt) : -1;
  if (seconds < 0) {
    std::snprintf(out, size, "%s", "");
  } else if (type < 0) {
    std::snprintf(out, size, text(TextId::tapePlace), seconds);
  } else {
    std::snprintf(out, size, text(TextId::tapePlaceBlock), seconds,
                  input.cdt.block + 1, input.cdt.blocks.size(), type, input.cdt.blockPulses);
  }
}

void describeTapeCounter(char* out, int size) {
  const int seconds = getTapePosition();
  const int type = input.kind == TapeKind::cdt ? tzxBlockType(input.cdt) : -1;
  if (seconds < 0) {
    std::snprintf(out, size, "%s", "");
  } else if (type < 0) {
    std::snprintf(out, size, text(TextId::tapeCounter), seconds);
  } else {
    std::snprintf(out, size, text(TextId::tapeCounterBlock), seconds, input.cdt.block + 1,
                  input.cdt.blocks.size());
  }
}

void setTapePosition(int seconds) {
  if (seconds < 0) return;
  if (input.kind == TapeKind::wav) {
    const long long frames = static_cast<long long>(seconds) * input.layout.rate;
    const long long held = (input.layout.dataEnd - input.layout.dataStart) / input.layout.frameBytes;
    const long long frame = frames < held ? frames : held;
    input.position = input.layout.dataStart + static_cast<long>(frame * input.layout.frameBytes);
    std::fseek(input.file, input.position, SEEK_SET);
    input.count = 0;
    input.index = 0;
    placeDeck(static_cast<uint64_t>(frame) * kUnitsPerSample, deck.unitsPerCycle,
              deck.unitsPerSecond);
  } else if (input.kind == TapeKind::cdt) {
    rewindCdt();
    const uint64_t target = static_cast<uint64_t>(seconds) * kTzxClock;
    TzxPulse pulse = {0, 0};
    while (input.cdt.playedTStates < target && nextTzxPulse(input.cdt, pulse)) {
    }
    deck.level = pulse.level;
    deck.pulseEnd = 2 * input.cdt.playedTStates;
    deck.position = 2 * (target < input.cdt.playedTStates ? target : input.cdt.playedTStates);
  }
}
