// A machine set up to run a small program the test writes into its RAM: RAM configuration 0,
// both ROMs off, the CRTC programmed as the firmware does (so that the gate array raises its
// interrupts), the processor at &4000 with its stack at &C000.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "bus/memory.h"
#include "bus/ports.h"
#include "machine/cpc.h"
#include "z80/z80.h"

inline void prepareProgramInRam(Cpc& c) {
  constexpr int kCrtcValues[14] = {63, 40, 46, 0x8E, 38, 0, 25, 30, 0, 7, 0, 0, 0x30, 0x00};
  gateArrayWrite(c, 0xC0);  // RAM configuration 0
  gateArrayWrite(c, 0x8C);  // mode 0, both ROMs off
  for (int r = 0; r < 14; ++r) {
    writePort(c, 0xBC00, uint8_t(r));
    writePort(c, 0xBD00, uint8_t(kCrtcValues[r]));
  }
  c.z80.PC = 0x4000;
  c.z80.SP = 0xC000;
}

inline void placeBytes(Cpc& c, uint16_t address, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) writeMemoryByte(c, address++, b);
}
