/*
 * Turns a disc's sectors into one flat 180 KiB volume and finds, reads and writes files inside it.
 * A caller gets the volume from readDataVolume, works on it with listFiles, readFile or writeFile,
 * and puts it back with writeDataVolume; until then the disc is unchanged. No state is kept
 * between calls: the directory is parsed again from the volume's first two blocks each time. The
 * volume's size is not checked, so the empty result of a failed readDataVolume must not be passed
 * on. Headers are separate: readFile and writeFile treat them as ordinary contents.
 */
#include "disc/amsdos.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr int kTracks = 40;
constexpr int kSectorsPerTrack = 9;
constexpr int kFirstSector = 0xC1;
constexpr int kSectorSize = 512;
constexpr int kEntrySize = 32;
constexpr int kFreeEntry = 0xE5;
constexpr int kBlocksPerExtent = 16;
constexpr int kRecordsPerExtent = 128;
constexpr int kRecordsPerBlock = kAmsdosBlockSize / kAmsdosRecordSize;
constexpr uint8_t kEndOfFile = 0x1A;
const char kRefusedCharacters[] = "<>.,;:=?*[]\"";

// Side 0 of track t.
const DskTrack* dataTrack(const DskFile& disc, int t) {
  // The sides of a cylinder follow each other in the track list, so on a two-sided disc track 3 is
  // at index 6.
  const size_t index = static_cast<size_t>(t) * disc.sides;
  return index < disc.tracks.size() ? &disc.tracks[index] : nullptr;
}

const DskSector* findDataSector(const DskTrack& track, int r) {
  for (const DskSector& sector : track.sectors) {
    // Matching on R alone makes the physical order of the sectors irrelevant. Shorter sectors are
    // passed over, because callers copy a full 512 bytes.
    if (sector.R == r && sector.bytes.size() >= kSectorSize) return &sector;
  }
  return nullptr;
}

const uint8_t* entryAt(const std::vector<uint8_t>& volume, int e) {
  return volume.data() + kEntrySize * e;
}

bool usedEntry(const uint8_t* entry) { return entry[0] != kFreeEntry && entry[0] < 16; }

// The 11 name characters without the attribute bits.
std::string entryName(const uint8_t* entry) {
  std::string name(11, ' ');
  for (int i = 0; i < 11; ++i) name[i] = static_cast<char>(entry[1 + i] & 0x7F);
  return name;
}

std::string displayName(const std::string& name11) {
  std::string base = name11.substr(0, 8);
  std::string extension = name11.substr(8, 3);
  base.erase(base.find_last_not_of(' ') + 1);
  extension.erase(extension.find_last_not_of(' ') + 1);
  return extension.empty() ? base : base + "." + extension;
}

// Byte 12 counts 0 to 31 and byte 14 counts the 32s: 3 and 1 give extent 35.
int extentNumber(const uint8_t* entry) { return entry[12] + 32 * entry[14]; }

// The cap keeps a damaged count from leading readFile past the entry's 16 block numbers: record
// 127 is in slot 15, the last.
int entryRecords(const uint8_t* entry) { return std::min<int>(entry[15], kRecordsPerExtent); }

// Excludes the directory, the 0 of an unused slot, and numbers that would index past the volume.
bool validBlock(int block) { return block >= kAmsdosDirectoryBlocks && block < kAmsdosBlocks; }

std::vector<bool> usedBlocks(const std::vector<uint8_t>& volume) {
  std::vector<bool> used(kAmsdosBlocks, false);
  for (int b = 0; b < kAmsdosDirectoryBlocks; ++b) used[b] = true;
  for (int e = 0; e < kAmsdosDirectoryEntries; ++e) {
    const uint8_t* entry = entryAt(volume, e);
    // Broader than usedEntry: an entry with a user byte of 16 or more is not listed, yet its
    // blocks stay reserved so that writeFile does not overwrite them.
    if (entry[0] == kFreeEntry) continue;
    for (int i = 0; i < kBlocksPerExtent; ++i) {
      if (validBlock(entry[16 + i])) used[entry[16 + i]] = true;
    }
  }
  return used;
}

// Entries of the user-0 file with this directory name, in extent order.
std::vector<int> fileEntries(const std::vector<uint8_t>& volume, const std::string& name11) {
  std::vector<int> entries;
  for (int e = 0; e < kAmsdosDirectoryEntries; ++e) {
    const uint8_t* entry = entryAt(volume, e);
    if (entry[0] == 0 && entryName(entry) == name11) entries.push_back(e);
  }
  std::stable_sort(entries.begin(), entries.end(), [&](int a, int b) {
    return extentNumber(entryAt(volume, a)) < extentNumber(entryAt(volume, b));
  });
  return entries;
}

