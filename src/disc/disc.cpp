#include "disc/disc.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "hostio/platform.h"
#include "hostio/user_file.h"

const TextId kDiscSaveQuestion[kDriveCount] = {TextId::saveDiscQuestion,
                                               TextId::saveDiscBQuestion};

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

// Both DSK variants open with their identification text and a whole disc information block;
// a file that opens without them is no disc image.
bool isForeignFile(const char* path) {
  std::FILE* file = openRegularFile(path, nullptr);
  if (!file) return false;
  char start[kDiscHeaderSize] = {};
  const size_t length = std::fread(start, 1, sizeof start, file);
  std::fclose(file);
  if (length < kDiscHeaderSize) return true;
  const bool standard = std::memcmp(start, kStandardSignature, kStandardSignatureLength) == 0;
  const bool extended = std::memcmp(start, kExtendedSignature, kExtendedSignatureLength) == 0;
  return !standard && !extended;
}

int readImageFile(DiscImage& image, const char* path) {
  std::FILE* file = openRegularFile(path, nullptr);
  if (!file) return 0;
  std::memset(image.header, 0, sizeof image.header);
  const size_t headerLength = std::fread(image.header, 1, kDiscHeaderSize, file);
  image.dataLength = 0;
  if (headerLength == kDiscHeaderSize) {
    image.dataLength = static_cast<int>(std::fread(image.data, 1, kDiscDataSize, file));
  }
  image.dataTruncated = image.dataLength == kDiscDataSize && std::fgetc(file) != EOF;
  const bool failed = std::ferror(file);
  std::fclose(file);
  return !failed;
}

// The image file as last read or written, so that a save notices another program's changes.
// A same-size change with its modification time put back still moves the change time.
struct FileStamp {
  int present;
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified;
  timespec changed;
};
FileStamp savedStamps[kDriveCount] = {};

FileStamp stampOf(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) return {};
  return {1, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameStamp(const FileStamp& a, const FileStamp& b) {
  if (!a.present || !b.present) return a.present == b.present;
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         sameTime(a.modified, b.modified) && sameTime(a.changed, b.changed);
}

// Something other than a file at the path, such as a folder, can never be replaced by one.
bool isReplaceable(const char* path) {
  struct stat status;
  return stat(path, &status) != 0 || S_ISREG(status.st_mode);
}

// A file changed or removed since it was read is only overwritten when the user says so; the
// file as the user saw it then is the one the write may replace.
bool overwriteAllowed(Cpc& c, int drive) {
  const FileStamp now = stampOf(c.discDrives[drive].path);
  if (sameStamp(now, savedStamps[drive])) return true;
  const bool allowed = platform.askYesNo &&
                       platform.askYesNo(text(TextId::overwriteDiscQuestion), "Orvane");
  if (allowed) savedStamps[drive] = now;
  return allowed;
}

// The bytes of an oversized image beyond the data area are not in memory; they are copied
// from the old file so that the save keeps them. An old file already gone has none to keep.
int copyOldTail(const DiscImage& image, ReplacedFile* replaced) {
  std::FILE* old = openRegularFile(image.path, nullptr);
  if (!old) return 1;
  bool copied = std::fseek(old, kDiscHeaderSize + kDiscDataSize, SEEK_SET) == 0;
  uint8_t buffer[16384];
  while (copied) {
    const size_t length = std::fread(buffer, 1, sizeof buffer, old);
    if (length == 0) break;
    copied = writeReplacingFile(replaced, buffer, length);
  }
  copied = copied && !std::ferror(old);
  std::fclose(old);
  return copied;
}

// The whole image goes to a new file that replaces the old one only once it is complete, so
// a failure or a crash part way leaves the old image as it was.
int writeImageFile(Cpc& c, int drive) {
  const DiscImage& image = c.discDrives[drive];
  ReplacedFile replaced;
  if (!isReplaceable(image.path) || !beginReplacingFile(image.path, &replaced)) {
    showFileError(TextId::createError, image.path);
    return 0;
  }
  bool written = writeReplacingFile(&replaced, image.header, kDiscHeaderSize) &&
                 writeReplacingFile(&replaced, image.data, static_cast<size_t>(image.dataLength));
  written = written && (!image.dataTruncated || copyOldTail(image, &replaced));
  if (discSaveBeforeCheck) discSaveBeforeCheck(image.path);
  // Another program may have changed the file while the new one was written.
  const bool unchanged = sameStamp(stampOf(image.path), savedStamps[drive]);
  written = finishReplacingFile(&replaced, written && unchanged) && written && unchanged;
  if (!unchanged) {
    showFileError(TextId::changedByAnother, image.path);
    return 0;
  }
  if (!written) {
    showFileError(TextId::writeError, image.path);
    return 0;
  }
  savedStamps[drive] = stampOf(image.path);
  return 1;
}

// The user's choice to save, then the check against a lost update, then the write.
int saveWantedImage(Cpc& c, int drive) {
  const char* path = c.discDrives[drive].path;
  if (isReplaceable(path) && !overwriteAllowed(c, drive)) {
    showFileError(TextId::changedByAnother, path);
    return 0;
  }
  return writeImageFile(c, drive);
}

}  // namespace

int readDiscImage(Cpc& c, const char* path, int drive) {
  DiscImage& image = c.discDrives[drive];
  if (isForeignFile(path)) {
    showFileError(TextId::readError, path);
    return kDiscKept;
  }
  if (!saveDiscIfModified(c, drive)) {
    // The user wanted the changes kept and they could not be written: the disc stays in.
    image.discLoaded = 1;
    return kDiscKept;
  }
  image.discLoaded = 0;
  std::snprintf(image.path, sizeof image.path, "%s", path);
  const bool fits = std::strlen(path) < sizeof image.path;
  // Taken before reading: a change made while the file is read shows at the next save.
  savedStamps[drive] = stampOf(image.path);
  image.discLoaded = fits && readImageFile(image, path);
  if (!image.discLoaded) {
    // Nothing of an unreadable file, nor of the previous disc, may reach the controller.
    image.dataLength = 0;
    image.dataTruncated = 0;
    std::memset(image.header, 0, sizeof image.header);
    showFileError(TextId::readError, path);
  }
  image.discModified = 0;
  selectTrack(c, 0, image.side, drive);
  return image.discLoaded ? kDiscRead : kDiscNotRead;
}

void powerOnDrives(Cpc& c) {
  std::memset(c.discDrives, 0, sizeof c.discDrives);
  for (FileStamp& stamp : savedStamps) stamp = {};
}

int saveDiscIfModified(Cpc& c, int drive) {
  DiscImage& image = c.discDrives[drive];
  image.discLoaded = 0;
  if (!image.discModified) return 1;
  const bool save = platform.askYesNo && platform.askYesNo(text(kDiscSaveQuestion[drive]), "Orvane");
  if (save && !saveWantedImage(c, drive)) return 0;
  image.discModified = 0;
  return 1;
}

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
