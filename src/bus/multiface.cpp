#include "bus/memory.h"

namespace {

// The Multiface keeps copies of the write-only registers in its RAM, where its software
// reads them back after the stop button.
void copyGateArrayWrite(Cpc& c, uint8_t value) {
  switch (value & 0xC0) {
    case 0x00:
      c.multifaceMemory[0x3FCF] = value;
      break;
    case 0x40: {
      const uint8_t pen = c.multifaceMemory[0x3FCF];
      c.multifaceMemory[((pen & 0x10) ? 0x3FD0 : 0x3F90) + (pen & 0x0F)] = value;
      break;
    }
    case 0x80:
      c.multifaceMemory[0x3FEF] = value;
      break;
    default:
      c.multifaceMemory[0x3FFF] = value;
      break;
  }
}

}  // namespace

void multifaceSnoop(Cpc& c, uint16_t port, uint8_t value) {
  // Until its button is pressed the interface hides itself: software that happens to write
  // FEE8 does not page it in.
  if ((port & 0xFFFD) == 0xFEE8 && c.gateArray.multifaceVisible) {
    c.gateArray.multifacePaged = !(port & 0x02);
    selectUpperRom(c, c.gateArray.upperRomNumber);
  }
  switch (port >> 8) {
    case 0x7F:
      copyGateArrayWrite(c, value);
      break;
    case 0xBC:
      c.multifaceMemory[0x3CFF] = value;
      break;
    case 0xBD:
      c.multifaceMemory[0x3DB0 + (c.multifaceMemory[0x3CFF] & 0x0F)] = value;
      break;
    case 0xF7:
      c.multifaceMemory[0x37FF] = value;
      break;
    case 0xDF:
      c.multifaceMemory[0x3AAC] = value;
      break;
  }
}
