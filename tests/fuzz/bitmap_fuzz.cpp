// The bitmap import: a BMP file read by the platform's reader, fitted to the surface,
// converted and laid out as screen bytes. The input is the mode (first byte), the length of
// the option text (second byte), the option text, then the file.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "host/bitmap_import.h"
#include "platform/sdl_bitmap.h"

namespace {

uint32_t surface[kSurfacePixels];
uint8_t screen[16384];

FuzzInput bmpFile(int width, int height, int bits, const std::string& options, int mode) {
  const int rowBytes = (width * bits / 8 + 3) & ~3;
  const int paletteBytes = bits <= 8 ? 4 << bits : 0;
  FuzzInput bytes = {static_cast<uint8_t>(mode), static_cast<uint8_t>(options.size())};
  appendBytes(bytes, options.data(), options.size());
  appendBytes(bytes, "BM", 2);
  appendLittleEndian(bytes, 54 + paletteBytes + rowBytes * height, 4);
  appendLittleEndian(bytes, 0, 4);
  appendLittleEndian(bytes, 54 + paletteBytes, 4);
  appendLittleEndian(bytes, 40, 4);
  appendLittleEndian(bytes, width, 4);
  appendLittleEndian(bytes, height, 4);
  appendLittleEndian(bytes, 1, 2);
  appendLittleEndian(bytes, bits, 2);
  for (int i = 0; i < 6; ++i) appendLittleEndian(bytes, 0, 4);
  for (int i = 0; i < paletteBytes; ++i) bytes.push_back(static_cast<uint8_t>(i * 29));
  for (int i = 0; i < rowBytes * height; ++i) bytes.push_back(static_cast<uint8_t>(i * 13 + i / 7));
  return bytes;
}

// A small picture whose header claims a larger size (and a packing), which its file cannot
// hold: refused before anything of that size is allocated.
FuzzInput claimingMore(int width, int height, int packing) {
  FuzzInput bytes = bmpFile(16, 10, 8, "", 1);
  constexpr size_t kFile = 2;  // after the mode and the empty option text
  for (int i = 0; i < 4; ++i) {
    bytes[kFile + 18 + i] = static_cast<uint8_t>(width >> 8 * i);
    bytes[kFile + 22 + i] = static_cast<uint8_t>(height >> 8 * i);
    bytes[kFile + 30 + i] = static_cast<uint8_t>(packing >> 8 * i);
  }
  return bytes;
}

}  // namespace

std::vector<FuzzInput> fuzzSeeds() {
  return {bmpFile(16, 10, 24, "", 1), bmpFile(33, 7, 8, "-L -T2 -P50", 0),
          bmpFile(64, 3, 1, "-A -DX16 -DY-8 -X3", 2), bmpFile(5, 40, 32, "-R50 -V150 -B0 -T3", 1),
          bmpFile(20, 20, 4, "-T1", 0), claimingMore(8192, 8192, 0), claimingMore(640, -400, 0),
          claimingMore(4096, 4096, 1)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size_t{data[1]} + 2 > size) return 0;
  const int mode = data[0] % 3;
  const std::string optionText(reinterpret_cast<const char*>(data + 2), data[1]);
  const size_t fileAt = 2 + size_t{data[1]};
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  if (!loadSdlBitmap(inputFile(data + fileAt, size - fileAt, "picture.bmp"), &pixels, &width,
                     &height)) {
    return 0;
  }
  if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height)) return 0;
  const ImportOptions options = parseImportOptions(optionText.c_str());
  fitPicture(pixels.data(), width, height, surface);
  const int inks[kPenCount] = {1, 24, 20, 6, 26, 0, 2, 8, 10, 12, 14, 16, 18, 22, 24, 16};
  int palette[kPenCount];
  convertSurface(surface, mode, options, inks, palette);
  writeScreenBytes(surface, mode, options, screen);
  return 0;
}
