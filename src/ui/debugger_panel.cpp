/*
 * Composes the debugger panel as rows of text with highlighted marks, and turns keys and typed
 * characters into cursor moves, edits, breakpoints and run commands. DebuggerState carries the
 * cursors, focused pane, open input and message from one call to the next; composing reads it
 * without changing it. followMachine is the step that moves the cursors to a new PC or a followed
 * register, so it has to run before composing for the rows to show them. Keys and text both test
 * for an open input first, and while there is one they edit it instead of reaching the panes.
 */
#include "ui/debugger_panel.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/break_conditions.h"
#include "hostio/platform.h"
#include "machine/breakpoints.h"
#include "ui/disassembler.h"
#include "ui/texts.h"
#include "z80/z80.h"

namespace {

constexpr int kStackWords = 8;
constexpr int kStackRow = 10;
// The stack's eight words take rows 10 to 17, so row 18 stays blank above the chips, which run
// from here to row 28.
constexpr int kChipRow = 19;
constexpr int kBytesPerRow = 16;
// The 14 registers stand in two columns of seven; moveRegister's sideways step depends on there
// being just two.
constexpr int kRegisterRows = 7;
constexpr int kRegisterColumnWidth = 12;
constexpr int kLabelWidth = 12;
constexpr int kScratchLine = 80;  // what disassembleAt writes into

// Results longer than 255 characters are cut by vsnprintf, not overrun.
std::string format(const char* pattern, ...) {
  char text[256];
  va_list values;
  va_start(values, pattern);
  std::vsnprintf(text, sizeof text, pattern, values);
  va_end(values);
  return text;
}

// ---- the disassembly ----

struct CodeLine {
  // Instruction length in bytes, which composeCode adds to reach the next line.
  int length;
  std::string bytes;     // "3E 05"
  std::string mnemonic;  // "LD A,05", its addresses named when a label has them
};

// The addresses of the text that are four hex digits on their own take the label there.
std::string namedOperands(const DebuggerState& d, std::string text) {
  if (d.symbols.symbols.empty()) return text;
  // Lower-case letters are left out on purpose: the conversion below works only for 0-9 and A-F.
  const auto isHex = [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); };
  const auto isWordChar = [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
  };
  for (size_t k = 0; k + 4 <= text.size(); ++k) {
    // Four digits inside a longer word or number are no address, so the characters on both sides
    // are tested as well.
    if ((k > 0 && isWordChar(text[k - 1])) || (k + 4 < text.size() && isWordChar(text[k + 4]))) continue;
    if (!isHex(text[k]) || !isHex(text[k + 1]) || !isHex(text[k + 2]) || !isHex(text[k + 3])) continue;
    uint16_t address = 0;
    for (int digit = 0; digit < 4; ++digit) {
      const char ch = text[k + digit];
      address = uint16_t(address << 4 | (ch <= '9' ? ch - '0' : ch - 'A' + 10));
    }
    const Symbol* symbol = symbolAtOrBelow(d.symbols, address);
    // The lookup may return a symbol below the address; only an exact hit may replace the digits.
    if (symbol && symbol->address == address) {
      text.replace(k, 4, symbol->name);
      // Steps over the inserted name so that its own letters are not taken for an address. The
      // loop's increment then skips the character behind it, already known to be no word
      // character.
      k += symbol->name.size();
    }
  }
  return text;
}

CodeLine decode(Cpc& c, const DebuggerState& d, uint16_t address) {
  char line[kScratchLine + 1];
  // Blanks and a final zero come first, so the columns the disassembler leaves alone read as
  // spaces when the mnemonic is cut out.
  std::memset(line, ' ', kScratchLine);
  line[kScratchLine] = 0;
  CodeLine decoded{disassembleAt(c, address, line), {}, {}};
  for (int k = 0; k < decoded.length && k < 4; ++k) {
    if (k) decoded.bytes += ' ';
    decoded.bytes += format("%02X", readMemoryByte(c, uint16_t(address + k)));
  }
  std::string text(line + kMnemonicColumn, kMnemonicWidth);
  // For an all-blank field find_last_not_of gives npos, and npos + 1 is 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  decoded.mnemonic = namedOperands(d, text);
  return decoded;
}

// Only the returned length matters here; the text goes to a scratch line and is dropped. The
// address wraps from FFFF to 0000.
uint16_t nextInstruction(Cpc& c, uint16_t address) {
  char line[kScratchLine + 1];
  return uint16_t(address + disassembleAt(c, address, line));
}

