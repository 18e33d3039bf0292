#include "host/traps.h"

#include "host/screen_traps.h"
#include "shell/flags.h"
#include "shell/settings.h"

int lineOrder = 0;
int offsetHeader = 0;

namespace {

int identify() {
  z80.A = 0xAA;
  return 2;
}

int setPackingOptions() {
  lineOrder = z80.A;
  offsetHeader = z80.B;
  return 2;
}

int setTurbo() {
  turboMode = z80.A;
  return 2;
}

// The debugger takes over after one more instruction.
int breakToDebugger() {
  if (!settings.smallScreen) {
    emulationStopped = 1;
    singleStepRequest = 1;
  }
  return 2;
}

// Reserved slots; the file, packing and capture services are not yet connected either.
int noTrap() { return 2; }

}  // namespace

const InstructionHandler HostTrapTable[32] = {
    identify, packScreenTrap, packWindowTrap, unpackScreenTrap,                     // 00
    unpackWindowTrap, packFirstChangesTrap, packBlockTrap, unpackBlockTrap,         // 04
    packNextChangesTrap, setReferenceTrap, importBitmapTrap, setPackingOptions,     // 08
    noTrap, setTurbo, noTrap, noTrap,                                               // 0C
    breakToDebugger, noTrap, noTrap, noTrap, noTrap, noTrap, noTrap, noTrap,        // 10
    noTrap, noTrap, noTrap, noTrap, noTrap, noTrap, noTrap, noTrap,                 // 18
};
