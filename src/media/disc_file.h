// The DSK image files of drives A and B: read whole into the drive, and saved, when the user
// wants it, by replacing the file. The machine holds only the image's bytes.
#pragma once

#include "disc/disc_state.h"
#include "machine/cpc.h"
#include "ui/texts.h"

// The question asked before a drive's modified disc is dropped.
extern const TextId kDiscSaveQuestion[kDriveCount];

// Offers the drive's modified disc for saving, then reads the image at path into the drive
// and seeks its head to track 0, so the controller's track-0 signal follows the new disc: 1.
// Otherwise 0, the error shown: a file that is no DSK image is refused before anything else
// and the drive keeps its disc, as it does when a wanted save of it failed; an unreadable
// image leaves the drive empty. A ZIP archive at path gives its disc (media/zip_file.h),
// which is saved as a plain image beside the archive, never into it.
int loadDiscImage(Cpc& c, const char* path, int drive = kDriveA);

// Empties the drive; a modified disc is first offered for saving (kDiscSaveQuestion). The
// image file is replaced whole, never rewritten in place; one that another program changed
// since it was loaded or saved is overwritten only after a second question. 0 when the save
// was wanted and failed or was refused (shown, the disc stays modified).
int saveDiscIfModified(Cpc& c, int drive = kDriveA);

// Test seam: called with the image's path once a save has written its new file and before
// it checks the old one again and renames; lets a test change the file at that moment.
// Nothing in the program sets it.
inline void (*discSaveBeforeCheck)(const char* path) = nullptr;
