/*
 * Plays tape images from files or ZIP archives, records the machine's tape output to a WAV file,
 * and describes the tape's place. For playing, openTapeInput finds the format, reads the whole
 * file within that format's limit and hands the bytes to playTape, which starts the matching
 * player or shows why it cannot. A recording lives in the session's TapeOutput: openTapeOutput
 * writes a provisional header, takeTapeRecording appends full blocks of samples, and
 * closeTapeOutput adds the rest, corrects the header and replaces the named file. A failed write
 * is only noted until closing, where the recording is given up and the error shown.
 */
#include "media/tape_file.h"

#include <limits.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "hostio/platform.h"
#include "hostio/user_file.h"
#include "media/zip_file.h"
#include "shell/session.h"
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

// The last dot of the whole path is taken, so for "games.v1/tape" the extension is ".v1/tape",
// which matches none. Case is ignored.
bool hasExtension(const char* path, const char* extension) {
  const char* dot = std::strrchr(path, '.');
  return dot && strcasecmp(dot, extension) == 0;
}

bool hasCdtName(const char* path) { return hasExtension(path, ".cdt") || hasExtension(path, ".tzx"); }

enum class TapeFormat { cdt, csw, wav };

// The signature holds no zero byte, so strlen measures it in full: 23 bytes, within the 32 that
// openTapeInput reads ahead.
constexpr char kCswSignature[] = "Compressed Square Wave\x1A";

// The length is compared first, so a file shorter than the signature is never read past its end.
bool startsWith(const uint8_t* start, size_t length, const char* signature) {
  const size_t wanted = std::strlen(signature);
  return length >= wanted && std::memcmp(start, signature, wanted) == 0;
}

// By the name's extension or the first bytes' signature; a WAV file otherwise.
TapeFormat formatOf(const char* name, const uint8_t* start, size_t length) {
  // The CDT test comes first and a name outweighs the contents: a file named .cdt is taken as CDT
  // even if it starts with the CSW signature.
  if (hasCdtName(name) || startsWith(start, length, "ZXTape!")) return TapeFormat::cdt;
  if (hasExtension(name, ".csw") || startsWith(start, length, kCswSignature)) {
    return TapeFormat::csw;
  }
  return TapeFormat::wav;
}

long largestOf(TapeFormat format) {
  return format == TapeFormat::cdt ? kLargestCdt : format == TapeFormat::csw ? kLargestCsw : LONG_MAX;
}

// The whole file into bytes, and closed; false when it is larger than limit (fits then says
// so) or cannot be read.
bool readWholeFile(std::FILE* file, long limit, std::vector<uint8_t>& bytes, bool& fits) {
  const bool sized = std::fseek(file, 0, SEEK_END) == 0;
  const long length = sized ? std::ftell(file) : -1;
  fits = length >= 0 && length <= limit;
  bytes.assign(fits ? static_cast<size_t>(length) : 0, 0);
  // Seeking back to the start also undoes the caller's reading of the first bytes. An empty file
  // counts as read, with bytes left empty.
  const bool read = fits && std::fseek(file, 0, SEEK_SET) == 0 &&
                    std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closed on success and failure alike, so the caller must not use or close the file afterwards.
  std::fclose(file);
  return read;
}

void describeTzxFault(const TzxFault& fault, char* out, int size) {
  if (fault.kind == TzxFaultKind::notATape) {
    std::snprintf(out, size, "%s", text(TextId::tzxNotATape));
    return;
  }
  const TextId what = fault.kind == TzxFaultKind::cutShort      ? TextId::tzxCutShort
                      : fault.kind == TzxFaultKind::wrongLength ? TextId::tzxWrongLength
                                                                : TextId::tzxUnreadable;
  // The text is itself the format string, so in each language its conversions must match the
  // block's id, the reason and the offset in type and order.
  std::snprintf(out, size, text(TextId::tzxBlockFault), fault.id, text(what), fault.offset);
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
    // playTape returns before asking about none; it is listed here only to complete the switch.
    case CswFault::none: break;
  }
  return TextId::cswWrongPulseCount;
}

// A file of the format that could not be read whole, too large unless it fits.
void showUnread(TapeFormat format, bool fits, const char* name) {
  const char* why = text(fits ? TextId::cdtReadFailed : TextId::cdtTooLarge);
  if (format == TapeFormat::cdt) {
    showError(TextId::cdtUnsupported, why, name);
  } else if (format == TapeFormat::csw) {
    showError(TextId::cswUnsupported, why, name);
  } else {
    showError(TextId::wavNotSupported);
  }
}

// 1 when the bytes play as the format; otherwise the reason has been shown.
int playTape(Cpc& c, TapeFormat format, std::vector<uint8_t> bytes, const char* name) {
  if (format == TapeFormat::wav) {
    if (playWavTape(c, std::move(bytes))) return 1;
    showError(TextId::wavNotSupported);
    return 0;
  }
  if (format == TapeFormat::csw) {
    const CswFault fault = playCswTape(c, bytes);
    if (fault == CswFault::none) return 1;
    showError(TextId::cswUnsupported, text(describeCswFault(fault)), name);
    return 0;
  }
  const TzxFault fault = playCdtTape(c, std::move(bytes));
  if (fault.kind == TzxFaultKind::none) return 1;
  // A longer reason is cut to 127 characters.
  char reason[128];
  describeTzxFault(fault, reason, sizeof reason);
  showError(TextId::cdtUnsupported, reason, name);
  return 0;
}

