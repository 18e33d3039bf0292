// Host traps: the opcodes ED 00 to ED 21, through which CPC software calls the emulator.
#pragma once
#include "z80/z80.h"

constexpr int kHostTrapCount = 0x22;

// The ED table's slots 00-21; each handler returns 2 (3 NOP cycles with the prefix).
extern const InstructionHandler HostTrapTable[kHostTrapCount];

// Puts the traps into the processor's ED table; done once at start-up.
inline void installHostTrapTable() { installHostTraps(HostTrapTable, kHostTrapCount); }

// The machine's verbs that traps call (src/shell/machine.h). The shell defines the table: the
// traps sit below it and reach it only so.
struct TrapVerbs {
  int (*insertDisc)(const char* path, int drive);
  int (*startVideoCapture)(const char* path);
  int (*usePcDriveFolder)(const char* folder);
  void (*switchPcDrive)(int on);
};
extern const TrapVerbs trapVerbs;
