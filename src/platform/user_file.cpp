#include "platform/user_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The permissions open() would give a new file. The process mask can only be read by setting
// it, so it is put back at once.
mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The file a path names, through any link, and the permissions its replacement takes.
mode_t resolveTarget(const char* path, char* target) {
  struct stat existing;
  if (realpath(path, target) && stat(target, &existing) == 0) return existing.st_mode & 0777;
  std::snprintf(target, PATH_MAX, "%s", path);
  return newFileMode();
}

}  // namespace

// Renaming over a file needs only the folder's permission, so the file's own is checked here.
// Root may write any file, so access() alone would let it through: the owner's write bit is
// what says the user made the file read-only, and it holds for every user, root too.
int isReadOnlyFile(const char* path) {
  struct stat existing;
  if (stat(path, &existing) != 0 || !S_ISREG(existing.st_mode)) return 0;
  return (existing.st_mode & S_IWUSR) == 0 || access(path, W_OK) != 0;
}

int beginReplacingFile(const char* path, ReplacedFile* file) {
  file->fd = -1;
  const mode_t mode = resolveTarget(path, file->target);
  if (isReadOnlyFile(file->target)) {
    errno = EACCES;
    return 0;
  }
  const int length =
      std::snprintf(file->temporary, sizeof file->temporary, "%s.tmp-XXXXXX", file->target);
  if (length < 0 || length >= static_cast<int>(sizeof file->temporary)) return 0;
  file->fd = mkstemp(file->temporary);
  if (file->fd < 0) return 0;
  if (fchmod(file->fd, mode) != 0) {
    finishReplacingFile(file, 0);
    return 0;
  }
  return 1;
}

int writeReplacingFile(ReplacedFile* file, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const ssize_t written = write(file->fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return 0;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return 1;
}

int writeReplacingFileAt(ReplacedFile* file, long offset, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const ssize_t written = pwrite(file->fd, bytes, length, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return 0;
    bytes += written;
    offset += written;
    length -= static_cast<size_t>(written);
  }
  return 1;
}

int finishReplacingFile(ReplacedFile* file, int keep) {
  if (file->fd < 0) return 0;
  bool done = keep && fsync(file->fd) == 0;
  done = close(file->fd) == 0 && done;
  file->fd = -1;
  done = done && std::rename(file->temporary, file->target) == 0;
  if (!done) unlink(file->temporary);
  return done;
}
