// A user's file is replaced whole or not at all: the new contents go to a temporary file in
// the same folder, which is synced and renamed over the target. A link is followed to the file
// it names, whose permissions the new file keeps; a new file gets the usual ones. A file the
// user made read-only is left alone.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>

struct ReplacedFile {
  char target[PATH_MAX];
  char temporary[PATH_MAX + 16];
  int fd;  // the temporary file, open for writing; -1 when none
};

// 1 for an existing file, or the file a link names, that the user may not write or that has
// no owner write bit (for root too).
int isReadOnlyFile(const char* path);
// Creates the temporary file beside path. 0 when it cannot be created or the target is
// read-only; errno tells why.
int beginReplacingFile(const char* path, ReplacedFile* file);
// Writes all the bytes, retrying short writes. 0 on an error.
int writeReplacingFile(ReplacedFile* file, const void* data, size_t length);
// Writes all the bytes at a position already written, such as a header completed at the end.
int writeReplacingFileAt(ReplacedFile* file, long offset, const void* data, size_t length);
// With keep set: syncs, closes and renames the temporary file over the target, 1 when done.
// Otherwise, or when any step fails, the temporary file is removed and the target stays.
int finishReplacingFile(ReplacedFile* file, int keep);
