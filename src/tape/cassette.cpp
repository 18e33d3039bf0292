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
// How often a stopped or finished CDT tape looks at the motor again, in NOP cycles.
constexpr int kIdlePeriod = 64;
// Far above any tape image; a larger file is refused rather than held in memory.
constexpr long kLargestCdt = 64L << 20;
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
  uint64_t sevenths = 0;      // what the last pulses left over of a microsecond, in 1/7 us
};
TapeInput input;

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
  overrideGenerator(1, sound.edgeCount, 32);
  overrideGenerator(4, sound.edgeCount, 8);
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

void wavInputStep() {
  cassette.tapeInputBit = 0;
  if (!motorRunning()) return;
  if (input.index == input.count) refillInput();
  if (input.index < input.count && input.samples[input.index++] > kHighThreshold) {
    cassette.tapeInputBit = 0x80;
  }
  if (cassette.tapeSoundEnabled) runTapeSound(cassette.tapeInputBit, 1, input.layout.rate);
}

void cdtInputStep() {
  cassette.tapeInputBit = 0;
  TzxPulse pulse;
  if (!motorRunning() || !nextTzxPulse(input.cdt, pulse)) {
    cassette.tapeInputPeriod = kIdlePeriod;
    return;
  }
  cassette.tapeInputBit = pulse.level ? 0x80 : 0;
  // 3.5 T-states of the tape's clock make one microsecond.
  const uint64_t sevenths = input.sevenths + 2 * uint64_t{pulse.length};
  const int period = static_cast<int>(sevenths / 7);
  input.sevenths = sevenths % 7;
  cassette.tapeInputPeriod = period > 0 ? period : 1;
  if (cassette.tapeSoundEnabled) runTapeSound(cassette.tapeInputBit, period, kMicrosecondsPerSecond);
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
    showError("Format de fichier .WAV non supporté.");
    return 0;
  }
  input.kind = TapeKind::wav;
  input.file = file;
  input.position = input.layout.dataStart;
  input.count = 0;
  input.index = 0;
  const int period = kMicrosecondsPerSecond / input.layout.rate;
  cassette.tapeInputPeriod = period > 0 ? period : 1;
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
    std::snprintf(reason, sizeof reason, fits ? "lecture impossible" : "fichier trop grand");
  } else if (checkTzxImage(image, reason, sizeof reason)) {
    input.kind = TapeKind::cdt;
    rewindTzx(input.cdt);
    input.sevenths = 0;
    cassette.tapeInputPeriod = kIdlePeriod;
    return 1;
  }
  char message[PATH_MAX + 160];
  std::snprintf(message, sizeof message, "Format de fichier .CDT non supporté : %s (%s).", reason,
                path);
  showError(message);
  image = {};
  return 0;
}

}  // namespace

void silenceTapeSound() {
  if (!cassette.tapeSoundEnabled) return;
  cassette.tapeSoundSilenced = 1;
  overrideGenerator(1, 0, 0);
  overrideGenerator(4, 0, 0);
}

int openTapeInput(const char* path) {
  closeTapeInput();
  const char* reason = "";
  std::FILE* file = openRegularFile(path, &reason);
  if (!file) {
    showFileFailure("Erreur lecture fichier le fichier %s.", path, reason);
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
  cassette.tapeInputPeriod = 0;
  cassette.tapeInputBit = 0;
}

int openTapeOutput(const char* path) {
  closeTapeOutput();
  if (!beginReplacingFile(path, &output.file)) {
    showFileFailure("Impossible de créer le fichier %s.", path, output.file.reason);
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
      showFileFailure("Erreur écriture fichier le fichier %s.", output.file.target,
                      output.file.reason);
    }
  }
  output.index = 0;
  silenceTapeSound();
  cassette.tapeOutputPeriod = 0;
  return written;
}

void tapeInputStep() {
  if (input.kind == TapeKind::cdt) {
    cdtInputStep();
  } else {
    wavInputStep();
  }
}

void tapeOutputStep() {
  if (!motorRunning()) return;
  const int level = ppi.portCValue & kWriteBit;
  if (cassette.tapeSoundEnabled) runTapeSound(level, 1, output.rate);
  output.buffer[output.index++] = level ? kRecordedHigh : kRecordedLow;
  if (output.index < kBufferSamples) return;
  output.index = 0;
  output.written += kBufferSamples;
  if (!writeReplacingFile(&output.file, output.buffer, kBufferSamples)) output.failed = true;
}

int getTapePosition() {
  switch (input.kind) {
    case TapeKind::wav:
      return static_cast<int>((input.position - input.layout.dataStart) /
                              input.layout.frameBytes / input.layout.rate);
    case TapeKind::cdt: return static_cast<int>(input.cdt.playedTStates / kTzxClock);
    default: return -1;
  }
}

void setTapePosition(int seconds) {
  if (seconds < 0) return;
  if (input.kind == TapeKind::wav) {
    const long long offset = static_cast<long long>(seconds) * input.layout.rate *
                             input.layout.frameBytes;
    const long long left = input.layout.dataEnd - input.layout.dataStart;
    input.position = input.layout.dataStart + static_cast<long>(offset < left ? offset : left);
    std::fseek(input.file, input.position, SEEK_SET);
    input.count = 0;
    input.index = 0;
  } else if (input.kind == TapeKind::cdt) {
    rewindTzx(input.cdt);
    const uint64_t target = static_cast<uint64_t>(seconds) * kTzxClock;
    TzxPulse pulse;
    while (input.cdt.playedTStates < target && nextTzxPulse(input.cdt, pulse)) {
    }
  }
}
