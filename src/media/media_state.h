// The files one run's media keep open or remember: the printer's file, the tape being
// recorded, the disc image files as last read or written, and whether an archive of several
// media asks which to open.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "disc/disc_state.h"
#include "hostio/user_file.h"

// The recording being written, with the samples of it already in the file.
struct TapeOutput {
  ReplacedFile file = {{}, {}, -1, ""};  // the recording replaces the named file when it ends
  bool failed = false;                   // a write went wrong: the recording is not kept
  uint32_t written = 0;                  // sample bytes already in the file
};

// The image file as last read or written, so that a save notices another program's changes.
// A same-size change with its modification time put back still moves the change time.
struct FileStamp {
  int present;
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified;
  timespec changed;
};

struct MediaFiles {
  std::FILE* printerFile = nullptr;
  TapeOutput tapeOutput;
  FileStamp discStamps[kDriveCount] = {};
  int choiceAsked = 0;  // the ArchiveChoiceAsked alive
};
