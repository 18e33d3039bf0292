#include "platform/sdl_bitmap.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "hostio/user_file.h"

namespace {

// The import keeps 640 x 400 of a picture: larger ones are refused, before SDL allocates
// what a file's header claims (a few bytes can claim gigabytes).
constexpr int64_t kLargestPicture = int64_t(1) << 26;

// A run-length packed picture gives at most 255 pixels for each pair of bytes (its jumps aside,
// which real pictures hardly use).
constexpr int64_t kMostPackedPixelsPerByte = 128;
constexpr uint32_t kPackedRle8 = 1;
constexpr uint32_t kPackedRle4 = 2;

// The picture's size from the information header: 16-bit fields in the old 12-byte form,
// 32-bit ones (the height signed: negative for top-down) in the others. Its pixels must also
// fit in the file, so that a small file cannot make SDL allocate what its header claims.
bool sizeAcceptable(SDL_RWops* file) {
  constexpr size_t kSmallestHeader = 26;  // the file header and the old 12-byte form
  uint8_t header[34] = {};
  if (SDL_RWread(file, header, 1, sizeof header) < kSmallestHeader) return false;
  if (SDL_RWseek(file, 0, RW_SEEK_SET) != 0) return false;
  const auto field = [&](int at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | header[at + i];
    return value;
  };
  int64_t width;
  int64_t height;
  int64_t bits;
  uint32_t packing = 0;
  if (field(14, 4) == 12) {
    width = field(18, 2);
    height = field(20, 2);
    bits = field(24, 2);
  } else {
    width = int32_t(field(18, 4));
    height = int32_t(field(22, 4));
    bits = field(28, 2);
    packing = field(30, 4);
  }
  if (width <= 0 || height == 0 || width * std::llabs(height) > kLargestPicture) return false;
  const int64_t dataBytes = SDL_RWsize(file) - int64_t{field(10, 4)};
  const int64_t pixels = width * std::llabs(height);
  if (packing == kPackedRle8 || packing == kPackedRle4) {
    return pixels <= dataBytes * kMostPackedPixelsPerByte;
  }
  const int64_t rowBytes = (width * bits + 31) / 32 * 4;
  return rowBytes * std::llabs(height) <= dataBytes;
}

}  // namespace

int loadSdlBitmap(const char* path, std::vector<uint32_t>* pixels, int* width, int* height) {
  std::FILE* opened = openRegularFile(path, nullptr);
  if (!opened) return 0;
  SDL_RWops* file = SDL_RWFromFP(opened, SDL_TRUE);
  if (!file) {
    std::fclose(opened);
    return 0;
  }
  if (!sizeAcceptable(file)) {
    SDL_RWclose(file);
    return 0;
  }
  SDL_Surface* picture = SDL_LoadBMP_RW(file, 1);
  if (!picture) return 0;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_XRGB8888, 0);
  SDL_FreeSurface(picture);
  if (!converted) return 0;
  int loaded = 0;
  if (converted->w > 0 && converted->h > 0 && SDL_LockSurface(converted) == 0) {
    const size_t w = size_t(converted->w);
    const size_t h = size_t(converted->h);
    pixels->resize(w * h);
    const auto* rows = static_cast<const uint8_t*>(converted->pixels);
    for (size_t y = 0; y < h; ++y) {
      std::memcpy(pixels->data() + y * w, rows + y * size_t(converted->pitch), w * sizeof(uint32_t));
    }
    SDL_UnlockSurface(converted);
    *width = converted->w;
    *height = converted->h;
    loaded = 1;
  }
  SDL_FreeSurface(converted);
  return loaded;
}
