// The processor's state: the register file and the lines that the machine drives.
#include "z80/z80.h"

Z80State z80;
int interruptPending = 0;
int inputCycleOffset = 0;
int indexedCbMode = 0;
int emulationStopped = 0;
int singleStepRequest = 1;
int debuggerPresent = 1;
int (*opcodeFetchHook)() = nullptr;
unsigned uncountedFetches = 0;
uint32_t processorCycles = 0;

void resetProcessor() {
  z80 = Z80State{};
  uncountedFetches = 0;
}

// Bits 0-6 count opcode fetches; bit 7 only changes through LD R,A.
void settleR() {
  z80.R = uint8_t((z80.R & 0x80) | ((z80.R + uncountedFetches) & 0x7F));
  uncountedFetches = 0;
}
