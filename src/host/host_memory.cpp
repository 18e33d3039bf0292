#include "host/host_memory.h"

#include "bus/memory.h"
#include "z80/z80.h"

namespace {

// The ROM-configuration function of the gate array, with the interrupt-counter bit clear.
constexpr int kRomConfiguration = 0x80;
constexpr int kKeptBits = 0x2F;

}  // namespace

int switchRomsOff(int mask) {
  const int saved = gateArray.romConfigByte;
  gateArrayWrite(cpc, uint8_t(kRomConfiguration | (saved & kKeptBits) | mask));
  return saved;
}

void restoreRoms(int saved) {
  gateArrayWrite(cpc, uint8_t(kRomConfiguration | (saved & kKeptBits)));
  gateArray.romConfigByte = saved;
}

void returnToCaller() {
  z80.PC = readMemoryWord(z80.SP);
  z80.SP = uint16_t(z80.SP + 2);
}

uint16_t readMemoryWord(uint16_t address) {
  return uint16_t(readMemoryByte(cpc, address) | readMemoryByte(cpc, uint16_t(address + 1)) << 8);
}

void writeMemoryWord(uint16_t address, uint16_t value) {
  writeMemoryByte(cpc, address, uint8_t(value));
  writeMemoryByte(cpc, uint16_t(address + 1), uint8_t(value >> 8));
}
