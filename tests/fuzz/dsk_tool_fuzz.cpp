// The disc tool's image path: a DSK image is parsed with full checks, its DATA volume listed
// and its files read; a file is added and the image written and parsed again.
#include <cstdlib>
#include <string>

#include "disc/amsdos.h"
#include "disc/dsk_file.h"
#include "fuzz_support.h"

std::vector<FuzzInput> fuzzSeeds() { return dskImageSeeds(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kLargestDskImage) return 0;  // the tool refuses these unread
  DskFile disc;
  std::string error;
  if (!readDsk(std::vector<uint8_t>(data, data + size), disc, error)) return 0;
  std::vector<uint8_t> volume = readDataVolume(disc);
  if (volume.empty()) return 0;
  for (const AmsdosFileEntry& file : listFiles(volume)) {
    std::vector<uint8_t> contents;
    if (file.user == 0) readFile(volume, file.name, contents);
  }
  if (writeFile(volume, "ADDED.TXT", std::vector<uint8_t>(600, 'x')) != WriteResult::written) {
    return 0;
  }
  writeDataVolume(disc, volume);
  DskFile again;
  if (!readDsk(writeDsk(disc), again, error)) std::abort();  // what it writes, it reads
  return 0;
}