void putWord(std::vector<uint8_t>& bytes, int at, int value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

int headerChecksum(const std::vector<uint8_t>& contents) {
  int sum = 0;
  // Stops before bytes 67 and 68, which hold the checksum itself. 67 bytes add up to 17085 at
  // most, so the sum fits in 16 bits.
  for (int i = 0; i < 67; ++i) sum += contents[i];
  return sum & 0xFFFF;
}

}  // namespace

std::vector<uint8_t> readDataVolume(const DskFile& disc) {
  std::vector<uint8_t> volume(kAmsdosBlocks * kAmsdosBlockSize);
  for (int t = 0; t < kTracks; ++t) {
    const DskTrack* track = dataTrack(disc, t);
    for (int s = 0; s < kSectorsPerTrack; ++s) {
      const DskSector* sector = track ? findDataSector(*track, kFirstSector + s) : nullptr;
      // One missing sector rejects the whole disc, so a volume is either complete or empty.
      if (!sector) return {};
      // Nine sectors make four and a half blocks, so blocks can straddle tracks. Track 1 sector C3
      // goes to (9 + 2) * 512 = 5632, the second half of block 5.
      std::copy_n(sector->bytes.begin(), kSectorSize,
                  volume.begin() + (t * kSectorsPerTrack + s) * kSectorSize);
    }
  }
  return volume;
}

void writeDataVolume(DskFile& disc, const std::vector<uint8_t>& volume) {
  for (int t = 0; t < kTracks; ++t) {
    // The index is not checked: the disc must be one from which readDataVolume got a volume.
    DskTrack& track = disc.tracks[static_cast<size_t>(t) * disc.sides];
    for (DskSector& sector : track.sectors) {
      const int s = sector.R - kFirstSector;
      if (s < 0 || s >= kSectorsPerTrack || sector.bytes.size() < kSectorSize) continue;
      std::copy_n(volume.begin() + (t * kSectorsPerTrack + s) * kSectorSize, kSectorSize,
                  sector.bytes.begin());
    }
  }
}

std::vector<AmsdosFileEntry> listFiles(const std::vector<uint8_t>& volume) {
  std::vector<AmsdosFileEntry> files;
  std::vector<std::string> keys;
  for (int e = 0; e < kAmsdosDirectoryEntries; ++e) {
    const uint8_t* entry = entryAt(volume, e);
    if (!usedEntry(entry)) continue;
    // The user number is part of the key, so the same name under two users gives two files, while
    // further extents add to the first one's totals.
    const std::string key = std::string(1, static_cast<char>(entry[0])) + entryName(entry);
    auto found = std::find(keys.begin(), keys.end(), key);
    if (found == keys.end()) {
      keys.push_back(key);
      files.push_back({displayName(entryName(entry)), entry[0], 0, 0});
      // push_back may move the keys, so the iterator is taken anew. keys and files grow together
      // and share indexes.
      found = keys.end() - 1;
    }
    AmsdosFileEntry& file = files[found - keys.begin()];
    file.records += entryRecords(entry);
    for (int i = 0; i < kBlocksPerExtent; ++i) file.blocks += entry[16 + i] != 0;
  }
  return files;
}

int freeKilobytes(const std::vector<uint8_t>& volume) {
  const std::vector<bool> used = usedBlocks(volume);
  return static_cast<int>(std::count(used.begin(), used.end(), false)) * kAmsdosBlockSize / 1024;
}

std::string directoryName(const std::string& name) {
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return "";
  std::string name11(11, ' ');
  for (size_t i = 0; i < base.size() + extension.size(); ++i) {
    const unsigned char c = i < base.size() ? base[i] : extension[i - base.size()];
    // Refusing the dot also rejects a second one, as in "A.B.C", whose extension is "B.C".
    // Refusing 0x7F and above keeps the attribute bits clear.
    if (c <= ' ' || c >= 0x7F || std::strchr(kRefusedCharacters, c)) return "";
    name11[i < base.size() ? i : 8 + i - base.size()] = static_cast<char>(std::toupper(c));
  }
  return name11;
}

bool readFile(const std::vector<uint8_t>& volume, const std::string& name,
              std::vector<uint8_t>& contents) {
  const std::string name11 = directoryName(name);
  const std::vector<int> entries = fileEntries(volume, name11);
  // An empty name11 matches no entry. On failure contents is left as it was.
  if (name11.empty() || entries.empty()) return false;
  contents.clear();
  for (int e : entries) {
    const uint8_t* entry = entryAt(volume, e);
    const int records = entryRecords(entry);
    for (int r = 0; r < records; ++r) {
      // With 8 records to a block, record 19 is in the entry's block slot 2, 3 * 128 = 384 bytes
      // in.
      const int block = entry[16 + r / kRecordsPerBlock];
      const size_t at = static_cast<size_t>(block) * kAmsdosBlockSize +
                        (r % kRecordsPerBlock) * kAmsdosRecordSize;
      // A damaged entry's records outside the data blocks read as end-of-file bytes.
      if (validBlock(block)) {
        const auto record = volume.begin() + static_cast<long>(at);
        contents.insert(contents.end(), record, record + kAmsdosRecordSize);
      } else {
        contents.insert(contents.end(), kAmsdosRecordSize, kEndOfFile);
      }
    }
  }
  return true;
}

