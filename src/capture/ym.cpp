#include "capture/ym.h"

#include <cstdio>
#include <cstring>

#include "hostio/platform.h"
#include "sound/psg.h"

namespace {

constexpr int kYmHeaderSize = 34;
constexpr int kYmClock = 1000000;
constexpr int kYmFrameRate = 50;
constexpr char kYmStrings[] = "YM Write\0Vireon\0Vireon - Version 0.1an (Build May 14 2007)";
constexpr int kAycHeaderSize = 50;
constexpr int kAycLargest = 0xFFFF;  // lengths and offsets are 16-bit
constexpr int kSmallWindow = 256;
constexpr int kLargeWindow = 1024;
// A player keeps a 1024-value buffer instead of a 256-value one for a large-window stream:
// the stream must save at least those 768 bytes.
constexpr int kLargeWindowGain = 768;

void putBigEndian(uint8_t* at, uint32_t value, int size) {
  for (int i = size - 1; i >= 0; --i, value >>= 8) at[i] = static_cast<uint8_t>(value);
}

// 1 once any of R0 to R13 differs from the start copy, which follows the registers.
int musicStarted(YmCapture& ymCapture, const Cpc& c) {
  int changed = 0;
  for (int r = 0; r < kYmRecordedRegisters; ++r) {
    changed |= ymCapture.startCopy[r] != c.psg.PsgRegisters[r];
    ymCapture.startCopy[r] = c.psg.PsgRegisters[r];
  }
  return changed;
}

void storeFrame(YmCapture& ymCapture, Cpc& c) {
  uint8_t* frame = ymCapture.frames[ymCapture.frameCount++];
  for (int r = 0; r < 13; ++r) frame[r] = static_cast<uint8_t>(c.psg.PsgRegisters[r]);
  frame[13] = takeEnvelopeWritten(c) ? static_cast<uint8_t>(c.psg.PsgRegisters[13]) : 0xFF;
  frame[14] = 0;
  frame[15] = 0;
}

int writeYmFrames(const YmCapture& ymCapture, ReplacedFile* file) {
  const int count = ymCapture.frameCount;
  uint8_t header[kYmHeaderSize] = {};
  std::memcpy(header, "YM5!LeOnArD!", 12);
  putBigEndian(header + 12, static_cast<uint32_t>(count), 4);
  putBigEndian(header + 22, kYmClock, 4);
  putBigEndian(header + 26, kYmFrameRate, 2);
  return writeReplacingFile(file, header, sizeof header) &&
         writeReplacingFile(file, kYmStrings, sizeof kYmStrings) &&
         writeReplacingFile(file, ymCapture.frames, size_t{kYmFrameBytes} * count) &&
         writeReplacingFile(file, "End!", 4);
}

// Without a frame the file stays empty.
int writeYmFile(YmCapture& ymCapture) {
  const int written = ymCapture.frameCount == 0 || writeYmFrames(ymCapture, &ymCapture.ymFile);
  return finishReplacingFile(&ymCapture.ymFile, written);
}

struct Match {
  int start;
  int length;
};

// The longest earlier run of the register's values equal to those from h on, at most 256
// long and starting no further back than the window; the nearest wins a tie. A match may run
// into the values it encodes.
Match findLongestMatch(const YmCapture& ymCapture, int reg, int h, int count, int window) {
  const int limit = h + 256 < count ? h + 256 : count;
  const int lower = h - window > 0 ? h - window : 0;
  Match best = {0, 0};
  for (int i = h - 1; i >= lower; --i) {
    int length = 0;
    while (h + length < limit &&
           ymCapture.frames[i + length][reg] == ymCapture.frames[h + length][reg]) {
      ++length;
    }
    if (length > best.length) best = {i, length};
  }
  return best;
}

// Crunches register r both ways and keeps the large window only when it saves enough.
void crunchRegister(YmCapture& ymCapture, int r, int count) {
  const int small = crunchRegisterStream(ymCapture, r, count, kSmallWindow, ymCapture.streams[r]);
  const int large = crunchRegisterStream(ymCapture, r, count, kLargeWindow, ymCapture.otherStream);
  if (large + kLargeWindowGain < small) {
    std::memcpy(ymCapture.streams[r], ymCapture.otherStream, static_cast<size_t>(large));
    ymCapture.streamLength[r] = large;
    ymCapture.streamType[r] = 4;
  } else {
    ymCapture.streamLength[r] = small;
    ymCapture.streamType[r] = 1;
  }
}

// Each stream's offset is counted from its own offset field, 4 + 3r into the file.
int streamOffset(const YmCapture& ymCapture, int r) {
  int start = kAycHeaderSize;
  for (int before = 0; before < r; ++before) start += ymCapture.streamLength[before];
  return start - (4 + 3 * r);
}

// Every stream and every offset must fit in 16 bits, or the player would read wrong data.
int aycFits(const YmCapture& ymCapture) {
  for (int r = 0; r < kYmRecordedRegisters; ++r) {
    if (ymCapture.streamLength[r] > kAycLargest || streamOffset(ymCapture, r) > kAycLargest) return 0;
  }
  return 1;
}

int writeAycStreams(const YmCapture& ymCapture, ReplacedFile* file) {
  uint8_t header[kAycHeaderSize];
  header[0] = static_cast<uint8_t>(ymCapture.frameCount);
  header[1] = static_cast<uint8_t>(ymCapture.frameCount >> 8);
  for (int r = 0; r < kYmRecordedRegisters; ++r) {
    const int offset = streamOffset(ymCapture, r);
    header[2 + 3 * r] = static_cast<uint8_t>(ymCapture.streamType[r]);
    header[3 + 3 * r] = static_cast<uint8_t>(offset);
    header[4 + 3 * r] = static_cast<uint8_t>(offset >> 8);
  }
  std::memset(header + 44, 0xFF, 6);  // no streams for R14 and R15
  int written = writeReplacingFile(file, header, sizeof header);
  for (int r = 0; r < kYmRecordedRegisters && written; ++r) {
    written = writeReplacingFile(file, ymCapture.streams[r],
                                 static_cast<size_t>(ymCapture.streamLength[r]));
  }
  return written;
}

// The crunched tune goes in the YM file's folder, which the user chose, not in whatever folder
// the program runs from.
void aycPathBeside(const char* ymPath, char* path) {
  const char* slash = std::strrchr(ymPath, '/');
  const int folder = slash ? static_cast<int>(slash - ymPath) + 1 : 0;
  std::snprintf(path, PATH_MAX, "%.*s%s", folder, ymPath, kAycFileName);
}

// 1 when the file is written, or is left out because the music does not fit the format (which
// is said); 0 when it could not be written.
int exportAyc(YmCapture& ymCapture) {
  char path[PATH_MAX];
  aycPathBeside(ymCapture.ymFile.target, path);
  ReplacedFile ayc;
  if (!beginReplacingFile(path, &ayc)) {
    showFileFailure(TextId::createAycError, path, ayc.reason);
    return 0;
  }
  for (int r = 0; r < kYmRecordedRegisters; ++r) crunchRegister(ymCapture, r, ymCapture.frameCount);
  if (!aycFits(ymCapture)) {
    finishReplacingFile(&ayc, 0);
    showError(TextId::aycTooLarge);
    return 1;
  }
  showReport(TextId::aycSaveTitle, TextId::aycWriting);
  const int written = writeAycStreams(ymCapture, &ayc);
  if (!finishReplacingFile(&ayc, written)) {
    showFileFailure(TextId::writeError, path, ayc.reason);
    return 0;
  }
  return 1;
}

}  // namespace

