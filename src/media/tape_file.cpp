#include "media/tape_file.h"

#include <limits.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "hostio/platform.h"
#include "hostio/user_file.h"
#include "tape/cassette.h"
#include "tape/csw.h"
#include "tape/tzx.h"
#include "tape/wav_file.h"
#include "ui/texts.h"

namespace {

constexpr int kMicrosecondsPerSecond = 1000000;
// Far above any tape image; a larger file is refused rather than held in memory.
constexpr long kLargestCdt = 64L << 20;
// A CSW file holds its run lengths; they take no more inflated either.
constexpr long kLargestCsw = static_cast<long>(kLargestCswRuns);

// The recording being written, with the samples of it already in the file.
struct TapeOutput {
  ReplacedFile file = {{}, {}, -1, ""};  // the recording replaces the named file when it ends
  bool failed = false;                   // a write went wrong: the recording is not kept
  uint32_t written = 0;                  // sample bytes already in the file
};
TapeOutput output;

bool hasExtension(const char* path, const char* extension) {
  const char* dot = std::strrchr(path, '.');
  return dot && strcasecmp(dot, extension) == 0;
}

bool hasCdtName(const char* path) { return hasExtension(path, ".cdt") || hasExtension(path, ".tzx"); }

bool hasSignature(std::FILE* file, const char* signature) {
  char start[32] = {};
  const size_t length = std::strlen(signature);
  const bool found = std::fread(start, 1, length, file) == length &&
                     std::memcmp(start, signature, length) == 0;
  std::rewind(file);
  return found;
}

// The whole file into bytes, and closed; false when it is larger than limit (fits then says
// so) or cannot be read.
bool readWholeFile(std::FILE* file, long limit, std::vector<uint8_t>& bytes, bool& fits) {
  const bool sized = std::fseek(file, 0, SEEK_END) == 0;
  const long length = sized ? std::ftell(file) : -1;
  fits = length >= 0 && length <= limit;
  bytes.assign(fits ? static_cast<size_t>(length) : 0, 0);
  const bool read = fits && std::fseek(file, 0, SEEK_SET) == 0 &&
                    std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  return read;
}

int openWav(Cpc& c, std::FILE* file) {
  std::vector<uint8_t> bytes;
  bool fits = false;
  if (!readWholeFile(file, LONG_MAX, bytes, fits) || !playWavTape(c, std::move(bytes))) {
    showError(TextId::wavNotSupported);
    return 0;
  }
  return 1;
}

void describeTzxFault(const TzxFault& fault, char* out, int size) {
  if (fault.kind == TzxFaultKind::notATape) {
    std::snprintf(out, size, "%s", text(TextId::tzxNotATape));
    return;
  }
  const TextId what = fault.kind == TzxFaultKind::cutShort      ? TextId::tzxCutShort
                      : fault.kind == TzxFaultKind::wrongLength ? TextId::tzxWrongLength
                                                                : TextId::tzxUnreadable;
  std::snprintf(out, size, text(TextId::tzxBlockFault), fault.id, text(what), fault.offset);
}

int openCdt(Cpc& c, std::FILE* file, const char* path) {
  std::vector<uint8_t> image;
  bool fits = false;
  const bool read = readWholeFile(file, kLargestCdt, image, fits);
  char reason[128];
  if (!read) {
    const TextId why = fits ? TextId::cdtReadFailed : TextId::cdtTooLarge;
    std::snprintf(reason, sizeof reason, "%s", text(why));
  } else {
    const TzxFault fault = playCdtTape(c, std::move(image));
    if (fault.kind == TzxFaultKind::none) return 1;
    describeTzxFault(fault, reason, sizeof reason);
  }
  showError(TextId::cdtUnsupported, reason, path);
  return 0;
}

TextId describeCswFault(CswFault fault) {
  switch (fault) {
    case CswFault::cutHeader: return TextId::cswCutHeader;
    case CswFault::notCsw: return TextId::cswNotCsw;
    case CswFault::unknownVersion: return TextId::cswUnknownVersion;
    case CswFault::unknownCompression: return TextId::cswUnknownCompression;
    case CswFault::zeroRate: return TextId::cswZeroRate;
    case CswFault::notInflated: return TextId::cswNotInflated;
    case CswFault::tooLarge: return TextId::cswTooLarge;
    case CswFault::cutRun: return TextId::cswCutRun;
    case CswFault::wrongPulseCount:
    case CswFault::none: break;
  }
  return TextId::cswWrongPulseCount;
}

int openCsw(Cpc& c, std::FILE* file, const char* path) {
  std::vector<uint8_t> bytes;
  bool fits = false;
  TextId why = TextId::cdtReadFailed;
  if (!readWholeFile(file, kLargestCsw, bytes, fits)) {
    why = fits ? TextId::cdtReadFailed : TextId::cdtTooLarge;
  } else {
    const CswFault fault = playCswTape(c, bytes);
    if (fault == CswFault::none) return 1;
    why = describeCswFault(fault);
  }
  showError(TextId::cswUnsupported, text(why), path);
  return 0;
}

// The file is complete as it stands; the user is told why the recording stopped.
void finishFullRecording(Cpc& c) {
  char target[PATH_MAX];
  std::snprintf(target, sizeof target, "%s", output.file.target);
  if (!closeTapeOutput(c)) return;
  showError(TextId::tapeRecordingFull, target);
}

}  // namespace

