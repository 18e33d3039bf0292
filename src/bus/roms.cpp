#include <cstdio>
#include <cstring>

#include "bus/memory.h"
#include "hostio/user_file.h"

const char* romNotRead = "";

namespace {

constexpr int kHeaderSize = 128;
constexpr size_t kMultifaceRomSize = 8192;  // the RAM follows it in multifaceMemory

// Reads up to size bytes and gives how many were read, or -1 when the file cannot be opened
// or read, or is no regular file. The rest of the area is zeroed first so a short file leaves
// no stale bytes behind.
long readFile(const char* path, uint8_t* area, size_t size) {
  romNotRead = path;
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

// An AMSDOS header carries the sum of its first 67 bytes in bytes 67 and 68.
bool hasAmsdosHeader(const uint8_t* data) {
  int sum = 0;
  for (int i = 0; i < 67; ++i) sum += data[i];
  return sum != 0 && sum == (data[67] | data[68] << 8);
}

int loadUpperRom(Cpc& c, int slot, const char* path) {
  static uint8_t scratch[kBlockSize + kHeaderSize];
  const long count = readFile(path, scratch, sizeof scratch);
  if (count < kBlockSize) return 0;
  const bool header = hasAmsdosHeader(scratch);
  // With a header the ROM itself still needs its full 16 KiB after it.
  if (header && count < kBlockSize + kHeaderSize) return 0;
  const uint8_t* image = header ? scratch + kHeaderSize : scratch;
  std::memcpy(c.roms->upper[slot], image, kBlockSize);
  return 1;
}

}  // namespace

int loadRomImages(Cpc& c, const char* lowerPath, const char (*upperPaths)[kRomPathSize]) {
  if (!loadFile(lowerPath, c.roms->lower, kBlockSize)) return 0;
  for (int slot = 0; slot < 256; ++slot) {
    if (upperPaths[slot][0] != '\0') {
      if (!loadUpperRom(c, slot, upperPaths[slot])) return 0;
    } else if (slot == 0) {
      std::memset(c.roms->upper[0], 0, kBlockSize);
    } else {
      std::memcpy(c.roms->upper[slot], c.roms->upper[0], kBlockSize);
    }
  }
  gateArrayWrite(c, 0x89);
  gateArrayWrite(c, 0xC0);
  return 1;
}

int loadMultifaceRomImage(Cpc& c, const char* path) {
  return loadFile(path, c.multifaceMemory, kMultifaceRomSize);
}
