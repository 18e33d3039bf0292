// The AMSDOS file system of the disc tool over a volume whose first bytes (the directory and
// the first files) come from the input: listing, reading every file, writing one more.
#include <cstdlib>

#include "disc/amsdos.h"
#include "disc/dsk_file.h"
#include "fuzz_support.h"

std::vector<FuzzInput> fuzzSeeds() {
  const DskFile disc = blankDataDisc(false);
  std::vector<uint8_t> volume = readDataVolume(disc);
  std::vector<uint8_t> contents(3000);
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> header = binaryHeader("CODE.BIN", 3000, 0x4000, 0x4000);
  std::vector<uint8_t> binary = header;
  binary.insert(binary.end(), contents.begin(), contents.end());
  writeFile(volume, "CODE.BIN", binary);
  writeFile(volume, "TEXT.TXT", std::vector<uint8_t>(100, 'A'));
  // A file of many extents.
  writeFile(volume, "LARGE.DAT", std::vector<uint8_t>(40000, 0x11));
  return {FuzzInput(volume.begin(), volume.begin() + 8192), FuzzInput(volume.begin(), volume.begin() + 2048)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> volume(size_t{kAmsdosBlocks} * kAmsdosBlockSize, 0xE5);
  std::copy(data, data + std::min(size, volume.size()), volume.begin());
  const std::vector<AmsdosFileEntry> files = listFiles(volume);
  freeKilobytes(volume);
  for (const AmsdosFileEntry& file : files) {
    std::vector<uint8_t> contents;
    if (file.user == 0 && readFile(volume, file.name, contents) && validHeader(contents)) {
      headerLength(contents);
    }
  }
  const std::vector<uint8_t> added(2500, 0x42);
  if (writeFile(volume, "ADDED.BIN", added) == WriteResult::written) {
    std::vector<uint8_t> back;
    if (!readFile(volume, "ADDED.BIN", back) || back.size() < added.size() ||
        !std::equal(added.begin(), added.end(), back.begin())) {
      std::abort();  // a file written is read back as written
    }
  }
  return 0;
}
