// The discs in drives A and B: DSK image files held whole in memory, read and written by the
// controller.
#pragma once
#include <cstdint>

#include "ui/texts.h"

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
extern DiscImage discDrives[kDriveCount];
extern DiscImage& discImage;  // drive A's

// 1 keeps the drives single-sided whatever their image ("#SINGLE_SIDED", copied from the
// settings when they are read). Defined here, so that the settings reach it without bringing
// in the disc model and the controller's bus.
inline int singleSidedDrives = 0;

// The question asked before a drive's modified disc is dropped.
extern const TextId kDiscSaveQuestion[kDriveCount];

// Offers the drive's modified disc for saving, then reads the image at path into memory and
// puts the drive's head on cylinder 0: kDiscRead. Otherwise the error has been shown and the
// drive is empty (kDiscNotRead), or still holds its disc (kDiscKept): a file that is no DSK
// image is refused before anything else, and a modified disc whose wanted save failed stays.
// The controller does not see the change: loadDiscImage (disc/fdc.h) tells it.
constexpr int kDiscKept = -1;
constexpr int kDiscNotRead = 0;
constexpr int kDiscRead = 1;
int readDiscImage(const char* path, int drive = kDriveA);

// Both drives as at start-up: empty, nothing modified, heads on cylinder 0 of side 0. A
// modified disc is dropped unasked.
void powerOnDrives();

// Empties the drive; a modified disc is first offered for saving (kDiscSaveQuestion). The
// image file is replaced whole, never rewritten in place; one that another program changed
// since it was loaded or saved is overwritten only after a second question. 0 when the save
// was wanted and failed or was refused (shown, the disc stays modified).
int saveDiscIfModified(int drive = kDriveA);

// Test seam: called with the image's path once a save has written its new file and before
// it checks the old one again and renames; lets a test change the file at that moment.
// Nothing in the program sets it.
inline void (*discSaveBeforeCheck)(const char* path) = nullptr;

// Sides of the drive: those of the image in it (a two-sided image makes it double-sided),
// or 1 with "#SINGLE_SIDED".
int driveSides(int drive);

// Makes the track at this cylinder on this side the drive's current one. A side the drive
// lacks holds no track.
void selectTrack(int cylinder, int side = 0, int drive = kDriveA);

// Sector count of the drive's current track as the disc model uses it (at most 29).
int trackSectorCount(int drive = kDriveA);

// Entry i of the current track's sector information list: C, H, R, N, ST1, ST2.
const uint8_t* sectorId(int index, int drive = kDriveA);

// Byte q of the current track (counted from the index hole, q >= kTrackBytes in the following
// turns) as a read that took its byte sync before the index gives it. Past the index the
// bits come as the disc's own length puts them: shifted by whole cells, clock bits read as
// data when the shift is odd.
int trackStreamByte(const DiscImage& image, long q);

// Bytes of a sector of size code n, as the controller transfers them.
inline int sectorSize(int n) { return 128 << (n > 8 ? 8 : n); }