// Code cannot be read backwards for sure: the nearest start, four bytes back at most, whose
// instruction ends where the line starts, else the byte before.
uint16_t previousInstruction(Cpc& c, uint16_t address) {
  // The longest distance is tried first. With 3E 00 before the address and no match at four or
  // three back, LD A,00 two back is taken before the NOP one back.
  for (int back = 4; back >= 1; --back) {
    const uint16_t start = uint16_t(address - back);
    if (nextInstruction(c, start) == address) return start;
  }
  return uint16_t(address - 1);
}

// Decodes down from codeTop, so an address in the middle of a listed instruction does not count as
// shown.
bool codeShows(Cpc& c, const DebuggerState& d, uint16_t address) {
  uint16_t line = d.codeTop;
  for (int row = 0; row < kCodeRows; ++row) {
    if (line == address) return true;
    line = nextInstruction(c, line);
  }
  return false;
}

// The cursor on a line of the disassembly: it moves the lines when it leaves them.
void placeCodeCursor(Cpc& c, DebuggerState& d, uint16_t address) {
  d.codeCursor = address;
  // A line already in view leaves codeTop alone, which keeps the listing still while stepping
  // through it.
  if (codeShows(c, d, address)) return;
  d.codeTop = address;
  // Two lines above it when they read back to it.
  for (int k = 0; k < 2; ++k) {
    const uint16_t above = previousInstruction(c, d.codeTop);
    // previousInstruction may have fallen back to the byte before. Starting the listing there
    // could decode past the cursor's address and lose its line, so the climb stops.
    if (nextInstruction(c, above) != d.codeTop) break;
    d.codeTop = above;
  }
}

// Gives the slot of the first used execution breakpoint at the address, or -1.
int breakpointAt(const Cpc& c, uint16_t address) {
  for (int slot = 0; slot < kBreakpointSlots; ++slot) {
    const ExecutionBreakpoint& e = c.breakpoints.execution[slot];
    if (e.used && e.address == address) return slot;
  }
  return -1;
}

// ---- the registers ----

struct EditableRegister {
  const char* name;
  int wide;
};
constexpr EditableRegister kRegisters[kEditableRegisters] = {
    {"AF", 1}, {"BC", 1}, {"DE", 1}, {"HL", 1}, {"IX", 1}, {"IY", 1}, {"I", 0},
    {"AF'", 1}, {"BC'", 1}, {"DE'", 1}, {"HL'", 1}, {"SP", 1}, {"PC", 1}, {"R", 0},
};

uint16_t* registerWord(Z80State& z, int index) {
  uint16_t* const words[] = {&z.AF, &z.BC, &z.DE, &z.HL, &z.IX, &z.IY, nullptr,
                             &z.AF2, &z.BC2, &z.DE2, &z.HL2, &z.SP, &z.PC, nullptr};
  return words[index];
}

// ---- the memory view ----

uint16_t followedAddress(const Cpc& c, MemoryFollow follow) {
  const Z80State& z = c.z80;
  switch (follow) {
    case MemoryFollow::pc: return z.PC;
    case MemoryFollow::sp: return z.SP;
    case MemoryFollow::hl: return z.HL;
    case MemoryFollow::de: return z.DE;
    case MemoryFollow::bc: return z.BC;
    case MemoryFollow::ix: return z.IX;
    case MemoryFollow::iy: return z.IY;
    default: return 0;
  }
}

const char* followName(MemoryFollow follow) {
  // Indexed by the enumerator's value, so the names have to keep the order of MemoryFollow.
  constexpr const char* kNames[] = {"", "PC", "SP", "HL", "DE", "BC", "IX", "IY"};
  return kNames[static_cast<int>(follow)];
}

// The cursor on a byte: one row off the view scrolls it by that row, further starts it there.
void placeMemoryCursor(DebuggerState& d, uint16_t address) {
  d.memoryCursor = address;
  const uint16_t row = uint16_t(address & ~(kBytesPerRow - 1));
  // The distance is taken modulo 64K, so a view running past FFFF still works: from top FFF0, row
  // 0000 is 0010 below. A row above the top gives a huge distance and becomes the new top.
  const uint16_t below = uint16_t(row - d.memoryTop);
  if (below < kMemoryRows * kBytesPerRow) return;
  if (below == kMemoryRows * kBytesPerRow) {
    d.memoryTop = uint16_t(d.memoryTop + kBytesPerRow);
  } else {
    d.memoryTop = row;
  }
}

char shownCharacter(uint8_t byte) { return byte >= 32 && byte < 127 ? char(byte) : '.'; }

// ---- the rows ----

void put(DebuggerView& view, int row, int column, const std::string& text) {
  // Pads a short row with blanks up to the text's end, then overwrites. A later put at the same
  // place therefore wins, and the row has to exist already.
  std::string& line = view.rows[row];
  if (line.size() < size_t(column) + text.size()) line.resize(column + text.size(), ' ');
  line.replace(column, text.size(), text);
}

