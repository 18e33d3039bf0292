// The SNA snapshot loader, versions 1 to 3 and the exact form's chunk VIRE, over the
// machine's state.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "bus/memory.h"
#include "fuzz_support.h"
#include "snapshot/snapshot.h"

namespace {

FuzzInput savedSnapshot() {
  const char* path = inputFile(nullptr, 0, "saved.sna");
  saveSnapshot(switchedOnMachine(), path);
  FuzzInput bytes;
  if (std::FILE* file = std::fopen(path, "rb")) {
    uint8_t buffer[4096];
    size_t length;
    while ((length = std::fread(buffer, 1, sizeof buffer, file)) > 0) appendBytes(bytes, buffer, length);
    std::fclose(file);
  }
  return bytes;
}

}  // namespace

std::vector<FuzzInput> fuzzSeeds() {
  quietHost();
  const FuzzInput version1 = savedSnapshot();
  std::vector<FuzzInput> seeds = {version1};
  if (version1.size() < 0x100) return seeds;
  for (const uint8_t version : {2, 3}) {
    FuzzInput other = version1;
    other[0x10] = version;
    seeds.push_back(other);
  }
  // 64 KiB of memory, as a CPC 464 saves.
  FuzzInput small(version1.begin(), version1.begin() + 0x100 + 0x10000);
  small[0x6B] = 64;
  small[0x6C] = 0;
  seeds.push_back(small);
  seeds.push_back(FuzzInput(version1.begin(), version1.begin() + 0x100));

  // The exact form, with the expansion's memory chunks and without; then its VIRE chunk
  // (after the 6128's 128 KiB) lying about its length both ways, cut short, and of another
  // layout.
  const FuzzInput exact = exactSnapshot(switchedOnMachine());
  seeds.push_back(exact);
  seeds.push_back(exactSnapshot(switchedOnMachine({.ramExpansion = 1})));
  constexpr size_t chunk = 0x100 + 0x20000;
  if (exact.size() < chunk + 12) return seeds;
  for (const int change : {-4, 4}) {
    FuzzInput lying = exact;
    uint32_t length;
    std::memcpy(&length, &lying[chunk + 4], 4);
    length += static_cast<uint32_t>(change);
    std::memcpy(&lying[chunk + 4], &length, 4);
    seeds.push_back(lying);
  }
  seeds.push_back(FuzzInput(exact.begin(), exact.end() - 16));
  FuzzInput otherLayout = exact;
  otherLayout[chunk + 8] += 1;
  seeds.push_back(otherLayout);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quietHost();
  // With and without the 512 KiB expansion.
  Cpc& cpc = switchedOnMachine({.ramExpansion = static_cast<int>(size & 1)});
  loadSnapshot(cpc, inputFile(data, size, "in.sna"));
  return 0;
}
