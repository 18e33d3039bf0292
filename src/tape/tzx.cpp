#include "tape/tzx.h"

#include <cstring>

#include "tape/csw.h"

namespace {

constexpr char kSignature[] = "ZXTape!\x1A";
constexpr int kSignatureLength = 8;
constexpr long kHeaderSize = 10;
constexpr long kTruncatedBlock = -1;
constexpr uint32_t kTStatesPerMillisecond = kTzxClock / 1000;

// The ROM loader's timings, used by the standard-speed block.
constexpr uint32_t kStandardPilot = 2168;
constexpr uint32_t kStandardSync1 = 667;
constexpr uint32_t kStandardSync2 = 735;
constexpr uint32_t kStandardZero = 855;
constexpr uint32_t kStandardOne = 1710;
constexpr long kStandardHeaderPilots = 8063;
constexpr long kStandardDataPilots = 3223;

enum Phase {
  kNextBlock, kPilot, kSync1, kSync2, kData, kPause, kSequence, kDirect, kRecorded,
  kSymbolPilot, kSymbolData, kStopped, kEnded
};

uint32_t littleEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// Bytes after the id before a variable part whose length sits at lengthOffset (lengthBytes
// wide, each unit of it multiplier bytes); fixed blocks have no variable part.
struct BlockLayout {
  int id;
  long fixed;
  long lengthOffset;
  int lengthBytes;
  long multiplier;
};

constexpr BlockLayout kLayouts[] = {
    {0x10, 4, 2, 2, 1},    // standard speed data
    {0x11, 18, 15, 3, 1},  // turbo speed data
    {0x12, 4, 0, 0, 0},    // pure tone
    {0x13, 1, 0, 1, 2},    // pulse sequence
    {0x14, 10, 7, 3, 1},   // pure data
    {0x15, 8, 5, 3, 1},    // direct recording
    {0x20, 2, 0, 0, 0},    // pause or stop the tape
    {0x21, 1, 0, 1, 1},    // group start
    {0x22, 0, 0, 0, 0},    // group end
    {0x23, 2, 0, 0, 0},    // jump to block
    {0x24, 2, 0, 0, 0},    // loop start
    {0x25, 0, 0, 0, 0},    // loop end
    {0x26, 2, 0, 2, 2},    // call sequence
    {0x27, 0, 0, 0, 0},    // return from sequence
    {0x28, 2, 0, 2, 1},    // select block
    {0x30, 1, 0, 1, 1},    // text description
    {0x31, 2, 1, 1, 1},    // message
    {0x32, 2, 0, 2, 1},    // archive info
    {0x33, 1, 0, 1, 3},    // hardware type
    {0x34, 8, 0, 0, 0},    // emulation info
    {0x35, 20, 16, 4, 1},  // custom info
    {0x40, 4, 1, 3, 1},    // snapshot
    {0x5A, 9, 0, 0, 0},    // glue of concatenated files
};
// Every other block, the CSW and generalized data blocks among them, starts with the length
// of the rest, so that a player can pass over one it does not know.
constexpr BlockLayout kLengthFirst = {0, 4, 0, 4, 1};

const BlockLayout& layoutOf(int id) {
  for (const BlockLayout& layout : kLayouts) {
    if (layout.id == id) return layout;
  }
  return kLengthFirst;
}

// The whole block's size from its id on, or kTruncatedBlock.
long blockSize(const std::vector<uint8_t>& image, long offset) {
  const long available = static_cast<long>(image.size()) - offset - 1;
  const BlockLayout& layout = layoutOf(image[offset]);
  if (available < layout.fixed) return kTruncatedBlock;
  const long variable =
      layout.lengthBytes
          ? static_cast<long>(littleEndian(&image[offset + 1 + layout.lengthOffset],
                                           layout.lengthBytes)) * layout.multiplier
          : 0;
  return available - layout.fixed < variable ? kTruncatedBlock : 1 + layout.fixed + variable;
}

// ---- the CSW recording: run lengths of samples, plain or deflated ----

constexpr long kCswHeader = 15;  // id, length, pause, rate, compression, pulse count

// The block's pulses in T-states, each counted from the recording's start so that the
// sample rate's fractions never add up.
bool decodeCsw(const std::vector<uint8_t>& image, long at, long size,
               std::vector<uint32_t>& pulses) {
  const uint32_t rate = littleEndian(&image[at + 7], 3);
  const int compression = image[at + 10];
  if (rate == 0 || (compression != 1 && compression != 2)) return false;
  std::vector<uint8_t> inflated;
  const uint8_t* runs = &image[at + kCswHeader];
  long length = size - kCswHeader;
  if (compression == 2) {
    // A CDT's recording is limited as a CSW file is: by the pulses its header declares.
    const size_t limit = cswRunsLimit(littleEndian(&image[at + 11], 4));
    if (inflateCswRuns(runs, static_cast<size_t>(length), limit, inflated) != CswFault::none) {
      return false;
    }
    runs = inflated.data();
    length = static_cast<long>(inflated.size());
  }
  pulses.clear();
  uint64_t samples = 0;
  uint64_t reached = 0;
  for (long i = 0; i < length;) {
    uint32_t run = runs[i++];
    if (run == 0) {
      if (length - i < 4) return false;
      run = littleEndian(&runs[i], 4);
      i += 4;
    }
    samples += run;
    const uint64_t end = samples * kTzxClock / rate;
    if (end - reached > UINT32_MAX) return false;
    pulses.push_back(static_cast<uint32_t>(end - reached));
    reached = end;
  }
  return true;
}

// ---- the generalized data block: alphabets of symbols, runs of pilot symbols, data ----

constexpr long kSymbolHeader = 19;

int alphabetSize(int stored) { return stored ? stored : 256; }

int bitsPerSymbol(int alphabet) {
  int bits = 0;
  while ((1 << bits) < alphabet) ++bits;
  return bits;
}

int dataSymbolAt(const TzxTape& tape, long index) {
  const TzxSymbols& s = tape.symbols;
  int value = 0;
  for (int k = 0; k < s.dataBitsPerSymbol; ++k) {
    const long bit = index * s.dataBitsPerSymbol + k;
    value = value << 1 | ((tape.image[s.dataStream + bit / 8] >> (7 - bit % 8)) & 1);
  }
  return value;
}

// Lays out the block at offset; false when its parts do not fit in its length.
bool layOutSymbols(TzxTape& tape, long at, long size) {
  const uint8_t* b = &tape.image[at];
  if (size < kSymbolHeader) return false;
  TzxSymbols& s = tape.symbols;
  s.pilotRunCount = littleEndian(b + 7, 4);
  s.pilotPulses = b[11];
  const int pilotAlphabet = alphabetSize(b[12]);
  s.dataCount = littleEndian(b + 13, 4);
  s.dataPulses = b[17];
  const int dataAlphabet = alphabetSize(b[18]);
  s.dataBitsPerSymbol = bitsPerSymbol(dataAlphabet);
  const long end = at + size;
  s.pilotTable = at + kSymbolHeader;
  s.pilotRuns = s.pilotTable + (s.pilotRunCount ? pilotAlphabet * (1L + 2 * s.pilotPulses) : 0);
  s.dataTable = s.pilotRuns + 3 * s.pilotRunCount;
  s.dataStream = s.dataTable + (s.dataCount ? dataAlphabet * (1L + 2 * s.dataPulses) : 0);
  const long streamBytes = (s.dataCount * s.dataBitsPerSymbol + 7) / 8;
  return s.pilotRunCount <= end && s.dataCount <= 8 * end && s.dataStream + streamBytes <= end;
}

// Every symbol the runs and the stream name is in its alphabet.
bool symbolsPlayable(TzxTape& tape, long at) {
  const TzxSymbols& s = tape.symbols;
  const int pilotAlphabet = alphabetSize(tape.image[at + 12]);
  const int dataAlphabet = alphabetSize(tape.image[at + 18]);
  for (long run = 0; run < s.pilotRunCount; ++run) {
    if (tape.image[s.pilotRuns + 3 * run] >= pilotAlphabet) return false;
  }
  for (long k = 0; k < s.dataCount; ++k) {
    if (dataSymbolAt(tape, k) >= dataAlphabet) return false;
  }
  return true;
}

// ---- playing ----

uint32_t word(const TzxTape& tape, long at) {
  return littleEndian(&tape.image[tape.blocks[tape.block] + at], 2);
}
long blockStart(const TzxTape& tape) { return tape.blocks[tape.block]; }

void startData(TzxTape& tape, long dataAt, long lengthAt, int lengthBytes) {
  tape.dataStart = blockStart(tape) + dataAt;
  tape.dataLength = littleEndian(&tape.image[blockStart(tape) + lengthAt], lengthBytes);
}

void loadStandardBlock(TzxTape& tape) {
  tape.pauseLength = word(tape, 1) * kTStatesPerMillisecond;
  startData(tape, 5, 3, 2);
  const bool header = tape.dataLength > 0 && tape.image[tape.dataStart] < 0x80;
  tape.pilotLength = kStandardPilot;
  tape.pilotCount = header ? kStandardHeaderPilots : kStandardDataPilots;
  tape.sync1Length = kStandardSync1;
  tape.sync2Length = kStandardSync2;
  tape.zeroLength = kStandardZero;
  tape.oneLength = kStandardOne;
  tape.usedBitsLast = 8;
}

// The turbo and pure data blocks end alike: the used bits of the last byte at usedAt, the
// pause, the 24-bit data length and the data.
void loadDataTail(TzxTape& tape, long usedAt) {
  tape.usedBitsLast = tape.image[blockStart(tape) + usedAt];
  tape.pauseLength = word(tape, usedAt + 1) * kTStatesPerMillisecond;
  startData(tape, usedAt + 6, usedAt + 3, 3);
}

void loadTurboBlock(TzxTape& tape) {
  tape.pilotLength = word(tape, 1);
  tape.sync1Length = word(tape, 3);
  tape.sync2Length = word(tape, 5);
  tape.zeroLength = word(tape, 7);
  tape.oneLength = word(tape, 9);
  tape.pilotCount = word(tape, 11);
  loadDataTail(tape, 13);
}

void loadPureDataBlock(TzxTape& tape) {
  tape.pilotCount = 0;
  tape.sync1Length = 0;
  tape.sync2Length = 0;
  tape.zeroLength = word(tape, 1);
  tape.oneLength = word(tape, 3);
  loadDataTail(tape, 5);
}

void loadPureTone(TzxTape& tape) {
  tape.pilotLength = word(tape, 1);
  tape.pilotCount = word(tape, 3);
  tape.sync1Length = 0;
  tape.sync2Length = 0;
  tape.dataLength = 0;
  tape.pauseLength = 0;
}

int loadDirectRecording(TzxTape& tape) {
  tape.zeroLength = word(tape, 1);
  tape.pauseLength = word(tape, 3) * kTStatesPerMillisecond;
  tape.usedBitsLast = tape.image[blockStart(tape) + 5];
  startData(tape, 9, 6, 3);
  return kDirect;
}

int loadRecording(TzxTape& tape) {
  const long at = blockStart(tape);
  tape.pauseLength = word(tape, 5) * kTStatesPerMillisecond;
  decodeCsw(tape.image, at, blockSize(tape.image, at), tape.recorded);
  return kRecorded;
}

int loadSymbols(TzxTape& tape) {
  const long at = blockStart(tape);
  layOutSymbols(tape, at, blockSize(tape.image, at));
  tape.pauseLength = word(tape, 5) * kTStatesPerMillisecond;
  tape.symbols.run = 0;
  tape.symbols.repeat = 0;
  tape.symbols.symbol = 0;
  tape.symbols.symbolAt = -1;
  return kSymbolPilot;
}

// A pause of no length stops the tape, after the edge that ends the last pulse.
int loadPause(TzxTape& tape) {
  const uint32_t length = word(tape, 1) * kTStatesPerMillisecond;
  tape.pauseLength = length ? length : tape.edgeOpen ? kTStatesPerMillisecond : 0;
  return kPause;
}

// Sets up the current block and returns the phase it starts in.
int startBlock(TzxTape& tape) {
  tape.pulseIndex = 0;
  tape.blockPulses = 0;
  switch (tape.image[blockStart(tape)]) {
    case 0x10: loadStandardBlock(tape); return kPilot;
    case 0x11: loadTurboBlock(tape); return kPilot;
    case 0x12: loadPureTone(tape); return kPilot;
    case 0x13: startData(tape, 2, 1, 1); return kSequence;
    case 0x14: loadPureDataBlock(tape); return kData;
    case 0x15: return loadDirectRecording(tape);
    case 0x18: return loadRecording(tape);
    case 0x19: return loadSymbols(tape);
    case 0x20: return loadPause(tape);
    case 0x2B: tape.level = tape.image[blockStart(tape) + 5] ? 1 : 0; return kNextBlock;
    default: return kNextBlock;
  }
}

// Bits in the current block's data, the last byte holding usedBitsLast of them (1 to 8).
long dataBits(const TzxTape& tape) {
  if (tape.dataLength == 0) return 0;
  const int last = tape.usedBitsLast < 1 || tape.usedBitsLast > 8 ? 8 : tape.usedBitsLast;
  return (tape.dataLength - 1) * 8 + last;
}

int dataBit(const TzxTape& tape, long bit) {
  return (tape.image[tape.dataStart + bit / 8] >> (7 - bit % 8)) & 1;
}

int16_t signedWord(const TzxTape& tape, long at) { return static_cast<int16_t>(word(tape, at)); }

// The block that follows the current one: the next, or where a jump, a loop or a call leads.
long followingBlock(TzxTape& tape) {
  const long here = tape.block;
  switch (tape.image[blockStart(tape)]) {
    case 0x23: return here + signedWord(tape, 1);
    case 0x24:
      tape.loopStart = here + 1;
      tape.loopCount = word(tape, 1);
      return here + 1;
    case 0x25: return --tape.loopCount > 0 ? tape.loopStart : here + 1;
    case 0x26:
      if (word(tape, 1) == 0) return here + 1;
      tape.caller = here;
      tape.callIndex = 0;
      return here + signedWord(tape, 3);
    case 0x27: {
      if (tape.caller < 0) return here + 1;
      tape.block = tape.caller;
      if (++tape.callIndex < static_cast<long>(word(tape, 1))) {
        return tape.caller + signedWord(tape, 3 + 2 * tape.callIndex);
      }
      tape.caller = -1;
      return tape.block + 1;
    }
    default: return here + 1;
  }
}

void advanceBlock(TzxTape& tape) {
  tape.block = followingBlock(tape);
  tape.phase = tape.block < static_cast<long>(tape.blocks.size()) ? startBlock(tape) : kEnded;
}

// An edge followed by length T-states at the new level.
bool toggle(TzxTape& tape, uint32_t length, TzxPulse& pulse) {
  tape.level ^= 1;
  pulse = {length, tape.level};
  return true;
}

// A pause ends the last pulse with an edge and at least a millisecond at the other level,
// then holds the level low.
bool pausePulse(TzxTape& tape, TzxPulse& pulse) {
  const uint32_t first =
      tape.pauseLength < kTStatesPerMillisecond ? tape.pauseLength : kTStatesPerMillisecond;
  if (tape.pauseLength == 0) return false;
  if (tape.pulseIndex == 0) {
    tape.level = tape.edgeOpen ? tape.level ^ 1 : 0;
    tape.edgeOpen = false;
    pulse = {tape.level ? first : tape.pauseLength, tape.level};
    return true;
  }
  if (tape.pulseIndex > 1 || tape.level == 0 || tape.pauseLength == first) return false;
  tape.level = 0;
  pulse = {tape.pauseLength - first, 0};
  return true;
}

// The next pulse of the symbol being played; false when the symbol is over.
bool symbolPulse(TzxTape& tape, int pulses, TzxPulse& pulse) {
  TzxSymbols& s = tape.symbols;
  if (s.pulse >= pulses) return false;
  const uint32_t length = littleEndian(&tape.image[s.symbolAt + 1 + 2 * s.pulse], 2);
  if (length == 0) return false;
  int level = tape.level ^ 1;
  if (s.pulse++ == 0) {
    const int start = tape.image[s.symbolAt] & 3;
    level = start == 0 ? tape.level ^ 1 : start == 1 ? tape.level : start - 2;
  }
  tape.level = level;
  pulse = {length, level};
  return true;
}

// Chooses the next symbol of the phase; false when the phase has none left.
bool nextSymbol(TzxTape& tape) {
  TzxSymbols& s = tape.symbols;
  s.pulse = 0;
  if (tape.phase == kSymbolData) {
    if (s.symbol >= s.dataCount) return false;
    s.symbolAt = s.dataTable + dataSymbolAt(tape, s.symbol++) * (1L + 2 * s.dataPulses);
    return true;
  }
  while (s.run < s.pilotRunCount) {
    const long run = s.pilotRuns + 3 * s.run;
    if (s.repeat < static_cast<long>(littleEndian(&tape.image[run + 1], 2))) {
      ++s.repeat;
      s.symbolAt = s.pilotTable + tape.image[run] * (1L + 2 * s.pilotPulses);
      return true;
    }
    ++s.run;
    s.repeat = 0;
  }
  return false;
}

bool symbolPhasePulse(TzxTape& tape, TzxPulse& pulse) {
  const int pulses = tape.phase == kSymbolData ? tape.symbols.dataPulses : tape.symbols.pilotPulses;
  if (tape.symbols.symbolAt >= 0 && symbolPulse(tape, pulses, pulse)) return true;
  while (nextSymbol(tape)) {
    if (symbolPulse(tape, pulses, pulse)) return true;
  }
  tape.symbols.symbolAt = -1;
  return false;
}

// The pulse of the phase at pulseIndex, or false when the phase is over.
bool phasePulse(TzxTape& tape, TzxPulse& pulse) {
  switch (tape.phase) {
    case kPilot:
      return tape.pulseIndex < tape.pilotCount && toggle(tape, tape.pilotLength, pulse);
    case kSync1: return tape.pulseIndex == 0 && toggle(tape, tape.sync1Length, pulse);
    case kSync2: return tape.pulseIndex == 0 && toggle(tape, tape.sync2Length, pulse);
    case kData:
      return tape.pulseIndex < 2 * dataBits(tape) &&
             toggle(tape, dataBit(tape, tape.pulseIndex / 2) ? tape.oneLength : tape.zeroLength,
                    pulse);
    case kSequence:
      return tape.pulseIndex < tape.dataLength &&
             toggle(tape, littleEndian(&tape.image[tape.dataStart + 2 * tape.pulseIndex], 2),
                    pulse);
    case kDirect:
      if (tape.pulseIndex >= dataBits(tape)) return false;
      tape.level = dataBit(tape, tape.pulseIndex);
      pulse = {tape.zeroLength, tape.level};
      return true;
    case kRecorded:
      return tape.pulseIndex < static_cast<long>(tape.recorded.size()) &&
             toggle(tape, tape.recorded[tape.pulseIndex], pulse);
    case kSymbolPilot:
    case kSymbolData: return symbolPhasePulse(tape, pulse);
    case kPause: return pausePulse(tape, pulse);
    default: return false;
  }
}

// The phase after the current one within the block; kNextBlock when the block is done.
int followingPhase(const TzxTape& tape) {
  switch (tape.phase) {
    case kPilot: return tape.sync1Length ? kSync1 : tape.sync2Length ? kSync2 : kData;
    case kSync1: return tape.sync2Length ? kSync2 : kData;
    case kSync2: return kData;
    case kSymbolPilot: return kSymbolData;
    case kData:
    case kDirect:
    case kRecorded:
    case kSymbolData: return kPause;
    case kPause:
      return tape.image[blockStart(tape)] == 0x20 && word(tape, 1) == 0 ? kStopped : kNextBlock;
    case kStopped: return kStopped;
    default: return kNextBlock;
  }
}

// ---- the check of a whole image ----

bool refuse(TzxFault& fault, TzxFaultKind kind, int id, long offset) {
  fault = {kind, id, offset};
  return false;
}

// The length a block gives for its own parts agrees with them.
bool partsFit(TzxTape& probe, long at, long size) {
  switch (probe.image[at]) {
    case 0x18: return size >= kCswHeader;
    case 0x19: return layOutSymbols(probe, at, size);
    case 0x2B: return size >= 6;
    default: return true;
  }
}

bool inRange(const TzxTape& probe, long target) {
  return target >= 0 && target < static_cast<long>(probe.blocks.size());
}

// The block can be played: known compression, symbols in their alphabets, jumps and calls
// to blocks of the tape.
bool playable(TzxTape& probe, long index) {
  probe.block = index;
  const long at = probe.blocks[index];
  switch (probe.image[at]) {
    case 0x18: return decodeCsw(probe.image, at, blockSize(probe.image, at), probe.recorded);
    case 0x19: return symbolsPlayable(probe, at);
    case 0x23: return signedWord(probe, 1) != 0 && inRange(probe, index + signedWord(probe, 1));
    case 0x26:
      for (long k = 0; k < static_cast<long>(word(probe, 1)); ++k) {
        if (!inRange(probe, index + signedWord(probe, 3 + 2 * k))) return false;
      }
      return true;
    default: return true;
  }
}

// The offsets of the blocks; false with the reason when one is cut or lies about its length.
bool listBlocks(TzxTape& probe, TzxFault& fault) {
  for (long offset = kHeaderSize; offset < static_cast<long>(probe.image.size());) {
    const long size = blockSize(probe.image, offset);
    const int id = probe.image[offset];
    if (size == kTruncatedBlock) return refuse(fault, TzxFaultKind::cutShort, id, offset);
    if (!partsFit(probe, offset, size)) {
      return refuse(fault, TzxFaultKind::wrongLength, id, offset);
    }
    probe.blocks.push_back(offset);
    offset += size;
  }
  return true;
}

bool listPlayableBlocks(TzxTape& tape, TzxFault& fault) {
  tape.blocks.clear();
  if (!listBlocks(tape, fault)) return false;
  for (long index = 0; index < static_cast<long>(tape.blocks.size()); ++index) {
    const long at = tape.blocks[index];
    if (!playable(tape, index)) {
      return refuse(fault, TzxFaultKind::unreadable, tape.image[at], at);
    }
  }
  return true;
}

}  // namespace

