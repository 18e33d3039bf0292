// Host traps: the opcodes ED 00 to ED 21, through which CPC software calls the emulator.
#pragma once
#include "z80/z80.h"

constexpr int kHostTrapCount = kHostTrapSlots;

// The ED table's slots 00-21; each handler returns 2 (3 NOP cycles with the prefix).
extern const InstructionHandler HostTrapTable[kHostTrapCount];

// Gives the machine the traps, or takes them away (#HOST_TRAPS 0).
inline void installHostTrapTable(Cpc& c, bool on = true) { c.hostTraps = on ? HostTrapTable : nullptr; }

// The machine's verbs that traps call (src/shell/machine.h). The shell defines the table: the
// traps sit below it and reach it only so.
struct TrapVerbs {
  int (*insertDisc)(Cpc& c, const char* path, int drive);
  int (*startVideoCapture)(Cpc& c, const char* path);
  int (*usePcDriveFolder)(Cpc& c, const char* folder);
  void (*switchPcDrive)(Cpc& c, int on);
};
extern const TrapVerbs trapVerbs;
