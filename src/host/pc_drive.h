// The PC drive: the firmware's cassette entry points served from a folder of the host.
#pragma once

extern int pcDriveEnabled;

// Switches the drive on or off; while on, the processor calls pcDriveHook before every
// opcode fetch.
void setPcDriveEnabled(int on);

// May complete a firmware call at PC and return to its caller.
int pcDriveHook();
