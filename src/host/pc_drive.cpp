#include "host/pc_drive.h"

int pcDriveEnabled = 0;

// The cassette entry points are not yet connected: every PC passes through unchanged.
int pcDriveHook() { return 0; }
