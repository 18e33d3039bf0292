// Readers of the music capture's files for the tests, written from the formats: the YM5
// file's header, strings, frames and end mark, and the AYC file's crunched streams.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace music {

using Bytes = std::vector<uint8_t>;

inline uint32_t bigEndian(const Bytes& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | bytes.at(at + i);
  return value;
}

inline int littleEndian16(const Bytes& bytes, size_t at) {
  return bytes.at(at) | bytes.at(at + 1) << 8;
}

inline const char kYmStrings[] = "YM Write\0Vireon\0Vireon - Version 0.1an (Build May 14 2007)";
constexpr size_t kYmFramesStart = 34 + sizeof kYmStrings;

// The 16-byte frames of a YM file, after checking every byte around them.
inline std::vector<Bytes> ymFrames(const Bytes& file) {
  EXPECT_GE(file.size(), kYmFramesStart + 4);
  if (file.size() < kYmFramesStart + 4) return {};
  EXPECT_EQ(std::string(file.begin(), file.begin() + 12), "YM5!LeOnArD!");
  const uint32_t count = bigEndian(file, 12, 4);
  EXPECT_EQ(bigEndian(file, 16, 4), 0u);        // not interleaved
  EXPECT_EQ(bigEndian(file, 20, 2), 0u);        // no digidrums
  EXPECT_EQ(bigEndian(file, 22, 4), 1000000u);  // PSG clock
  EXPECT_EQ(bigEndian(file, 26, 2), 50u);       // frame rate
  EXPECT_EQ(bigEndian(file, 28, 4), 0u);        // loop frame
  EXPECT_EQ(bigEndian(file, 32, 2), 0u);        // no additional data
  EXPECT_EQ(std::string(file.begin() + 34, file.begin() + kYmFramesStart),
            std::string(kYmStrings, sizeof kYmStrings));
  EXPECT_EQ(file.size(), kYmFramesStart + 16 * size_t{count} + 4);
  if (file.size() != kYmFramesStart + 16 * size_t{count} + 4) return {};
  EXPECT_EQ(std::string(file.end() - 4, file.end()), "End!");
  std::vector<Bytes> frames;
  for (uint32_t f = 0; f < count; ++f) {
    const auto start = file.begin() + static_cast<long>(kYmFramesStart + 16 * f);
    frames.emplace_back(start, start + 16);
  }
  return frames;
}

// Decodes one crunched stream of count values: each reference copies from a circular buffer
// of window values in which value f sits at position f mod window.
inline Bytes decodeStream(const uint8_t* stream, size_t length, int count, int window) {
  Bytes values;
  std::vector<uint8_t> buffer(static_cast<size_t>(window));
  size_t at = 0;
  auto next = [&]() -> int {
    if (at < length) return stream[at++];
    ADD_FAILURE() << "the stream ends too soon";
    return 0;
  };
  auto produce = [&](uint8_t value) {
    buffer[values.size() % buffer.size()] = value;
    values.push_back(value);
  };
  produce(static_cast<uint8_t>(next()));
  if (count <= 1) {
    EXPECT_EQ(next(), 0) << "the flag byte of a stream of one value";
    values.resize(static_cast<size_t>(count));
  }
  while (static_cast<int>(values.size()) < count) {
    const int flags = next();
    for (int bit = 7; bit >= 0 && static_cast<int>(values.size()) < count; --bit) {
      if (!(flags >> bit & 1)) {
        produce(static_cast<uint8_t>(next()));
        continue;
      }
      const int length = 256 - next();  // a zero byte stands for 256
      int position = next();
      if (window == 1024) position |= (next() & 3) << 8;
      for (int k = 0; k < length; ++k) produce(buffer[(position + k) % window]);
    }
  }
  EXPECT_EQ(at, length) << "bytes left after the stream";
  return values;
}

// The register sequences held in an AYC file, one per register R0 to R13.
inline std::vector<Bytes> aycRegisters(const Bytes& file, int count) {
  std::vector<Bytes> registers;
  EXPECT_EQ(littleEndian16(file, 0), count & 0xFFFF);
  for (int i = 44; i < 50; ++i) EXPECT_EQ(file.at(i), 0xFF);
  size_t expectedStart = 50;
  for (int r = 0; r < 14; ++r) {
    const int type = file.at(2 + 3 * r);
    EXPECT_TRUE(type == 1 || type == 4) << "register " << r;
    const size_t start = 4 + 3 * r + littleEndian16(file, 3 + 3 * r);
    EXPECT_EQ(start, expectedStart) << "register " << r;
    const size_t end = r < 13 ? 4 + 3 * (r + 1) + littleEndian16(file, 3 + 3 * (r + 1))
                              : file.size();
    registers.push_back(
        decodeStream(file.data() + start, end - start, count, type == 4 ? 1024 : 256));
    expectedStart = end;
  }
  return registers;
}

// Register r of each frame.
inline Bytes registerOf(const std::vector<Bytes>& frames, int r) {
  Bytes values;
  for (const Bytes& frame : frames) values.push_back(frame.at(r));
  return values;
}

}  // namespace music
