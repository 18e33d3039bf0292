#include "host/packed_stream.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr int kWindowSize = 4096;
constexpr int kLongestCopy = 256;

// The candidates of a position are found through chains of equal bytes: previousSame[q] is
// the latest position before q holding the same value, newest[v] the latest position of v
// entered so far (-1: none). Walking a chain visits the candidates nearest first. Each
// packing has its own.
struct Chains {
  std::vector<int> previousSame;
  int newest[256];
};

struct Match {
  int length;
  int distance;
};

// The longest copy for the bytes at `at` from the entered positions q >= windowStart, the
// nearest winning among equal lengths; lengths below 2 do not count.
Match longestMatch(const Chains& chains, const uint8_t* input, int n, int at, int windowStart) {
  Match best{0, 0};
  for (int q = chains.newest[input[at]]; q >= windowStart; q = chains.previousSame[q]) {
    const int limit = std::min({kLongestCopy, at - q, n - at});
    int length = 1;
    while (length < limit && input[q + length] == input[at + length]) ++length;
    if (length >= 2 && length > best.length) best = {length, at - q};
    if (best.length == kLongestCopy) break;  // nothing longer can follow
  }
  return best;
}

void enterPositions(Chains& chains, const uint8_t* input, int from, int count) {
  for (int r = from; r < from + count; ++r) {
    chains.previousSame[r] = chains.newest[input[r]];
    chains.newest[input[r]] = r;
  }
}

// Items go straight to the stream; each group's control byte is reserved when its first item
// arrives and collects the token bits.
struct GroupWriter {
  uint8_t* stream;
  int length = 0;
  int controlAt = 0;
  int items = 8;

  void add(bool token, const uint8_t* bytes, int count) {
    if (items == 8) {
      controlAt = length++;
      stream[controlAt] = 0;
      items = 0;
    }
    if (token) stream[controlAt] |= uint8_t(1 << items);
    for (int i = 0; i < count; ++i) stream[length++] = bytes[i];
    ++items;
  }
};

// The shortest form that holds the copy, in the order of preference of the format.
int encodeCopy(int length, int distance, uint8_t* token) {
  if (distance == length) {
    if (length == kLongestCopy) {
      token[0] = 0x01;
      return 1;
    }
    if (length <= 14) {
      token[0] = uint8_t(length);
      return 1;
    }
    token[0] = 0x0F;
    token[1] = uint8_t(length - 1);
    return 2;
  }
  if (length == 2 && distance <= 64) {
    token[0] = uint8_t(0x3F + distance);
    return 1;
  }
  const int d = distance - 1;
  if (length <= 33 && distance <= 256) {
    token[0] = uint8_t(0x1E + length);
    token[1] = uint8_t(d);
    return 2;
  }
  if (length >= 3 && length <= 10) {
    token[0] = uint8_t(0x80 + ((length - 3) << 4) + (d >> 8));
    token[1] = uint8_t(d & 0xFF);
    return 2;
  }
  token[0] = uint8_t(0x10 + (d >> 8));
  token[1] = uint8_t(d & 0xFF);
  token[2] = uint8_t(length - 1);
  return 3;
}

// Bytes that follow a token's first byte t.
int tokenExtraBytes(int t) {
  if (t & 0x80) return 1;
  if (t & 0x40) return 0;
  if (t & 0x20) return 1;
  if (t & 0x10) return 2;
  return t == 0x0F ? 1 : 0;
}

}  // namespace

int packBlock(const uint8_t* input, int n, uint8_t* stream) {
  n = std::clamp(n, 0, kPackInputLimit);
  Chains chains{std::vector<int>(size_t(n)), {}};
  std::fill(std::begin(chains.newest), std::end(chains.newest), -1);
  GroupWriter writer{stream};
  int p = 0;
  while (p < n) {
    int advance = 1;
    if (p >= 2) {
      const int windowStart = std::max(p - kWindowSize, 0);
      const Match match = longestMatch(chains, input, n, p, windowStart);
      const int next = p + 1 < n ? longestMatch(chains, input, n, p + 1, windowStart).length : 0;
      const bool literal = next >= match.length + 2 || match.length < 2 ||
                           (match.length == 2 && match.distance >= 256);
      if (!literal) {
        uint8_t token[3];
        writer.add(true, token, encodeCopy(match.length, match.distance, token));
        advance = match.length;
      }
    }
    if (advance == 1) writer.add(false, input + p, 1);
    enterPositions(chains, input, p, advance);
    p += advance;
  }
  const uint8_t end = 0x00;
  writer.add(true, &end, 1);
  return writer.length;
}

int unpackBlock(const uint8_t* stream, int streamSize, uint8_t* output, int outputSize) {
  int in = 0;
  int out = 0;
  int flags = 0;
  int flagsLeft = 0;
  for (;;) {
    if (flagsLeft == 0) {
      if (in >= streamSize) break;
      flags = stream[in++];
      flagsLeft = 8;
    }
    const bool token = flags & 1;
    flags >>= 1;
    --flagsLeft;
    if (in >= streamSize) break;
    if (!token) {
      if (out >= outputSize) break;
      output[out++] = stream[in++];
      continue;
    }
    const int t = stream[in++];
    if (t == 0) break;
    const int extra = tokenExtraBytes(t);
    if (in + extra > streamSize) break;
    const uint8_t* b = stream + in;
    in += extra;
    int length;
    int distance;
    if (t & 0x80) {
      length = ((t >> 4) & 7) + 3;
      distance = ((t & 0x0F) << 8) + b[0] + 1;
    } else if (t & 0x40) {
      length = 2;
      distance = (t & 0x3F) + 1;
    } else if (t & 0x20) {
      length = (t & 0x1F) + 2;
      distance = b[0] + 1;
    } else if (t & 0x10) {
      length = b[1] + 1;
      distance = ((t & 0x0F) << 8) + b[0] + 1;
    } else if (t == 0x0F) {
      length = distance = b[0] + 1;
    } else if (t >= 2) {
      length = distance = t;
    } else {
      length = distance = kLongestCopy;
    }
    if (distance > out) break;  // nothing to copy from: a damaged stream
    for (int k = 0; k < length; ++k) {
      if (out >= outputSize) return out;
      output[out] = output[out - distance];
      ++out;
    }
  }
  return out;
}
