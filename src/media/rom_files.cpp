#include "media/rom_files.h"

#include <cstdio>
#include <cstring>

#include "bus/memory.h"
#include "hostio/user_file.h"

RomSet romSet;

namespace {

constexpr size_t kMultifaceRomSize = 8192;  // the RAM follows it in multifaceMemory

// Reads up to size bytes and gives how many were read, or -1 when the file cannot be opened
// or read, or is no regular file. The rest of the area is zeroed first so a short file leaves
// no stale bytes behind.
long readFile(const char* path, uint8_t* area, size_t size) {
  std::FILE* file = openRegularFile(path, nullptr);
  if (!file) return -1;
  std::memset(area, 0, size);
  const size_t count = std::fread(area, 1, size, file);
  const bool readable = !std::ferror(file);
  std::fclose(file);
  return readable ? static_cast<long>(count) : -1;
}

// A file shorter than its ROM would leave the rest of the ROM as zeros, which the Z80 runs
// as NOPs into whatever follows: such a file is refused like a missing one.
int loadFile(const char* path, uint8_t* area, size_t size) {
  return readFile(path, area, size) == static_cast<long>(size);
}

int loadUpperRom(int slot, const char* path) {
  uint8_t bytes[kBlockSize + kAmsdosHeaderSize];
  const uint8_t* image = upperRomImage(bytes, readFile(path, bytes, sizeof bytes));
  if (!image) return 0;
  std::memcpy(romSet.upper[slot], image, kBlockSize);
  return 1;
}

}  // namespace

RomLoad loadRomImages(Cpc& c, const char* lowerPath, const char (*upperPaths)[kRomPathSize]) {
  if (!loadFile(lowerPath, romSet.lower, kBlockSize)) return {0, lowerPath};
  for (int slot = 0; slot < 256; ++slot) {
    if (upperPaths[slot][0] != '\0') {
      if (!loadUpperRom(slot, upperPaths[slot])) return {0, upperPaths[slot]};
    } else if (slot == 0) {
      std::memset(romSet.upper[0], 0, kBlockSize);
    } else {
      std::memcpy(romSet.upper[slot], romSet.upper[0], kBlockSize);
    }
  }
  c.roms = &romSet;
  gateArrayWrite(c, 0x89);
  gateArrayWrite(c, 0xC0);
  return {1, nullptr};
}

RomLoad loadMultifaceRomImage(Cpc& c, const char* path) {
  if (!loadFile(path, c.multifaceMemory, kMultifaceRomSize)) return {0, path};
  return {1, nullptr};
}
