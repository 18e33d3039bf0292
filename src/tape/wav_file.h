// WAV files of the cassette: the layout of a PCM file read chunk by chunk, its frames turned
// into the 8-bit unsigned mono samples the tape input thresholds, and the header of a
// recording.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kWavHeaderSize = 44;
// The most sample bytes a WAV file holds: its RIFF size, 36 more, is a 32-bit field.
constexpr uint32_t kLargestWavData = 0xFFFFFFFFu - (kWavHeaderSize - 8);

struct WavLayout {
  int rate;          // frames per second
  int channels;      // 1 or 2
  int sampleBytes;   // 1 (unsigned) or 2 (signed, little-endian)
  int frameBytes;    // channels * sampleBytes
  long dataStart;    // file offset of the first frame
  long dataEnd;      // file offset after the last whole frame present in the file
};

// Walks the RIFF chunks of the file's bytes for "fmt " and "data". false when the file is no
// PCM WAV of 8 or 16 bits, mono or stereo, with a rate above 0.
bool readWavLayout(const uint8_t* bytes, size_t length, WavLayout& layout);
// Mixes count frames of raw bytes into unsigned 8-bit samples, 128 the centre.
void convertWavFrames(const WavLayout& layout, const uint8_t* raw, int count, uint8_t* samples);
// The 44-byte header of an 8-bit mono PCM recording of dataLength bytes (at most
// kLargestWavData).
void buildWavHeader(uint8_t* header, int rate, uint32_t dataLength);
