// The disc controller over a loaded image, driven through the CPU's ports. The input is the
// image, then the port accesses, then two bytes giving the length of the accesses; each access
// is an operation byte and a value.
#include "bus/ports.h"
#include "disc/disc.h"
#include "disc/fdc.h"
#include "media/disc_file.h"
#include "fuzz_support.h"

namespace {

constexpr uint16_t kStatusPort = 0xFB7E;
constexpr uint16_t kDataPort = 0xFB7F;
constexpr uint16_t kMotorPort = 0xFA7E;

void addAccesses(FuzzInput& to, std::initializer_list<int> writes, int reads) {
  for (const int value : writes) {
    to.push_back(0);
    to.push_back(static_cast<uint8_t>(value));
  }
  while (reads > 0) {
    const int chunk = reads > 256 ? 256 : reads;
    to.push_back(1);
    to.push_back(static_cast<uint8_t>(chunk - 1));
    reads -= chunk;
  }
}

}  // namespace

std::vector<FuzzInput> fuzzSeeds() {
  std::vector<FuzzInput> seeds;
  for (FuzzInput image : dskImageSeeds()) {
    if (image.size() > 20000) continue;  // the two-track ones
    FuzzInput accesses;
    addAccesses(accesses, {0x03, 0xA1, 0x03}, 0);                          // specify
    addAccesses(accesses, {0x07, 0x00, 0x08}, 2);                          // recalibrate, sense
    addAccesses(accesses, {0x4A, 0x00}, 7);                                // read ID
    addAccesses(accesses, {0x46, 0x00, 0, 0, 0xC1, 2, 0xC2, 0x2A, 0xFF}, 1024 + 7);  // read
    addAccesses(accesses, {0x0F, 0x00, 0x01, 0x08}, 2);                    // seek, sense
    addAccesses(accesses, {0x46, 0x00, 1, 0, 0x41, 3, 0x42, 0x2A, 0xFF}, 2048 + 7);
    addAccesses(accesses, {0x45, 0x00, 1, 0, 0x41, 3, 0x41, 0x2A, 0xFF}, 0);  // write
    for (int i = 0; i < 1024; ++i) addAccesses(accesses, {i & 0xFF}, 0);
    addAccesses(accesses, {}, 7);
    addAccesses(accesses, {0x4D, 0x00, 2, 9, 0x52, 0xE5}, 0);  // format
    for (int r = 0; r < 9; ++r) addAccesses(accesses, {1, 0, 0xC1 + r, 2}, 0);
    addAccesses(accesses, {0x04, 0x00}, 1);  // sense drive status
    accesses.push_back(2);
    accesses.push_back(0);
    accesses.push_back(3);
    accesses.push_back(0);
    image.insert(image.end(), accesses.begin(), accesses.end());
    appendLittleEndian(image, static_cast<uint32_t>(accesses.size()), 2);
    seeds.push_back(image);
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  quietHost();
  size_t accessBytes = data[size - 2] | data[size - 1] << 8;
  if (accessBytes > size - 2) accessBytes = size - 2;
  const size_t imageBytes = size - 2 - accessBytes;
  Cpc& cpc = switchedOnMachine();
  loadDiscImage(cpc, inputFile(data, imageBytes, "disc.dsk"));  // an empty drive is fuzzed too
  resetFdc(cpc);
  writePort(cpc, kMotorPort, 1);
  const uint8_t* access = data + imageBytes;
  for (size_t i = 0; i + 1 < accessBytes; i += 2) {
    const int value = access[i + 1];
    switch (access[i] & 3) {
      case 0: writePort(cpc, kDataPort, static_cast<uint8_t>(value)); break;
      case 1:
        for (int k = 0; k <= value; ++k) readPort(cpc, kDataPort);
        break;
      case 2: readPort(cpc, kStatusPort); break;
      case 3: writePort(cpc, kMotorPort, static_cast<uint8_t>(value & 1)); break;
    }
  }
  return 0;
}
