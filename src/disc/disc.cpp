#include "disc/disc.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kSideCount = 0x31;
constexpr int kTrackSizeField = 0x32;   // standard images: every track block's size
constexpr int kTrackSizeTable = 0x34;   // extended images: block sizes in units of 256
constexpr int kTrackSizeTableLength = kDiscHeaderSize - kTrackSizeTable;
constexpr int kSectorSizeCode = 0x14;
constexpr int kSectorCount = 0x15;
constexpr int kSectorEntries = 0x18;
constexpr int kSectorEntrySize = 8;
constexpr char kStandardSignature[] = "MV - CPC";
constexpr int kStandardSignatureLength = sizeof kStandardSignature - 1;
constexpr char kExtendedSignature[] = "EXTENDED CPC DSK File";
constexpr int kExtendedSignatureLength = sizeof kExtendedSignature - 1;

const uint8_t* sectorEntry(const DiscImage& image, int index) {
  return image.TrackInfo + kSectorEntries + kSectorEntrySize * index;
}

int imageSectorCount(const DiscImage& image) {
  const int count = image.TrackInfo[kSectorCount];
  return count > kMaxSectorsPerTrack ? kMaxSectorsPerTrack : count;
}

int storedLength(const DiscImage& image, int index) {
  const uint8_t* entry = sectorEntry(image, index);
  return entry[6] | (entry[7] << 8);
}

bool isExtended(const DiscImage& image) {
  return (image.header[kTrackSizeField] | image.header[kTrackSizeField + 1]) == 0;
}

// Both variants lay the sides of a cylinder one after the other; any count but 2 is one side.
int imageSides(const DiscImage& image) { return image.header[kSideCount] == 2 ? 2 : 1; }

// Offset in data of the n-th track block, or -1 for a track the file does not hold.
long trackBlockStart(const DiscImage& image, int n) {
  const uint8_t* header = image.header;
  const long blockSize = header[kTrackSizeField] | (header[kTrackSizeField + 1] << 8);
  if (blockSize != 0) return n * blockSize;
  // Extended images list every block's size; a size of 0 is an unformatted track.
  if (n < 0 || n >= kTrackSizeTableLength || header[kTrackSizeTable + n] == 0) return -1;
  long start = 0;
  for (int i = 0; i < n; ++i) start += header[kTrackSizeTable + i] * 256L;
  return start;
}

// The end of the n-th track block in data: where the next one starts, or the end of the data.
long trackBlockEnd(const DiscImage& image, int n, long start) {
  const uint8_t* header = image.header;
  const long size = isExtended(image)
                        ? header[kTrackSizeTable + n] * 256L
                        : header[kTrackSizeField] | (header[kTrackSizeField + 1] << 8);
  return start + size < image.dataLength ? start + size : image.dataLength;
}

}  // namespace

bool isDiscImageStart(const uint8_t* bytes, size_t length) {
  if (length < kDiscHeaderSize) return false;
  return std::memcmp(bytes, kStandardSignature, kStandardSignatureLength) == 0 ||
         std::memcmp(bytes, kExtendedSignature, kExtendedSignatureLength) == 0;
}

void putDiscImage(Cpc& c, int drive, const uint8_t* bytes, size_t length) {
  DiscImage& image = c.discDrives[drive];
  std::memset(image.header, 0, sizeof image.header);
  std::memcpy(image.header, bytes, std::min(length, size_t{kDiscHeaderSize}));
  const size_t stored = length > kDiscHeaderSize ? length - kDiscHeaderSize : 0;
  image.dataLength = static_cast<int>(std::min(stored, size_t{kDiscDataSize}));
  std::memcpy(image.data, bytes + kDiscHeaderSize, static_cast<size_t>(image.dataLength));
  // The bytes past the image are left zero, so that the rewind store need not look at them.
  std::memset(image.data + image.dataLength, 0, kDiscDataSize - static_cast<size_t>(image.dataLength));
  image.dataTruncated = stored > kDiscDataSize;
  image.discLoaded = 1;
  image.discModified = 0;
  selectTrack(c, 0, image.side, drive);
}

void clearDiscImage(Cpc& c, int drive) {
  DiscImage& image = c.discDrives[drive];
  image.dataLength = 0;
  image.dataTruncated = 0;
  std::memset(image.data, 0, sizeof image.data);
  std::memset(image.header, 0, sizeof image.header);
  image.discLoaded = 0;
  image.discModified = 0;
  selectTrack(c, 0, image.side, drive);
}

void powerOnDrives(Cpc& c) { std::memset(c.discDrives, 0, sizeof c.discDrives); }

int driveSides(Cpc& c, int drive) {
  return c.singleSidedDrives ? 1 : imageSides(c.discDrives[drive]);
}

