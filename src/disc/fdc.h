// The uPD765 floppy-disc controller as the CPC's disc system sees it: main status at FB7E,
// data at FB7F, motor latch at FA7E. Drives A and B (units 0 and 1) with both heads; no timing,
// always ready for a byte.
#pragma once
#include <cstdint>

#include "disc/disc.h"

// A command's step routine: takes the byte written (or 0xFF for a read) and returns the byte
// the processor reads (dropped for a write).
using FdcStepFunction = int (*)(int value);

struct FdcState {
  int mainStatus;  // bit 7 RQM, 6 DIO (to the processor), 5 execution, 4 command in progress
  int ST0, ST1, ST2, ST3;
  int C, H, R, N;  // ID registers; C is also the track shown in the status line
  int EOT;
  int driveSelect;  // second byte of the last command that has one
  int motorOn;
  int commandStep;  // data-register accesses since the command byte; 0 = idle
  FdcStepFunction stepFunction;
  int seekEnded;
  int senseInterruptPending;
  int readIdIndex;       // sector entry the next READ ID reports
  int transferPosition;  // offset in the disc data of the next byte of a transfer
  int bytesLeft;         // bytes still to transfer in the current sector
};
extern FdcState fdc;

// The controller as switched on, with both drives empty: no command run yet, the motor off,
// the ID registers cleared; then as resetFdc leaves it.
void powerOnFdc();
// Puts the controller on the processor's bus (readFdcPort/writeFdcPort) and resets its
// status; the motor latch, ID registers, last command and the disc stay as they are.
void resetFdc();
// The controller's side of the bus.
uint8_t fdcReadPort(uint16_t port);
void fdcWritePort(uint16_t port, uint8_t value);
// Moves the drive's head to track n and takes its first sector's ID into C, H, R, N.
void seekTrack(int n, int drive);
// Puts the image at path in the drive as readDiscImage does, then seeks it to track 0, so the
// controller's ID registers and track-0 signal follow the new disc. 1 when the image was read.
int loadDiscImage(const char* path, int drive = kDriveA);
int currentTrack();
