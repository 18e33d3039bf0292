/*
 * Converts between the bytes of a DSK image, standard or extended, and a list of tracks with their
 * sectors, and uses this to format a track of a disc in a drive. Reading checks each block against
 * the bytes it may use; writing computes the block sizes afresh from the sectors. Tracks are
 * indexed cylinder by cylinder with the sides in turn, and an unformatted track keeps its place as
 * an empty entry. Formatting parses the drive's image, replaces one track, rebuilds the image and
 * selects the track again.
 */
#include "disc/dsk_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBlockHeaderSize = 256;
// The sector list starts at 0x18 of the 256-byte information block with 8 bytes an entry: (256 -
// 24) / 8 = 29.
constexpr size_t kMaxSectors = 29;
// One size byte a track from 0x34 to the end of the header: 256 - 52 = 204.
constexpr size_t kMaxExtendedTracks = 204;
const char kStandardId[] = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
const char kExtendedId[] = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";
const char kTrackId[] = "Track-Info\r\n";
const char kCreator[] = "Vireon";

size_t roundUpTo256(size_t length) { return (length + 255) / 256 * 256; }

size_t sectorSize(uint8_t sizeCode) { return size_t{128} << std::min<int>(sizeCode, 7); }

void putWord(std::vector<uint8_t>& bytes, size_t at, size_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

int word(const std::vector<uint8_t>& bytes, size_t at) { return bytes[at] | (bytes[at + 1] << 8); }

// The stored length of each sector in a block of this variant.
size_t storedSize(const DskTrack& track, const DskSector& sector, bool extended) {
  // A standard block gives each sector the room of the track's size code, whatever its own N says.
  return extended ? sector.bytes.size() : sectorSize(track.sizeCode);
}

// Nine sectors of 512 bytes need 256 + 4608 = 4864 bytes, already a multiple of 256; one stored
// sector of 100 bytes makes 356, rounded up to 512.
size_t blockSize(const DskTrack& track, bool extended) {
  size_t length = kBlockHeaderSize;
  for (const DskSector& sector : track.sectors) length += storedSize(track, sector, extended);
  return roundUpTo256(length);
}

void appendTrack(std::vector<uint8_t>& out, const DskFile& disc, size_t index, size_t size) {
  const DskTrack& track = disc.tracks[index];
  const size_t start = out.size();
  // The zero fill also supplies the padding after short sectors and at the block's end, and the
  // length field that standard images leave unset.
  out.resize(start + size, 0);
  std::memcpy(&out[start], kTrackId, std::strlen(kTrackId));
  // On a two-sided disc index 5 is cylinder 2, side 1.
  out[start + 0x10] = static_cast<uint8_t>(index / disc.sides);
  out[start + 0x11] = static_cast<uint8_t>(index % disc.sides);
  out[start + 0x12] = track.dataRate;
  out[start + 0x13] = track.recordingMode;
  out[start + 0x14] = track.sizeCode;
  out[start + 0x15] = static_cast<uint8_t>(track.sectors.size());
  out[start + 0x16] = track.gapLength;
  out[start + 0x17] = track.filler;
  size_t data = start + kBlockHeaderSize;
  for (size_t i = 0; i < track.sectors.size(); ++i) {
    const DskSector& sector = track.sectors[i];
    const size_t entry = start + 0x18 + 8 * i;
    const size_t length = storedSize(track, sector, disc.extended);
    out[entry] = sector.C;
    out[entry + 1] = sector.H;
    out[entry + 2] = sector.R;
    out[entry + 3] = sector.N;
    out[entry + 4] = sector.ST1;
    out[entry + 5] = sector.ST2;
    if (disc.extended) putWord(out, entry + 6, length);
    // In a standard block a longer sector is cut to its slot, and a shorter one leaves zeros
    // behind it.
    std::copy_n(sector.bytes.begin(), std::min(length, sector.bytes.size()), out.begin() + data);
    data += length;
  }
}

bool fail(std::string& error, const std::string& reason) {
  error = reason;
  return false;
}

// One track block at start; limit is the end of the bytes this block may use.
bool readTrack(const std::vector<uint8_t>& bytes, size_t start, size_t limit, bool extended,
               DskTrack& track, std::string& error) {
  // Must come first: the reads at fixed offsets below rely on a whole information block being
  // there.
  if (limit > bytes.size() || start + kBlockHeaderSize > limit) {
    return fail(error, "truncated image: track block beyond the end of the file");
  }
  if (std::memcmp(&bytes[start], "Track-Info", 10) != 0) {
    return fail(error, "track block without its Track-Info header");
  }
  track.dataRate = bytes[start + 0x12];
  track.recordingMode = bytes[start + 0x13];
  track.sizeCode = bytes[start + 0x14];
  track.gapLength = bytes[start + 0x16];
  track.filler = bytes[start + 0x17];
  const size_t count = bytes[start + 0x15];
  if (count > kMaxSectors) return fail(error, "more than 29 sectors in a track");
  size_t data = start + kBlockHeaderSize;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = start + 0x18 + 8 * i;
    DskSector sector;
    sector.C = bytes[entry];
    sector.H = bytes[entry + 1];
    sector.R = bytes[entry + 2];
    sector.N = bytes[entry + 3];
    sector.ST1 = bytes[entry + 4];
    sector.ST2 = bytes[entry + 5];
    // An extended image states each sector's length itself, so it may be less than N implies, or
    // several copies long.
    const size_t length = extended ? word(bytes, entry + 6) : sectorSize(track.sizeCode);
    if (data + length > limit) return fail(error, "sector data beyond its track block");
    sector.bytes.assign(bytes.begin() + data, bytes.begin() + data + length);
    data += length;
    track.sectors.push_back(std::move(sector));
  }
  return true;
}

}  // namespace

