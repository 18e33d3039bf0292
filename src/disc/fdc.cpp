#include "disc/fdc.h"

#include "bus/ports.h"
#include "disc/disc.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kDataPort = 0xFB7F;
constexpr uint16_t kMotorPort = 0xFA7E;
constexpr int kIdle = 0x80;
constexpr int kDataToProcessor = 0x40;
constexpr int kExecution = 0x20;
constexpr int kBusy = 0x10;
constexpr int kAbnormalEnd = 0x40;  // ST0
constexpr int kNotReady = 0x48;     // ST0: abnormal end, drive not ready
constexpr int kNoData = 0x04;       // ST1
constexpr int kEndOfCylinder = 0x80;  // ST1
constexpr int kTrack0 = 0x10;       // ST3
constexpr int kReady = 0x20;        // ST3
constexpr int kDataStep = 9;        // the repeated access of READ and WRITE DATA
constexpr int kReadAccessValue = 0xFF;

void endCommand() {
  fdc.commandStep = 0;
  fdc.mainStatus &= 0xAF;
}

int selectedUnit() { return fdc.driveSelect & 3; }
int selectedSide() { return (fdc.driveSelect >> 2) & 1; }

// Drive A is always there; the external drive B only while it holds a disc, so that an empty
// B answers as a missing drive ("Drive B: disc missing"). Units 2 and 3 have no drive.
bool driveFitted(int unit) {
  return unit == kDriveA || (unit == kDriveB && discDrives[kDriveB].discLoaded);
}

// The selected drive is there and has the selected side. The uPD765 reports a read or write
// on side 1 of a single-sided drive as not ready.
bool headPresent() {
  const int unit = selectedUnit();
  return driveFitted(unit) && selectedSide() < driveSides(unit);
}

// The disc of the selected drive; only used once headPresent has found the drive there.
DiscImage& selectedImage() { return discDrives[selectedUnit() < kDriveCount ? selectedUnit() : 0]; }

bool discInSelectedDrive() {
  return selectedUnit() < kDriveCount && discDrives[selectedUnit()].discLoaded;
}

bool driveReady() { return fdc.motorOn && headPresent() && discInSelectedDrive(); }

// The drive byte of a command: the unit, and the head whose track is read from now on.
void selectDrive(int value) {
  fdc.driveSelect = value;
  const int unit = selectedUnit();
  if (unit < kDriveCount && selectedSide() != discDrives[unit].side) {
    selectTrack(discDrives[unit].cylinder, selectedSide(), unit);
  }
}

int readyStatus() { return driveReady() ? 0 : kNotReady; }

void locateSector() {
  // A drive or side that is not there has nothing to search: not ready is the whole answer.
  if (!headPresent()) {
    fdc.transferPosition = 0;
    fdc.bytesLeft = 0;
    return;
  }
  const SectorLocation sector = findSector(fdc.R, selectedUnit());
  if (!sector.found) {
    fdc.ST1 |= kNoData;
    fdc.ST0 |= kAbnormalEnd;
  }
  fdc.transferPosition = sector.offset;
  fdc.bytesLeft = sector.length;
}

// Accesses 1 to 8 of READ DATA and WRITE DATA: the parameters (GPL and DTL unused).
void transferParameter(int k, int value) {
  switch (k) {
    case 1:
      selectDrive(value);
      fdc.ST0 = readyStatus();
      fdc.ST1 = 0;
      fdc.ST2 = 0;
      break;
    case 2: fdc.C = value; break;
    case 3: fdc.H = value; break;
    case 4: fdc.R = value; break;
    case 5: fdc.N = value; break;
    case 6: fdc.EOT = value; break;
    case 7: locateSector(); break;
    case 8: fdc.mainStatus |= kDataToProcessor | kExecution; break;
  }
}

// After each byte: the next one of the sector, of the next sector up to EOT, or the results.
void advanceTransfer() {
  ++fdc.transferPosition;
  if (--fdc.bytesLeft == 0) {
    const bool more = fdc.R < fdc.EOT;
    fdc.R = (fdc.R + 1) & 0xFF;
    if (!more) {
      fdc.mainStatus &= ~kExecution;
      return;
    }
    locateSector();
  }
  fdc.commandStep = kDataStep;
}

// The first data access of a failed transfer ends the execution phase; true then.
bool transferFailed() {
  if (!(fdc.ST0 & kAbnormalEnd)) return false;
  fdc.mainStatus &= ~kExecution;
  return true;
}