void mark(DebuggerView& view, int row, int column, int length) {
  view.marks.push_back({row, column, length});
}

// The patterns come from the text table and the arguments from the last hit, so each text has to
// take its values in the order passed here: slot then address, or address then value.
std::string stopReason(const Cpc& c) {
  const BreakHit& hit = c.breakpoints.hit;
  switch (hit.kind) {
    case BreakKind::execution:
      return format(text(TextId::debuggerStoppedAtBreakpoint), hit.slot, hit.address);
    case BreakKind::memoryRead:
    case BreakKind::memoryWrite:
      return format(text(TextId::debuggerStoppedAtAccess), hit.address, hit.value);
    case BreakKind::portIn:
    case BreakKind::portOut:
      return format(text(TextId::debuggerStoppedAtPort), hit.address, hit.value);
    case BreakKind::interrupt:
    case BreakKind::nmi:
      return text(TextId::debuggerStoppedAtInterrupt);
    case BreakKind::step:
      return text(TextId::debuggerStoppedAfterStep);
    case BreakKind::trap:
      return text(TextId::debuggerStoppedAtTrap);
    case BreakKind::unknownOpcode:
      return text(TextId::debuggerStoppedAtUnknownOpcode);
    default:
      return text(TextId::debuggerStopped);
  }
}

void header(DebuggerView& view, const DebuggerState& d, int row, int column, TextId title,
            DebuggerPane pane) {
  const std::string name = text(title);
  put(view, row, column, name);
  // The highlighted title is what shows which pane has the keys.
  if (d.pane == pane) mark(view, row, column, int(name.size()));
}

void composeCode(Cpc& c, const DebuggerState& d, DebuggerView& view) {
  header(view, d, kCodeRow - 1, 0, TextId::debuggerCode, DebuggerPane::code);
  uint16_t address = d.codeTop;
  for (int k = 0; k < kCodeRows; ++k) {
    const CodeLine line = decode(c, d, address);
    const Symbol* symbol = symbolAtOrBelow(d.symbols, address);
    // A label is cut to 11 characters so that at least one blank is left in its 12-wide column.
    std::string label = symbol && symbol->address == address ? symbol->name.substr(0, kLabelWidth - 1) : "";
    // Four bytes such as "DD 36 05 0A" take 11 characters, hence the width of the second field.
    const std::string text = format("%c%c%04X  %-11s %-*s %s", address == c.z80.PC ? '>' : ' ',
                                    breakpointAt(c, address) >= 0 ? '*' : ' ', address,
                                    line.bytes.c_str(), kLabelWidth, label.c_str(),
                                    line.mnemonic.c_str());
    // Leaves two blank columns before the right-hand half.
    put(view, kCodeRow + k, 0, text.substr(0, kRightColumn - 2));
    if (address == d.codeCursor && d.pane == DebuggerPane::code) {
      mark(view, kCodeRow + k, 0, kRightColumn - 2);
    }
    address = uint16_t(address + line.length);
  }
}

void composeRegisters(const Cpc& c, const DebuggerState& d, DebuggerView& view) {
  header(view, d, 0, kRightColumn, TextId::debuggerRegisters, DebuggerPane::registers);
  for (int index = 0; index < kEditableRegisters; ++index) {
    const int row = 1 + index % kRegisterRows;
    // Index 9, DE', lands in row 1 + 9 % 7 = 3 of the second column, beside DE at index 2.
    const int column = kRightColumn + (index / kRegisterRows) * kRegisterColumnWidth;
    const EditableRegister& r = kRegisters[index];
    const uint16_t value = editableRegisterValue(c, index);
    const std::string cell = r.wide ? format("%-3s %04X", r.name, value) : format("%-3s %02X", r.name, value);
    put(view, row, column, cell);
    if (d.pane == DebuggerPane::registers && d.registerIndex == index) {
      mark(view, row, column, int(cell.size()));
    }
  }
  const Z80State& z = c.z80;
  std::string flags;
  const char kFlags[] = "SZ5H3VNC";
  // Goes from bit 7 down so the letters read as F does: 0x41 gives ".Z.....C".
  for (int bit = 7; bit >= 0; --bit) flags += (z.F >> bit & 1) ? kFlags[7 - bit] : '.';
  put(view, 1, kRightColumn + 2 * kRegisterColumnWidth, "F " + flags);
  put(view, 2, kRightColumn + 2 * kRegisterColumnWidth, format("IM %d  IFF %d%d", z.IM, z.IFF1 & 1, z.IFF2 & 1));
}

