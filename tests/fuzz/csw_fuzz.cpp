// The CSW tape reader: the file is opened as F9 opens it, played while the motor turns and
// wound.
#include <zlib.h>

#include "fuzz_support.h"

namespace {

FuzzInput cswHeader(int major, uint32_t rate, int compression, uint32_t pulses) {
  FuzzInput bytes;
  appendBytes(bytes, "Compressed Square Wave\x1A", 23);
  bytes.push_back(static_cast<uint8_t>(major));
  bytes.push_back(major == 1 ? 1 : 0);
  if (major == 1) {
    appendLittleEndian(bytes, rate, 2);
    bytes.push_back(static_cast<uint8_t>(compression));
    appendLittleEndian(bytes, 1, 4);  // the first pulse high, then 3 reserved bytes
    return bytes;
  }
  appendLittleEndian(bytes, rate, 4);
  appendLittleEndian(bytes, pulses, 4);
  bytes.push_back(static_cast<uint8_t>(compression));
  bytes.push_back(0);
  bytes.push_back(2);  // two bytes of header extension
  appendBytes(bytes, "fuzz seed\0\0\0\0\0\0\0", 16);
  appendLittleEndian(bytes, 0xBEEF, 2);
  return bytes;
}

// Pilot-like pulses of one byte each, and two long ones written with the 0 escape.
FuzzInput runs() {
  FuzzInput bytes;
  for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<uint8_t>(i % 2 ? 27 : 13));
  bytes.push_back(0);
  appendLittleEndian(bytes, 70000, 4);
  bytes.push_back(0);
  appendLittleEndian(bytes, 300, 4);
  return bytes;
}

}  // namespace

std::vector<FuzzInput> fuzzSeeds() {
  const FuzzInput data = runs();
  FuzzInput v1 = cswHeader(1, 44100, 1, 0);
  appendBytes(v1, data.data(), data.size());
  FuzzInput v2 = cswHeader(2, 22050, 1, 202);
  appendBytes(v2, data.data(), data.size());
  FuzzInput zrle = cswHeader(2, 48000, 2, 202);
  uLongf size = compressBound(data.size());
  FuzzInput packed(size);
  compress(packed.data(), &size, data.data(), data.size());
  appendBytes(zrle, packed.data(), size);
  return {v1, v2, zrle};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quietHost();
  playTapeFile(data, size, "tape.csw");
  return 0;
}
