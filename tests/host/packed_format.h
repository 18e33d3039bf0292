// A reader of the packed format written from its description alone, so that the packer's
// streams are checked independently of the emulator's unpacker.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace packed_format {

using Bytes = std::vector<uint8_t>;

struct Copy {
  int first;     // the token's first byte
  int length;
  int distance;
};

struct Reading {
  Bytes output;
  std::vector<Copy> copies;  // in stream order
  std::vector<bool> isCopy;  // per item, the end token excluded
  std::string fault;         // empty for a well-formed stream
};

inline Reading truncated(Reading& r) {
  r.fault = "stream ends inside a token";
  return r;
}

// Each group: a control byte, then up to eight items, bit i of the control byte (bit 0
// first) telling whether item i is a token. Token forms by first byte t:
//   00 end; 01 L=D=256; 02-0E L=D=t; 0F b: L=D=b+1; 10-1F b c: L=c+1, D=(t&F)*256+b+1;
//   20-3F b: L=(t&1F)+2, D=b+1; 40-7F: L=2, D=(t&3F)+1; 80-FF b: L=((t>>4)&7)+3,
//   D=(t&F)*256+b+1.
// A well-formed stream ends with the end token as the last item of its last group, the
// unused high control bits of that group 0, and nothing after it; every copy reaches back
// only into bytes already produced and at most 4096 of them.
inline Reading read(const Bytes& stream) {
  Reading r;
  size_t at = 0;
  auto next = [&](int& value) {
    if (at >= stream.size()) return false;
    value = stream[at++];
    return true;
  };
  for (;;) {
    int control;
    if (!next(control)) {
      r.fault = "stream ends without an end token";
      return r;
    }
    for (int item = 0; item < 8; ++item) {
      const bool token = (control >> item) & 1;
      int t;
      if (!next(t)) {
        r.fault = "stream ends inside a group";
        return r;
      }
      if (!token) {
        r.output.push_back(uint8_t(t));
        r.isCopy.push_back(false);
        continue;
      }
      int length = 0;
      int distance = 0;
      int b = 0;
      int c = 0;
      if (t == 0x00) {
        if (control >> (item + 1)) r.fault = "control bits after the end token";
        if (at != stream.size()) r.fault = "bytes after the end token";
        return r;
      } else if (t == 0x01) {
        length = distance = 256;
      } else if (t <= 0x0E) {
        length = distance = t;
      } else if (t == 0x0F) {
        if (!next(b)) return truncated(r);
        length = distance = b + 1;
      } else if (t <= 0x1F) {
        if (!next(b) || !next(c)) return truncated(r);
        length = c + 1;
        distance = (t & 0x0F) * 256 + b + 1;
      } else if (t <= 0x3F) {
        if (!next(b)) return truncated(r);
        length = (t & 0x1F) + 2;
        distance = b + 1;
      } else if (t <= 0x7F) {
        length = 2;
        distance = (t & 0x3F) + 1;
      } else {
        if (!next(b)) return truncated(r);
        length = ((t >> 4) & 7) + 3;
        distance = (t & 0x0F) * 256 + b + 1;
      }
      if (distance > int(r.output.size()) || distance > 4096) {
        r.fault = "copy reaches before the output";
        return r;
      }
      r.copies.push_back({t, length, distance});
      r.isCopy.push_back(true);
      for (int k = 0; k < length; ++k) r.output.push_back(r.output[r.output.size() - distance]);
    }
  }
}

}  // namespace packed_format
