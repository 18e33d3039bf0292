/*
 * Turns the bytes of a CSW file into a tape and hands that out pulse by pulse. The header is
 * checked first, then the runs are inflated or copied and counted, and only a file that passes all
 * of this reaches the tape. Playback relies on that count: it walks the same run encoding without
 * checking lengths again. The inflater and its limit also stand alone, for run data held in other
 * containers.
 */
#include "tape/csw.h"

#include <zlib.h>

#include <cstring>
#include <utility>

namespace {

constexpr char kSignature[] = "Compressed Square Wave\x1A";
constexpr size_t kSignatureLength = sizeof kSignature - 1;
constexpr size_t kVersion1Header = 0x20;
constexpr size_t kVersion2Header = 0x34;  // before the header's extension
constexpr int kRle = 1;
constexpr int kZRle = 2;
constexpr size_t kLongestRun = 5;  // a 0 and a 32-bit length

uint32_t littleEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// What the header says, and where the data starts.
struct CswHeader {
  uint32_t rate;
  int compression;
  int flags;
  bool counted;     // version 2 gives its number of pulses
  uint64_t pulses;
  size_t dataStart;
};

CswFault readHeader(const std::vector<uint8_t>& file, CswHeader& header) {
  const uint8_t* b = file.data();
  if (file.size() < kSignatureLength) {
    // A file shorter than the signature is cut if it matches as far as it goes, otherwise not a
    // CSW; an empty one skips memcmp, as its data pointer may be null.
    const bool signature = file.empty() || std::memcmp(b, kSignature, file.size()) == 0;
    return signature ? CswFault::cutHeader : CswFault::notCsw;
  }
  if (std::memcmp(b, kSignature, kSignatureLength) != 0) return CswFault::notCsw;
  if (file.size() < kSignatureLength + 1) return CswFault::cutHeader;
  const int major = b[0x17];
  if (major != 1 && major != 2) return CswFault::unknownVersion;
  const size_t fixed = major == 1 ? kVersion1Header : kVersion2Header;
  if (file.size() < fixed) return CswFault::cutHeader;
  if (major == 1) {
    header = {littleEndian(b + 0x19, 2), b[0x1B], b[0x1C], false, 0, fixed};
  } else {
    // The extension's length byte moves the data start: with 4 there, data begins at 0x34 + 4 =
    // 0x38.
    header = {littleEndian(b + 0x19, 4), b[0x21], b[0x22], true, littleEndian(b + 0x1D, 4),
              fixed + b[0x23]};
    if (file.size() < header.dataStart) return CswFault::cutHeader;
  }
  const bool known = header.compression == kRle || (major == 2 && header.compression == kZRle);
  if (!known) return CswFault::unknownCompression;
  return header.rate == 0 ? CswFault::zeroRate : CswFault::none;
}

// The pulses in the runs, or -1 when they end inside a 32-bit length.
int64_t countPulses(const std::vector<uint8_t>& runs) {
  int64_t count = 0;
  for (size_t i = 0; i < runs.size(); ++count) {
    if (runs[i++] != 0) continue;
    // The -1 given here is what lets nextCswPulse read four bytes after a 0 unchecked.
    if (runs.size() - i < 4) return -1;
    i += 4;
  }
  return count;
}

}  // namespace

CswFault inflateCswRuns(const uint8_t* data, size_t size, size_t limit,
                        std::vector<uint8_t>& out) {
  z_stream stream = {};
  if (inflateInit(&stream) != Z_OK) return CswFault::notInflated;
  stream.next_in = const_cast<uint8_t*>(data);
  stream.avail_in = static_cast<uInt>(size);
  int status = Z_OK;
  bool over = false;
  uint8_t chunk[16384];
  // A stream that is cut leaves inflate without progress, so its status is no longer Z_OK and the
  // loop ends.
  while (status == Z_OK && !over) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    const size_t made = sizeof chunk - stream.avail_out;
    // Starting from an empty out, its size never passes limit, so the subtraction cannot wrap.
    over = made > limit - out.size();
    if (!over) out.insert(out.end(), chunk, chunk + made);
  }
  inflateEnd(&stream);
  if (over) return CswFault::tooLarge;
  return status == Z_STREAM_END ? CswFault::none : CswFault::notInflated;
}

size_t cswRunsLimit(uint64_t pulses) {
  const uint64_t needed = pulses * kLongestRun;
  return needed >= kLargestCswRuns ? kLargestCswRuns : static_cast<size_t>(needed);
}

CswFault readCswFile(const std::vector<uint8_t>& file, CswTape& tape) {
  CswHeader header;
  CswFault fault = readHeader(file, header);
  if (fault != CswFault::none) return fault;
  const uint8_t* data = file.data() + header.dataStart;
  const size_t size = file.size() - header.dataStart;
  std::vector<uint8_t> runs;
  if (header.compression == kZRle) {
    const size_t limit = cswRunsLimit(header.pulses);
    fault = inflateCswRuns(data, size, limit, runs);
    // Below the overall cap, the limit is five bytes for each declared pulse, so passing it proves
    // there are more pulses than declared.
    if (fault == CswFault::tooLarge && limit < kLargestCswRuns) return CswFault::wrongPulseCount;
    if (fault != CswFault::none) return fault;
  } else {
    runs.assign(data, data + size);
  }
  const int64_t pulses = countPulses(runs);
  if (pulses < 0) return CswFault::cutRun;
  // Version 1 declares no count, so its runs are taken as they are.
  if (header.counted && static_cast<uint64_t>(pulses) != header.pulses) {
    return CswFault::wrongPulseCount;
  }
  tape.rate = header.rate;
  tape.firstLevel = header.flags & 1;
  tape.runs = std::move(runs);
  rewindCsw(tape);
  return CswFault::none;
}

void rewindCsw(CswTape& tape) {
  tape.next = 0;
  tape.level = tape.firstLevel;
}

// Runs 05 00 2C 01 00 00 give 5 samples, then 300 at the opposite level.
bool nextCswPulse(CswTape& tape, uint32_t& samples, int& level) {
  if (tape.next >= tape.runs.size()) return false;
  samples = tape.runs[tape.next++];
  if (samples == 0) {
    samples = littleEndian(&tape.runs[tape.next], 4);
    tape.next += 4;
  }
  level = tape.level;
  tape.level ^= 1;
  return true;
}
