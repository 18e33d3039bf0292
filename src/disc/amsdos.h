// Files on an AMSDOS DATA-format disc (the disc tool's side): 40 tracks of sectors C1..C9,
// 1 KiB blocks numbered from track 0 sector C1, blocks 0-1 the 64-entry directory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "disc/dsk_file.h"

constexpr int kAmsdosBlocks = 180;
constexpr int kAmsdosBlockSize = 1024;
constexpr int kAmsdosDirectoryBlocks = 2;
constexpr int kAmsdosDirectoryEntries = 64;
constexpr int kAmsdosRecordSize = 128;
constexpr int kAmsdosHeaderSize = 128;

// The disc's 180 blocks in order; empty when the disc is not in the DATA format.
std::vector<uint8_t> readDataVolume(const DskFile& disc);
// Puts the blocks back into the disc's sectors.
void writeDataVolume(DskFile& disc, const std::vector<uint8_t>& volume);

struct AmsdosFileEntry {
  std::string name;  // "NAME.EXT" with the attribute bits stripped
  int user;
  int records;  // 128-byte records of all its extents
  int blocks;
};
std::vector<AmsdosFileEntry> listFiles(const std::vector<uint8_t>& volume);
int freeKilobytes(const std::vector<uint8_t>& volume);

// The 11 directory characters of "NAME.EXT" in capitals, or "" for a name AMSDOS refuses.
std::string directoryName(const std::string& name);

// The records of a user-0 file (records x 128 bytes); false when there is no such file.
bool readFile(const std::vector<uint8_t>& volume, const std::string& name,
              std::vector<uint8_t>& contents);

enum class WriteResult { written, badName, directoryFull, discFull };
// Stores contents as a user-0 file, replacing one of the same name. Contents not a whole
// number of records are padded with 0x1A. Nothing changes unless the file fits.
WriteResult writeFile(std::vector<uint8_t>& volume, const std::string& name,
                      const std::vector<uint8_t>& contents);

// The 128-byte header of a binary file (type 2) and its checksum test.
std::vector<uint8_t> binaryHeader(const std::string& name, int length, int load, int exec);
bool validHeader(const std::vector<uint8_t>& contents);
// Length recorded in a valid header (bytes 64..66).
int headerLength(const std::vector<uint8_t>& contents);