void composeStack(Cpc& c, const DebuggerState& d, DebuggerView& view) {
  put(view, kStackRow - 1, kRightColumn, text(TextId::debuggerStack));
  for (int k = 0; k < kStackWords; ++k) {
    const uint16_t at = uint16_t(c.z80.SP + 2 * k);
    // The Z80 keeps the low byte of a stacked word at the lower address. Both addresses wrap at
    // FFFF.
    const uint16_t word = uint16_t(readMemoryByte(c, at) | readMemoryByte(c, uint16_t(at + 1)) << 8);
    const std::string name = addressName(d.symbols, word);
    put(view, kStackRow + k, kRightColumn, format("%04X: %04X %s", at, word, name.substr(0, 30).c_str()));
  }
}

// Each value takes three columns, its blank first, so the labels of paired rows need equal widths
// to line up.
std::string byteRun(const int* values, int count) {
  std::string run;
  for (int k = 0; k < count; ++k) run += format(" %02X", values[k] & 0xFF);
  return run;
}

void composeChips(const Cpc& c, DebuggerView& view) {
  const Crtc& crtc = c.crtc;
  // The masks keep the hex fields at two digits, so the text after them stays in its column.
  put(view, kChipRow, kRightColumn,
      format("CRTC %d  R%d  HCC %02X VCC %02X RA %02X", crtc.crtcType, crtc.crtcSelectedRegister & 31,
             crtc.horizontalCount & 0xFF, crtc.rowCount & 0x7F, crtc.rasterCount & 0x1F));
  put(view, kChipRow + 1, kRightColumn, "  R0-R8 " + byteRun(crtc.CrtcRegisters, 9));
  put(view, kChipRow + 2, kRightColumn, "  R9-R17" + byteRun(crtc.CrtcRegisters + 9, 9));
  const GateArray& g = c.gateArray;
  put(view, kChipRow + 3, kRightColumn,
      format("GA   MODE %d ROM %02X UPPER %02X RAM %02X BANK %d PEN %02X", g.requestedScreenMode & 3,
             g.romConfigByte & 0xFF, g.upperRomNumber & 0xFF, g.ramConfig & 0xFF, g.ramBank,
             g.selectedPen & 0x1F));
  put(view, kChipRow + 4, kRightColumn, "  INKS  " + byteRun(g.penInks, 8));
  // The border's ink is stored behind the 16 pens, at index 16.
  put(view, kChipRow + 5, kRightColumn,
      "        " + byteRun(g.penInks + 8, 8) + format("  BORDER %02X", g.penInks[16] & 0xFF));
  const PpiState& ppi = c.ppi;
  put(view, kChipRow + 6, kRightColumn, format("PSG  R%d", ppi.psgSelectedRegister & 15));
  put(view, kChipRow + 7, kRightColumn, "  R0-R7 " + byteRun(c.psg.PsgRegisters, 8));
  put(view, kChipRow + 8, kRightColumn, "  R8-R15" + byteRun(c.psg.PsgRegisters + 8, 8));
  put(view, kChipRow + 9, kRightColumn,
      format("8255 A %02X C %02X CONTROL %02X LINE %d", ppi.portAValue & 0xFF, ppi.portCValue & 0xFF,
             ppi.controlWord & 0xFF, ppi.keyboardLine & 15));
}

void composeMemory(Cpc& c, const DebuggerState& d, DebuggerView& view) {
  header(view, d, kMemoryRow - 1, 0, TextId::debuggerMemory, DebuggerPane::memory);
  if (d.follow != MemoryFollow::none) {
    put(view, kMemoryRow - 1, int(std::strlen(text(TextId::debuggerMemory))) + 1,
        format(text(TextId::debuggerFollowing), followName(d.follow)));
  }
  for (int row = 0; row < kMemoryRows; ++row) {
    const uint16_t start = uint16_t(d.memoryTop + row * kBytesPerRow);
    std::string hex = format("%04X ", start);
    std::string ascii;
    for (int k = 0; k < kBytesPerRow; ++k) {
      const uint16_t at = uint16_t(start + k);
      const uint8_t byte = readMemoryByte(c, at);
      hex += format(" %02X", byte);
      ascii += shownCharacter(byte);
      if (at == d.memoryCursor && d.pane == DebuggerPane::memory) {
        // The address and its blank take columns 0 to 4 and each byte adds a blank and two digits,
        // so byte 2 has its digits at column 12.
        mark(view, kMemoryRow + row, 6 + 3 * k, 2);
        mark(view, kMemoryRow + row, 6 + 3 * kBytesPerRow + 2 + k, 1);
      }
    }
    put(view, kMemoryRow + row, 0, hex + "  " + ascii);
  }
  // Shows the first digit of a half-typed byte, which is not in memory yet: "4000: 3_". Its eight
  // characters end two columns before the right half.
  if (d.pendingNibble >= 0) {
    put(view, kMemoryRow - 1, kRightColumn - 10, format("%04X: %X_", d.memoryCursor, d.pendingNibble));
  }
}

