/*
 * Folds machine state into one 64-bit number, so equal states give equal hashes. The picture and
 * the machine are hashed apart, each from a fresh FrameHash. Device state such as the CRTC's
 * enters neither directly.
 */
#include "machine/fingerprint.h"

#include <cstddef>
#include <cstring>

namespace {

// A word-at-a-time multiply-xor hash: enough to tell two runs apart, fast enough for every
// frame.
struct FrameHash {
  uint64_t value = 0xCBF29CE484222325ull;
  void add(uint64_t word) {
    value = (value ^ word) * 0x100000001B3ull;
    // The multiply carries differences only upwards; this brings the high bits back down.
    value ^= value >> 29;
  }
  void addBytes(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Up to 7 trailing bytes are left out: 20 bytes hash as two words.
    for (size_t k = 0; k + 8 <= size; k += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + k, 8);
      add(word);
    }
  }
};

}  // namespace

uint64_t pictureHash(const Cpc& c) {
  FrameHash hash;
  hash.addBytes(c.frameBuffer, sizeof c.frameBuffer);
  return hash.value;
}

uint64_t machineHash(const Cpc& c) {
  FrameHash hash;
  const Z80State& r = c.z80;
  hash.add(uint64_t{r.AF} | uint64_t{r.BC} << 16 | uint64_t{r.DE} << 32 | uint64_t{r.HL} << 48);
  hash.add(uint64_t{r.AF2} | uint64_t{r.BC2} << 16 | uint64_t{r.DE2} << 32 |
           uint64_t{r.HL2} << 48);
  hash.add(uint64_t{r.IX} | uint64_t{r.IY} << 16 | uint64_t{r.SP} << 32 | uint64_t{r.PC} << 48);
  hash.add(uint64_t{r.I} | uint64_t{r.R} << 8 | uint64_t{r.IFF1} << 16 | uint64_t{r.IFF2} << 24 |
           uint64_t{r.IM} << 32);
  // The hash depends on order, so RAM has to stay after the registers for values to remain
  // comparable.
  hash.addBytes(c.ram, sizeof c.ram);
  return hash.value;
}
