// The state of the disc system, apart from its operations so that the machine can hold it:
// the two drives with their discs held in memory, and the uPD765's registers and phases.
#pragma once
#include <cstdint>

constexpr int kDiscPathSize = 256;
constexpr int kDiscHeaderSize = 256;
constexpr int kDiscDataSize = 1 << 20;
constexpr int kTrackInfoSize = 256;
constexpr int kMaxSectorsPerTrack = 29;  // entries that fit in a track information block
// Bytes passing under the head in one turn: 300 rpm at 250 kbit/s, MFM.
constexpr int kTrackBytes = 6250;
// From the start of an ID field to its data: sync, mark, ID and CRC, gap 2, sync, data mark.
constexpr int kIdFieldBytes = 22;
constexpr int kIdToDataBytes = 60;
// The largest sector data a track holds; larger sectors run into the rest of the track.
constexpr int kLargestLaidOut = 6144;
// Marks written with a clock left out, in the values of DiscImage::trackBytes.
constexpr int kSyncMark = 0x100;   // A1 without the clock of its bit 5
constexpr int kIndexMark = 0x200;  // C2 without the clock of its bit 4

// Where a sector of the current track lies in the image and on the turning disc.
struct SectorData {
  int offset;    // first stored byte in data
  int length;    // bytes stored: one copy, or several of a weak sector; all inside the image
  int position;  // bytes from the index hole to the start of its ID field
};

struct DiscImage {
  char path[kDiscPathSize];           // image last loaded, also when the load failed
  uint8_t header[kDiscHeaderSize];    // disc information block as read
  uint8_t data[kDiscDataSize];        // the file after the header
  int dataLength;                     // bytes of data read from the file
  int dataTruncated;                  // 1 when the file held more than data can
  int discLoaded;
  int discModified;                   // a sector write completed since the last load or save
  uint8_t TrackInfo[kTrackInfoSize];  // information block of the track last selected
  int trackDataOffset;                // offset in data of that track's first sector
  int trackDataEnd;                   // end of its block in data
  int trackInfoOffset;                // its information block in data; -1 for no block
  SectorData sectors[kMaxSectorsPerTrack];
  // The current track as written on the disc from the index hole: gaps, syncs, marks, IDs
  // and data with their CRCs. A turn of the real disc holds kTrackBytes + turnBytes bytes
  // and turnCells MFM cells more, as a dump that read on past the index shows it.
  uint16_t trackBytes[kTrackBytes];
  int turnBytes;
  int turnCells;
  int cylinder;                       // where the head stands, and the side it reads
  int side;
};

// Drive A is the CPC's own; B the external one, the controller's unit 1.
constexpr int kDriveA = 0;
constexpr int kDriveB = 1;
constexpr int kDriveCount = 2;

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