TextId promptOf(DebuggerInput input) {
  switch (input) {
    case DebuggerInput::breakpoint: return TextId::debuggerAskBreakpoint;
    case DebuggerInput::jump: return TextId::debuggerAskAddress;
    case DebuggerInput::search: return TextId::debuggerAskSearch;
    default: return TextId::debuggerAskRegister;
  }
}

void composeInput(const DebuggerState& d, DebuggerView& view) {
  // The message and the input share one row, so a message is visible only while no input is open.
  if (d.input == DebuggerInput::none) {
    put(view, kInputRow, 0, d.message.substr(0, kPanelColumns));
    return;
  }
  // The register's name is passed with all prompts; a pattern without a conversion for it ignores
  // the extra argument.
  const std::string prompt = format(text(promptOf(d.input)), kRegisters[d.registerIndex].name);
  const std::string line = prompt + d.inputText;
  // One column is kept free for the cursor mark behind the text. A longer line loses its end on
  // the panel, not in inputText.
  put(view, kInputRow, 0, line.substr(0, kPanelColumns - 1));
  mark(view, kInputRow, int(std::min<size_t>(line.size(), kPanelColumns - 1)), 1);
}

// ---- the commands ----

void drawStatusArea() {
  // The platform may leave this hook unset.
  if (platform.drawStatusArea) platform.drawStatusArea();
}

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  // An empty or all-blank text has no first character to cut from.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void toggleBreakpointAtCursor(Cpc& c, DebuggerState& d) {
  const int slot = breakpointAt(c, d.codeCursor);
  if (slot >= 0) {
    removeBreakpoint(c, slot);
    d.message = format(text(TextId::debuggerBreakpointRemoved), d.codeCursor);
    return;
  }
  const int added = addBreakpoint(c, d.codeCursor);
  d.message = added < 0 ? text(TextId::debuggerNoFreeSlot)
                        : format(text(TextId::debuggerBreakpointSet), added, d.codeCursor);
}

// "address" or "address if condition".
void setTypedBreakpoint(Cpc& c, DebuggerState& d, const std::string& typed) {
  std::string where = typed;
  std::string when;
  for (size_t k = 0; k + 4 <= typed.size(); ++k) {
    // Setting bit 5 lower-cases a letter, so IF and if both match. The blanks on each side keep an
    // "if" inside a label from splitting the text, and the first match wins.
    if (typed[k] == ' ' && (typed[k + 1] | 0x20) == 'i' && (typed[k + 2] | 0x20) == 'f' && typed[k + 3] == ' ') {
      where = typed.substr(0, k);
      when = typed.substr(k + 4);
      break;
    }
  }
  uint16_t address = 0;
  Condition condition{};
  std::string error;
  // Address and condition are both compiled before a slot is taken, so a mistake in either leaves
  // the breakpoints as they were. With no condition typed, the default one is passed on.
  if (!compileAddress(trimmed(where), &d.symbols, address, error) ||
      (!trimmed(when).empty() && !compileCondition(trimmed(when), &d.symbols, condition, error))) {
    d.message = format(text(TextId::debuggerError), error.c_str());
    return;
  }
  const int slot = addBreakpoint(c, address, {}, condition);
  if (slot < 0) {
    d.message = text(TextId::debuggerNoFreeSlot);
    return;
  }
  d.message = format(text(TextId::debuggerBreakpointSet), slot, address);
  // Brings the new breakpoint's line into view, since the typed address may be far from the
  // listing.
  placeCodeCursor(c, d, address);
}

void jumpTo(DebuggerState& d, const std::string& typed) {
  uint16_t address = 0;
  std::string error;
  if (!compileAddress(trimmed(typed), &d.symbols, address, error)) {
    d.message = format(text(TextId::debuggerError), error.c_str());
    return;
  }
  // The address becomes the first code line; with the memory or the registers focused, the jump
  // goes to the memory view.
  if (d.pane == DebuggerPane::code) {
    d.codeTop = address;
    d.codeCursor = address;
  } else {
    // Without this the next followMachine would take the view back to the followed register.
    d.follow = MemoryFollow::none;
    d.memoryTop = uint16_t(address & ~(kBytesPerRow - 1));
    d.memoryCursor = address;
  }
}

