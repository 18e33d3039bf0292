// The debugger panel's two lines, patched in place from the register file.
#include "ui/debugger.h"

#include "ui/disassembler.h"
#include "z80/z80.h"

char debuggerLine1[kDebuggerLineLength + 1] =
    " PC=     SP=     AF=     BC=     DE=     HL=     IX=     IY=     IR=     ";
char debuggerLine2[kDebuggerLineLength + 1] =
    "                 AF=     BC=     DE=     HL=                             ";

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

void updateDebuggerLines(Cpc& c) {
  formatHexWord(debuggerLine1 + 4, c.z80.PC);
  formatHexWord(debuggerLine1 + 12, c.z80.SP);
  formatHexWord(debuggerLine1 + 20, c.z80.AF);
  formatHexWord(debuggerLine1 + 28, c.z80.BC);
  formatHexWord(debuggerLine1 + 36, c.z80.DE);
  formatHexWord(debuggerLine1 + 44, c.z80.HL);
  formatHexWord(debuggerLine1 + 52, c.z80.IX);
  formatHexWord(debuggerLine1 + 60, c.z80.IY);
  formatHexByte(debuggerLine1 + 68, c.z80.I);
  formatHexByte(debuggerLine1 + 70, c.z80.R);

  for (const FlagColumn& flag : kFlagColumns) {
    debuggerLine2[flag.column] = (c.z80.F & flag.mask) ? flag.letter : '.';
  }
  formatHexWord(debuggerLine2 + 20, c.z80.AF2);
  formatHexWord(debuggerLine2 + 28, c.z80.BC2);
  formatHexWord(debuggerLine2 + 36, c.z80.DE2);
  formatHexWord(debuggerLine2 + 44, c.z80.HL2);
  disassembleAt(c, c.z80.PC, debuggerLine2);
}
