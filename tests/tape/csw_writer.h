// CSW files written from the format's description, for the tests to play: the header of
// version 1 or 2, and pulse lengths as run-length bytes, deflated for Z-RLE.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace csw_test {

using Bytes = std::vector<uint8_t>;

inline void putLe(Bytes& bytes, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One byte a pulse up to 255 samples, otherwise 0 and the length in 32 bits.
inline Bytes rle(const std::vector<uint32_t>& pulses) {
  Bytes runs;
  for (const uint32_t pulse : pulses) {
    if (pulse > 0 && pulse < 256) {
      runs.push_back(static_cast<uint8_t>(pulse));
    } else {
      runs.push_back(0);
      putLe(runs, pulse, 4);
    }
  }
  return runs;
}

inline Bytes deflated(const Bytes& data) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  compress(out.data(), &size, data.data(), data.size());
  out.resize(size);
  return out;
}

struct CswHeader {
  int major = 2;
  uint32_t rate = 44100;
  int compression = 1;  // 1 RLE, 2 Z-RLE
  int flags = 0;        // bit 0: the first pulse is high
  uint32_t pulses = 0;  // version 2 only
  Bytes extension = {};
};

// The header, then data as it is stored (already deflated for Z-RLE).
inline Bytes cswFile(const CswHeader& h, const Bytes& data) {
  const char signature[] = "Compressed Square Wave\x1A";
  Bytes file(signature, signature + std::strlen(signature));
  file.push_back(static_cast<uint8_t>(h.major));
  file.push_back(h.major == 1 ? 1 : 0);
  if (h.major == 1) {
    putLe(file, h.rate, 2);
    file.push_back(static_cast<uint8_t>(h.compression));
    file.push_back(static_cast<uint8_t>(h.flags));
    file.insert(file.end(), 3, 0);
  } else {
    putLe(file, h.rate, 4);
    putLe(file, h.pulses, 4);
    file.push_back(static_cast<uint8_t>(h.compression));
    file.push_back(static_cast<uint8_t>(h.flags));
    file.push_back(static_cast<uint8_t>(h.extension.size()));
    const char application[16] = "vireon test";
    file.insert(file.end(), application, application + 16);
    file.insert(file.end(), h.extension.begin(), h.extension.end());
  }
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// The pulses as a whole file: version 1 RLE, or version 2 Z-RLE with their count.
inline Bytes cswOfPulses(int major, uint32_t rate, int flags, const std::vector<uint32_t>& pulses) {
  CswHeader header{major, rate, major == 1 ? 1 : 2, flags, static_cast<uint32_t>(pulses.size())};
  return cswFile(header, major == 1 ? rle(pulses) : deflated(rle(pulses)));
}

}  // namespace csw_test
