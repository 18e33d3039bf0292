// The BMP reader takes no header at its word: a picture whose pixels cannot be in its file is
// refused before anything of the claimed size is allocated, and a FIFO is refused at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap_colour_bars.h"
#include "support/paths.h"
#ifdef VIREON_SDL_BITMAP
#include "platform/sdl_bitmap.h"
#endif

namespace {

namespace fs = std::filesystem;

struct Claim {
  const char* name;
  int width;
  int height;
  int packing;  // the compression field: 0 plain, 1 run-length packed 8-bit
  bool read;
};

// A 16 x 10 picture of 24 bits (1 KB), its header then rewritten to claim the size given.
const Claim kClaims[] = {
    {"TheTruth", 16, 10, 0, true},
    {"TopDown", 16, -10, 0, true},
    {"Huge", 8192, 8192, 0, false},
    {"OneRowTooMany", 16, 11, 0, false},
    {"WiderThanTheFile", 640, 400, 0, false},
    {"HugePacked", 8192, 8192, 1, false},
};

class BitmapClaim : public ::testing::TestWithParam<Claim> {};

void putField(std::vector<char>& bytes, size_t at, int value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> 8 * i);
}

TEST_P(BitmapClaim, IsReadOnlyWhenTheFileHoldsItsPixels) {
#ifndef VIREON_SDL_BITMAP
  GTEST_SKIP() << "built without SDL2: no BMP reader";
#else
  const Claim& claim = GetParam();
  const fs::path folder = makeShortTempDirectory();
  const fs::path path = folder / "picture.bmp";
  writeBmpFile(path, std::vector<uint32_t>(16 * 10, 0x123456), 16, 10);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  putField(bytes, 18, claim.width);
  putField(bytes, 22, claim.height);
  putField(bytes, 30, claim.packing);
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  EXPECT_EQ(loadSdlBitmap(path.c_str(), &pixels, &width, &height), claim.read ? 1 : 0);
  if (claim.read) {
    EXPECT_EQ(width, 16);
    EXPECT_EQ(pixels.size(), 160u);
  } else {
    EXPECT_TRUE(pixels.empty()) << "nothing allocated";
  }
  fs::remove_all(folder);
#endif
}

INSTANTIATE_TEST_SUITE_P(Claims, BitmapClaim, ::testing::ValuesIn(kClaims),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapReader, RefusesAFifoAtOnce) {
#ifndef VIREON_SDL_BITMAP
  GTEST_SKIP() << "built without SDL2: no BMP reader";
#else
  const fs::path folder = makeShortTempDirectory();
  const fs::path path = folder / "picture.bmp";
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  EXPECT_EQ(loadSdlBitmap(path.c_str(), &pixels, &width, &height), 0);
  fs::remove_all(folder);
#endif
}

}  // namespace
