// The WAV tape reader: the file is opened as F9 opens it and played while the motor turns.
#include <cstring>

#include "fuzz_support.h"
#include "tape/wav_file.h"

namespace {

FuzzInput wavFile(int channels, int bits, int rate, int frames, bool extraChunk) {
  const int blockAlign = channels * bits / 8;
  FuzzInput bytes;
  appendBytes(bytes, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 36 for the rest of a plain header, 12 for the
  // LIST chunk (8 of header, 4 of content). The mono seed gives 36 + 12 + 400 = 448.
  appendLittleEndian(bytes, 36 + (extraChunk ? 12 : 0) + frames * blockAlign, 4);
  appendBytes(bytes, "WAVEfmt ", 8);
  appendLittleEndian(bytes, 16, 4);
  appendLittleEndian(bytes, 1, 2);
  appendLittleEndian(bytes, channels, 2);
  appendLittleEndian(bytes, rate, 4);
  appendLittleEndian(bytes, rate * blockAlign, 4);
  appendLittleEndian(bytes, blockAlign, 2);
  appendLittleEndian(bytes, bits, 2);
  // Placed before the samples, so a reader that expects them at byte 44 finds this chunk instead.
  if (extraChunk) {
    appendBytes(bytes, "LIST", 4);
    appendLittleEndian(bytes, 4, 4);
    appendBytes(bytes, "INFO", 4);
  }
  appendBytes(bytes, "data", 4);
  appendLittleEndian(bytes, frames * blockAlign, 4);
  // The level flips every 8 bytes whatever the format: 2 frames in 16-bit stereo, 8 in 8-bit mono.
  for (int i = 0; i < frames * blockAlign; ++i) bytes.push_back((i / 8) % 2 ? 0xE0 : 0x20);
  return bytes;
}

}  // namespace

std::vector<FuzzInput> fuzzSeeds() {
  // The 44 bytes are room for the header; samples are appended behind it.
  FuzzInput recorded(44);
  buildWavHeader(recorded.data(), 11025, 600);
  for (int i = 0; i < 600; ++i) recorded.push_back(i % 10 < 5 ? 0x10 : 0xF0);
  return {recorded, wavFile(2, 16, 44100, 500, false), wavFile(1, 8, 22050, 400, true)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quietHost();
  playTapeFile(data, size, "tape.wav");
  return 0;
}
