// The uPD765 floppy-disc controller as the CPC's disc system sees it: main status at FB7E,
// data at FB7F, motor latch at FA7E. Drives A and B (the CPC wires only the first unit bit, so
// units 2 and 3 are A and B again) with both heads. The disc turns at 300 rpm under the head:
// IDs and data pass at 250 kbit/s, a byte every 32 microseconds of the processor's clock.
#pragma once
#include <cstdint>

#include "disc/disc.h"

struct FdcState {
  // Main status as the phase sets it: bit 7 RQM, 6 DIO (to the processor), 5 execution, 4
  // command in progress. RQM stays clear while the disc has not yet brought the next byte.
  int mainStatus;
  int ST0, ST1, ST2, ST3;
  int C, H, R, N;  // ID registers
  int EOT, DTL;
  int command;      // the command byte: MT, MF, SK and the code
  int driveSelect;  // second byte of the last command that has one
  int motorOn;
  int parameters[8];
  int parameterCount;  // received so far
  int results[7];
  int resultCount;
  int resultIndex;
  int seekingDrives;     // main status bits 0-3: a seek ended and not yet sensed
  int seekStatus[4];     // the ST0 that SENSE INTERRUPT STATUS gives for each unit
  uint32_t seekEnds[4];  // when each unit's seek has stepped its last track
  int stepTime;          // microseconds a step of the head takes, from SPECIFY
  uint32_t readyAt;      // processorCycles from which the next byte or the results are there
  uint32_t executionFrom;  // when the first byte of the execution phase is due
  // The transfer of the execution phase.
  int sector;            // entry of the current track being read or written
  int sectorBytes;       // bytes of it to transfer
  int byteIndex;         // bytes of it transferred
  int copyOffset;        // first stored byte of the copy being read
  int copyLength;        // bytes the image stores of that copy
  int copies;            // copies stored of the sector's data
  uint32_t dataStart;    // when the sector's first data byte comes under the head
  int trackFlags;        // READ TRACK: ST1 and ST2 bits (ST2 << 8) gathered over the sectors
  int endStatus;         // ST1 and ST2 bits (ST2 << 8) reported once this sector is done
  int sectorsLeft;       // READ TRACK: sectors still to read
  int weakReads;         // turns through the copies of weak sectors
  uint8_t formatIds[4 * kMaxSectorsPerTrack];  // FORMAT TRACK: the IDs given so far
};
extern FdcState fdc;

// The controller as switched on, with both drives empty: no command run yet, the motor off,
// the ID registers cleared; then as resetFdc leaves it.
void powerOnFdc();
// Puts the controller on the processor's bus (readFdcPort/writeFdcPort) and resets it: no
// command and no interrupt pending. The motor latch, the heads and the discs stay.
void resetFdc();
// The controller's side of the bus.
uint8_t fdcReadPort(uint16_t port);
void fdcWritePort(uint16_t port, uint8_t value);
// Moves the drive's head to cylinder n.
void seekTrack(int n, int drive);
// Puts the image at path in the drive as readDiscImage does, then seeks it to track 0, so the
// controller's track-0 signal follows the new disc. 1 when the image was read.
int loadDiscImage(const char* path, int drive = kDriveA);
// The cylinder drive A's head is on, shown in the status line.
int currentTrack();
