// The discs in drives A and B: DSK image files held whole in memory, read and written by the
// controller. The files themselves are read and saved above the machine (media/disc_file.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "disc/disc_state.h"
#include "machine/cpc.h"

// Both DSK variants open with their identification text and a whole disc information block:
// false when the first bytes of a file (length of them) show it is no disc image.
bool isDiscImageStart(const uint8_t* bytes, size_t length);

// Puts an image file's bytes in the drive, unmodified, and selects the track under its head:
// the header and as much of the rest as the drive holds (kDiscDataSize); a longer image is
// marked truncated, its tail left to the file.
void putDiscImage(Cpc& c, int drive, const uint8_t* bytes, size_t length);
// Leaves the drive with nothing of any disc, as after an image that could not be read.
void clearDiscImage(Cpc& c, int drive);

// Both drives as at start-up: empty, nothing modified, heads on cylinder 0 of side 0.
void powerOnDrives(Cpc& c);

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
