#include "tape/tzx.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kSignature[] = "ZXTape!\x1A";
constexpr int kSignatureLength = 8;
constexpr long kHeaderSize = 10;
constexpr long kUnknownBlock = -1;
constexpr long kTruncatedBlock = -2;
constexpr uint32_t kTStatesPerMillisecond = kTzxClock / 1000;

// The ROM loader's timings, used by the standard-speed block.
constexpr uint32_t kStandardPilot = 2168;
constexpr uint32_t kStandardSync1 = 667;
constexpr uint32_t kStandardSync2 = 735;
constexpr uint32_t kStandardZero = 855;
constexpr uint32_t kStandardOne = 1710;
constexpr long kStandardHeaderPilots = 8063;
constexpr long kStandardDataPilots = 3223;

enum Phase { kNextBlock, kPilot, kSync1, kSync2, kData, kPause, kSequence, kDirect, kEnded };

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
    {0x2B, 5, 0, 0, 0},    // set signal level
    {0x30, 1, 0, 1, 1},    // text description
    {0x32, 2, 0, 2, 1},    // archive info
    {0x33, 1, 0, 1, 3},    // hardware type
    {0x35, 20, 16, 4, 1},  // custom info
    {0x5A, 9, 0, 0, 0},    // glue of concatenated files
};

// The whole block's size from its id on, kUnknownBlock or kTruncatedBlock.
long blockSize(const std::vector<uint8_t>& image, long offset) {
  const long available = static_cast<long>(image.size()) - offset - 1;
  for (const BlockLayout& layout : kLayouts) {
    if (layout.id != image[offset]) continue;
    if (available < layout.fixed) return kTruncatedBlock;
    const long variable =
        layout.lengthBytes
            ? static_cast<long>(littleEndian(&image[offset + 1 + layout.lengthOffset],
                                             layout.lengthBytes)) * layout.multiplier
            : 0;
    return available < layout.fixed + variable ? kTruncatedBlock : 1 + layout.fixed + variable;
  }
  return kUnknownBlock;
}

uint32_t word(const TzxTape& tape, long at) { return littleEndian(&tape.image[tape.block + at], 2); }

void startData(TzxTape& tape, long dataAt, long lengthAt, int lengthBytes) {
  tape.dataStart = tape.block + dataAt;
  tape.dataLength = littleEndian(&tape.image[tape.block + lengthAt], lengthBytes);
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
  tape.usedBitsLast = tape.image[tape.block + usedAt];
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

// Sets up the block at tape.block and returns the phase it starts in.
int startBlock(TzxTape& tape) {
  tape.pulseIndex = 0;
  switch (tape.image[tape.block]) {
    case 0x10: loadStandardBlock(tape); return kPilot;
    case 0x11: loadTurboBlock(tape); return kPilot;
    case 0x12:
      tape.pilotLength = word(tape, 1);
      tape.pilotCount = word(tape, 3);
      tape.sync1Length = 0;
      tape.sync2Length = 0;
      tape.dataLength = 0;
      tape.pauseLength = 0;
      return kPilot;
    case 0x13: startData(tape, 2, 1, 1); return kSequence;
    case 0x14: loadPureDataBlock(tape); return kData;
    case 0x15:
      tape.zeroLength = word(tape, 1);
      tape.pauseLength = word(tape, 3) * kTStatesPerMillisecond;
      tape.usedBitsLast = tape.image[tape.block + 5];
      startData(tape, 9, 6, 3);
      return kDirect;
    case 0x20: tape.pauseLength = word(tape, 1) * kTStatesPerMillisecond; return kPause;
    case 0x2B: tape.level = tape.image[tape.block + 5] ? 1 : 0; return kNextBlock;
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

void advanceBlock(TzxTape& tape) {
  const long size = blockSize(tape.image, tape.block);
  tape.block += size;
  tape.phase = tape.block < static_cast<long>(tape.image.size()) ? startBlock(tape) : kEnded;
}

// An edge followed by length T-states at the new level.
bool toggle(TzxTape& tape, uint32_t length, TzxPulse& pulse) {
  tape.level ^= 1;
  pulse = {length, tape.level};
  return true;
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
    case kPause:
      // The level drops for the pause, which starts with its own edge when it was high.
      if (tape.pulseIndex != 0 || tape.pauseLength == 0) return false;
      tape.level = 0;
      pulse = {tape.pauseLength, 0};
      return true;
    default: return false;
  }
}

// The phase after the current one within the block; kNextBlock when the block is done.
int followingPhase(const TzxTape& tape) {
  switch (tape.phase) {
    case kPilot: return tape.sync1Length ? kSync1 : tape.sync2Length ? kSync2 : kData;
    case kSync1: return tape.sync2Length ? kSync2 : kData;
    case kSync2: return kData;
    case kData:
    case kDirect: return kPause;
    default: return kNextBlock;
  }
}

}  // namespace

bool checkTzxImage(const std::vector<uint8_t>& image, char* error, int errorSize) {
  if (image.size() < static_cast<size_t>(kHeaderSize) ||
      std::memcmp(image.data(), kSignature, kSignatureLength) != 0) {
    std::snprintf(error, errorSize, "ce n'est pas une image de cassette CDT/TZX");
    return false;
  }
  for (long offset = kHeaderSize; offset < static_cast<long>(image.size());) {
    const long size = blockSize(image, offset);
    if (size == kUnknownBlock) {
      std::snprintf(error, errorSize, "bloc 0x%02X inconnu à l'octet %ld", image[offset], offset);
      return false;
    }
    if (size == kTruncatedBlock) {
      std::snprintf(error, errorSize, "bloc 0x%02X tronqué à l'octet %ld", image[offset], offset);
      return false;
    }
    offset += size;
  }
  return true;
}

void rewindTzx(TzxTape& tape) {
  tape.level = 0;
  tape.playedTStates = 0;
  tape.block = kHeaderSize;
  tape.phase = tape.block < static_cast<long>(tape.image.size()) ? startBlock(tape) : kEnded;
}

bool nextTzxPulse(TzxTape& tape, TzxPulse& pulse) {
  while (tape.phase != kEnded) {
    if (tape.phase == kNextBlock) {
      advanceBlock(tape);
    } else if (phasePulse(tape, pulse)) {
      ++tape.pulseIndex;
      tape.playedTStates += pulse.length;
      return true;
    } else {
      tape.phase = followingPhase(tape);
      tape.pulseIndex = 0;
    }
  }
  return false;
}
