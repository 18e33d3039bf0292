/*
 * Turns the picture held in ram back into text by comparing 8x8 blocks of pens with the font in
 * the lower ROM. appendScreenText sizes the displayed area from the CRTC registers, collects each
 * block through screenPen and hands it to matchCharacter, which reduces it to eight bit rows for
 * searchFont. Registers, mode and ram are read as they stand at the call, and the frame buffer
 * plays no part.
 */
#include "video/screen_text.h"

#include "bus/memory.h"
#include "video/crtc.h"
#include "video/render.h"

namespace {

constexpr int kFontOffset = 0x3800;
constexpr int kUnmatched = '?';
constexpr int kUnprintable = '.';

bool glyphMatches(const uint8_t* glyph, const uint8_t (&bits)[8], uint8_t invert) {
  for (int row = 0; row < 8; ++row) {
    if (glyph[row] != (bits[row] ^ invert)) return false;
  }
  return true;
}

// Printable characters first, so a blank reads as a blank rather than as a graphic twin.
int searchFont(const uint8_t (&bits)[8], const uint8_t* font) {
  for (int k = 0; k < 256; ++k) {
    const int code = (k + 32) & 0xFF;
    const uint8_t* glyph = font + code * 8;
    // The inverse is tried too, since the caller takes the top left pixel as background even where
    // the glyph has ink there.
    if (glyphMatches(glyph, bits, 0x00) || glyphMatches(glyph, bits, 0xFF)) return code;
  }
  return -1;
}

int pixelsPerByte(int mode) { return mode == 1 ? 4 : mode == 2 ? 8 : 2; }

struct ScreenGeometry {
  int mode;
  int widthPixels;
  int heightLines;
  int linesPerRow;
};

// The pen of pixel x of line y of the displayed area, addressed as the CRTC scans it.
uint32_t screenPen(Cpc& c, const ScreenGeometry& screen, int x, int y) {
  const int perByte = pixelsPerByte(screen.mode);
  const int byteColumn = x / perByte;
  const int row = y / screen.linesPerRow;
  const int raster = y % screen.linesPerRow;
  const int r12 = c.crtc.CrtcRegisters[12] & 0xFF;
  const uint32_t base = static_cast<uint32_t>(((r12 & 0x30) << 1 | (r12 & 0x0F)) << 8);
  const uint32_t rowStart = base + static_cast<uint32_t>((c.crtc.CrtcRegisters[13] & 0xFF) +
                                                         row * c.crtc.CrtcRegisters[1]);
  // Two bytes per CRTC address: R12 = 0x30 and R13 = 0 give base 0x6000, hence byte 0xC000.
  uint32_t address = (rowStart + byteColumn / 2) * 2;
  // A carry out of the 12-bit offset lands in bit 13, which the raster is about to overwrite, so
  // it is passed on to the 16K page first.
  if (address & 0x2000) address += 0x4000;
  address = (address & ~0x3800u) | static_cast<uint32_t>(raster << 11);
  address += byteColumn % 2;
  const uint8_t value = address < sizeof(c.ram) ? c.ram[address] : 0;
  // Scales to the table's 8 pixels: in mode 1, pixel 3 of a byte looks up entry 6.
  return static_cast<uint32_t>(PixelPenTable[screen.mode][value][(x % perByte) * (8 / perByte)]);
}

}  // namespace

int matchCharacter(const CharacterCell& cell, const uint8_t* font) {
  const uint32_t first = cell[0][0];
  uint32_t second = first;
  uint8_t bits[8] = {};
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      const uint32_t value = cell[row][column];
      if (value == first) continue;
      // second equal to first means no other pen has been met yet; a third pen rules out a match.
      if (second == first) second = value;
      if (value != second) return -1;
      bits[row] |= static_cast<uint8_t>(0x80 >> column);
    }
  }
  return searchFont(bits, font);
}

// Written into the caller's text, with no string of its own, so that nothing here needs
// unwinding.
void appendScreenText(Cpc& c, std::string& text) {
  const int r1 = c.crtc.CrtcRegisters[1];
  const int r6 = c.crtc.CrtcRegisters[6];
  const int r9 = c.crtc.CrtcRegisters[9];
  // R9 of at least 0 keeps linesPerRow above zero, as screenPen divides by it.
  if (r1 <= 0 || r6 <= 0 || r9 < 0) return;
  ScreenGeometry screen;
  screen.mode = c.gateArray.activeScreenMode & 3;
  screen.widthPixels = r1 * 2 * pixelsPerByte(screen.mode);
  screen.linesPerRow = r9 + 1;
  screen.heightLines = r6 * screen.linesPerRow;

  const uint8_t* font = c.roms->lower + kFontOffset;
  for (int top = 0; top + 8 <= screen.heightLines; top += 8) {
    const size_t lineStart = text.size();
    for (int left = 0; left + 8 <= screen.widthPixels; left += 8) {
      CharacterCell cell;
      for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
          cell[row][column] = screenPen(c, screen, left + column, top + row);
        }
      }
      const int code = matchCharacter(cell, font);
      text += static_cast<char>(code < 0 ? kUnmatched : code >= 32 && code < 127 ? code
                                                                                  : kUnprintable);
    }
    // Trimming stops at lineStart, so text from earlier lines or the caller stays and a blank line
    // leaves just its newline.
    size_t end = text.size();
    while (end > lineStart && text[end - 1] == ' ') --end;
    text.resize(end);
    text += '\n';
  }
}
