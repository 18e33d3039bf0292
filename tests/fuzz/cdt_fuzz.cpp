// The CDT/TZX tape reader: the image is checked and played pulse by pulse, then opened as F9
// opens it, played while the motor turns and wound.
#include <cstring>

#include "bus/ppi.h"
#include "fuzz_support.h"
#include "media/tape_file.h"
#include "tape/cassette.h"
#include "tape/tzx.h"
#include "z80/z80.h"

namespace {

void block(FuzzInput& to, int id, std::initializer_list<uint32_t> fields, int dataBytes) {
  to.push_back(static_cast<uint8_t>(id));
  // Fields are written as pairs of (value, width) flattened.
  auto field = fields.begin();
  while (field != fields.end()) {
    const uint32_t value = *field++;
    appendLittleEndian(to, value, static_cast<int>(*field++));
  }
  for (int i = 0; i < dataBytes; ++i) to.push_back(static_cast<uint8_t>(i * 37 + 0x2C));
}

FuzzInput tzxHeader() {
  FuzzInput bytes;
  appendBytes(bytes, "ZXTape!\x1A\x01\x14", 10);
  return bytes;
}

}  // namespace

std::vector<FuzzInput> fuzzSeeds() {
  // A CPC file as the firmware writes it at 1000 baud: a turbo block with its timings.
  FuzzInput cpc = tzxHeader();
  block(cpc, 0x11, {2333, 2, 667, 2, 667, 2, 1167, 2, 2333, 2, 4096, 2, 8, 1, 1000, 2, 40, 3}, 40);
  block(cpc, 0x20, {500, 2}, 0);
  // Every kind of block the reader knows.
  FuzzInput all = tzxHeader();
  block(all, 0x10, {1000, 2, 20, 2}, 20);
  block(all, 0x12, {2168, 2, 30, 2}, 0);
  block(all, 0x13, {3, 1, 667, 2, 735, 2, 900, 2}, 0);
  block(all, 0x14, {855, 2, 1710, 2, 6, 1, 100, 2, 10, 3}, 10);
  block(all, 0x15, {79, 2, 50, 2, 4, 1, 8, 3}, 8);
  block(all, 0x21, {4, 1}, 4);
  block(all, 0x2B, {1, 4, 1, 1}, 0);
  block(all, 0x22, {}, 0);
  block(all, 0x30, {5, 1}, 5);
  block(all, 0x32, {4, 2, 1, 1}, 3);
  block(all, 0x33, {1, 1}, 3);
  block(all, 0x35, {0, 4, 0, 4, 0, 4, 0, 4, 3, 4}, 3);
  block(all, 0x5A, {0, 4, 0, 4, 0, 1}, 0);
  block(all, 0x20, {0, 2}, 0);
  return {cpc, all};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quietHost();
  TzxTape tape;
  tape.image.assign(data, data + size);
  char error[256];
  if (checkCdtImage(tape.image, error, sizeof error)) {
    rewindTzx(tape);
    TzxPulse pulse;
    for (int i = 0; i < 100000 && nextTzxPulse(tape, pulse); ++i) {
    }
  }
  Cpc& cpc = switchedOnMachine({.tapeSoundEnabled = 1});
  cpc.ppi.portCValue = 0x10;  // the motor turns
  if (!openTapeInput(cpc, inputFile(data, size, "tape.cdt"))) return 0;
  for (int i = 0; i < 2000; ++i) readTapeInput(cpc, cpc.processorCycles += 45);
  setTapePosition(cpc, 2);
  getTapePosition(cpc);
  closeTapeInput(cpc);
  return 0;
}