// Accesses 12 to 16, common to both transfers.
int transferResult(int k) {
  switch (k) {
    case 12: return fdc.ST2;
    case 13: return fdc.C;
    case 14: return fdc.H;
    case 15: return fdc.R;
  }
  endCommand();
  return fdc.N;
}

int readDataStep(int value) {
  const int k = fdc.commandStep++;
  if (k < kDataStep) {
    transferParameter(k, value);
    return 0;
  }
  switch (k) {
    case kDataStep: {
      if (transferFailed()) return 0;
      const int byte = selectedImage().data[fdc.transferPosition];
      advanceTransfer();
      return byte;
    }
    case 10: return fdc.ST0;
    case 11: return fdc.ST1 | kEndOfCylinder;
  }
  return transferResult(k);
}

int writeDataStep(int value) {
  const int k = fdc.commandStep++;
  if (k < kDataStep) {
    transferParameter(k, value);
    return 0;
  }
  switch (k) {
    case kDataStep:
      if (transferFailed()) return 0;
      selectedImage().data[fdc.transferPosition] = static_cast<uint8_t>(value);
      advanceTransfer();
      return 0;
    case 10:
      if (!(fdc.ST0 & kAbnormalEnd)) selectedImage().discModified = 1;
      return fdc.ST0;
    case 11: return fdc.ST1;
  }
  return transferResult(k);
}

// The ID passing under the head, in the order of the track's sector entries.
void takeNextId() {
  const int count = trackSectorCount(selectedUnit());
  // Another side's or drive's track may hold fewer sectors than the rotation had reached.
  if (count && fdc.readIdIndex >= count) fdc.readIdIndex = 0;
  const uint8_t* entry = selectedImage().TrackInfo + 0x18 + 8 * fdc.readIdIndex;
  fdc.C = entry[0];
  fdc.H = entry[1];
  fdc.R = entry[2];
  fdc.N = entry[3];
  ++fdc.readIdIndex;
  if (fdc.readIdIndex >= count) fdc.readIdIndex = 0;
}

int readIdStep(int value) {
  const int k = fdc.commandStep++;
  switch (k) {
    case 1:
      selectDrive(value);
      fdc.mainStatus |= kDataToProcessor;
      fdc.senseInterruptPending = 1;
      return 0;
    case 2: return headPresent() ? 0 : kNotReady;
    case 3: return fdc.ST1;
    case 4: return fdc.ST2;
    case 5:
      if (headPresent()) takeNextId();
      return fdc.C;
    case 6: return fdc.H;
    case 7: return fdc.R;
  }
  endCommand();
  return fdc.N;
}

int senseInterruptValue() {
  int v = 0x80;
  if (fdc.senseInterruptPending) {
    v = fdc.seekEnded ? 0x20 : fdc.ST0 | 0xC0;
    fdc.seekEnded = 0;
    fdc.senseInterruptPending = 0;
  }
  if (driveReady()) {
    v &= ~0x08;
  } else {
    v |= 0x08;
    if (!discInSelectedDrive()) v |= 0xC0;
  }
  fdc.ST0 = v;
  return v;
}

int senseInterruptStep(int) {
  const int k = fdc.commandStep++;
  const int v = senseInterruptValue();
  if (k == 1) return v;
  fdc.ST0 = v & 0x3F;
  fdc.ST1 &= ~kNoData;
  endCommand();
  return fdc.C;
}

int senseDriveStep(int value) {
  const int k = fdc.commandStep++;
  if (k == 1) {
    selectDrive(value);
    fdc.mainStatus |= kDataToProcessor;
    return 0;
  }
  endCommand();
  const bool ready = fdc.motorOn && headPresent();
  fdc.ST3 = ready ? fdc.ST3 | kReady : fdc.ST3 & ~kReady;
  return fdc.ST3;
}

void endPositioning() {
  fdc.mainStatus &= 0x8F;
  fdc.commandStep = 0;
  fdc.seekEnded = 1;
  fdc.senseInterruptPending = 1;
}

int seekStep(int value) {
  const int k = fdc.commandStep++;
  if (k == 1) {
    selectDrive(value);
    fdc.ST0 = readyStatus();
    fdc.ST1 = 0;
    fdc.ST2 = 0;
    fdc.mainStatus |= kExecution;
    return 0;
  }
  fdc.C = value;
  seekTrack(value, selectedUnit());
  endPositioning();
  return 0;
}

