// The processor's reset, and R brought up to date with the fetches counted apart.
#include "z80/z80.h"

void resetProcessor(Cpc& c) {
  c.z80 = Z80State{};
  c.uncountedFetches = 0;
  c.iff2LoadEnd = kNoIff2Load;
  c.flags53SetEnd = c.processorCycles - 1;
}

// Bits 0-6 count opcode fetches; bit 7 only changes through LD R,A.
void settleR(Cpc& c) {
  c.z80.R = uint8_t((c.z80.R & 0x80) | ((c.z80.R + c.uncountedFetches) & 0x7F));
  c.uncountedFetches = 0;
}