// Gives -1 for anything but a hex digit, which callers use as their validity test.
int hexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Hex bytes, blanks between them or none, or a text in quotes.
bool searchBytesOf(const std::string& typed, std::vector<uint8_t>& bytes) {
  // The previous search bytes go even when the new text turns out to be invalid.
  bytes.clear();
  const std::string text = trimmed(typed);
  if (!text.empty() && (text[0] == '"' || text[0] == '\'')) {
    const size_t end = text.find(text[0], 1);
    // The closing quote is optional: "AB with or without it gives the bytes 41 42.
    bytes.assign(text.begin() + 1, end == std::string::npos ? text.end() : text.begin() + long(end));
    return !bytes.empty();
  }
  // Holds the first digit of a pair, or -1 between pairs. "3E05" and "3E 05" give the same two
  // bytes, while "3 E" is refused at the blank.
  int high = -1;
  for (const char ch : text) {
    if (ch == ' ') {
      if (high >= 0) return false;
      continue;
    }
    const int digit = hexValue(ch);
    if (digit < 0) return false;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(uint8_t(high << 4 | digit));
      high = -1;
    }
  }
  // A digit left without its partner, or no bytes at all, makes the text invalid.
  return high < 0 && !bytes.empty();
}

// From the byte after the cursor round the whole memory, the cursor's own byte last.
void searchNext(Cpc& c, DebuggerState& d) {
  if (d.searchBytes.empty()) {
    d.message = text(TextId::debuggerNothingToSearch);
    return;
  }
  // Starting at 1 lets a repeated search move on from the last find. At k = 0x10000 the 16-bit sum
  // is the cursor's own address again.
  for (int k = 1; k <= 0x10000; ++k) {
    const uint16_t start = uint16_t(d.memoryCursor + k);
    size_t matched = 0;
    while (matched < d.searchBytes.size() &&
           readMemoryByte(c, uint16_t(start + matched)) == d.searchBytes[matched]) {
      ++matched;
    }
    if (matched == d.searchBytes.size()) {
      // Following would otherwise pull the cursor off the match.
      d.follow = MemoryFollow::none;
      placeMemoryCursor(d, start);
      d.message = format(text(TextId::debuggerFound), start);
      return;
    }
  }
  d.message = text(TextId::debuggerNotFound);
}

void confirmInput(Cpc& c, DebuggerState& d) {
  // The input is copied and closed before it is acted on, because the handlers write d.message and
  // clearing it afterwards would lose their result.
  const DebuggerInput input = d.input;
  const std::string typed = d.inputText;
  d.input = DebuggerInput::none;
  d.inputText.clear();
  d.message.clear();
  switch (input) {
    case DebuggerInput::breakpoint:
      setTypedBreakpoint(c, d, typed);
      break;
    case DebuggerInput::jump:
      jumpTo(d, typed);
      break;
    case DebuggerInput::search:
      if (!searchBytesOf(typed, d.searchBytes)) {
        d.message = text(TextId::debuggerBadSearch);
        break;
      }
      searchNext(c, d);
      break;
    case DebuggerInput::registerValue: {
      uint32_t value = 0;
      const std::string digits = trimmed(typed);
      bool valid = !digits.empty() && digits.size() <= 4;
      for (const char ch : digits) {
        valid = valid && hexValue(ch) >= 0;
        // The mask turns hexValue's -1 into a plain nibble; valid is already false then, so the
        // value goes unused.
        value = value << 4 | uint32_t(hexValue(ch) & 15);
      }
      if (valid) {
        setEditableRegister(c, d.registerIndex, uint16_t(value));
      } else {
        d.message = format(text(TextId::debuggerError), "0-FFFF");
      }
      break;
    }
    case DebuggerInput::none:
      break;
  }
}

void openInput(DebuggerState& d, DebuggerInput input, const std::string& start = "") {
  d.input = input;
  d.inputText = start;
  // A half-typed memory byte is dropped, so its digit cannot join one typed after the input
  // closes.
  d.pendingNibble = -1;
}

void moveCode(Cpc& c, DebuggerState& d, int lines) {
  uint16_t address = d.codeCursor;
  // Only one of these two loops runs, depending on the sign; with 0 lines the cursor stays.
  for (int k = 0; k < lines; ++k) address = nextInstruction(c, address);
  for (int k = 0; k > lines; --k) address = previousInstruction(c, address);
  if (lines < 0 && !codeShows(c, d, address)) {
    d.codeTop = address;
  } else if (lines > 0 && !codeShows(c, d, address)) {
    // Scrolls one instruction at a time, so moving down by one line normally shifts the listing by
    // one.
    for (int k = 0; k < lines && !codeShows(c, d, address); ++k) d.codeTop = nextInstruction(c, d.codeTop);
    // Decoding from codeTop may pass over the address without starting an instruction there; the
    // listing then starts at the cursor.
    if (!codeShows(c, d, address)) d.codeTop = address;
  }
  d.codeCursor = address;
}