namespace {

// Fields between the ID fields of a track as FORMAT TRACK writes them: sync, address mark,
// ID and CRC, gap 2, sync and data mark before the data; its CRC after.
constexpr int kIndexFields = 146;   // gap 4a, sync, index mark, gap 1
constexpr int kGapByte = 0x4E;

// The sectors where the image stores them; a sector's bytes end at its block's end.
void placeSectors(DiscImage& image, long blockEnd) {
  const int count = imageSectorCount(image);
  const int trackSize = sectorSize(image.TrackInfo[kSectorSizeCode]);
  long offset = image.trackDataOffset;
  for (int i = 0; i < count; ++i) {
    const long length = isExtended(image) ? storedLength(image, i) : trackSize;
    const long start = offset < blockEnd ? offset : blockEnd;
    const long end = offset + length < blockEnd ? offset + length : blockEnd;
    image.sectors[i].offset = static_cast<int>(start);
    image.sectors[i].length = static_cast<int>(end - start);
    offset += length;
  }
}

// The bytes a sector's data takes on the track: its size, unless an extended image stores
// less of it (a dump keeps what passed before the next ID, which ends the field on the disc).
int laidOutSize(const DiscImage& image, int i) {
  const int size = sectorSize(sectorEntry(image, i)[3]);
  const int stored = isExtended(image) ? storedLength(image, i) : size;
  const int length = stored > 0 && stored < size ? stored : size;
  return length < kLargestLaidOut ? length : kLargestLaidOut;
}

// Where each ID passes under the head: the sectors laid out in entry order with the track's
// gap, squeezed into one turn when they would not fit.
void layOutSectors(DiscImage& image) {
  const int count = imageSectorCount(image);
  const int gap = image.TrackInfo[0x16];
  long position = kIndexFields;
  for (int i = 0; i < count; ++i) {
    image.sectors[i].position = static_cast<int>(position);
    position += kIdToDataBytes + laidOutSize(image, i) + 2 + gap;
  }
  if (position <= kTrackBytes) return;
  for (int i = 0; i < count; ++i) {
    image.sectors[i].position = static_cast<int>(image.sectors[i].position * kTrackBytes / position);
  }
}

// ---- The track as written ----

struct TrackWriter {
  uint16_t* bytes;
  int at;
  uint16_t crc;
};

// The CRC-CCITT (polynomial 0x1021) that a byte adds, by the byte's value XOR the CRC's high
// byte: a track is written at each seek, and a long track is thousands of bytes.
constexpr std::array<uint16_t, 256> kCrcSteps = [] {
  std::array<uint16_t, 256> steps{};
  for (int value = 0; value < 256; ++value) {
    uint16_t crc = static_cast<uint16_t>(value << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    steps[value] = crc;
  }
  return steps;
}();

// Gaps and sync bytes, which no CRC covers.
void fill(TrackWriter& w, int value, int count) {
  for (; count > 0; --count, ++w.at) {
    if (w.at < kTrackBytes) w.bytes[w.at] = static_cast<uint16_t>(value);
  }
}

// The bytes of the ID and data fields, whose CRC runs from their sync marks on.
void put(TrackWriter& w, int value, int count = 1) {
  for (; count > 0; --count) {
    w.crc = static_cast<uint16_t>(w.crc << 8 ^ kCrcSteps[(w.crc >> 8 ^ value) & 0xFF]);
    if (w.at < kTrackBytes) w.bytes[w.at] = static_cast<uint16_t>(value);
    ++w.at;
  }
}

// Sync and three A1 marks, then the mark byte: the CRC runs from the A1s.
void putMark(TrackWriter& w, int mark) {
  fill(w, 0x00, 12);
  w.crc = 0xFFFF;
  put(w, 0xA1 | kSyncMark, 3);
  put(w, mark);
}

// A stored CRC error shows as a CRC that does not match.
void putCrc(TrackWriter& w, bool bad) {
  const int crc = bad ? w.crc ^ 0xFFFF : w.crc;
  put(w, crc >> 8);
  put(w, crc & 0xFF);
}

void writeSector(DiscImage& image, TrackWriter& w, int i) {
  const uint8_t* id = sectorEntry(image, i);
  w.at = image.sectors[i].position;
  putMark(w, 0xFE);
  for (int k = 0; k < 4; ++k) put(w, id[k]);
  const bool dataError = id[4] & 0x20;
  putCrc(w, dataError && !(id[5] & 0x20));
  if (id[5] & 0x01) return;  // no data field
  fill(w, kGapByte, 22);
  putMark(w, id[5] & 0x40 ? 0xF8 : 0xFB);
  const SectorData& data = image.sectors[i];
  const int size = laidOutSize(image, i);
  for (int k = 0; k < size; ++k) {
    put(w, k < data.length ? image.data[data.offset + k] : image.TrackInfo[0x17]);
  }
  putCrc(w, dataError && (id[5] & 0x20));
}

void writeTrack(DiscImage& image) {
  TrackWriter w = {image.trackBytes, 0, 0};
  fill(w, kGapByte, kTrackBytes);
  w.at = 0;
  fill(w, kGapByte, 80);
  fill(w, 0x00, 12);
  put(w, 0xC2 | kIndexMark, 3);
  put(w, 0xFC);
  const int count = imageSectorCount(image);
  for (int i = 0; i < count; ++i) writeSector(image, w, i);
}

// Cell y of a turn: the clock cell before each data bit is set between two zero bits,
// except where a mark leaves it out.
int cellAt(const DiscImage& image, long y) {
  const long b = y / 16;
  const int bit = static_cast<int>(y % 16) / 2;
  const int value = b < kTrackBytes ? image.trackBytes[b] : kGapByte;
  const int data = (value >> (7 - bit)) & 1;
  if (y & 1) return data;
  if ((value & kSyncMark && bit == 5) || (value & kIndexMark && bit == 4)) return 0;
  const int before = b == 0 ? kGapByte : b <= kTrackBytes ? image.trackBytes[b - 1] : kGapByte;
  const int previous = bit == 0 ? before & 1 : (value >> (8 - bit)) & 1;
  return !previous && !data;
}

int turnLength(const DiscImage& image) {
  return 16 * (kTrackBytes + image.turnBytes) + image.turnCells;
}

// How many bytes of a sector's stored data around the index match the turn's length. The
// first few hundred tell it: the search tries some 1,500 lengths, at each track selected.
constexpr int kTurnBytesCompared = 256;

int turnMatches(DiscImage& image, const SectorData& data, int from, int start) {
  int matches = 0;
  const int end = std::min(data.length, from + kTurnBytesCompared);
  for (int k = from; k < end; ++k) {
    matches += trackStreamByte(image, start + k) == image.data[data.offset + k];
  }
  return matches;
}

// A dump whose sector ran on past the index holds the bytes a read gives there: they tell
// the real turn's length in bytes and cells. Without one, the turn is the drive's nominal.
void measureTurn(DiscImage& image) {
  image.turnBytes = 0;
  image.turnCells = 0;
  const int count = imageSectorCount(image);
  for (int i = 0; i < count; ++i) {
    const SectorData& data = image.sectors[i];
    const int size = sectorSize(sectorEntry(image, i)[3]);
    const int start = data.position + kIdToDataBytes;
    const int from = kTrackBytes - 64 - start;
    if (data.length <= size || data.length % size == 0 || start + data.length < kTrackBytes + 16 ||
        from < size + 2) {
      continue;
    }
    int best = turnMatches(image, data, from, start);
    int bestBytes = 0, bestCells = 0;
    for (int bytes = -48; bytes <= 48; ++bytes) {
      for (int cells = 0; cells < 16; ++cells) {
        image.turnBytes = bytes;
        image.turnCells = cells;
        const int matches = turnMatches(image, data, from, start);
        if (matches > best) {
          best = matches;
          bestBytes = bytes;
          bestCells = cells;
        }
      }
    }
    image.turnBytes = bestBytes;
    image.turnCells = bestCells;
    return;
  }
}

}  // namespace

int trackStreamByte(const DiscImage& image, long q) {
  const long turn = turnLength(image);
  int value = 0;
  for (int bit = 0; bit < 8; ++bit) {
    value = value << 1 | cellAt(image, (16 * q + 2 * bit + 1) % turn);
  }
  return value;
}

void selectTrack(Cpc& c, int cylinder, int side, int drive) {
  DiscImage& image = c.discDrives[drive];
  image.cylinder = cylinder;
  image.side = side;
  const int n = cylinder * imageSides(image) + side;
  const long start = side < driveSides(c, drive) ? trackBlockStart(image, n) : -1;
  std::memset(image.sectors, 0, sizeof image.sectors);
  image.turnBytes = 0;
  image.turnCells = 0;
  if (start < 0 || start + kTrackInfoSize > image.dataLength) {
    // Beyond the image: an unformatted track, on which no sector is found.
    std::memset(image.TrackInfo, 0, sizeof image.TrackInfo);
    image.trackDataOffset = 0;
    image.trackDataEnd = 0;
    image.trackInfoOffset = -1;
    for (uint16_t& byte : image.trackBytes) byte = kGapByte;
    return;
  }
  std::memcpy(image.TrackInfo, image.data + start, kTrackInfoSize);
  image.trackInfoOffset = static_cast<int>(start);
  image.trackDataOffset = static_cast<int>(start + kTrackInfoSize);
  const long end = trackBlockEnd(image, n, start);
  image.trackDataEnd = static_cast<int>(end > image.trackDataOffset ? end : image.trackDataOffset);
  placeSectors(image, image.trackDataEnd);
  layOutSectors(image);
  writeTrack(image);
  measureTurn(image);
}

int trackSectorCount(Cpc& c, int drive) { return imageSectorCount(c.discDrives[drive]); }

const uint8_t* sectorId(Cpc& c, int index, int drive) {
  return sectorEntry(c.discDrives[drive], index);
}
