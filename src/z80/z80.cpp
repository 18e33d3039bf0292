// The processor's state: the register file and the lines that the machine drives.
#include "z80/z80.h"

Z80State z80;
int interruptPending = 0;
int indexedCbMode = 0;
int emulationStopped = 0;
int singleStepRequest = 1;
int debuggerPresent = 1;
int (*opcodeFetchHook)() = nullptr;

void resetProcessor() { z80 = Z80State{}; }