int recalibrateStep(int value) {
  selectDrive(value);
  fdc.C = 0;
  seekTrack(0, selectedUnit());
  fdc.ST0 = readyStatus();
  fdc.ST1 = 0;
  fdc.ST2 = 0;
  endPositioning();
  return 0;
}

int specifyStep(int) {
  if (fdc.commandStep++ == 2) endCommand();
  return 0;
}

// Nothing is formatted: the remaining parameters arrive as command bytes.
int formatTrackStep(int) {
  endCommand();
  return 0;
}

// Leaves the command-in-progress bit set until a later command ends.
int scanEqualStep(int) {
  fdc.commandStep = 0;
  return 0;
}

int invalidStep(int) {
  endCommand();
  fdc.ST0 = 0x80;
  return fdc.mainStatus;
}

struct FdcCommand {
  FdcStepFunction step;
  int statusBits;  // ORed into the main status with the command byte
};

constexpr FdcCommand kInvalid = {invalidStep, kBusy | kDataToProcessor};

// Indexed by the low five bits of the command byte (MT, MF and SK ignored).
const FdcCommand CommandTable[32] = {
    kInvalid, kInvalid, kInvalid,
    {specifyStep, kBusy},
    {senseDriveStep, kBusy},
    {writeDataStep, kBusy},
    {readDataStep, kBusy},
    {recalibrateStep, kBusy},
    {senseInterruptStep, kBusy | kDataToProcessor},
    {writeDataStep, kBusy},
    {readIdStep, kBusy},
    kInvalid,
    {readDataStep, kBusy},
    {formatTrackStep, kBusy},
    kInvalid,
    {seekStep, kBusy},
    kInvalid,
    {scanEqualStep, kBusy},
    kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid,
    kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid,
};

void startCommand(int value) {
  const FdcCommand& command = CommandTable[value & 0x1F];
  fdc.mainStatus |= command.statusBits;
  fdc.commandStep = 1;
  fdc.stepFunction = command.step;
}

void refreshDiscLed() {
  if (platform.drawDiscLed) platform.drawDiscLed(fdc.mainStatus != kIdle);
}

}  // namespace

// Before any command the step routine is the invalid command's.
constexpr FdcState kSwitchedOn = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, invalidStep, 0, 0, 0, 0, 0};
FdcState fdc = kSwitchedOn;

void powerOnFdc() {
  powerOnDrives();
  fdc = kSwitchedOn;
  resetFdc();
}

void resetFdc() {
  readFdcPort = fdcReadPort;
  writeFdcPort = fdcWritePort;
  fdc.mainStatus = kIdle;
  fdc.ST0 = 0x20;
  fdc.ST1 = 0;
  fdc.ST2 = 0;
  fdc.ST3 = 0x28;
  fdc.seekEnded = 0;
  fdc.senseInterruptPending = 0;
  fdc.commandStep = 0;
}

uint8_t fdcReadPort(uint16_t port) {
  int value = fdc.mainStatus;
  // Disc software reads the data register only while a command runs; an idle read floats.
  if (port & 1) value = fdc.commandStep ? fdc.stepFunction(kReadAccessValue) : 0xFF;
  refreshDiscLed();
  return static_cast<uint8_t>(value);
}

void fdcWritePort(uint16_t port, uint8_t value) {
  if (port == kMotorPort) {
    fdc.motorOn = value & 1;
    return;
  }
  if (port != kDataPort) return;
  if (fdc.commandStep == 0) {
    startCommand(value);
  } else {
    fdc.stepFunction(value);
  }
  refreshDiscLed();
}

void seekTrack(int n, int drive) {
  int count = 0;
  if (drive < kDriveCount) {
    selectTrack(n, discDrives[drive].side, drive);
    count = trackSectorCount(drive);
  }
  if (count == 0) {
    // No sector ID to take on an unformatted track or without a drive: the controller's
    // cylinder is simply n.
    fdc.C = n;
  } else {
    const uint8_t* first = discDrives[drive].TrackInfo + 0x18;
    fdc.C = first[0];
    fdc.H = first[1];
    fdc.R = first[2];
    fdc.N = first[3];
  }
  fdc.readIdIndex = count == 1 ? 0 : 1;
  fdc.ST3 = n == 0 ? fdc.ST3 | kTrack0 : fdc.ST3 & ~kTrack0;
}

int loadDiscImage(const char* path, int drive) {
  const int result = readDiscImage(path, drive);
  if (result == kDiscKept) return 0;
  seekTrack(0, drive);
  return result;
}

int currentTrack() { return fdc.C; }