DskFile blankDataDisc(bool extended) {
  DskFile disc;
  disc.extended = extended;
  disc.tracks.resize(40);
  for (size_t t = 0; t < disc.tracks.size(); ++t) {
    DskTrack& track = disc.tracks[t];
    track.gapLength = 0x52;
    // AMSDOS interleaves its sectors on the track.
    for (uint8_t r : {0xC1, 0xC6, 0xC2, 0xC7, 0xC3, 0xC8, 0xC4, 0xC9, 0xC5}) {
      DskSector sector;
      sector.C = static_cast<uint8_t>(t);
      sector.R = r;
      // AMSDOS takes a directory entry starting with 0xE5 as free, so the disc is also an empty
      // one to it.
      sector.bytes.assign(512, 0xE5);
      track.sectors.push_back(std::move(sector));
    }
  }
  return disc;
}

std::vector<uint8_t> writeDsk(const DskFile& disc) {
  std::vector<uint8_t> out(kBlockHeaderSize, 0);
  const char* id = disc.extended ? kExtendedId : kStandardId;
  std::memcpy(out.data(), id, std::strlen(id));
  // Both identification texts are 34 characters long, so this field at 0x22 follows them directly.
  std::memcpy(&out[0x22], kCreator, std::strlen(kCreator));
  out[0x30] = static_cast<uint8_t>(disc.tracks.size() / disc.sides);
  out[0x31] = static_cast<uint8_t>(disc.sides);
  size_t largest = kBlockHeaderSize;
  // A standard image has a single size for all its blocks, so the largest track sets it and
  // smaller ones are padded.
  for (const DskTrack& track : disc.tracks) largest = std::max(largest, blockSize(track, false));
  if (!disc.extended) putWord(out, 0x32, largest);
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    const DskTrack& track = disc.tracks[i];
    if (disc.extended && track.sectors.empty()) continue;  // unformatted: size 0, no block
    const size_t size = disc.extended ? blockSize(track, true) : largest;
    if (disc.extended && i < kMaxExtendedTracks) out[0x34 + i] = static_cast<uint8_t>(size / 256);
    appendTrack(out, disc, i, size);
  }
  return out;
}

