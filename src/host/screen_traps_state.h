// The state of one run's screen traps: the packing options, the screen that changes are
// found against, the frame stream, and the traps' host copies.
#pragma once
#include <cstdint>
#include <cstdio>

#include "host/bitmap_import.h"
#include "host/packed_screen.h"
#include "host/packed_stream.h"

constexpr int kAddressSpace = 65536;
constexpr int kFrameBufferSize = 32768;

struct FrameStream {
  std::FILE* file;
  int lineBytes;  // at most a screen line
  int lineCount;  // at most the screen's lines
  int blockSize;  // at most the frame buffer
  uint8_t buffer[kFrameBufferSize];
};

struct ScreenTraps {
  // Packing options, set by ED 0B: windows gathered line by line, and a header of screen
  // offsets in place of corners.
  int lineOrder;
  int offsetHeader;
  // The copy of screen memory that ED 05 and ED 08 compare with; zero at start-up.
  uint8_t referenceScreen[kScreenMemorySize];
  FrameStream frameStream;
  int importRunning;
  // Host copies: a stream as far as the address space reaches from its start, the bytes to
  // pack or unpacked, the packed result, the screen and the inverted frame.
  uint8_t streamCopy[kAddressSpace];
  uint8_t blockBuffer[kPackInputLimit];
  uint8_t packedBuffer[packedSizeBound(kPackInputLimit)];
  uint16_t windowOrder[kScreenBytes];
  uint8_t screenCopy[kScreenMemorySize];
  uint32_t conversionSurface[kSurfacePixels];
  uint8_t invertedScreen[kScreenMemorySize];
};