TzxFault checkTzxImage(const std::vector<uint8_t>& image) {
  TzxFault fault = {TzxFaultKind::none, 0, 0};
  if (image.size() < static_cast<size_t>(kHeaderSize) ||
      std::memcmp(image.data(), kSignature, kSignatureLength) != 0) {
    fault.kind = TzxFaultKind::notATape;
    return fault;
  }
  TzxTape probe = {};
  probe.image = image;
  listPlayableBlocks(probe, fault);
  return fault;
}

void rewindTzx(TzxTape& tape) {
  TzxFault fault;
  if (tape.blocks.empty()) listPlayableBlocks(tape, fault);
  tape.level = 0;
  tape.edgeOpen = false;
  tape.playedTStates = 0;
  tape.pulsesPlayed = 0;
  tape.loopCount = 0;
  tape.caller = -1;
  tape.block = 0;
  tape.phase = tape.blocks.empty() ? kEnded : startBlock(tape);
}

namespace {

// The tape's end is a pause without end: a last block without a pause of its own still has
// its last pulse ended by an edge, which a loader timing that pulse waits for; the level
// then stays at the other side for a millisecond, and low after that.
bool endLastPulse(TzxTape& tape, TzxPulse& pulse) {
  if (!tape.edgeOpen) return false;
  tape.edgeOpen = false;
  tape.level ^= 1;
  pulse = {kTStatesPerMillisecond, tape.level};
  tape.playedTStates += pulse.length;
  return true;
}

}  // namespace

