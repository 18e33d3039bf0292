#include "bus/memory.h"

namespace {

// The Multiface keeps copies of the write-only registers in its RAM, where its software
// reads them back after the stop button.
void copyGateArrayWrite(uint8_t value) {
  switch (value & 0xC0) {
    case 0x00:
      multifaceMemory[0x3FCF] = value;
      break;
    case 0x40: {
      const uint8_t pen = multifaceMemory[0x3FCF];
      multifaceMemory[((pen & 0x10) ? 0x3FD0 : 0x3F90) + (pen & 0x0F)] = value;
      break;
    }
    case 0x80:
      multifaceMemory[0x3FEF] = value;
      break;
    default:
      multifaceMemory[0x3FFF] = value;
      break;
  }
}

}  // namespace

void multifaceSnoop(uint16_t port, uint8_t value) {
  // Until its button is pressed the interface hides itself: software that happens to write
  // FEE8 does not page it in.
  if ((port & 0xFFFD) == 0xFEE8 && gateArray.multifaceVisible) {
    gateArray.multifacePaged = !(port & 0x02);
    selectUpperRom(gateArray.upperRomNumber);
  }
  switch (port >> 8) {
    case 0x7F:
      copyGateArrayWrite(value);
      break;
    case 0xBC:
      multifaceMemory[0x3CFF] = value;
      break;
    case 0xBD:
      multifaceMemory[0x3DB0 + (multifaceMemory[0x3CFF] & 0x0F)] = value;
      break;
    case 0xF7:
      multifaceMemory[0x37FF] = value;
      break;
    case 0xDF:
      multifaceMemory[0x3AAC] = value;
      break;
  }
}
