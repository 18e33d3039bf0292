// The PC drive: the firmware's cassette entry points served from a folder of the host.
#pragma once

struct Cpc;

// Switches the drive on or off; while on, the processor calls pcDriveHook before every
// opcode fetch. Open streams are closed first (buffered output written), either way.
void setPcDriveEnabled(Cpc& c, int on);

// When PC is one of the thirteen cassette entries (BC77-BC9B), performs the call on the
// folder "#DIR_EMU_DISC" and returns to the caller (the catalogue jumps to a listing
// routine instead). 1 when it served a call.
int pcDriveHook(Cpc& c);

// Closes the input stream and, after writing its buffered characters, the output stream.
void closePcDriveFiles(Cpc& c);