int startYmCapture(YmCapture& ymCapture, const char* path) {
  if (ymCapture.active) stopYmCapture(ymCapture);
  if (!beginReplacingFile(path, &ymCapture.ymFile)) {
    showFileFailure(TextId::createErrorNoStop, path, ymCapture.ymFile.reason);
    return 0;
  }
  ymCapture.active = 1;
  ymCapture.frameCount = 0;
  ymCapture.startPending = 1;
  return 1;
}

int recordYmFrame(YmCapture& ymCapture, Cpc& c) {
  if (ymCapture.startPending) {
    std::memcpy(ymCapture.startCopy, c.psg.PsgRegisters, sizeof ymCapture.startCopy);
    ymCapture.startPending = 0;
  }
  if (!ymCapture.active) return 0;
  if (ymCapture.frameCount == kYmFrameLimit) {
    stopYmCapture(ymCapture);
  } else if (ymCapture.frameCount > 0 || musicStarted(ymCapture, c)) {
    storeFrame(ymCapture, c);
  }
  return 1;
}

int stopYmCapture(YmCapture& ymCapture) {
  if (!ymCapture.active) return 0;
  ymCapture.active = 0;
  const int written = writeYmFile(ymCapture);
  if (written) {
    showReport(TextId::ymSaveTitle, TextId::ymSaved, ymCapture.frameCount);
  } else {
    showFileFailure(TextId::writeError, ymCapture.ymFile.target,
                    ymCapture.ymFile.reason);
  }
  return exportAyc(ymCapture) && written;
}

int crunchRegisterStream(const YmCapture& ymCapture, int reg, int frameCount, int window, uint8_t* out) {
  const int smallestMatch = window == kSmallWindow ? 2 : 3;
  out[0] = ymCapture.frames[0][reg];
  int flagAt = 1;
  int next = 2;
  int items = 0;
  int flags = 0;
  for (int h = 1; h < frameCount;) {
    if (items == 8) {
      out[flagAt] = static_cast<uint8_t>(flags);
      flagAt = next++;
      items = 0;
      flags = 0;
    }
    const Match match = findLongestMatch(ymCapture, reg, h, frameCount, window);
    if (match.length >= smallestMatch) {
      out[next++] = static_cast<uint8_t>(-match.length);
      out[next++] = static_cast<uint8_t>(match.start);
      if (window == kLargeWindow) out[next++] = static_cast<uint8_t>((match.start >> 8) & 3);
      flags |= 0x80 >> items;
      h += match.length;
    } else {
      out[next++] = ymCapture.frames[h][reg];
      ++h;
    }
    ++items;
  }
  out[flagAt] = static_cast<uint8_t>(flags);
  return next;
}
