// The processor's state: the register file and the lines that the machine drives.
#include "z80/z80.h"

void resetProcessor() {
  z80 = Z80State{};
  uncountedFetches = 0;
}

// Bits 0-6 count opcode fetches; bit 7 only changes through LD R,A.
void settleR() {
  z80.R = uint8_t((z80.R & 0x80) | ((z80.R + uncountedFetches) & 0x7F));
  uncountedFetches = 0;
}