void moveRegister(DebuggerState& d, DebuggerKey key) {
  int& index = d.registerIndex;
  const int row = index % kRegisterRows;
  const int column = index / kRegisterRows;
  switch (key) {
    case DebuggerKey::up: index = column * kRegisterRows + (row + kRegisterRows - 1) % kRegisterRows; break;
    case DebuggerKey::down: index = column * kRegisterRows + (row + 1) % kRegisterRows; break;
    case DebuggerKey::left:
    // Left and right both swap the two columns, as from DE at 2 to DE' at 9.
    case DebuggerKey::right: index = (1 - column) * kRegisterRows + row; break;
    default: break;
  }
}

void moveMemory(DebuggerState& d, int bytes) {
  // Moving away abandons a byte of which only one digit was typed.
  d.pendingNibble = -1;
  placeMemoryCursor(d, uint16_t(d.memoryCursor + bytes));
}

void moveCursor(Cpc& c, DebuggerState& d, DebuggerKey key) {
  switch (d.pane) {
    case DebuggerPane::code: {
      // Left and right give 0 lines, since a code line has no inner cursor.
      const int lines = key == DebuggerKey::up ? -1 : key == DebuggerKey::down ? 1
                      : key == DebuggerKey::pageUp ? -kCodeRows : key == DebuggerKey::pageDown ? kCodeRows : 0;
      moveCode(c, d, lines);
      break;
    }
    case DebuggerPane::registers:
      moveRegister(d, key);
      break;
    case DebuggerPane::memory: {
      const int bytes = key == DebuggerKey::up ? -kBytesPerRow : key == DebuggerKey::down ? kBytesPerRow
                      : key == DebuggerKey::left ? -1 : key == DebuggerKey::right ? 1
                      : key == DebuggerKey::pageUp ? -kMemoryRows * kBytesPerRow
                      : kMemoryRows * kBytesPerRow;
      moveMemory(d, bytes);
      break;
    }
  }
}

void typeInMemory(Cpc& c, DebuggerState& d, int digit) {
  // The first digit is only remembered; memory changes with the second, so 3 then E writes 3E in
  // one go and moves on.
  if (d.pendingNibble < 0) {
    d.pendingNibble = digit;
    return;
  }
  writeMemoryByte(c, d.memoryCursor, uint8_t(d.pendingNibble << 4 | digit));
  d.pendingNibble = -1;
  // Typing continues at the next byte, so the view must stop following a register.
  d.follow = MemoryFollow::none;
  placeMemoryCursor(d, uint16_t(d.memoryCursor + 1));
}

void resume(Cpc& c, void (*command)(Cpc&)) {
  // The command runs first so that the status area is redrawn from the state it leaves.
  command(c);
  drawStatusArea();
}

void runOn(Cpc& c) { c.emulationStopped = 0; }

// The command letters; A to F are digits where the keys type values.
void command(Cpc& c, DebuggerState& d, char letter) {
  // Cleared before the command runs, so the message shown afterwards is its own. Letters arrive
  // here in lower case.
  d.message.clear();
  switch (letter) {
    case 'g': resume(c, runOn); break;
    // Stepping only leaves a request in the machine; no instruction is executed here.
    case 'i': c.singleStepRequest = 1; break;
    case 'o': resume(c, stepOver); break;
    case 'u': resume(c, stepOut); break;
    case 'h':
      runTo(c, d.codeCursor);
      drawStatusArea();
      break;
    case 't': toggleBreakpointAtCursor(c, d); break;
    case 'p': openInput(d, DebuggerInput::breakpoint); break;
    case 'j': openInput(d, DebuggerInput::jump); break;
    case 's': openInput(d, DebuggerInput::search); break;
    case 'n': searchNext(c, d); break;
    case 'l':
      // Cycles through the enumerators below count and back to value 0. The view moves at once,
      // without waiting for followMachine.
      d.follow = static_cast<MemoryFollow>((static_cast<int>(d.follow) + 1) % static_cast<int>(MemoryFollow::count));
      if (d.follow != MemoryFollow::none) placeMemoryCursor(d, followedAddress(c, d.follow));
      break;
    case 'v': d.hidden = !d.hidden; break;
    default: break;
  }
}

}  // namespace

// The index has to be within the table; it is not checked.
const char* registerName(int index) { return kRegisters[index].name; }

uint16_t editableRegisterValue(const Cpc& c, int index) {
  Z80State z = c.z80;  // registerWord names the fields it may change
  if (const uint16_t* word = registerWord(z, index)) return *word;
  return index == 6 ? z.I : z.R;
}

