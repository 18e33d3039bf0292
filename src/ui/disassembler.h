// Table-driven Z80 disassembler for the debugger panel.
#pragma once
#include <array>
#include <cstdint>

struct Cpc;

// 256 texts indexed by an opcode byte; nullptr marks an opcode the tables do not know.
// Placeholders: "nn" a byte, "nnnn" a little-endian word, "eeee" a relative jump target.
using MnemonicTable = std::array<const char*, 256>;

extern const MnemonicTable MainMnemonics;  // first opcode byte
extern const MnemonicTable CbMnemonics;    // byte after CB
extern const MnemonicTable EdMnemonics;    // byte after ED
extern const MnemonicTable DdMnemonics;    // byte after DD
extern const MnemonicTable FdMnemonics;    // byte after FD
extern const MnemonicTable DdCbMnemonics;  // last byte of DD CB d op
extern const MnemonicTable FdCbMnemonics;  // last byte of FD CB d op

// Upper-case hexadecimal, most significant digit first, without a terminator.
void formatHexWord(char* destination, uint16_t value);
void formatHexByte(char* destination, uint8_t value);

// Shown for an opcode the tables do not know.
inline constexpr const char* kUnknownMnemonic = "????";

// Columns of a debugger line that disassembleAt writes.
constexpr int kOpcodeColumn = 12;    // four columns: the opcode byte and, after a prefix, the next
constexpr int kMnemonicColumn = 52;  // twenty columns: the text, padded with spaces
constexpr int kMnemonicWidth = 20;

// Writes the opcode bytes and the text of the instruction at address into a line of at least
// 72 characters (columns 12 to 15 and 52 to 71; nothing else is touched) and returns the
// instruction's length in bytes. Memory is read through readMemoryByte only, at most four
// bytes, and nothing is changed. An unknown opcode counts the opcode bytes shown: 2 after ED,
// 4 for DD CB d op; after DD or FD it counts 1, since the processor runs the byte after such
// a prefix as an instruction of its own, which a listing then shows on its next line.
int disassembleAt(Cpc& c, uint16_t address, char* line);
