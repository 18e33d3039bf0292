/*
 * Turns a file name handed over by the emulated machine into a host path that stays in one folder.
 * The check has two levels: confineName judges the text alone, while resolveInsideFolder runs that
 * check first and then asks the file system where links lead. The parent folder is resolved before
 * the last component, so a file yet to be created can still be placed. Nothing is opened here, and
 * a path buffer counts only after a true result.
 */
#include "host/host_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/session.h"
#include "z80/z80.h"

void readNameArgument(Cpc& c, char* name) {
  uint16_t address = c.z80.HL;
  // The 16-bit address wraps by itself, so name needs room for B + 1 bytes, 256 at most.
  for (int i = 0; i < c.z80.B; ++i) name[i] = char(readMemoryByte(c, address++));
  name[c.z80.B] = '\0';
}

const char* trapFolder(const Cpc& c) { return sessionOf(c).settings.pcDriveDir; }

namespace {

// True when a component of the (already '/'-separated) name is "..".
bool climbs(const char* name) {
  for (const char* part = name; *part;) {
    const char* end = std::strchr(part, '/');
    const size_t length = end ? size_t(end - part) : std::strlen(part);
    // Only a whole component counts: "a/../b" is refused, "a..b" passes.
    if (length == 2 && part[0] == '.' && part[1] == '.') return true;
    if (!end) break;
    part = end + 1;
  }
  return false;
}

}  // namespace

bool confineName(const char* folder, const char* name, char* path, int size) {
  char local[kHostNameSize];
  const int written = std::snprintf(local, sizeof local, "%s", name);
  if (written <= 0 || written >= int(sizeof local)) return false;
  for (char* c = local; *c; ++c) {
    if (*c == '\\') *c = '/';
  }
  // Tested after the backslashes are converted, so "\x" and "..\x" are caught too.
  if (local[0] == '/' || climbs(local)) return false;
  const int length = folder[0] ? std::snprintf(path, size, "%s/%s", folder, local)
                               : std::snprintf(path, size, "%s", local);
  return length > 0 && length < size;
}

namespace {

// True when real is base or lies below it; both are real paths.
bool liesInside(const char* base, const char* real) {
  const size_t length = std::strlen(base);
  // The character after the prefix decides: "/a/bc" is not inside "/a/b". A base of "/" already
  // ends in its separator, hence the last test.
  return std::strncmp(real, base, length) == 0 &&
         (real[length] == '\0' || real[length] == '/' || base[length - 1] == '/');
}

bool suits(const char* real, NameUse use) {
  struct stat info;
  // Only ENOENT counts as a missing name; other errors refuse it even for writing.
  if (stat(real, &info) != 0) return use == NameUse::writing && errno == ENOENT;
  return use == NameUse::anything || S_ISREG(info.st_mode);
}

// The real path of the name's last component inside the real folder parent: a link is
// resolved and must stay below base; a missing name is kept as it is.
bool resolveLast(const char* base, const char* parent, const char* last, char* real) {
  char joined[PATH_MAX];
  const int length = std::snprintf(joined, sizeof joined, "%s/%s", parent, last);
  if (length <= 0 || length >= int(sizeof joined)) return false;
  struct stat info;
  // lstat sees the link itself, so a dangling link is not mistaken for a missing name; realpath
  // then fails on it.
  if (lstat(joined, &info) != 0) {
    if (errno != ENOENT) return false;
    std::memcpy(real, joined, size_t(length) + 1);
    return true;
  }
  // "." also goes through realpath, so that the folder itself comes out equal to base.
  if (!S_ISLNK(info.st_mode) && std::strcmp(last, ".") != 0) {
    std::memcpy(real, joined, size_t(length) + 1);
    return true;
  }
  return realpath(joined, real) && liesInside(base, real);
}

}  // namespace

bool resolveInsideFolder(const char* folder, const char* name, NameUse use, char* path, int size) {
  char local[PATH_MAX];
  if (!confineName("", name, local, sizeof local)) return false;
  size_t end = std::strlen(local);
  while (end > 1 && local[end - 1] == '/') local[--end] = '\0';
  char base[PATH_MAX];
  if (!realpath(folder[0] ? folder : ".", base)) return false;

  char* slash = std::strrchr(local, '/');
  const char* last = slash ? slash + 1 : local;
  char parent[PATH_MAX];
  if (slash) {
    *slash = '\0';
    char within[PATH_MAX];
    const int length = std::snprintf(within, sizeof within, "%s/%s", base, local);
    // realpath needs an existing target, so a missing parent folder is refused here.
    if (length <= 0 || length >= int(sizeof within) || !realpath(within, parent) ||
        !liesInside(base, parent)) {
      return false;
    }
  } else {
    std::memcpy(parent, base, sizeof base);
  }
  char real[PATH_MAX];
  if (!resolveLast(base, parent, last, real) || !suits(real, use)) return false;

  // Spelt from the folder as the user gave it: the part below the real folder has no link.
  const char* below = real + std::strlen(base);
  while (*below == '/') ++below;
  int length;
  // With folder "games", "a/b" below it becomes "games/a/b"; with an empty folder it stays "a/b".
  if (!folder[0]) {
    length = std::snprintf(path, size, "%s", below[0] ? below : ".");
  } else {
    length = below[0] ? std::snprintf(path, size, "%s/%s", folder, below)
                      : std::snprintf(path, size, "%s", folder);
  }
  return length > 0 && length < size;
}