bool nextTzxPulse(TzxTape& tape, TzxPulse& pulse) {
  // Jumps and loops over blocks without pulses could turn for ever: past this many blocks
  // in a row without a pulse the tape has ended.
  const long longestSilence = 65536L * (static_cast<long>(tape.blocks.size()) + 1);
  for (long silent = 0; tape.phase != kEnded && tape.phase != kStopped;) {
    if (tape.phase == kNextBlock) {
      if (++silent > longestSilence) tape.phase = kEnded;
      else advanceBlock(tape);
    } else if (phasePulse(tape, pulse)) {
      tape.edgeOpen |= tape.phase != kPause;
      ++tape.pulseIndex;
      ++tape.blockPulses;
      tape.playedTStates += pulse.length;
      ++tape.pulsesPlayed;
      return true;
    } else {
      if (tape.phase == kPause && tape.pauseLength) tape.level = 0;
      tape.phase = followingPhase(tape);
      tape.pulseIndex = 0;
    }
  }
  return tape.phase == kEnded && endLastPulse(tape, pulse);
}

bool tzxStopped(const TzxTape& tape) { return tape.phase == kStopped; }

void resumeTzx(TzxTape& tape) {
  if (tape.phase == kStopped) tape.phase = kNextBlock;
}

int tzxBlockType(const TzxTape& tape) {
  return tape.phase == kEnded ? -1 : tape.image[tape.blocks[tape.block]];
}
