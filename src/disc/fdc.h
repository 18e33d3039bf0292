// The uPD765 floppy-disc controller as the CPC's disc system sees it: main status at FB7E,
// data at FB7F (written at FB7E too), motor latch at FA7E. Drives A and B (the CPC wires only
// the first unit bit, so units 2 and 3 are A and B again) with both heads. The disc turns at
// 300 rpm under the head: IDs and data pass at 250 kbit/s, a byte every 32 microseconds of the
// processor's clock.
#pragma once
#include <cstdint>

#include "disc/disc.h"
#include "machine/cpc.h"

// The controller as switched on, with both drives empty: no command run yet, the motor off,
// the ID registers cleared; then as resetFdc leaves it.
void powerOnFdc(Cpc& c);
// Puts the controller on the processor's bus (readFdcPort/writeFdcPort) when the machine has
// a disc interface, else the empty bus, and resets it: no command and no interrupt pending.
// The motor latch, the heads and the discs stay.
void resetFdc(Cpc& c);
// A state from outside (a snapshot's) keeps every count and offset inside the controller's
// tables and the drive's data, whatever disc is in.
bool fdcStateFits(const FdcState& fdc);
// The controller's side of the bus.
uint8_t fdcReadPort(Cpc& c, uint16_t port);
void fdcWritePort(Cpc& c, uint16_t port, uint8_t value);
// Moves the drive's head to cylinder n.
void seekTrack(Cpc& c, int n, int drive);
// The cylinder drive A's head is on, shown in the status line.
int currentTrack(Cpc& c);
