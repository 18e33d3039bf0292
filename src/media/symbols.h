// The labels of a program, read from the symbol file its assembler wrote, for the debugger:
// names to give breakpoints and conditions, and names to show for addresses.
//
// One label a line, in the plain forms the common Z80 assemblers write:
//   label equ &C000     label EQU $C000     label equ 0xC000     label equ 49152
//   label: &C000        label: equ &C000    label = &C000
//   label #C000         label &C000         (rasm's exports, with rasm's bank field "B0"
//                                            after the address, if there)
//   label: EQU 0x0000C000                   (sjasmplus' export)
//   label EQU 0C000H                        (pasmo's: hexadecimal with an H after it)
// Blank lines and what follows a ';' are skipped. A line of another shape is reported with
// its number and left out.
//
// Names keep the case the file has. A name looked up is found as written, or else in any
// case when only one label matches it so (rasm writes its labels in capitals).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Symbol {
  std::string name;
  uint16_t address;
};

struct SymbolTable {
  std::vector<Symbol> symbols;     // in the file's order
  std::vector<int> byAddress;      // indices, by address, then by the file's order
};

struct SymbolProblem {
  int line;  // from 1
  std::string message;
};

struct SymbolFile {
  SymbolTable table;
  std::vector<SymbolProblem> problems;
};

SymbolFile parseSymbols(std::string_view text);

// A number as the assemblers write one: &C000, $C000, #C000, 0xC000, 0C000H, or decimal.
bool parseNumber(std::string_view text, uint32_t& value);
// The characters of a label: a letter, '_', '.' or '@' first, then those, digits, '?' or '!'.
bool isNameStart(char c);
bool isNameCharacter(char c);

const Symbol* findSymbol(const SymbolTable& table, std::string_view name);
// The label at the address, or the nearest below it; nullptr when there is none below.
const Symbol* symbolAtOrBelow(const SymbolTable& table, uint16_t address);
// "label" at its address, "label+3" three bytes above it, "" with no label at or below.
std::string addressName(const SymbolTable& table, uint16_t address);
