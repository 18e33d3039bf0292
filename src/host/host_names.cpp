#include "host/host_names.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "shell/settings.h"
#include "z80/z80.h"

void readNameArgument(char* name) {
  uint16_t address = z80.HL;
  for (int i = 0; i < z80.B; ++i) name[i] = char(readMemoryByte(address++));
  name[z80.B] = '\0';
}

const char* trapFolder() { return settings.pcDriveDir; }

namespace {

// True when a component of the (already '/'-separated) name is "..".
bool climbs(const char* name) {
  for (const char* part = name; *part;) {
    const char* end = std::strchr(part, '/');
    const size_t length = end ? size_t(end - part) : std::strlen(part);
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
  if (local[0] == '/' || climbs(local)) return false;
  const int length = folder[0] ? std::snprintf(path, size, "%s/%s", folder, local)
                               : std::snprintf(path, size, "%s", local);
  return length > 0 && length < size;
}

std::FILE* openRegularFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  struct stat info;
  if (file && (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}