void setEditableRegister(Cpc& c, int index, uint16_t value) {
  if (uint16_t* word = registerWord(c.z80, index)) {
    *word = value;
  } else if (index == 6) {
    c.z80.I = uint8_t(value);
  } else {
    c.z80.R = uint8_t(value);
  }
}

void followMachine(Cpc& c, DebuggerState& d) {
  // Acts only when PC differs from the one last seen, so the user can browse the code while the
  // machine stands still. The followed memory address, in contrast, is applied on each call.
  if (d.seenPc != c.z80.PC) {
    d.seenPc = c.z80.PC;
    placeCodeCursor(c, d, c.z80.PC);
  }
  if (d.follow != MemoryFollow::none) placeMemoryCursor(d, followedAddress(c, d.follow));
}

DebuggerView composeDebuggerView(Cpc& c, const DebuggerState& d) {
  DebuggerView view;
  // The rows have to exist before the first put, which indexes them directly.
  view.rows.assign(kPanelRows, "");
  composeCode(c, d, view);
  // Put after composeCode so that it overlays what is there. Starting at column 8 and cut to
  // kRightColumn - 10, it ends two columns before the right half.
  put(view, 0, 8, stopReason(c).substr(0, kRightColumn - 10));
  put(view, kMemoryRow - 1, kRightColumn, text(TextId::debuggerTitle));
  composeRegisters(c, d, view);
  composeStack(c, d, view);
  composeChips(c, view);
  composeMemory(c, d, view);
  composeInput(d, view);
  for (std::string& row : view.rows) {
    // Long names or texts may run past the panel's edge, so the rows are cut at the end; the marks
    // are left as they are.
    if (row.size() > size_t(kPanelColumns)) row.resize(kPanelColumns);
  }
  return view;
}

void debuggerKey(Cpc& c, DebuggerState& d, DebuggerKey key) {
  if (d.input != DebuggerInput::none) {
    switch (key) {
      case DebuggerKey::enter: confirmInput(c, d); break;
      case DebuggerKey::escape:
        d.input = DebuggerInput::none;
        d.inputText.clear();
        break;
      case DebuggerKey::backspace:
        if (!d.inputText.empty()) d.inputText.pop_back();
        break;
      default: break;  // the space comes as text
    }
    // Keys without a use in the input are swallowed, so the cursors stay put while typing.
    return;
  }
  switch (key) {
    case DebuggerKey::enter:
    case DebuggerKey::space:
      c.singleStepRequest = 1;
      break;
    case DebuggerKey::tab:
      d.pendingNibble = -1;
      // Depends on the three panes having the values 0 to 2.
      d.pane = static_cast<DebuggerPane>((static_cast<int>(d.pane) + 1) % 3);
      break;
    case DebuggerKey::escape:
    case DebuggerKey::backspace:
      d.pendingNibble = -1;
      d.message.clear();
      break;
    default:
      moveCursor(c, d, key);
      break;
  }
}

void debuggerText(Cpc& c, DebuggerState& d, const char* typed) {
  for (const char* p = typed; *p; ++p) {
    const char ch = *p;
    // Skips control characters and the bytes of non-ASCII characters.
    if (static_cast<unsigned char>(ch) >= 0x80 || ch < ' ') continue;
    // Tested anew for each character: with the registers focused, "12" opens the input with 1 and
    // then appends 2 to it.
    if (d.input != DebuggerInput::none) {
      if (d.inputText.size() < kPanelColumns) d.inputText += ch;
      continue;
    }
    const int digit = hexValue(ch);
    if (digit >= 0 && d.pane == DebuggerPane::memory) {
      typeInMemory(c, d, digit);
    } else if (digit >= 0 && d.pane == DebuggerPane::registers) {
      // A digit here is the start of the new value, so it seeds the input instead of being lost.
      openInput(d, DebuggerInput::registerValue, std::string(1, ch));
    } else if (ch != ' ') {
      command(c, d, char(ch | 0x20));
    }
  }
}

int loadSymbolFile(DebuggerState& d, const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    showFileError(TextId::readError, path);
    // The symbols loaded earlier stay in place when the file cannot be opened.
    return 0;
  }
  const std::string contents{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  SymbolFile parsed = parseSymbols(contents);
  // Problem lines are reported but do not reject the file; the table parsed from it replaces the
  // old one and the result is 1.
  for (const SymbolProblem& problem : parsed.problems) {
    std::fprintf(stderr, "vireon: %s:%d: %s\n", path, problem.line, problem.message.c_str());
  }
  d.symbols = std::move(parsed.table);
  return 1;
}
