// The debugger panel: two text lines with every register, the flags and the instruction at PC.
#pragma once
#include <cstdint>

#include "ui/debugger_state.h"

struct Cpc;

// Where the window draws the lines, 12 pixels apart, and in which colours (0x00RRGGBB):
// white on an opaque dark grey.
constexpr int kDebuggerTextX = 20;
constexpr int kDebuggerLine1Y = 530;
constexpr int kDebuggerLine2Y = 542;
constexpr uint32_t kDebuggerTextColour = 0x00FFFFFF;
constexpr uint32_t kDebuggerBackgroundColour = 0x00101010;

// Patches both lines from the register file and disassembles the instruction at PC.
void updateDebuggerLines(Cpc& c, DebuggerLines& lines);
