// Reading the CPC screen back as text, by matching character cells against the ROM font.
#pragma once
#include <cstdint>
#include <string>

#include "machine/cpc.h"

// An 8 x 8 cell of values (pens or colours), row 0 at the top, column 0 at the left.
using CharacterCell = uint32_t[8][8];

// The code of the character whose glyph (font: 256 glyphs of 8 bytes, bit 7 leftmost) the
// cell shows in any two values, either way round; -1 if it shows none. A cell of one value
// reads as a blank.
int matchCharacter(const CharacterCell& cell, const uint8_t* font);

// The displayed area (start address from R12/R13, R1 x 2 bytes wide, R6 rows of R9 + 1
// lines, the current screen mode) as text, matched against the lower ROM's font: one line
// per character row, '?' for a cell that shows no character, '.' for a character outside
// printable ASCII, trailing blanks trimmed; appended to text.
void appendScreenText(Cpc& c, std::string& text);
inline std::string screenText(Cpc& c) {
  std::string text;
  appendScreenText(c, text);
  return text;
}