// The archive's tape, its messages naming the archive and the entry.
int openZippedTape(Cpc& c, const char* archive) {
  ZipMedium medium;
  if (!readZipMedium(sessionOf(c).media, archive, MediumKind::tape, medium)) return 0;
  // This name is for messages only. The format comes from the entry's own name, because in
  // "game.zip (side.cdt)" the extension would be ".cdt)" and match nothing.
  const std::string name = std::string(archive) + " (" + medium.name + ")";
  const TapeFormat format = formatOf(medium.name.c_str(), medium.bytes.data(), medium.bytes.size());
  return playTape(c, format, std::move(medium.bytes), name.c_str());
}

// The file is complete as it stands; the user is told why the recording stopped.
void finishFullRecording(Cpc& c) {
  TapeOutput& output = sessionOf(c).media.tapeOutput;
  // The path is copied while the output is still open, so the message does not depend on what
  // closing leaves in output.file.
  char target[PATH_MAX];
  std::snprintf(target, sizeof target, "%s", output.file.target);
  // On failure closeTapeOutput has already shown an error, so no second message follows.
  if (!closeTapeOutput(c)) return;
  showError(TextId::tapeRecordingFull, target);
}

}  // namespace

int openTapeInput(Cpc& c, const char* path) {
  if (isZipArchive(path)) return openZippedTape(c, path);
  const char* reason = "";
  std::FILE* file = openRegularFile(path, &reason);
  if (!file) {
    showFileFailure(TextId::readError, path, reason);
    return 0;
  }
  uint8_t start[32];
  const size_t length = std::fread(start, 1, sizeof start, file);
  const TapeFormat format = formatOf(path, start, length);
  std::vector<uint8_t> bytes;
  bool fits = false;
  if (!readWholeFile(file, largestOf(format), bytes, fits)) {
    showUnread(format, fits, path);
    return 0;
  }
  return playTape(c, format, std::move(bytes), path);
}

int openTapeOutput(Cpc& c, const char* path) {
  TapeOutput& output = sessionOf(c).media.tapeOutput;
  // There is one TapeOutput, so an earlier recording must be finished before its file is replaced
  // here. Its failure is shown but does not stop the new recording.
  closeTapeOutput(c);
  if (!beginReplacingFile(path, &output.file)) {
    showFileFailure(TextId::createError, path, output.file.reason);
    return 0;
  }
  const int wanted = c.cassette.wavOutputRate;
  // Keeps the rate from 1 to 1000000, at most one sample a microsecond: 0 becomes 1 and 2000000
  // becomes 1000000.
  const int rate = wanted < 1                        ? 1
                   : wanted > kMicrosecondsPerSecond ? kMicrosecondsPerSecond
                                                     : wanted;
  uint8_t header[kWavHeaderSize];
  // The length is not known yet, so 0 holds its place; closeTapeOutput overwrites this header at
  // offset 0 once the samples are counted.
  buildWavHeader(header, rate, 0);
  output.failed = !writeReplacingFile(&output.file, header, sizeof header);
  output.written = 0;
  startTapeRecording(c, rate);
  return 1;
}

// With no file open it only stops the recording and gives 1. The samples still buffered and the
// rate are used before stopTapeRecording is called.
int closeTapeOutput(Cpc& c) {
  TapeOutput& output = sessionOf(c).media.tapeOutput;
  bool written = true;
  if (output.file.fd >= 0) {
    const size_t buffered = static_cast<size_t>(c.events.recordedCount);
    const uint8_t* samples = c.events.recordedSamples;
    written = !output.failed && writeReplacingFile(&output.file, samples, buffered);
    output.written += static_cast<uint32_t>(buffered);
    uint8_t header[kWavHeaderSize];
    buildWavHeader(header, c.cassette.tapeOutputRate, output.written);
    written = written && writeReplacingFileAt(&output.file, 0, header, sizeof header);
    // finishReplacingFile stands first so that it runs after a failed write too, and is told then
    // not to keep the new file.
    written = finishReplacingFile(&output.file, written) && written;
    if (!written) showFileFailure(TextId::writeError, output.file.target, output.file.reason);
  }
  stopTapeRecording(c);
  return written;
}

void takeTapeRecording(Cpc& c) {
  TapeOutput& output = sessionOf(c).media.tapeOutput;
  if (c.events.recordingFull) {
    finishFullRecording(c);
    return;
  }
  const int count = c.events.recordedCount;
  // A part block stays in the buffer until it fills up or closeTapeOutput writes it.
  if (count < kRecordedSampleBlock) return;
  // Only the count is reset; the samples themselves stay in place for the write below.
  c.events.recordedCount = 0;
  output.written += static_cast<uint32_t>(count);
  if (!writeReplacingFile(&output.file, c.events.recordedSamples, static_cast<size_t>(count))) {
    output.failed = true;
  }
}

// error is written only when the result is false.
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
  // -1 stands for a tape without blocks, which then gets the texts with seconds alone.
  const int type = in.kind == TapeKind::cdt ? tzxBlockType(in.cdt) : -1;
  if (seconds < 0) {
    std::snprintf(out, size, "%s", "");
  } else if (type < 0) {
    std::snprintf(out, size, text(full ? TextId::tapePlace : TextId::tapeCounter), seconds);
  } else if (full) {
    // block counts from 0 and is shown from 1. blocks.size() is passed as a size_t, so the text
    // needs a conversion of that type.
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
