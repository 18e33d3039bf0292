// 64 KiB of a test's own for the processor: the four 16 KiB pages live in separate areas
// placed in reverse order, so anything that treats the address space as one flat array, or
// ignores a page boundary, reads and writes the wrong bytes.
#pragma once
#include <cstdint>
#include <cstring>

#include "bus/memory.h"
#include "machine/cpc.h"

struct ReversedMemory {
  uint8_t area[4][kBlockSize];

  void clear() { std::memset(area, 0, sizeof area); }
  // Points the machine's memory map at the areas (again after anything rebuilt its map).
  void map(Cpc& c) {
    for (int page = 0; page < 4; ++page) {
      c.memoryMap.readPages[page] = area[3 - page];
      c.memoryMap.writePages[page] = area[3 - page];
    }
  }
  uint8_t& operator[](uint16_t address) { return area[3 - (address >> 14)][address & 0x3FFF]; }
  template <typename Bytes>
  void load(uint16_t address, const Bytes& bytes) {
    for (uint8_t b : bytes) (*this)[address++] = b;
  }
};
