// The PC drive: the firmware's cassette entry points served from a folder of the host.
#pragma once

extern int pcDriveEnabled;  // read by the processor before every opcode fetch

// Called before each opcode fetch while pcDriveEnabled is set; may complete a firmware
// call at PC and return to its caller.
int pcDriveHook();
