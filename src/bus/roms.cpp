#include "bus/memory.h"

namespace {

// An AMSDOS header carries the sum of its first 67 bytes in bytes 67 and 68.
bool hasAmsdosHeader(const uint8_t* data) {
  int sum = 0;
  for (int i = 0; i < 67; ++i) sum += data[i];
  return sum != 0 && sum == (data[67] | data[68] << 8);
}

}  // namespace

const uint8_t* upperRomImage(const uint8_t* data, long count) {
  if (count < kBlockSize) return nullptr;
  const bool header = hasAmsdosHeader(data);
  // With a header the ROM itself still needs its full 16 KiB after it.
  if (header && count < kBlockSize + kAmsdosHeaderSize) return nullptr;
  return header ? data + kAmsdosHeaderSize : data;
}
