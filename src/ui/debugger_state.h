// What the debugger window keeps between its keys: the labels, the pane with the keyboard,
// the cursors, the input line and the last search. The session holds one (shell/session.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media/symbols.h"

constexpr int kDebuggerLineLength = 73;

// The panel's two lines, terminated after column 72; the host draws them as they are.
struct DebuggerLines {
  char line1[kDebuggerLineLength + 1] =
      " PC=     SP=     AF=     BC=     DE=     HL=     IX=     IY=     IR=     ";
  char line2[kDebuggerLineLength + 1] =
      "                 AF=     BC=     DE=     HL=                             ";
};

enum class DebuggerPane : uint8_t { code, registers, memory };

// The input line's purpose; none while no line is open.
enum class DebuggerInput : uint8_t { none, breakpoint, jump, search, registerValue };

// The register the memory view starts at after each stop and step.
enum class MemoryFollow : uint8_t { none, pc, sp, hl, de, bc, ix, iy, count };

struct DebuggerState {
  DebuggerLines lines;
  SymbolTable symbols;
  DebuggerPane pane = DebuggerPane::code;
  uint16_t codeTop = 0;  // the first line of the disassembly
  uint16_t codeCursor = 0;
  // PC when the window last looked: the cursor goes to PC when the machine has moved.
  int seenPc = -1;
  int registerIndex = 0;  // of the registers the window edits
  uint16_t memoryTop = 0;  // the first byte of the memory view, a multiple of 16
  uint16_t memoryCursor = 0;
  MemoryFollow follow = MemoryFollow::none;
  int pendingNibble = -1;  // the first digit of a byte typed into the memory view
  DebuggerInput input = DebuggerInput::none;
  std::string inputText;
  std::vector<uint8_t> searchBytes;
  std::string message;  // the last command's answer, shown on the input line's row
  int hidden = 0;       // the panel put aside to show the CPC's picture
};
