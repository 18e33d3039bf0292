#include "disc/fdc.h"

#include "bus/ports.h"
#include "disc/disc.h"
#include "disc/dsk_file.h"
#include "platform/platform.h"
#include "z80/z80.h"

namespace {

// The board decodes A10 and A7 low (the bus does that), then A8 picks the controller over the
// motor latch and A0 its data register over the main status; the other lines are not looked
// at, so the motor answers at FA7F too.
constexpr uint16_t kControllerLine = 0x0100;
constexpr uint16_t kDataLine = 0x0001;
// Main status of each phase.
constexpr int kIdle = 0x80;
constexpr int kParameters = 0x90;
constexpr int kReading = 0xF0;
constexpr int kWriting = 0xB0;
constexpr int kResults = 0xD0;
constexpr int kRequest = 0x80;
constexpr int kExecution = 0x20;
constexpr int kBusy = 0x10;
// ST0
constexpr int kAbnormal = 0x40;
constexpr int kInvalid = 0x80;
constexpr int kSeekEnd = 0x20;
constexpr int kNotReady = 0x08;
// ST1
constexpr int kEndOfCylinder = 0x80;
constexpr int kDataError = 0x20;
constexpr int kOverrun = 0x10;
constexpr int kNoData = 0x04;
constexpr int kNotWritable = 0x02;
constexpr int kMissingAddressMark = 0x01;
// ST2
constexpr int kControlMark = 0x40;
constexpr int kDataErrorInData = 0x20;
constexpr int kWrongCylinder = 0x10;
constexpr int kBadCylinder = 0x02;
constexpr int kMissingDataMark = 0x01;
// ST3
constexpr int kReady = 0x20;
constexpr int kTrack0 = 0x10;
constexpr int kTwoSided = 0x08;
// Command bits.
constexpr int kMultiTrack = 0x80;
constexpr int kSkip = 0x20;
constexpr int kReadTrack = 0x02;
constexpr int kReadDeleted = 0x0C;
constexpr int kWriteDeleted = 0x09;

// Time on the turning disc, in the processor's microseconds.
constexpr int kByteTime = 32;
constexpr uint32_t kTurnTime = uint32_t{kTrackBytes} * kByteTime;

int unitBits() { return fdc.driveSelect & 7; }  // head and unit, as ST0 and ST3 give them
int head() { return (fdc.driveSelect >> 2) & 1; }
int drive() { return fdc.driveSelect & 1; }  // the CPC wires the first unit bit only
int code() { return fdc.command & 0x1F; }

// Drive A is always there; the external drive B only while it holds a disc, so that an empty
// B answers as a missing drive ("Drive B: disc missing").
bool driveReady() {
  return fdc.motorOn && discDrives[drive()].discLoaded;
}

DiscImage& image() { return discDrives[drive()]; }

uint32_t now() { return processorCycles; }
int discPosition(uint32_t t) { return static_cast<int>((t / kByteTime) % kTrackBytes); }
// Until byte p of the track, counted from the index hole, comes under the head after t.
uint32_t waitFor(int p, uint32_t t) {
  return static_cast<uint32_t>((p - discPosition(t) + kTrackBytes) % kTrackBytes) * kByteTime;
}
// Two index pulses pass before the controller gives up a search.
uint32_t searchGivenUp(uint32_t t) { return t + waitFor(0, t) + kTurnTime; }

// The drive byte: the unit and the head, whose side the drive reads from now on. The CPC's
// single-sided drives ignore the head select and read side 0.
void selectDrive(int value) {
  fdc.driveSelect = value;
  DiscImage& disc = image();
  const int side = head() < driveSides(drive()) ? head() : 0;
  if (side != disc.side) selectTrack(disc.cylinder, side, drive());
}

void giveResults(const int* bytes, int count, uint32_t at) {
  for (int i = 0; i < count; ++i) fdc.results[i] = bytes[i];
  fdc.resultCount = count;
  fdc.resultIndex = 0;
  fdc.mainStatus = kResults;
  fdc.readyAt = at;
}

// The seven result bytes of a transfer or READ ID, available from time at.
void endWith(int st0, int st1, int st2, uint32_t at) {
  fdc.ST0 = st0 | unitBits();
  fdc.ST1 = st1;
  fdc.ST2 = st2;
  const int bytes[7] = {fdc.ST0, fdc.ST1, fdc.ST2, fdc.C, fdc.H, fdc.R, fdc.N};
  giveResults(bytes, 7, at);
}

void endInvalid() {
  fdc.ST0 = kInvalid;
  giveResults(&fdc.ST0, 1, now());
}

// ---- Sectors under the head ----

int sectorCount() { return trackSectorCount(drive()); }

// The controller finds an ID by its address mark: a search that starts within the sync
// bytes before the mark still takes it.
constexpr int kIdSyncBytes = 12;
uint32_t untilMark(int sector, uint32_t t) {
  return waitFor(image().sectors[sector].position + kIdSyncBytes, t);
}

// The sector whose ID comes next under the head after t among those that match; -1 if none.
int nextSector(uint32_t t, bool (*matches)(const uint8_t* id)) {
  int best = -1;
  uint32_t bestWait = 0;
  for (int i = 0; i < sectorCount(); ++i) {
    if (!matches(sectorId(i, drive()))) continue;
    const uint32_t wait = untilMark(i, t);
    if (best < 0 || wait < bestWait) {
      best = i;
      bestWait = wait;
    }
  }
  return best;
}

bool anyId(const uint8_t*) { return true; }

bool sameId(const uint8_t* id) {
  return id[0] == fdc.C && id[1] == fdc.H && id[2] == fdc.R && id[3] == fdc.N;
}

// When the ID field found after t began to pass, its sync perhaps just before t.
uint32_t idTime(int sector, uint32_t t) {
  return t + untilMark(sector, t) - kIdSyncBytes * kByteTime;
}

int transferLength() { return fdc.N ? sectorSize(fdc.N) : (fdc.DTL < 128 ? fdc.DTL : 128); }

// A weak sector stores several copies of its data one after the other; each read takes the
// next, so that two reads differ where the disc's magnetism is uncertain.
void chooseCopy(const SectorData& data, int size, bool reading) {
  const int copies = data.length > size && data.length % size == 0 ? data.length / size : 1;
  const int copy = reading && copies > 1 ? fdc.weakReads++ % copies : 0;
  fdc.copyOffset = data.offset + copy * size;
  fdc.copyLength = copies > 1 ? size : data.length;
  fdc.copies = copies;
}

// The data of sector i follows its ID; the execution phase brings its bytes from then on.
void startData(int i, uint32_t t) {
  const uint8_t* id = sectorId(i, drive());
  const bool reading = fdc.mainStatus != kWriting;
  fdc.sector = i;
  fdc.sectorBytes = transferLength();
  fdc.byteIndex = 0;
  chooseCopy(image().sectors[i], sectorSize(id[3]), reading);
  fdc.dataStart = idTime(i, t) + kIdToDataBytes * kByteTime;
  fdc.readyAt = fdc.dataStart;
  fdc.mainStatus = reading ? kReading : kWriting;
  // A data field stored with a CRC error reads with one; so does one the image holds only
  // in part, whose CRC cannot match.
  const bool shortData = fdc.copyLength < fdc.sectorBytes;
  if (reading && (shortData || ((id[4] & kDataError) && (id[5] & kDataErrorInData)))) {
    fdc.endStatus |= kDataError | kDataErrorInData << 8;
  }
}

void searchSector(uint32_t t);
void endFormat();

// The sector's ID has been found at time t: its marks decide whether its data is transferred.
void foundSector(int i, uint32_t t) {
  const uint8_t* id = sectorId(i, drive());
  const uint32_t idEnd = idTime(i, t) + kIdFieldBytes * kByteTime;
  if ((id[4] & kDataError) && !(id[5] & kDataErrorInData)) {
    endWith(kAbnormal, kDataError, 0, idEnd);  // the ID's own CRC
    return;
  }
  if ((id[4] & kMissingAddressMark) || (id[5] & kMissingDataMark)) {
    endWith(kAbnormal, kMissingAddressMark, kMissingDataMark, searchGivenUp(idEnd));
    return;
  }
  const bool writing = fdc.mainStatus == kWriting;
  const bool deleted = (id[5] & kControlMark) != 0;
  if (!writing && deleted != (code() == kReadDeleted)) {
    fdc.endStatus |= kControlMark << 8;
    if (fdc.command & kSkip) {
      // Skipped whole: the search goes on with the next sector number.
      const uint32_t after = idTime(i, t) + (kIdToDataBytes + sectorSize(fdc.N)) * kByteTime;
      if (fdc.R == fdc.EOT) {
        endWith(kAbnormal, kEndOfCylinder, kControlMark, after);
        return;
      }
      fdc.R = (fdc.R + 1) & 0xFF;
      searchSector(after);
      return;
    }
  }
  startData(i, t);
}

// Looks for the sector C, H, R, N from time t on. What it misses tells of the IDs seen.
void searchSector(uint32_t t) {
  const int i = nextSector(t, sameId);
  if (i >= 0) {
    foundSector(i, t);
    return;
  }
  if (sectorCount() == 0) {
    endWith(kAbnormal, kMissingAddressMark, 0, searchGivenUp(t));
    return;
  }
  int st2 = 0;
  for (int k = 0; k < sectorCount(); ++k) {
    const int c = sectorId(k, drive())[0];
    if (c != fdc.C) st2 |= c == 0xFF ? kBadCylinder : kWrongCylinder;
  }
  endWith(kAbnormal, kNoData, st2, searchGivenUp(t));
}

// ---- The execution phase ----

// The stored marks of a sector just written: a plain (or deleted) data field with a good CRC,
// unless the image could not hold all of it.
void markWritten(bool complete) {
  uint8_t* entries[2] = {image().TrackInfo, image().data + image().trackInfoOffset};
  for (uint8_t* info : entries) {
    uint8_t* id = info + 0x18 + 8 * fdc.sector;
    id[4] = static_cast<uint8_t>(id[4] & ~(kDataError | kMissingAddressMark));
    id[5] = static_cast<uint8_t>(id[5] & ~(kControlMark | kDataErrorInData | kMissingDataMark));
    if (code() == kWriteDeleted) id[5] |= kControlMark;
    if (!complete) {
      id[4] |= kDataError;
      id[5] |= kDataErrorInData;
    }
  }
}

// After the last byte of a sector (and its CRC): the next sector, or the results.
void sectorDone() {
  const uint32_t t = fdc.dataStart + static_cast<uint32_t>(fdc.sectorBytes + 2) * kByteTime;
  if (fdc.mainStatus == kWriting) markWritten(!(fdc.endStatus & kDataError));
  if (code() == kReadTrack) {
    // READ TRACK reads on over a data error and reports it at the end.
    fdc.trackFlags |= fdc.endStatus;
    fdc.endStatus = 0;
    if (--fdc.sectorsLeft == 0) {
      endWith(kAbnormal, kEndOfCylinder | (fdc.trackFlags & 0xFF), fdc.trackFlags >> 8, t);
      return;
    }
    fdc.R = (fdc.R + 1) & 0xFF;
    const int next = (fdc.sector + 1) % sectorCount();
    if (!sameId(sectorId(next, drive()))) fdc.trackFlags |= kNoData;
    startData(next, t);
    return;
  }
  if (fdc.endStatus) {
    endWith(kAbnormal, fdc.endStatus & 0xFF, fdc.endStatus >> 8, t);
    return;
  }
  if (fdc.R != fdc.EOT) {
    fdc.R = (fdc.R + 1) & 0xFF;
    searchSector(t);
    return;
  }
  // No terminal count on the CPC: the controller runs off the end of the cylinder.
  fdc.R = 1;
  if ((fdc.command & kMultiTrack) && head() == 0) {
    fdc.H ^= 1;
    selectDrive(fdc.driveSelect | 4);
    searchSector(t);
    return;
  }
  if (fdc.command & kMultiTrack) fdc.H ^= 1;
  fdc.C = (fdc.C + 1) & 0xFF;
  endWith(kAbnormal, kEndOfCylinder, 0, t);
}

// A byte not taken (or not given) before the next one came: the transfer ends there.
bool overran() {
  const uint32_t late = fdc.dataStart + static_cast<uint32_t>(fdc.byteIndex + 2) * kByteTime;
  if (static_cast<int32_t>(now() - late) <= 0) return false;
  endWith(kAbnormal, kOverrun, 0, now());
  return true;
}

void nextByte() {
  ++fdc.byteIndex;
  fdc.readyAt = fdc.dataStart + static_cast<uint32_t>(fdc.byteIndex) * kByteTime;
  if (fdc.byteIndex == fdc.sectorBytes) sectorDone();
}

// Past what the image stores of the sector come the track's following fields as the disc
// holds them, and past the index its following turns.
int readByte() {
  if (overran()) return 0xFF;
  const DiscImage& disc = image();
  const int byte = fdc.byteIndex < fdc.copyLength
                       ? disc.data[fdc.copyOffset + fdc.byteIndex]
                       : trackStreamByte(disc, disc.sectors[fdc.sector].position + kIdToDataBytes +
                                                   fdc.byteIndex);
  nextByte();
  return byte;
}

// A sector holds only the bytes its image stores: a real disc cannot grow one. What does not
// fit is lost and reads back as a data error. Every copy of a weak sector takes the byte.
void writeByte(int value) {
  if (overran()) return;
  DiscImage& disc = image();
  if (fdc.byteIndex < fdc.copyLength) {
    for (int copy = 0; copy < fdc.copies; ++copy) {
      disc.data[fdc.copyOffset + copy * fdc.copyLength + fdc.byteIndex] = static_cast<uint8_t>(value);
    }
    disc.discModified = 1;
  } else {
    fdc.endStatus |= kDataError | kDataErrorInData << 8;
  }
  nextByte();
}

// ---- Commands ----

void readParameters() {
  selectDrive(fdc.parameters[0]);
  fdc.C = fdc.parameters[1];
  fdc.H = fdc.parameters[2];
  fdc.R = fdc.parameters[3];
  fdc.N = fdc.parameters[4];
  fdc.EOT = fdc.parameters[5];
  fdc.DTL = fdc.parameters[7];
  fdc.endStatus = 0;
  fdc.trackFlags = 0;
}

void startTransfer(int phase) {
  readParameters();
  if (!driveReady()) {
    endWith(kAbnormal | kNotReady, 0, 0, now());
    return;
  }
  fdc.mainStatus = phase;
  searchSector(now());
  fdc.executionFrom = fdc.readyAt;
}

void readData() { startTransfer(kReading); }
void writeData() { startTransfer(kWriting); }

// From the index hole, sector after sector in the order of the track, whatever their IDs.
void readTrack() {
  readParameters();
  if (!driveReady()) {
    endWith(kAbnormal | kNotReady, 0, 0, now());
    return;
  }
  if (sectorCount() == 0) {
    endWith(kAbnormal, kMissingAddressMark, 0, searchGivenUp(now()));
    return;
  }
  fdc.mainStatus = kReading;
  fdc.sectorsLeft = fdc.EOT ? fdc.EOT : 256;
  if (!sameId(sectorId(0, drive()))) fdc.trackFlags |= kNoData;
  const uint32_t index = now() + waitFor(0, now());
  startData(0, index);
  fdc.executionFrom = fdc.readyAt;
}

void readId() {
  selectDrive(fdc.parameters[0]);
  const uint32_t t = now();
  if (!driveReady()) {
    endWith(kAbnormal | kNotReady, 0, 0, t);
    return;
  }
  const int i = nextSector(t, anyId);
  if (i < 0) {
    endWith(kAbnormal, kMissingAddressMark, 0, searchGivenUp(t));
    return;
  }
  const uint8_t* id = sectorId(i, drive());
  fdc.C = id[0];
  fdc.H = id[1];
  fdc.R = id[2];
  fdc.N = id[3];
  const bool badId = (id[4] & kDataError) && !(id[5] & kDataErrorInData);
  endWith(badId ? kAbnormal : 0, badId ? kDataError : 0, 0,
          idTime(i, t) + kIdFieldBytes * kByteTime);
}

// The drive steps its head a track every step time, and shows busy in the main status until
// SENSE INTERRUPT STATUS reports the end. The disc under the head is the new cylinder's at
// once. A drive that is not ready does not step.
void positionHead(int cylinder) {
  selectDrive(fdc.parameters[0]);
  const int from = image().cylinder;
  seekTrack(cylinder, drive());
  const int unit = fdc.driveSelect & 3;
  const int steps = driveReady() ? (cylinder > from ? cylinder - from : from - cylinder) : 0;
  fdc.seekStatus[unit] = kSeekEnd | unitBits() | (driveReady() ? 0 : kAbnormal | kNotReady);
  fdc.seekEnds[unit] = now() + static_cast<uint32_t>(steps * fdc.stepTime);
  fdc.seekingDrives |= 1 << unit;
  fdc.mainStatus = kIdle;
}

void seek() { positionHead(fdc.parameters[1]); }
void recalibrate() { positionHead(0); }

// A seek still stepping has no interrupt to report yet.
void senseInterrupt() {
  for (int unit = 0; unit < 4; ++unit) {
    if (!(fdc.seekingDrives & (1 << unit))) continue;
    if (static_cast<int32_t>(now() - fdc.seekEnds[unit]) < 0) continue;
    fdc.seekingDrives &= ~(1 << unit);
    fdc.ST0 = fdc.seekStatus[unit];
    const int bytes[2] = {fdc.ST0, discDrives[unit & 1].cylinder};
    giveResults(bytes, 2, now());
    return;
  }
  endInvalid();
}

void senseDriveStatus() {
  selectDrive(fdc.parameters[0]);
  const DiscImage& disc = image();
  fdc.ST3 = unitBits() | (disc.cylinder == 0 ? kTrack0 : 0) | (driveReady() ? kReady : 0) |
            (driveSides(drive()) == 2 ? kTwoSided : 0);
  giveResults(&fdc.ST3, 1, now());
}

// The step rate's 16 - SRT milliseconds are the data sheet's at 8 MHz; the CPC clocks the
// controller at 4 MHz, which doubles them.
int stepTimeOf(int rate) { return (16 - rate) * 2000; }

void specify() {
  fdc.stepTime = stepTimeOf(fdc.parameters[0] >> 4);
  fdc.mainStatus = kIdle;
}

// FORMAT TRACK writes from the index hole to the next, taking the four ID bytes of each
// sector as it goes; the track is in the image once the turn is done.
void formatTrack() {
  selectDrive(fdc.parameters[0]);
  if (!driveReady()) {
    endWith(kAbnormal | kNotReady, 0, 0, now());
    return;
  }
  fdc.mainStatus = kWriting;
  fdc.sectorBytes = 4 * fdc.parameters[2];
  fdc.byteIndex = 0;
  fdc.dataStart = now() + waitFor(0, now());
  fdc.readyAt = fdc.dataStart;
  fdc.executionFrom = fdc.readyAt;
  if (fdc.sectorBytes == 0) endFormat();
}

void endFormat() {
  const int count = fdc.parameters[2];
  const bool written = formatCurrentTrack(drive(), fdc.parameters[1], count, fdc.parameters[3],
                                          fdc.parameters[4], fdc.formatIds);
  endWith(written ? 0 : kAbnormal, written ? 0 : kNotWritable, 0, fdc.dataStart + kTurnTime);
}

void takeFormatByte(int value) {
  if (overran()) return;
  if (fdc.byteIndex < static_cast<int>(sizeof fdc.formatIds)) {
    fdc.formatIds[fdc.byteIndex] = static_cast<uint8_t>(value);
  }
  const int field = fdc.byteIndex & 3;
  int* registers[4] = {&fdc.C, &fdc.H, &fdc.R, &fdc.N};
  *registers[field] = value;
  ++fdc.byteIndex;
  fdc.readyAt = fdc.dataStart + static_cast<uint32_t>(fdc.byteIndex) * kByteTime;
  if (fdc.byteIndex == fdc.sectorBytes) endFormat();
}

struct FdcCommand {
  int parameterCount;
  void (*execute)();
};

constexpr FdcCommand kInvalidCommand = {0, endInvalid};

// Indexed by the low five bits of the command byte.
const FdcCommand CommandTable[32] = {
    kInvalidCommand, kInvalidCommand,
    {8, readTrack},
    {2, specify},
    {1, senseDriveStatus},
    {8, writeData},
    {8, readData},
    {1, recalibrate},
    {0, senseInterrupt},
    {8, writeData},
    {1, readId},
    kInvalidCommand,
    {8, readData},
    {5, formatTrack},
    kInvalidCommand,
    {2, seek},
    kInvalidCommand, kInvalidCommand, kInvalidCommand, kInvalidCommand, kInvalidCommand,
    kInvalidCommand, kInvalidCommand, kInvalidCommand, kInvalidCommand, kInvalidCommand,
    kInvalidCommand, kInvalidCommand, kInvalidCommand, kInvalidCommand, kInvalidCommand,
    kInvalidCommand,
};

void startCommand(int value) {
  fdc.command = value;
  fdc.parameterCount = 0;
  const FdcCommand& command = CommandTable[value & 0x1F];
  if (command.parameterCount == 0) {
    command.execute();
  } else {
    fdc.mainStatus = kParameters;
  }
}

void takeParameter(int value) {
  const FdcCommand& command = CommandTable[code()];
  fdc.parameters[fdc.parameterCount++] = value;
  if (fdc.parameterCount == command.parameterCount) command.execute();
}

int takeResult() {
  const int value = fdc.results[fdc.resultIndex++];
  if (fdc.resultIndex >= fdc.resultCount) fdc.mainStatus = kIdle;
  return value;
}

int mainStatusNow() {
  if (fdc.mainStatus & kExecution) overran();
  int status = fdc.mainStatus | fdc.seekingDrives;
  if (static_cast<int32_t>(now() - fdc.readyAt) < 0) status &= ~kRequest;
  // While the controller still looks for the first sector it shows itself busy only: loaders
  // wait for the execution bit to come up with the first byte.
  if ((fdc.mainStatus & kExecution) && static_cast<int32_t>(now() - fdc.executionFrom) < 0) {
    status = kBusy | fdc.seekingDrives;
  }
  return status;
}

void refreshDiscLed() {
  if (platform.drawDiscLed) platform.drawDiscLed(fdc.mainStatus != kIdle);
}

}  // namespace

