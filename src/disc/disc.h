// The discs in drives A and B: DSK image files held whole in memory, read and written by the
// controller.
#pragma once
#include <cstdint>

#include "disc/disc_state.h"
#include "machine/cpc.h"
#include "ui/texts.h"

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
int readDiscImage(Cpc& c, const char* path, int drive = kDriveA);

// Both drives as at start-up: empty, nothing modified, heads on cylinder 0 of side 0. A
// modified disc is dropped unasked.
void powerOnDrives(Cpc& c);

// Empties the drive; a modified disc is first offered for saving (kDiscSaveQuestion). The
// image file is replaced whole, never rewritten in place; one that another program changed
// since it was loaded or saved is overwritten only after a second question. 0 when the save
// was wanted and failed or was refused (shown, the disc stays modified).
int saveDiscIfModified(Cpc& c, int drive = kDriveA);

// Test seam: called with the image's path once a save has written its new file and before
// it checks the old one again and renames; lets a test change the file at that moment.
// Nothing in the program sets it.
inline void (*discSaveBeforeCheck)(const char* path) = nullptr;

// Sides of the drive: those of the image in it (a two-sided image makes it double-sided),
// or 1 with "#SINGLE_SIDED".
int driveSides(Cpc& c, int drive);

// Makes the track at this cylinder on this side the drive's current one. A side the drive
// lacks holds no track.
void selectTrack(Cpc& c, int cylinder, int side = 0, int drive = kDriveA);

// Sector count of the drive's current track as the disc model uses it (at most 29).
int trackSectorCount(Cpc& c, int drive = kDriveA);

// Entry i of the current track's sector information list: C, H, R, N, ST1, ST2.
const uint8_t* sectorId(Cpc& c, int index, int drive = kDriveA);

// Byte q of the current track (counted from the index hole, q >= kTrackBytes in the following
// turns) as a read that took its byte sync before the index gives it. Past the index the
// bits come as the disc's own length puts them: shifted by whole cells, clock bits read as
// data when the shift is odd.
int trackStreamByte(const DiscImage& image, long q);

// Bytes of a sector of size code n, as the controller transfers them.
inline int sectorSize(int n) { return 128 << (n > 8 ? 8 : n); }