int openTapeInput(Cpc& c, const char* path) {
  const char* reason = "";
  std::FILE* file = openRegularFile(path, &reason);
  if (!file) {
    showFileFailure(TextId::readError, path, reason);
    return 0;
  }
  if (hasCdtName(path) || hasSignature(file, "ZXTape!")) return openCdt(c, file, path);
  if (hasExtension(path, ".csw") || hasSignature(file, "Compressed Square Wave\x1A")) {
    return openCsw(c, file, path);
  }
  return openWav(c, file);
}

int openTapeOutput(Cpc& c, const char* path) {
  closeTapeOutput(c);
  if (!beginReplacingFile(path, &output.file)) {
    showFileFailure(TextId::createError, path, output.file.reason);
    return 0;
  }
  const int wanted = c.cassette.wavOutputRate;
  const int rate = wanted < 1                        ? 1
                   : wanted > kMicrosecondsPerSecond ? kMicrosecondsPerSecond
                                                     : wanted;
  uint8_t header[kWavHeaderSize];
  buildWavHeader(header, rate, 0);
  output.failed = !writeReplacingFile(&output.file, header, sizeof header);
  output.written = 0;
  startTapeRecording(c, rate);
  return 1;
}

int closeTapeOutput(Cpc& c) {
  bool written = true;
  if (output.file.fd >= 0) {
    const size_t buffered = static_cast<size_t>(c.events.recordedCount);
    const uint8_t* samples = c.events.recordedSamples;
    written = !output.failed && writeReplacingFile(&output.file, samples, buffered);
    output.written += static_cast<uint32_t>(buffered);
    uint8_t header[kWavHeaderSize];
    buildWavHeader(header, c.cassette.tapeOutputRate, output.written);
    written = written && writeReplacingFileAt(&output.file, 0, header, sizeof header);
    written = finishReplacingFile(&output.file, written) && written;
    if (!written) showFileFailure(TextId::writeError, output.file.target, output.file.reason);
  }
  stopTapeRecording(c);
  return written;
}

void takeTapeRecording(Cpc& c) {
  if (c.events.recordingFull) {
    finishFullRecording(c);
    return;
  }
  const int count = c.events.recordedCount;
  if (count < kRecordedSampleBlock) return;
  c.events.recordedCount = 0;
  output.written += static_cast<uint32_t>(count);
  if (!writeReplacingFile(&output.file, c.events.recordedSamples, static_cast<size_t>(count))) {
    output.failed = true;
  }
}

bool checkCdtImage(const std::vector<uint8_t>& image, char* error, int errorSize) {
  const TzxFault fault = checkTzxImage(image);
  if (fault.kind == TzxFaultKind::none) return true;
  describeTzxFault(fault, error, errorSize);
  return false;
}

namespace {

// The tape's place in full (with the block's type and pulse) or in short.
void describePlace(Cpc& c, char* out, int size, bool full) {
  TapeInput& in = c.tapeInput;
  const int seconds = getTapePosition(c);
  const int type = in.kind == TapeKind::cdt ? tzxBlockType(in.cdt) : -1;
  if (seconds < 0) {
    std::snprintf(out, size, "%s", "");
  } else if (type < 0) {
    std::snprintf(out, size, text(full ? TextId::tapePlace : TextId::tapeCounter), seconds);
  } else if (full) {
    std::snprintf(out, size, text(TextId::tapePlaceBlock), seconds, in.cdt.block + 1,
                  in.cdt.blocks.size(), type, in.cdt.blockPulses);
  } else {
    std::snprintf(out, size, text(TextId::tapeCounterBlock), seconds, in.cdt.block + 1,
                  in.cdt.blocks.size());
  }
}

}  // namespace

void describeTapePlace(Cpc& c, char* out, int size) { describePlace(c, out, size, true); }

void describeTapeCounter(Cpc& c, char* out, int size) { describePlace(c, out, size, false); }
