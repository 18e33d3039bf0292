// Reading the desktop program's window back: the CPC's text screen through the firmware's
// character matrix, and status texts drawn again with the program's own font to compare.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/desktop_session.h"
#include "platform/sdl_text.h"
#include "video/screen_text.h"

namespace desktop {

constexpr char kTitle[] = "Vireon - Version 0.1an (Build May 14 2007)";
constexpr int kFontOffset = 0x3800;  // the character matrix in the lower ROM
constexpr int kFontSize = 2048;

// With the firmware's CRTC values the text starts on picture line 41, 32 mode-1 pixels in;
// each mode-1 pixel is 2 x 2 picture pixels, of which the lower row is lit.
constexpr int kTextLeft = 64;
constexpr int kTextTop = 81;
constexpr int kTextRows = 25;
constexpr int kTextColumns = 40;

inline std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Picture {
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // The window could be read whole: a window changing size may not be.
  bool complete() const { return pixels.size() == static_cast<size_t>(width) * height; }
};

inline Picture grab(const XvfbServer& x, Window window) {
  Picture picture;
  picture.pixels = x.grab(window, picture.width, picture.height);
  return picture;
}

// Where the CPC picture sits in the window: its top-left corner and its whole-number scale.
struct PicturePlace {
  int left = 0;
  int top = 0;
  int scale = 1;
};

// The CPC's mode-1 text screen read back from the window, one line per character row.
inline std::vector<std::string> screenLines(const Picture& picture, const std::string& font,
                                            PicturePlace place = {}) {
  std::vector<std::string> lines;
  const int s = place.scale;
  if (!picture.complete() || picture.width < place.left + (kTextLeft + kTextColumns * 16) * s ||
      picture.height < place.top + (kTextTop + kTextRows * 16) * s) {
    return lines;
  }
  const auto* glyphs = reinterpret_cast<const uint8_t*>(font.data());
  for (int row = 0; row < kTextRows; ++row) {
    std::string line;
    for (int column = 0; column < kTextColumns; ++column) {
      CharacterCell cell;
      for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
          cell[i][j] = picture.at(place.left + (kTextLeft + column * 16 + j * 2) * s,
                                  place.top + (kTextTop + row * 16 + i * 2) * s);
        }
      }
      const int code = matchCharacter(cell, glyphs);
      line += code < 0 ? '?' : (code >= 32 && code < 127) ? static_cast<char>(code) : '.';
    }
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

inline bool hasLine(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const std::string& line : lines) {
    if (line == wanted) return true;
  }
  return false;
}

inline bool mentions(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const std::string& line : lines) {
    if (line.find(wanted) != std::string::npos) return true;
  }
  return false;
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct TextComparison {
  int differences = 0;  // pixels where the window differs from the reference
  int litPixels = 0;    // pixels of the reference brighter than mid-grey
};

// Draws text as the program does, with the same font at the same place, and compares the
// first rows of its cells with the window's picture; with a place, (x, y) is in the picture
// shown there at its scale, each pixel of the text a block of the window's.
inline TextComparison compareText(const Picture& picture, int cellHeight, int x, int y,
                                  const char* text, int rows, PicturePlace place = {}) {
  TextComparison result;
  TTF_Font* font = picture.complete() ? openFixedFont(cellHeight) : nullptr;
  if (!font) {
    result.differences = -1;
    return result;
  }
  SDL_Surface* reference =
      SDL_CreateRGBSurfaceWithFormat(0, picture.width, picture.height, 32, SDL_PIXELFORMAT_RGB888);
  SDL_FillRect(reference, nullptr, SDL_MapRGB(reference->format, 0x10, 0x10, 0x10));
  drawText(reference, font, x, y, text, 0xFFFFFF, 0x101010);
  int width = 0;
  int height = 0;
  TTF_SizeUTF8(font, text, &width, &height);
  const int s = place.scale;
  for (int py = y; py < y + rows && place.top + (py + 1) * s <= picture.height; ++py) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(reference->pixels) + py * reference->pitch);
    for (int px = x; px < x + width && place.left + (px + 1) * s <= picture.width; ++px) {
      const uint32_t expected = row[px] & 0xFFFFFF;
      for (int k = 0; k < s * s; ++k) {
        if (picture.at(place.left + px * s + k % s, place.top + py * s + k / s) != expected) ++result.differences;
      }
      if ((expected & 0xFF) > 0x80) ++result.litPixels;
    }
  }
  SDL_FreeSurface(reference);
  closeFixedFont(font);
  return result;
}

}  // namespace desktop
