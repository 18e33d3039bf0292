// A user's file is replaced whole or not at all: the new contents go to a temporary file in
// the same folder, which is synced and renamed over the target. A link is followed to the file
// it names, whose permissions (and owner, where the process may give it) the new file keeps; a
// new file gets the usual ones, and a link to a missing file gets its file created where it
// points. A file the user made read-only is left alone, and so is anything that is not a
// regular file: a folder, a device, a FIFO or a socket is never replaced.
//
// The files a user names are read the same careful way: only a regular file is read, and the
// open never waits, so a FIFO named by mistake is refused at once.
#pragma once
#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ReplacedFile {
  char target[PATH_MAX];
  char temporary[PATH_MAX + 16];
  int fd;              // the temporary file, open for writing; -1 when none
  const char* reason;  // why the last step failed, as failedReason gives it
};

// Why a file could not be used, in a few words: the system's text for errno, or what the name
// is when it is not a regular file. Static text.
const char* failedReason(int error);

// Errors that say what a name is when it is not a regular file.
constexpr int kNotRegularFifo = -1;
constexpr int kNotRegularDevice = -2;
constexpr int kNotRegularSocket = -3;
constexpr int kReadOnlyFile = -4;

// A descriptor open for reading on the regular file path names (through links), or -1 with
// *reason (when reason is not null) saying why. A folder, a FIFO, a device or a socket is
// refused without waiting for anything.
int openRegularFileDescriptor(const char* path, const char** reason);
// The same as a stdio stream opened "rb".
std::FILE* openRegularFile(const char* path, const char** reason);

// 1 for an existing file, or the file a link names, that the user may not write or that has
// no owner write bit (for root too).
int isReadOnlyFile(const char* path);
// Creates the temporary file beside path. 0 when it cannot be created, when the target is
// read-only or is not a regular file; file->reason and errno tell why.
int beginReplacingFile(const char* path, ReplacedFile* file);
// Writes all the bytes, retrying short writes. 0 on an error, with file->reason set.
int writeReplacingFile(ReplacedFile* file, const void* data, size_t length);
// Writes all the bytes at a position already written, such as a header completed at the end.
int writeReplacingFileAt(ReplacedFile* file, long offset, const void* data, size_t length);
// With keep set: syncs, closes and renames the temporary file over the target, then syncs the
// folder, 1 when done. Otherwise, or when any step fails, the temporary file is removed and the
// target stays; file->reason tells why (with keep unset, the reason of the earlier failure is
// kept).
int finishReplacingFile(ReplacedFile* file, int keep);

// The system calls that put the bytes on disc. Tests replace them to make a step fail.
struct FileSystemCalls {
  ssize_t (*write)(int fd, const void* data, size_t length);
  ssize_t (*pwrite)(int fd, const void* data, size_t length, off_t offset);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
};
extern FileSystemCalls fileSystemCalls;
