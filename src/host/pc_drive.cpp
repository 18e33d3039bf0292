#include "host/pc_drive.h"

#include "z80/z80.h"

int pcDriveEnabled = 0;

void setPcDriveEnabled(int on) {
  pcDriveEnabled = on != 0;
  opcodeFetchHook = pcDriveEnabled ? pcDriveHook : nullptr;
}

// The cassette entry points are not yet connected: every PC passes through unchanged.
int pcDriveHook() { return 0; }
