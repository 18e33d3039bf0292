// The packed-stream unpacker of the host traps over any stream, and the packer's round trip:
// what it packs unpacks to the same bytes. The first two bytes give the output's room.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "host/packed_stream.h"

namespace {

uint8_t output[kPackInputLimit];
uint8_t packed[packedSizeBound(kPackInputLimit)];

}  // namespace

std::vector<FuzzInput> fuzzSeeds() {
  std::vector<FuzzInput> seeds;
  FuzzInput screen(16384);
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>((i / 80) % 7 ? 0 : i);
  for (const FuzzInput& block : {screen, FuzzInput(300, 0x55), FuzzInput{1, 2, 3, 1, 2, 3, 1, 2, 3}}) {
    FuzzInput seed;
    appendLittleEndian(seed, static_cast<uint32_t>(block.size()), 2);
    const int length = packBlock(block.data(), static_cast<int>(block.size()), packed);
    appendBytes(seed, packed, static_cast<size_t>(length));
    seeds.push_back(seed);
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int room = std::min<int>(data[0] | data[1] << 8, kPackInputLimit);
  const int streamSize = static_cast<int>(std::min<size_t>(size - 2, 1 << 20));
  const int produced = unpackBlock(data + 2, streamSize, output, room);
  if (produced < 0 || produced > room) std::abort();

  const int n = static_cast<int>(std::min<size_t>(size, kPackInputLimit));
  const int length = packBlock(data, n, packed);
  if (length < 2 || length > packedSizeBound(n)) std::abort();
  if (unpackBlock(packed, length, output, kPackInputLimit) != n ||
      std::memcmp(output, data, static_cast<size_t>(n)) != 0) {
    std::abort();  // the packer's stream gives back what it packed
  }
  return 0;
}
