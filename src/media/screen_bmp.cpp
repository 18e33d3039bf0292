#include "media/screen_bmp.h"

#include "hostio/platform.h"
#include "hostio/user_file.h"

namespace {

void putLittleEndian(uint8_t* out, uint32_t value, int size) {
  for (int k = 0; k < size; k++) out[k] = static_cast<uint8_t>(value >> (8 * k));
}

// The BMP header of the frame buffer: 32 bits a pixel, rows from the bottom up.
void fillBmpHeader(uint8_t* header, uint32_t headerSize) {
  putLittleEndian(header + 2, headerSize + sizeof(FramePixels), 4);
  putLittleEndian(header + 10, headerSize, 4);
  putLittleEndian(header + 14, 40, 4);
  putLittleEndian(header + 18, kFrameWidth, 4);
  putLittleEndian(header + 22, kFrameHeight, 4);
  putLittleEndian(header + 26, 1, 2);
  putLittleEndian(header + 28, 32, 2);
}

}  // namespace

// Written through a temporary file so that a full disc leaves neither a cut picture nor an
// empty one, and an earlier picture of the same name stays whole.
int saveScreenBmp(const FramePixels& frameBuffer, const char* path) {
  ReplacedFile file;
  if (!beginReplacingFile(path, &file)) {
    showFileFailure(TextId::createError, path, file.reason);
    return 0;
  }
  constexpr uint32_t kHeaderSize = 54;
  uint8_t header[kHeaderSize] = {'B', 'M'};
  fillBmpHeader(header, kHeaderSize);
  const bool written = writeReplacingFile(&file, header, sizeof(header)) &&
                       writeReplacingFile(&file, frameBuffer, sizeof(frameBuffer));
  if (!finishReplacingFile(&file, written)) {
    showFileFailure(TextId::writeError, path, file.reason);
    return 0;
  }
  return 1;
}
