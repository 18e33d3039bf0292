/*
 * Gives host code RAM in place of paged-in ROMs, a RET done from outside and little-endian word
 * access, through the gate array and the byte accessors; what switchRomsOff returns must go back
 * to restoreRoms.
 */
#include "host/host_memory.h"

#include "bus/memory.h"
#include "z80/z80.h"

namespace {

// The ROM-configuration function of the gate array, with the interrupt-counter bit clear.
constexpr int kRomConfiguration = 0x80;
// 0x2F leaves out 0x10, the interrupt-counter bit, and the function bits 0x40 and 0x80.
constexpr int kKeptBits = 0x2F;

}  // namespace

int switchRomsOff(Cpc& c, int mask) {
  const int saved = c.gateArray.romConfigByte;
  gateArrayWrite(c, uint8_t(kRomConfiguration | (saved & kKeptBits) | mask));
  return saved;
}

void restoreRoms(Cpc& c, int saved) {
  gateArrayWrite(c, uint8_t(kRomConfiguration | (saved & kKeptBits)));
  c.gateArray.romConfigByte = saved;
}

void returnToCaller(Cpc& c) {
  c.z80.PC = readMemoryWord(c, c.z80.SP);
  c.z80.SP = uint16_t(c.z80.SP + 2);
}

uint16_t readMemoryWord(Cpc& c, uint16_t address) {
  return uint16_t(readMemoryByte(c, address) | readMemoryByte(c, uint16_t(address + 1)) << 8);
}

void writeMemoryWord(Cpc& c, uint16_t address, uint16_t value) {
  writeMemoryByte(c, address, uint8_t(value));
  writeMemoryByte(c, uint16_t(address + 1), uint8_t(value >> 8));
}
