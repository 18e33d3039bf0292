// A user's file is replaced whole or not at all: the new contents go to a temporary file in
// the same folder, which is synced and renamed over the target. A link is followed to the file
// it names, whose permissions the new file keeps; a new file gets the usual ones.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>

struct ReplacedFile {
  char target[PATH_MAX];
  char temporary[PATH_MAX + 16];
  int fd;  // the temporary file, open for writing; -1 when none
};

// Creates the temporary file beside path. 0 when it cannot be created.
int beginReplacingFile(const char* path, ReplacedFile* file);
// Writes all the bytes, retrying short writes. 0 on an error.
int writeReplacingFile(ReplacedFile* file, const void* data, size_t length);
// With keep set: syncs, closes and renames the temporary file over the target, 1 when done.
// Otherwise, or when any step fails, the temporary file is removed and the target stays.
int finishReplacingFile(ReplacedFile* file, int keep);
