// The debugger's expressions, from the text a user types to what the machine's breakpoints
// take: an address ("&4000", "loop", "table+3") or a condition ("A == 5 and (HL) != 0").
//
// Operands: the registers A F B C D E H L IX IY SP PC AF BC DE HL I R (in any case), numbers
// as the assemblers write them (&C000 $C000 #C000 0xC000 0C000H 49152), and the labels of
// the symbol table. (x) reads the byte at address x, as Z80 code writes it, unless x is a
// comparison or joins two with and/or: then the brackets only group. Operators, loosest
// first: "or" "||"; "and" "&&"; == (or =) != < > <= >=; |; &; + -. Between two operands,
// "&&" is the logical and: write "A & &80" with a space, or "A & $80".
#pragma once
#include <string>
#include <string_view>

#include "machine/breakpoint_state.h"
#include "media/symbols.h"

// Each returns false, with error saying what and where, when the text is not one; symbols
// may be nullptr.
bool compileCondition(std::string_view text, const SymbolTable* symbols, Condition& condition,
                      std::string& error);
// Numbers, labels, + and - only.
bool compileAddress(std::string_view text, const SymbolTable* symbols, uint16_t& address,
                    std::string& error);
