// The debugger panel's two lines, patched in place from the register file.
#include "ui/debugger.h"

#include "ui/disassembler.h"
#include "z80/z80.h"

namespace {

// Flag letters by column of line 2; bits 5 and 3 have no column.
struct FlagColumn {
  int column;
  uint8_t mask;
  char letter;
};
constexpr FlagColumn kFlagColumns[] = {
    {1, 0x80, 'S'}, {2, 0x40, 'Z'}, {4, 0x10, 'H'}, {6, 0x04, 'V'}, {7, 0x02, 'N'}, {8, 0x01, 'C'},
};

}  // namespace

void updateDebuggerLines(Cpc& c, DebuggerLines& lines) {
  formatHexWord(lines.line1 + 4, c.z80.PC);
  formatHexWord(lines.line1 + 12, c.z80.SP);
  formatHexWord(lines.line1 + 20, c.z80.AF);
  formatHexWord(lines.line1 + 28, c.z80.BC);
  formatHexWord(lines.line1 + 36, c.z80.DE);
  formatHexWord(lines.line1 + 44, c.z80.HL);
  formatHexWord(lines.line1 + 52, c.z80.IX);
  formatHexWord(lines.line1 + 60, c.z80.IY);
  formatHexByte(lines.line1 + 68, c.z80.I);
  formatHexByte(lines.line1 + 70, c.z80.R);

  for (const FlagColumn& flag : kFlagColumns) {
    lines.line2[flag.column] = (c.z80.F & flag.mask) ? flag.letter : '.';
  }
  formatHexWord(lines.line2 + 20, c.z80.AF2);
  formatHexWord(lines.line2 + 28, c.z80.BC2);
  formatHexWord(lines.line2 + 36, c.z80.DE2);
  formatHexWord(lines.line2 + 44, c.z80.HL2);
  disassembleAt(c, c.z80.PC, lines.line2);
}