WriteResult writeFile(std::vector<uint8_t>& volume, const std::string& name,
                      const std::vector<uint8_t>& contents) {
  const std::string name11 = directoryName(name);
  if (name11.empty()) return WriteResult::badName;
  std::vector<uint8_t> next = volume;
  // Freeing the old entries in the copy first lets the new contents reuse their blocks and
  // directory places. Every early return below leaves volume untouched.
  for (int e : fileEntries(next, name11)) next[kEntrySize * e] = kFreeEntry;

  const int records =
      static_cast<int>((contents.size() + kAmsdosRecordSize - 1) / kAmsdosRecordSize);
  const int blocks = (records + kRecordsPerBlock - 1) / kRecordsPerBlock;
  // 20000 bytes need 157 records, 20 blocks and 2 extents. An empty file needs no block but still
  // gets one entry.
  const int extents = std::max(1, (blocks + kBlocksPerExtent - 1) / kBlocksPerExtent);
  std::vector<int> freeEntries;
  for (int e = 0; e < kAmsdosDirectoryEntries; ++e) {
    if (next[kEntrySize * e] == kFreeEntry) freeEntries.push_back(e);
  }
  if (static_cast<int>(freeEntries.size()) < extents) return WriteResult::directoryFull;
  const std::vector<bool> used = usedBlocks(next);
  std::vector<int> freeBlocks;
  for (int b = 0; b < kAmsdosBlocks; ++b) {
    if (!used[b]) freeBlocks.push_back(b);
  }
  if (static_cast<int>(freeBlocks.size()) < blocks) return WriteResult::discFull;

  std::vector<uint8_t> padded = contents;
  padded.resize(static_cast<size_t>(records) * kAmsdosRecordSize, kEndOfFile);
  for (int i = 0; i < blocks; ++i) {
    const size_t from = static_cast<size_t>(i) * kAmsdosBlockSize;
    // The last block may be partly filled: for 157 records it takes 640 bytes and keeps its old
    // content after them.
    const size_t length = std::min<size_t>(kAmsdosBlockSize, padded.size() - from);
    std::copy_n(padded.begin() + from, length,
                next.begin() + static_cast<size_t>(freeBlocks[i]) * kAmsdosBlockSize);
  }
  for (int x = 0; x < extents; ++x) {
    uint8_t* entry = next.data() + kEntrySize * freeEntries[x];
    // Zeroing also sets user 0 and marks the unused block slots.
    std::memset(entry, 0, kEntrySize);
    std::memcpy(entry + 1, name11.data(), 11);
    entry[12] = static_cast<uint8_t>(x % 32);
    entry[14] = static_cast<uint8_t>(x / 32);
    // 157 records are split into 128 for the first entry and 29 for the second.
    entry[15] = static_cast<uint8_t>(std::min(kRecordsPerExtent, records - x * kRecordsPerExtent));
    for (int i = 0; i < kBlocksPerExtent && x * kBlocksPerExtent + i < blocks; ++i) {
      entry[16 + i] = static_cast<uint8_t>(freeBlocks[x * kBlocksPerExtent + i]);
    }
  }
  volume = std::move(next);
  return WriteResult::written;
}

std::vector<uint8_t> binaryHeader(const std::string& name, int length, int load, int exec) {
  std::vector<uint8_t> header(kAmsdosHeaderSize, 0);
  const std::string name11 = directoryName(name);
  // Copies 11 characters whatever the result, so the name must be one that directoryName accepts.
  std::memcpy(&header[1], name11.data(), 11);
  header[0x12] = 2;
  putWord(header, 0x15, load);
  putWord(header, 0x18, length);
  putWord(header, 0x1A, exec);
  // The word at 0x18 keeps only the low 16 bits of the length; these three bytes hold 24. A length
  // of 70000 is 4464 there and 70, 11, 01 in hexadecimal here.
  header[0x40] = static_cast<uint8_t>(length);
  header[0x41] = static_cast<uint8_t>(length >> 8);
  header[0x42] = static_cast<uint8_t>(length >> 16);
  // Must come last, since the sum covers the fields set above, up to byte 0x42.
  putWord(header, 0x43, headerChecksum(header));
  return header;
}

bool validHeader(const std::vector<uint8_t>& contents) {
  // The size test comes first because the checksum reads fixed positions.
  return contents.size() >= kAmsdosHeaderSize &&
         headerChecksum(contents) == (contents[0x43] | (contents[0x44] << 8));
}

// Call only after validHeader has accepted contents; the result is not compared with the actual
// size.
int headerLength(const std::vector<uint8_t>& contents) {
  return contents[0x40] | (contents[0x41] << 8) | (contents[0x42] << 16);
}
