// The debugger window shown while the machine is stopped: the disassembly around PC with
// the labels and breakpoints, the registers, the stack, a memory view, the chips' registers
// and an input line, as rows of text; and what its keys do. The host draws the rows and
// hands over the keys: nothing here draws.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/debugger_state.h"

struct Cpc;

// Rows of the panel, drawn from the top of the picture, 12 pixels apart, above the two
// debugger lines (ui/debugger.h).
constexpr int kPanelRows = 42;
constexpr int kPanelColumns = 122;
constexpr int kPanelTop = 4;
constexpr int kPanelRowPitch = 12;
constexpr int kCodeRows = 28;
constexpr int kMemoryRows = 8;
// The rows the window's parts start at, and the right-hand column.
constexpr int kCodeRow = 1;
constexpr int kRightColumn = 58;
constexpr int kMemoryRow = 31;
constexpr int kInputRow = 41;
constexpr uint32_t kPanelHighlightColour = 0x00C0C0C0;
constexpr uint32_t kPanelHighlightTextColour = 0x00101010;

// Characters shown inverted: the code cursor, the selected register, the memory cursor,
// the pane that has the keys.
struct PanelMark {
  int row;
  int column;
  int length;
};

struct DebuggerView {
  std::vector<std::string> rows;  // kPanelRows of them, ASCII
  std::vector<PanelMark> marks;
};

// The keys that are no characters; the characters come through debuggerText.
enum class DebuggerKey : uint8_t {
  up, down, left, right, pageUp, pageDown, tab, enter, space, escape, backspace,
};

// Each time the machine has stopped or stepped: the code cursor goes to a PC that moved,
// and the memory view to the register it follows.
void followMachine(Cpc& c, DebuggerState& d);
DebuggerView composeDebuggerView(Cpc& c, const DebuggerState& d);

// A key or typed characters (UTF-8; only ASCII acts). A command that sets the machine
// running (continue, the steps through the breakpoint engine) has the status area drawn
// again, as F6 does.
void debuggerKey(Cpc& c, DebuggerState& d, DebuggerKey key);
void debuggerText(Cpc& c, DebuggerState& d, const char* text);

// The registers the window edits, in its order, by name, and their values.
constexpr int kEditableRegisters = 14;
const char* registerName(int index);
uint16_t editableRegisterValue(const Cpc& c, int index);
void setEditableRegister(Cpc& c, int index, uint16_t value);

// Labels read from a symbol file, for the disassembly and the addresses typed; 0 when the
// file cannot be read (nothing changes then). Each line of another shape is told on stderr.
int loadSymbolFile(DebuggerState& d, const char* path);
