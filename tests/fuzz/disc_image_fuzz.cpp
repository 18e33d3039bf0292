// The emulator's DSK reader and its disc model: an image file is loaded, then every track is
// selected and every sector it lists placed in the image and on the turning disc.
#include <cstdlib>

#include "disc/disc.h"
#include "disc/fdc.h"
#include "media/disc_file.h"
#include "fuzz_support.h"

std::vector<FuzzInput> fuzzSeeds() { return dskImageSeeds(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quietHost();
  Cpc& cpc = switchedOnMachine();
  const DiscImage& discImage = cpc.discDrives[kDriveA];
  if (!loadDiscImage(cpc, inputFile(data, size, "disc.dsk"))) return 0;
  for (int n = 0; n < 2 * 84; ++n) {
    selectTrack(cpc, n);
    const int count = trackSectorCount(cpc);
    for (int i = 0; i < count; ++i) {
      const SectorData& sector = discImage.sectors[i];
      if (sector.offset < 0 || sector.length < 0 ||
          sector.offset + sector.length > discImage.dataLength ||
          sector.position < 0 || sector.position >= kTrackBytes) {
        std::abort();  // a sector outside the image would be read or written past it
      }
    }
  }
  return 0;
}