// When this fails partway, disc may already hold the new variant, sides and some tracks, so its
// contents are usable only after true.
bool readDsk(const std::vector<uint8_t>& bytes, DskFile& disc, std::string& error) {
  if (bytes.size() < kBlockHeaderSize) return fail(error, "file too short for a DSK image");
  if (bytes.size() > kLargestDskImage) return fail(error, "file too large for a DSK image");
  if (std::memcmp(bytes.data(), kExtendedId, 8) == 0) {
    disc.extended = true;
  } else if (std::memcmp(bytes.data(), kStandardId, 8) == 0) {
    disc.extended = false;
  } else {
    return fail(error, "not a DSK image (unknown identification text)");
  }
  disc.sides = bytes[0x31];
  if (disc.sides != 1 && disc.sides != 2) return fail(error, "bad number of sides");
  const size_t count = size_t{bytes[0x30]} * disc.sides;
  if (disc.extended && count > kMaxExtendedTracks) return fail(error, "too many tracks");
  const size_t standardSize = static_cast<size_t>(word(bytes, 0x32));
  // This also keeps a standard size of 0 from passing for an unformatted track in the loop below.
  if (!disc.extended && standardSize < kBlockHeaderSize) return fail(error, "bad track size");
  disc.tracks.assign(count, DskTrack{});
  size_t start = kBlockHeaderSize;
  for (size_t i = 0; i < count; ++i) {
    const size_t size = disc.extended ? bytes[0x34 + i] * size_t{256} : standardSize;
    // Such a track takes no bytes in the file, so start stays put: after sizes 0x13 and 0, the
    // third track's block begins at 256 + 4864 = 5120.
    if (size == 0) continue;  // unformatted track of an extended image
    if (!readTrack(bytes, start, start + size, disc.extended, disc.tracks[i], error)) {
      return false;
    }
    start += size;
  }
  return true;
}

// The whole image is rebuilt because a track of another size moves the blocks after it. ids holds
// C, H, R and N for each of the count sectors. Each return of 0 comes before the image is touched,
// so a refused format leaves the disc as it was.
int formatCurrentTrack(Cpc& c, int drive, int n, int count, int gap, int filler,
                       const uint8_t* ids) {
  DiscImage& image = c.discDrives[drive];
  // Rebuilding from a truncated image would lose the tail that exists only in the file.
  if (image.dataTruncated || count > kMaxSectorsPerTrack) return 0;
  std::vector<uint8_t> bytes(kDiscHeaderSize + static_cast<size_t>(image.dataLength));
  std::memcpy(bytes.data(), image.header, kDiscHeaderSize);
  std::memcpy(bytes.data() + kDiscHeaderSize, image.data, static_cast<size_t>(image.dataLength));
  DskFile disc;
  std::string error;
  if (!readDsk(bytes, disc, error)) return 0;
  const size_t index = static_cast<size_t>(image.cylinder) * disc.sides + image.side;
  // Grows by whole cylinders, since the header stores tracks divided by sides: cylinder 40, side 1
  // of a two-sided disc is index 81 and gives 82 tracks.
  if (index >= disc.tracks.size()) disc.tracks.resize((index / disc.sides + 1) * disc.sides);
  // The drive writes at the rate and in the mode the track had.
  DskTrack track;
  track.dataRate = disc.tracks[index].dataRate;
  track.recordingMode = disc.tracks[index].recordingMode;
  track.sizeCode = static_cast<uint8_t>(n);
  track.gapLength = static_cast<uint8_t>(gap);
  track.filler = static_cast<uint8_t>(filler);
  // No track holds more than the largest laid-out sector.
  const int size = ::sectorSize(n) < kLargestLaidOut ? ::sectorSize(n) : kLargestLaidOut;
  for (int i = 0; i < count; ++i) {
    DskSector sector;
    sector.C = ids[4 * i];
    sector.H = ids[4 * i + 1];
    sector.R = ids[4 * i + 2];
    sector.N = ids[4 * i + 3];
    sector.bytes.assign(static_cast<size_t>(size), static_cast<uint8_t>(filler));
    track.sectors.push_back(std::move(sector));
  }
  disc.tracks[index] = std::move(track);
  std::vector<uint8_t> out = writeDsk(disc);
  // The header has one byte for the number of cylinders.
  if (out.size() > kLargestDskImage || disc.tracks.size() / disc.sides > 255) return 0;
  // The header keeps the name of the program that made the image.
  std::memcpy(&out[0x22], image.header + 0x22, 0x30 - 0x22);
  std::memcpy(image.header, out.data(), kDiscHeaderSize);
  image.dataLength = static_cast<int>(out.size() - kDiscHeaderSize);
  std::memcpy(image.data, out.data() + kDiscHeaderSize, static_cast<size_t>(image.dataLength));
  image.discModified = 1;
  // The drive's sector offsets and track bytes still describe the old image until the track is
  // selected again.
  selectTrack(c, image.cylinder, image.side, drive);
  return 1;
}
