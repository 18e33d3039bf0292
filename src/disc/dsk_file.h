// DSK image files as a whole, for the disc tool, for building test discs and for FORMAT TRACK:
// parsing with full checks, and writing in the standard or the extended variant.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disc/disc.h"

// The largest image file: what the emulator's disc model holds, the header and the track data.
// A larger file is no disc the emulator could use, so it is refused before being read.
constexpr size_t kLargestDskImage = size_t{kDiscHeaderSize} + kDiscDataSize;

struct DskSector {
  uint8_t C = 0, H = 0, R = 0, N = 2;
  uint8_t ST1 = 0, ST2 = 0;
  std::vector<uint8_t> bytes;  // the stored data (its length is the extended variant's)
};

struct DskTrack {
  uint8_t dataRate = 0;       // 0 unknown, 1 single or double density, 2 high, 3 extra high
  uint8_t recordingMode = 0;  // 0 unknown, 1 FM, 2 MFM
  uint8_t sizeCode = 2;  // track-wide N of the information block
  uint8_t gapLength = 0x4E;
  uint8_t filler = 0xE5;
  std::vector<DskSector> sectors;  // none: an unformatted track
};

struct DskFile {
  int sides = 1;
  bool extended = false;
  std::vector<DskTrack> tracks;  // in file order: track 0 (side 0, side 1), track 1, ...
};

// A blank disc in the AMSDOS DATA format: 40 tracks of 9 sectors C1..C9 of 512 bytes, 0xE5.
DskFile blankDataDisc(bool extended);

// The image file's bytes. Standard images pad every sector to 128 << the track's size code
// and every track block to the largest one; extended ones keep each sector's own length.
std::vector<uint8_t> writeDsk(const DskFile& disc);

// Parses a whole image of at most kLargestDskImage bytes; on failure returns false with a
// short English reason in error.
bool readDsk(const std::vector<uint8_t>& bytes, DskFile& disc, std::string& error);

// Writes the drive's current track anew, as FORMAT TRACK lays it down: count sectors with
// the IDs given (C, H, R, N each), of size code n, filled with filler, with gap 3 of gap
// bytes. The image keeps its variant and every other track; a cylinder beyond it is added.
// 0 when the image cannot hold the track (it is then unchanged).
int formatCurrentTrack(Cpc& c, int drive, int n, int count, int gap, int filler,
                       const uint8_t* ids);
