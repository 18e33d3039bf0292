#include "hostio/user_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

FileSystemCalls fileSystemCalls = {write, pwrite, fsync, rename};

namespace {

constexpr int kMostLinks = 40;  // as the kernel follows at most, then ELOOP

// The permissions open() would give a new file. The process mask can only be read by setting
// it, so it is put back at once.
mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// 0 for a regular file, else the error that says what the name is.
int notRegularKind(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISFIFO(mode)) return kNotRegularFifo;
  if (S_ISSOCK(mode)) return kNotRegularSocket;
  return kNotRegularDevice;
}

// Sets the reason, and errno for callers that only look at it; -1 for the descriptor.
int refuse(int error, const char** reason) {
  if (reason) *reason = failedReason(error);
  errno = error == kReadOnlyFile ? EACCES : error < 0 ? EINVAL : error;
  return -1;
}

bool copyPath(char* to, const char* from) {
  const size_t length = std::strlen(from);
  if (length >= PATH_MAX) return false;
  std::memcpy(to, from, length + 1);
  return true;
}

// The name a link points to, read relative to the folder of the link.
bool linkDestination(const char* link, char* destination) {
  char text[PATH_MAX];
  const ssize_t length = readlink(link, text, sizeof text - 1);
  if (length < 0) return false;
  text[length] = '\0';
  const char* slash = std::strrchr(link, '/');
  if (text[0] == '/' || !slash) return copyPath(destination, text);
  const int folder = static_cast<int>(slash - link) + 1;
  const int written = std::snprintf(destination, PATH_MAX, "%.*s%s", folder, link, text);
  if (written >= PATH_MAX) errno = ENAMETOOLONG;
  return written < PATH_MAX;
}

// Follows links from path to the name they end at, in target. 1 when it exists (status then
// describes it), 0 when it does not yet, -1 on an error (errno).
int followLinks(const char* path, char* target, struct stat* status) {
  if (!copyPath(target, path)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  for (int links = 0; links <= kMostLinks; ++links) {
    if (lstat(target, status) != 0) return errno == ENOENT ? 0 : -1;
    if (!S_ISLNK(status->st_mode)) return 1;
    char next[PATH_MAX];
    if (!linkDestination(target, next)) return -1;
    std::memcpy(target, next, sizeof next);
  }
  errno = ELOOP;
  return -1;
}

int fail(ReplacedFile* file, int error) {
  file->reason = failedReason(error);
  errno = error;
  return 0;
}

// The rename is kept by the folder only once the folder itself is synced. A file system that
// cannot sync folders says EINVAL, which leaves nothing more to do.
int syncFolderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  char folder[PATH_MAX] = ".";
  if (slash) std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(slash - path) + 1, path);
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int synced = fileSystemCalls.fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  close(fd);
  return synced ? 0 : error;
}

}  // namespace

const char* failedReason(int error) {
  switch (error) {
    case EISDIR: return "a folder, not a regular file";
    case kNotRegularFifo: return "a FIFO, not a regular file";
    case kNotRegularDevice: return "a device, not a regular file";
    case kNotRegularSocket: return "a socket, not a regular file";
    case kReadOnlyFile: return "read-only file (no write permission)";
    default: return std::strerror(error);
  }
}

// The name is looked at before it is opened, so that no device is opened at all; the open
// file is looked at again in case the name changed in between.
int openRegularFileDescriptor(const char* path, const char** reason) {
  struct stat status;
  if (stat(path, &status) != 0) return refuse(errno, reason);
  if (const int kind = notRegularKind(status.st_mode)) return refuse(kind, reason);
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(errno, reason);
  const int kind = fstat(fd, &status) != 0 ? errno : notRegularKind(status.st_mode);
  if (kind != 0 || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    return refuse(kind ? kind : errno, reason);
  }
  return fd;
}

std::FILE* openRegularFile(const char* path, const char** reason) {
  const int fd = openRegularFileDescriptor(path, reason);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "rb");
  if (!file) {
    refuse(errno, reason);
    close(fd);
  }
  return file;
}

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
  file->reason = "";
  struct stat existing;
  const int found = followLinks(path, file->target, &existing);
  if (found < 0) return fail(file, errno);
  if (found) {
    if (const int kind = notRegularKind(existing.st_mode)) {
      refuse(kind, &file->reason);
      return 0;
    }
    if (isReadOnlyFile(file->target)) {
      refuse(kReadOnlyFile, &file->reason);
      return 0;
    }
  }
  const int length =
      std::snprintf(file->temporary, sizeof file->temporary, "%s.tmp-XXXXXX", file->target);
  if (length < 0 || length >= static_cast<int>(sizeof file->temporary)) {
    return fail(file, ENAMETOOLONG);
  }
  file->fd = mkstemp(file->temporary);
  if (file->fd < 0) return fail(file, errno);
  // Only root may give a file to another user; a group the user belongs to is kept otherwise.
  if (found && fchown(file->fd, existing.st_uid, existing.st_gid) != 0) {
    [[maybe_unused]] const int ignored = fchown(file->fd, static_cast<uid_t>(-1), existing.st_gid);
  }
  if (fchmod(file->fd, found ? existing.st_mode & 0777 : newFileMode()) != 0) {
    const int error = errno;
    finishReplacingFile(file, 0);
    return fail(file, error);
  }
  return 1;
}

int writeReplacingFile(ReplacedFile* file, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const ssize_t written = fileSystemCalls.write(file->fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail(file, written < 0 ? errno : ENOSPC);
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return 1;
}

int writeReplacingFileAt(ReplacedFile* file, long offset, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (length > 0) {
    const ssize_t written = fileSystemCalls.pwrite(file->fd, bytes, length, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail(file, written < 0 ? errno : ENOSPC);
    bytes += written;
    offset += written;
    length -= static_cast<size_t>(written);
  }
  return 1;
}

int finishReplacingFile(ReplacedFile* file, int keep) {
  if (file->fd < 0) return 0;
  int error = 0;
  if (keep && fileSystemCalls.fsync(file->fd) != 0) error = errno;
  if (close(file->fd) != 0 && error == 0) error = errno;
  file->fd = -1;
  if (keep && error == 0 && fileSystemCalls.rename(file->temporary, file->target) != 0) {
    error = errno;
  }
  if (!keep || error != 0) {
    unlink(file->temporary);
    return keep ? fail(file, error) : 0;
  }
  // The new file is complete in its place; a folder that cannot be synced is still reported.
  if (const int folderError = syncFolderOf(file->target)) return fail(file, folderError);
  return 1;
}
