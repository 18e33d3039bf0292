#include "disc/fdc.h"

#include "bus/ports.h"
#include "disc/disc.h"
#include "disc/dsk_file.h"
#include "z80/z80.h"

namespace {

// The board decodes A10 and A7 low (the bus does that), then A8 picks the controller over the
// motor latch and A0 its data register over the main status; the other lines are not looked
// at, so the motor answers at FA7F too. The uPD765 has one register to write, its data
// register, and takes a write there whatever A0: a write to FB7E is a write to FB7F.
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

int unitBits(Cpc& c) { return c.fdc.driveSelect & 7; }  // head and unit, as ST0 and ST3 give them
int head(Cpc& c) { return (c.fdc.driveSelect >> 2) & 1; }
int drive(Cpc& c) { return c.fdc.driveSelect & 1; }  // the CPC wires the first unit bit only
int code(Cpc& c) { return c.fdc.command & 0x1F; }

// Drive A is always there; the external drive B only while it holds a disc, so that an empty
// B answers as a missing drive ("Drive B: disc missing").
bool driveReady(Cpc& c) {
  return c.fdc.motorOn && c.discDrives[drive(c)].discLoaded;
}

DiscImage& image(Cpc& c) { return c.discDrives[drive(c)]; }

uint32_t now(Cpc& c) { return c.processorCycles; }
int discPosition(uint32_t t) { return static_cast<int>((t / kByteTime) % kTrackBytes); }
// Until byte p of the track, counted from the index hole, comes under the head after t.
uint32_t waitFor(int p, uint32_t t) {
  return static_cast<uint32_t>((p - discPosition(t) + kTrackBytes) % kTrackBytes) * kByteTime;
}
// Two index pulses pass before the controller gives up a search.
uint32_t searchGivenUp(uint32_t t) { return t + waitFor(0, t) + kTurnTime; }

// The drive byte: the unit and the head, whose side the drive reads from now on. The CPC's
// single-sided drives ignore the head select and read side 0.
void selectDrive(Cpc& c, int value) {
  c.fdc.driveSelect = value;
  DiscImage& disc = image(c);
  const int side = head(c) < driveSides(c, drive(c)) ? head(c) : 0;
  if (side != disc.side) selectTrack(c, disc.cylinder, side, drive(c));
}

void giveResults(Cpc& c, const int* bytes, int count, uint32_t at) {
  for (int i = 0; i < count; ++i) c.fdc.results[i] = bytes[i];
  c.fdc.resultCount = count;
  c.fdc.resultIndex = 0;
  c.fdc.mainStatus = kResults;
  c.fdc.readyAt = at;
}

// The seven result bytes of a transfer or READ ID, available from time at.
void endWith(Cpc& c, int st0, int st1, int st2, uint32_t at) {
  c.fdc.ST0 = st0 | unitBits(c);
  c.fdc.ST1 = st1;
  c.fdc.ST2 = st2;
  const int bytes[7] = {c.fdc.ST0, c.fdc.ST1, c.fdc.ST2, c.fdc.C, c.fdc.H, c.fdc.R, c.fdc.N};
  giveResults(c, bytes, 7, at);
}

void endInvalid(Cpc& c) {
  c.fdc.ST0 = kInvalid;
  giveResults(c, &c.fdc.ST0, 1, now(c));
}

// ---- Sectors under the head ----

int sectorCount(Cpc& c) { return trackSectorCount(c, drive(c)); }

// The controller finds an ID by its address mark: a search that starts within the sync
// bytes before the mark still takes it.
constexpr int kIdSyncBytes = 12;
uint32_t untilMark(Cpc& c, int sector, uint32_t t) {
  return waitFor(image(c).sectors[sector].position + kIdSyncBytes, t);
}

// The sector whose ID comes next under the head after t among those that match; -1 if none.
int nextSector(Cpc& c, uint32_t t, bool (*matches)(Cpc& c, const uint8_t* id)) {
  int best = -1;
  uint32_t bestWait = 0;
  for (int i = 0; i < sectorCount(c); ++i) {
    if (!matches(c, sectorId(c, i, drive(c)))) continue;
    const uint32_t wait = untilMark(c, i, t);
    if (best < 0 || wait < bestWait) {
      best = i;
      bestWait = wait;
    }
  }
  return best;
}

bool anyId(Cpc&, const uint8_t*) { return true; }

bool sameId(Cpc& c, const uint8_t* id) {
  return id[0] == c.fdc.C && id[1] == c.fdc.H && id[2] == c.fdc.R && id[3] == c.fdc.N;
}

// When the ID field found after t began to pass, its sync perhaps just before t.
uint32_t idTime(Cpc& c, int sector, uint32_t t) {
  return t + untilMark(c, sector, t) - kIdSyncBytes * kByteTime;
}

int transferLength(Cpc& c) {
  return c.fdc.N ? sectorSize(c.fdc.N) : (c.fdc.DTL < 128 ? c.fdc.DTL : 128);
}

// A weak sector stores several copies of its data one after the other; each read takes the
// next, so that two reads differ where the disc's magnetism is uncertain.
void chooseCopy(Cpc& c, const SectorData& data, int size, bool reading) {
  const int copies = data.length > size && data.length % size == 0 ? data.length / size : 1;
  const int copy = reading && copies > 1 ? c.fdc.weakReads++ % copies : 0;
  c.fdc.copyOffset = data.offset + copy * size;
  c.fdc.copyLength = copies > 1 ? size : data.length;
  c.fdc.copies = copies;
}

// The data of sector i follows its ID; the execution phase brings its bytes from then on.
void startData(Cpc& c, int i, uint32_t t) {
  const uint8_t* id = sectorId(c, i, drive(c));
  const bool reading = c.fdc.mainStatus != kWriting;
  c.fdc.sector = i;
  c.fdc.sectorBytes = transferLength(c);
  c.fdc.byteIndex = 0;
  chooseCopy(c, image(c).sectors[i], sectorSize(id[3]), reading);
  c.fdc.dataStart = idTime(c, i, t) + kIdToDataBytes * kByteTime;
  c.fdc.readyAt = c.fdc.dataStart;
  c.fdc.mainStatus = reading ? kReading : kWriting;
  // A data field stored with a CRC error reads with one; so does one the image holds only
  // in part, whose CRC cannot match.
  const bool shortData = c.fdc.copyLength < c.fdc.sectorBytes;
  if (reading && (shortData || ((id[4] & kDataError) && (id[5] & kDataErrorInData)))) {
    c.fdc.endStatus |= kDataError | kDataErrorInData << 8;
  }
}

void searchSector(Cpc& c, uint32_t t);
void endFormat(Cpc& c);

// The sector's ID has been found at time t: its marks decide whether its data is transferred.
void foundSector(Cpc& c, int i, uint32_t t) {
  const uint8_t* id = sectorId(c, i, drive(c));
  const uint32_t idEnd = idTime(c, i, t) + kIdFieldBytes * kByteTime;
  if ((id[4] & kDataError) && !(id[5] & kDataErrorInData)) {
    endWith(c, kAbnormal, kDataError, 0, idEnd);  // the ID's own CRC
    return;
  }
  if ((id[4] & kMissingAddressMark) || (id[5] & kMissingDataMark)) {
    endWith(c, kAbnormal, kMissingAddressMark, kMissingDataMark, searchGivenUp(idEnd));
    return;
  }
  const bool writing = c.fdc.mainStatus == kWriting;
  const bool deleted = (id[5] & kControlMark) != 0;
  if (!writing && deleted != (code(c) == kReadDeleted)) {
    c.fdc.endStatus |= kControlMark << 8;
    if (c.fdc.command & kSkip) {
      // Skipped whole: the search goes on with the next sector number.
      const uint32_t after = idTime(c, i, t) + (kIdToDataBytes + sectorSize(c.fdc.N)) * kByteTime;
      if (c.fdc.R == c.fdc.EOT) {
        endWith(c, kAbnormal, kEndOfCylinder, kControlMark, after);
        return;
      }
      c.fdc.R = (c.fdc.R + 1) & 0xFF;
      searchSector(c, after);
      return;
    }
  }
  startData(c, i, t);
}

// Looks for the sector C, H, R, N from time t on. What it misses tells of the IDs seen.
void searchSector(Cpc& c, uint32_t t) {
  const int i = nextSector(c, t, sameId);
  if (i >= 0) {
    foundSector(c, i, t);
    return;
  }
  if (sectorCount(c) == 0) {
    endWith(c, kAbnormal, kMissingAddressMark, 0, searchGivenUp(t));
    return;
  }
  int st2 = 0;
  for (int k = 0; k < sectorCount(c); ++k) {
    const int cylinder = sectorId(c, k, drive(c))[0];
    if (cylinder != c.fdc.C) st2 |= cylinder == 0xFF ? kBadCylinder : kWrongCylinder;
  }
  endWith(c, kAbnormal, kNoData, st2, searchGivenUp(t));
}

// ---- The execution phase ----

// The stored marks of a sector just written: a plain (or deleted) data field with a good CRC,
// unless the image could not hold all of it.
void markWritten(Cpc& c, bool complete) {
  uint8_t* entries[2] = {image(c).TrackInfo, image(c).data + image(c).trackInfoOffset};
  for (uint8_t* info : entries) {
    uint8_t* id = info + 0x18 + 8 * c.fdc.sector;
    id[4] = static_cast<uint8_t>(id[4] & ~(kDataError | kMissingAddressMark));
    id[5] = static_cast<uint8_t>(id[5] & ~(kControlMark | kDataErrorInData | kMissingDataMark));
    if (code(c) == kWriteDeleted) id[5] |= kControlMark;
    if (!complete) {
      id[4] |= kDataError;
      id[5] |= kDataErrorInData;
    }
  }
}

// After the last byte of a sector (and its CRC): the next sector, or the results.
void sectorDone(Cpc& c) {
  const uint32_t t = c.fdc.dataStart + static_cast<uint32_t>(c.fdc.sectorBytes + 2) * kByteTime;
  if (c.fdc.mainStatus == kWriting) markWritten(c, !(c.fdc.endStatus & kDataError));
  if (code(c) == kReadTrack) {
    // READ TRACK reads on over a data error and reports it at the end.
    c.fdc.trackFlags |= c.fdc.endStatus;
    c.fdc.endStatus = 0;
    if (--c.fdc.sectorsLeft == 0) {
      endWith(c, kAbnormal, kEndOfCylinder | (c.fdc.trackFlags & 0xFF), c.fdc.trackFlags >> 8, t);
      return;
    }
    c.fdc.R = (c.fdc.R + 1) & 0xFF;
    const int next = (c.fdc.sector + 1) % sectorCount(c);
    if (!sameId(c, sectorId(c, next, drive(c)))) c.fdc.trackFlags |= kNoData;
    startData(c, next, t);
    return;
  }
  if (c.fdc.endStatus) {
    endWith(c, kAbnormal, c.fdc.endStatus & 0xFF, c.fdc.endStatus >> 8, t);
    return;
  }
  if (c.fdc.R != c.fdc.EOT) {
    c.fdc.R = (c.fdc.R + 1) & 0xFF;
    searchSector(c, t);
    return;
  }
  // No terminal count on the CPC: the controller runs off the end of the cylinder.
  c.fdc.R = 1;
  if ((c.fdc.command & kMultiTrack) && head(c) == 0) {
    c.fdc.H ^= 1;
    selectDrive(c, c.fdc.driveSelect | 4);
    searchSector(c, t);
    return;
  }
  if (c.fdc.command & kMultiTrack) c.fdc.H ^= 1;
  c.fdc.C = (c.fdc.C + 1) & 0xFF;
  endWith(c, kAbnormal, kEndOfCylinder, 0, t);
}

// A byte not taken (or not given) before the next one came: the transfer ends there.
bool overran(Cpc& c) {
  const uint32_t late = c.fdc.dataStart + static_cast<uint32_t>(c.fdc.byteIndex + 2) * kByteTime;
  if (static_cast<int32_t>(now(c) - late) <= 0) return false;
  endWith(c, kAbnormal, kOverrun, 0, now(c));
  return true;
}

void nextByte(Cpc& c) {
  ++c.fdc.byteIndex;
  c.fdc.readyAt = c.fdc.dataStart + static_cast<uint32_t>(c.fdc.byteIndex) * kByteTime;
  if (c.fdc.byteIndex == c.fdc.sectorBytes) sectorDone(c);
}

// Past what the image stores of the sector come the track's following fields as the disc
// holds them, and past the index its following turns.
int readByte(Cpc& c) {
  if (overran(c)) return 0xFF;
  const DiscImage& disc = image(c);
  const int byte = c.fdc.byteIndex < c.fdc.copyLength
                       ? disc.data[c.fdc.copyOffset + c.fdc.byteIndex]
                       : trackStreamByte(disc, disc.sectors[c.fdc.sector].position +
                                                   kIdToDataBytes + c.fdc.byteIndex);
  nextByte(c);
  return byte;
}

// A sector holds only the bytes its image stores: a real disc cannot grow one. What does not
// fit is lost and reads back as a data error. Every copy of a weak sector takes the byte.
void writeByte(Cpc& c, int value) {
  if (overran(c)) return;
  DiscImage& disc = image(c);
  if (c.fdc.byteIndex < c.fdc.copyLength) {
    for (int copy = 0; copy < c.fdc.copies; ++copy) {
      disc.data[c.fdc.copyOffset + copy * c.fdc.copyLength + c.fdc.byteIndex] = static_cast<uint8_t>(value);
    }
    disc.discModified = 1;
  } else {
    c.fdc.endStatus |= kDataError | kDataErrorInData << 8;
  }
  nextByte(c);
}

// ---- Commands ----

void readParameters(Cpc& c) {
  selectDrive(c, c.fdc.parameters[0]);
  c.fdc.C = c.fdc.parameters[1];
  c.fdc.H = c.fdc.parameters[2];
  c.fdc.R = c.fdc.parameters[3];
  c.fdc.N = c.fdc.parameters[4];
  c.fdc.EOT = c.fdc.parameters[5];
  c.fdc.DTL = c.fdc.parameters[7];
  c.fdc.endStatus = 0;
  c.fdc.trackFlags = 0;
}

void startTransfer(Cpc& c, int phase) {
  readParameters(c);
  if (!driveReady(c)) {
    endWith(c, kAbnormal | kNotReady, 0, 0, now(c));
    return;
  }
  c.fdc.mainStatus = phase;
  searchSector(c, now(c));
  c.fdc.executionFrom = c.fdc.readyAt;
}

void readData(Cpc& c) { startTransfer(c, kReading); }
void writeData(Cpc& c) { startTransfer(c, kWriting); }

// From the index hole, sector after sector in the order of the track, whatever their IDs.
void readTrack(Cpc& c) {
  readParameters(c);
  if (!driveReady(c)) {
    endWith(c, kAbnormal | kNotReady, 0, 0, now(c));
    return;
  }
  if (sectorCount(c) == 0) {
    endWith(c, kAbnormal, kMissingAddressMark, 0, searchGivenUp(now(c)));
    return;
  }
  c.fdc.mainStatus = kReading;
  c.fdc.sectorsLeft = c.fdc.EOT ? c.fdc.EOT : 256;
  if (!sameId(c, sectorId(c, 0, drive(c)))) c.fdc.trackFlags |= kNoData;
  const uint32_t index = now(c) + waitFor(0, now(c));
  startData(c, 0, index);
  c.fdc.executionFrom = c.fdc.readyAt;
}

void readId(Cpc& c) {
  selectDrive(c, c.fdc.parameters[0]);
  const uint32_t t = now(c);
  if (!driveReady(c)) {
    endWith(c, kAbnormal | kNotReady, 0, 0, t);
    return;
  }
  const int i = nextSector(c, t, anyId);
  if (i < 0) {
    endWith(c, kAbnormal, kMissingAddressMark, 0, searchGivenUp(t));
    return;
  }
  const uint8_t* id = sectorId(c, i, drive(c));
  c.fdc.C = id[0];
  c.fdc.H = id[1];
  c.fdc.R = id[2];
  c.fdc.N = id[3];
  const bool badId = (id[4] & kDataError) && !(id[5] & kDataErrorInData);
  endWith(c, badId ? kAbnormal : 0, badId ? kDataError : 0, 0,
          idTime(c, i, t) + kIdFieldBytes * kByteTime);
}

// The drive steps its head a track every step time, and shows busy in the main status until
// SENSE INTERRUPT STATUS reports the end. The disc under the head is the new cylinder's at
// once. A drive that is not ready does not step.
void positionHead(Cpc& c, int cylinder) {
  selectDrive(c, c.fdc.parameters[0]);
  const int from = image(c).cylinder;
  seekTrack(c, cylinder, drive(c));
  const int unit = c.fdc.driveSelect & 3;
  const int steps = driveReady(c) ? (cylinder > from ? cylinder - from : from - cylinder) : 0;
  c.fdc.seekStatus[unit] = kSeekEnd | unitBits(c) | (driveReady(c) ? 0 : kAbnormal | kNotReady);
  c.fdc.seekEnds[unit] = now(c) + static_cast<uint32_t>(steps * c.fdc.stepTime);
  c.fdc.seekingDrives |= 1 << unit;
  c.fdc.mainStatus = kIdle;
}

void seek(Cpc& c) { positionHead(c, c.fdc.parameters[1]); }
void recalibrate(Cpc& c) { positionHead(c, 0); }

// A seek still stepping has no interrupt to report yet.
void senseInterrupt(Cpc& c) {
  for (int unit = 0; unit < 4; ++unit) {
    if (!(c.fdc.seekingDrives & (1 << unit))) continue;
    if (static_cast<int32_t>(now(c) - c.fdc.seekEnds[unit]) < 0) continue;
    c.fdc.seekingDrives &= ~(1 << unit);
    c.fdc.ST0 = c.fdc.seekStatus[unit];
    const int bytes[2] = {c.fdc.ST0, c.discDrives[unit & 1].cylinder};
    giveResults(c, bytes, 2, now(c));
    return;
  }
  endInvalid(c);
}

void senseDriveStatus(Cpc& c) {
  selectDrive(c, c.fdc.parameters[0]);
  const DiscImage& disc = image(c);
  c.fdc.ST3 = unitBits(c) | (disc.cylinder == 0 ? kTrack0 : 0) | (driveReady(c) ? kReady : 0) |
            (driveSides(c, drive(c)) == 2 ? kTwoSided : 0);
  giveResults(c, &c.fdc.ST3, 1, now(c));
}

// The step rate's 16 - SRT milliseconds are the data sheet's at 8 MHz; the CPC clocks the
// controller at 4 MHz, which doubles them.
int stepTimeOf(int rate) { return (16 - rate) * 2000; }

void specify(Cpc& c) {
  c.fdc.stepTime = stepTimeOf(c.fdc.parameters[0] >> 4);
  c.fdc.mainStatus = kIdle;
}

// FORMAT TRACK writes from the index hole to the next, taking the four ID bytes of each
// sector as it goes; the track is in the image once the turn is done.
void formatTrack(Cpc& c) {
  selectDrive(c, c.fdc.parameters[0]);
  if (!driveReady(c)) {
    endWith(c, kAbnormal | kNotReady, 0, 0, now(c));
    return;
  }
  c.fdc.mainStatus = kWriting;
  c.fdc.sectorBytes = 4 * c.fdc.parameters[2];
  c.fdc.byteIndex = 0;
  c.fdc.dataStart = now(c) + waitFor(0, now(c));
  c.fdc.readyAt = c.fdc.dataStart;
  c.fdc.executionFrom = c.fdc.readyAt;
  if (c.fdc.sectorBytes == 0) endFormat(c);
}

void endFormat(Cpc& c) {
  const int count = c.fdc.parameters[2];
  const bool written = formatCurrentTrack(c, drive(c), c.fdc.parameters[1], count,
                                          c.fdc.parameters[3], c.fdc.parameters[4],
                                          c.fdc.formatIds);
  endWith(c, written ? 0 : kAbnormal, written ? 0 : kNotWritable, 0, c.fdc.dataStart + kTurnTime);
}

void takeFormatByte(Cpc& c, int value) {
  if (overran(c)) return;
  if (c.fdc.byteIndex < static_cast<int>(sizeof c.fdc.formatIds)) {
    c.fdc.formatIds[c.fdc.byteIndex] = static_cast<uint8_t>(value);
  }
  const int field = c.fdc.byteIndex & 3;
  int* registers[4] = {&c.fdc.C, &c.fdc.H, &c.fdc.R, &c.fdc.N};
  *registers[field] = value;
  ++c.fdc.byteIndex;
  c.fdc.readyAt = c.fdc.dataStart + static_cast<uint32_t>(c.fdc.byteIndex) * kByteTime;
  if (c.fdc.byteIndex == c.fdc.sectorBytes) endFormat(c);
}

struct FdcCommand {
  int parameterCount;
  void (*execute)(Cpc& c);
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

void startCommand(Cpc& c, int value) {
  c.fdc.command = value;
  c.fdc.parameterCount = 0;
  const FdcCommand& command = CommandTable[value & 0x1F];
  if (command.parameterCount == 0) {
    command.execute(c);
  } else {
    c.fdc.mainStatus = kParameters;
  }
}

void takeParameter(Cpc& c, int value) {
  const FdcCommand& command = CommandTable[code(c)];
  c.fdc.parameters[c.fdc.parameterCount++] = value;
  if (c.fdc.parameterCount == command.parameterCount) command.execute(c);
}

int takeResult(Cpc& c) {
  const int value = c.fdc.results[c.fdc.resultIndex++];
  if (c.fdc.resultIndex >= c.fdc.resultCount) c.fdc.mainStatus = kIdle;
  return value;
}

int mainStatusNow(Cpc& c) {
  if (c.fdc.mainStatus & kExecution) overran(c);
  int status = c.fdc.mainStatus | c.fdc.seekingDrives;
  if (static_cast<int32_t>(now(c) - c.fdc.readyAt) < 0) status &= ~kRequest;
  // While the controller still looks for the first sector it shows itself busy only: loaders
  // wait for the execution bit to come up with the first byte.
  if ((c.fdc.mainStatus & kExecution) && static_cast<int32_t>(now(c) - c.fdc.executionFrom) < 0) {
    status = kBusy | c.fdc.seekingDrives;
  }
  return status;
}

// The host shows the light as the run left it.
void refreshDiscLed(Cpc& c) { c.events.discLight = c.fdc.mainStatus != kIdle; }

}  // namespace

constexpr FdcState kSwitchedOn = {};

bool fdcStateFits(const FdcState& fdc) {
  const auto within = [](int64_t value, int64_t low, int64_t high) {
    return value >= low && value <= high;
  };
  const int parameters = CommandTable[fdc.command & 0x1F].parameterCount;
  const bool taking = fdc.mainStatus == kParameters;
  const bool giving = fdc.mainStatus == kResults;
  return within(fdc.parameterCount, 0, taking ? parameters - 1 : 8) &&
         within(fdc.resultCount, 0, 7) &&
         within(fdc.resultIndex, 0, giving ? fdc.resultCount - 1 : fdc.resultCount) &&
         within(fdc.sector, 0, kMaxSectorsPerTrack - 1) && fdc.byteIndex >= 0 &&
         fdc.copyOffset >= 0 && fdc.copyLength >= 0 && fdc.copies >= 0 &&
         int64_t{fdc.copyOffset} + int64_t{fdc.copies} * fdc.copyLength <= kDiscDataSize;
}

void powerOnFdc(Cpc& c) {
  powerOnDrives(c);
  c.fdc = kSwitchedOn;
  c.fdc.stepTime = stepTimeOf(0);
  resetFdc(c);
}

void resetFdc(Cpc& c) {
  c.readFdcPort = c.discInterface ? fdcReadPort : readEmptyBus;
  c.writeFdcPort = c.discInterface ? fdcWritePort : writeEmptyBus;
  c.fdc.mainStatus = kIdle;
  c.fdc.ST0 = 0;
  c.fdc.ST1 = 0;
  c.fdc.ST2 = 0;
  c.fdc.ST3 = 0;
  c.fdc.seekingDrives = 0;
  c.fdc.resultCount = 0;
  c.fdc.readyAt = now(c);
}

uint8_t fdcReadPort(Cpc& c, uint16_t port) {
  // The motor latch is written only: there nothing drives the bus.
  if (!(port & kControllerLine)) return 0xFF;
  int value = 0xFF;
  if (!(port & kDataLine)) {
    value = mainStatusNow(c);
  } else if (c.fdc.mainStatus == kResults) {
    value = takeResult(c);
  } else if (c.fdc.mainStatus == kReading) {
    value = readByte(c);
  }
  refreshDiscLed(c);
  return static_cast<uint8_t>(value);
}

void fdcWritePort(Cpc& c, uint16_t port, uint8_t value) {
  if (!(port & kControllerLine)) {
    c.fdc.motorOn = value & 1;
    return;
  }
  if (c.fdc.mainStatus == kIdle) {
    startCommand(c, value);
  } else if (c.fdc.mainStatus == kParameters) {
    takeParameter(c, value);
  } else if (c.fdc.mainStatus == kWriting) {
    if (code(c) == 0x0D) {
      takeFormatByte(c, value);
    } else {
      writeByte(c, value);
    }
  }
  refreshDiscLed(c);
}

void seekTrack(Cpc& c, int n, int drive) { selectTrack(c, n, c.discDrives[drive].side, drive); }

int currentTrack(Cpc& c) { return c.discDrives[kDriveA].cylinder; }
