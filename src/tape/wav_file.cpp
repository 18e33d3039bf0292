/*
 * Reads and writes the byte layout of WAV files. acceptFormat fills a WavLayout while
 * readWavLayout walks the chunks, and convertWavFrames then relies on that layout's channel count
 * and sample size. buildWavHeader goes the other way and shares only the little-endian helpers and
 * format constants.
 */
#include "tape/wav_file.h"

#include <cstring>

namespace {

constexpr int kChunkHeaderSize = 8;
constexpr int kRiffHeaderSize = 12;
constexpr int kFormatSize = 16;
constexpr int kPcm = 1;

uint32_t littleEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

void putLittleEndian(uint8_t* bytes, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool acceptFormat(const uint8_t* format, WavLayout& layout) {
  const uint32_t encoding = littleEndian(format, 2);
  layout.channels = static_cast<int>(littleEndian(format + 2, 2));
  layout.rate = static_cast<int>(littleEndian(format + 4, 4));
  const uint32_t blockAlign = littleEndian(format + 12, 2);
  // The layout is filled before the verdict, so after a false result it holds the refused values.
  const uint32_t bits = littleEndian(format + 14, 2);
  layout.sampleBytes = static_cast<int>(bits / 8);
  layout.frameBytes = layout.channels * layout.sampleBytes;
  return encoding == kPcm && (layout.channels == 1 || layout.channels == 2) &&
         (bits == 8 || bits == 16) && blockAlign == static_cast<uint32_t>(layout.frameBytes) &&
         layout.rate > 0;
}

}  // namespace

bool readWavLayout(const uint8_t* bytes, size_t size, WavLayout& layout) {
  const long length = static_cast<long>(size);
  if (length < kRiffHeaderSize || std::memcmp(bytes, "RIFF", 4) != 0 ||
      std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    return false;
  }
  bool formatSeen = false;
  long offset = kRiffHeaderSize;
  // A chunk whose 8-byte header does not fit ends the walk.
  while (offset + kChunkHeaderSize <= length) {
    const uint8_t* chunk = bytes + offset;
    const long size = littleEndian(chunk + 4, 4);
    const long body = offset + kChunkHeaderSize;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < kFormatSize || body + kFormatSize > length ||
          !acceptFormat(bytes + body, layout)) {
        return false;
      }
      formatSeen = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The data can be measured only once the format has given frameBytes, which divides below.
      if (!formatSeen) return false;
      // A cut file plays what it holds.
      const long end = size > length - body ? length : body + size;
      layout.dataStart = body;
      // Rounds down to whole frames: 10 bytes of 4-byte frames count as 8.
      layout.dataEnd = body + (end - body) / layout.frameBytes * layout.frameBytes;
      return true;
    }
    // A chunk of 5 bytes is stepped over as 6.
    offset = body + size + (size & 1);  // chunks are padded to even lengths
  }
  return false;
}

void convertWavFrames(const WavLayout& layout, const uint8_t* raw, int count, uint8_t* samples) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* frame = raw + i * layout.frameBytes;
    int sum = 0;
    // Summing in int avoids overflow before the mean: 200 and 100 give 150. A 16-bit high byte of
    // 0x80 becomes 0, and 0x7F becomes 255.
    for (int channel = 0; channel < layout.channels; ++channel) {
      // A 16-bit sample's high byte, centred on 128, stands on the 8-bit scale.
      sum += layout.sampleBytes == 1
                 ? frame[channel]
                 : static_cast<int8_t>(frame[2 * channel + 1]) + 128;
    }
    samples[i] = static_cast<uint8_t>(sum / layout.channels);
  }
}

// The caller provides room for 44 bytes.
void buildWavHeader(uint8_t* header, int rate, uint32_t dataLength) {
  std::memcpy(header, "RIFF", 4);
  // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36 plus the data.
  putLittleEndian(header + 4, dataLength + 36, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  putLittleEndian(header + 16, kFormatSize, 4);
  putLittleEndian(header + 20, kPcm, 2);
  putLittleEndian(header + 22, 1, 2);
  putLittleEndian(header + 24, static_cast<uint32_t>(rate), 4);
  // Bytes per second equal the rate, because a frame is one byte.
  putLittleEndian(header + 28, static_cast<uint32_t>(rate), 4);
  putLittleEndian(header + 32, 1, 2);
  putLittleEndian(header + 34, 8, 2);
  std::memcpy(header + 36, "data", 4);
  putLittleEndian(header + 40, dataLength, 4);
}