constexpr FdcState kSwitchedOn = {};
FdcState fdc = kSwitchedOn;

void powerOnFdc() {
  powerOnDrives();
  fdc = kSwitchedOn;
  fdc.stepTime = stepTimeOf(0);
  resetFdc();
}

void resetFdc() {
  readFdcPort = fdcReadPort;
  writeFdcPort = fdcWritePort;
  fdc.mainStatus = kIdle;
  fdc.ST0 = 0;
  fdc.ST1 = 0;
  fdc.ST2 = 0;
  fdc.ST3 = 0;
  fdc.seekingDrives = 0;
  fdc.resultCount = 0;
  fdc.readyAt = now();
}

uint8_t fdcReadPort(uint16_t port) {
  // The motor latch is written only: there nothing drives the bus.
  if (!(port & kControllerLine)) return 0xFF;
  int value = 0xFF;
  if (!(port & kDataLine)) {
    value = mainStatusNow();
  } else if (fdc.mainStatus == kResults) {
    value = takeResult();
  } else if (fdc.mainStatus == kReading) {
    value = readByte();
  }
  refreshDiscLed();
  return static_cast<uint8_t>(value);
}

void fdcWritePort(uint16_t port, uint8_t value) {
  if (!(port & kControllerLine)) {
    fdc.motorOn = value & 1;
    return;
  }
  if (!(port & kDataLine)) return;
  if (fdc.mainStatus == kIdle) {
    startCommand(value);
  } else if (fdc.mainStatus == kParameters) {
    takeParameter(value);
  } else if (fdc.mainStatus == kWriting) {
    if (code() == 0x0D) {
      takeFormatByte(value);
    } else {
      writeByte(value);
    }
  }
  refreshDiscLed();
}

void seekTrack(int n, int drive) { selectTrack(n, discDrives[drive].side, drive); }

int loadDiscImage(const char* path, int drive) {
  const int result = readDiscImage(path, drive);
  if (result == kDiscKept) return 0;
  seekTrack(0, drive);
  return result;
}

int currentTrack() { return discDrives[kDriveA].cylinder; }
