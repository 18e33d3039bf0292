// A 640 x 400 picture of eight vertical colour bars of different widths, what it gives in
// each mode, and BMP files of pictures for the import through the host's reader.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Black, blue, red, magenta, green, cyan, yellow, white, in components near the CPC's levels;
// widths in pixels, all multiples of 8 (whole screen bytes).
constexpr uint32_t kBarColours[8] = {0x101010, 0x0000FF, 0xFF2000, 0xE010FF,
                                     0x00FF00, 0x00FFE0, 0xFFFF00, 0xFFFFFF};
constexpr int kBarWidths[8] = {40, 120, 64, 96, 56, 104, 72, 88};

inline std::vector<uint32_t> colourBars() {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 400; ++y) {
    for (int bar = 0; bar < 8; ++bar) pixels.insert(pixels.end(), kBarWidths[bar], kBarColours[bar]);
  }
  return pixels;
}

inline int colourBarAt(int column) {
  int bar = 0;
  for (int end = kBarWidths[0] / 8; column >= end; end += kBarWidths[bar] / 8) ++bar;
  return bar;
}

// The most frequent colours by pen: blue (120 wide), cyan, magenta, white, yellow, red,
// green, black; pens beyond them black.
inline std::vector<int> colourBarInks(int mode) {
  const std::vector<int> all{2, 20, 8, 26, 24, 6, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const int pens = mode == 0 ? 16 : mode == 1 ? 4 : 2;
  std::vector<int> inks(16, 0);
  for (int pen = 0; pen < pens; ++pen) inks[pen] = all[pen];
  return inks;
}

// Each bar's byte, worked out by hand: in mode 0 every bar has its own pen; in mode 1 black
// and blue take blue's pen, red and magenta magenta's, green and cyan cyan's, yellow and
// white white's; in mode 2 the first four take blue, the others cyan.
inline uint8_t colourBarByte(int mode, int column) {
  static constexpr uint8_t kBytes[3][8] = {
      {0xFC, 0x00, 0xF0, 0x0C, 0x3C, 0xC0, 0x30, 0xCC},
      {0x00, 0x00, 0x0F, 0x0F, 0xF0, 0xF0, 0xFF, 0xFF},
      {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
  };
  return kBytes[mode][colourBarAt(column)];
}

// A 24-bit BMP file, lines stored bottom first as the format has them.
inline void writeBmpFile(const std::string& path, const std::vector<uint32_t>& pixels, int width,
                         int height) {
  const int rowBytes = (width * 3 + 3) & ~3;
  const uint32_t imageSize = uint32_t(rowBytes * height);
  std::vector<uint8_t> file;
  const auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file.push_back(uint8_t(value >> (8 * i)));
  };
  put('B' | 'M' << 8, 2);
  put(54 + imageSize, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(uint32_t(width), 4);
  put(uint32_t(height), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(imageSize, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) put(pixels[size_t(y) * width + x], 3);
    for (int pad = width * 3; pad < rowBytes; ++pad) file.push_back(0);
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              std::streamsize(file.size()));
}
