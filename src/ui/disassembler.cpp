// Table-driven Z80 disassembler: Zilog mnemonics with placeholders filled from memory.
#include "ui/disassembler.h"

#include <cstring>
#include <initializer_list>

#include "z80/z80.h"

namespace {

// Turns the Z80 instruction at an address into text in a caller's line buffer and returns the
// number of bytes to step to the next one. disassembleAt reads the opcode and picks a table, by
// way of prefixTable when the byte is a prefix. It copies the entry to a work buffer, where
// fillPlaceholders overwrites the lowercase placeholders with operand bytes from memory. A null
// table slot means unknown, and its length then depends on the prefix. Placeholders are as wide as
// the hex that replaces them, so the text never shifts.
constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

// Writes exactly two characters, high nibble first, and no terminator, so it can overwrite part of
// a longer text in place: 0x3F gives '3' then 'F'. The digits are uppercase, which keeps them from
// being taken for a lowercase placeholder in a later search.
void formatHexByte(char* destination, uint8_t value) {
  destination[0] = kHexDigits[value >> 4];
  destination[1] = kHexDigits[value & 0x0F];
}

// Writes four characters, high byte first, again with no terminator; the width equals that of
// "nnnn" and "eeee". 0x1234 is written as 12 at offset 0 and 34 at offset 2.
void formatHexWord(char* destination, uint16_t value) {
  formatHexByte(destination, uint8_t(value >> 8));
  formatHexByte(destination + 2, uint8_t(value));
}

namespace {

// One named slot of a prefixed table. Only the pointer is carried into the table, so the text has
// to outlive it, as the string literals used here do.
struct MnemonicEntry {
  uint8_t opcode;
  const char* text;
};

// The prefixed tables name only a few slots; every other slot stays unknown.
constexpr MnemonicTable sparseTable(std::initializer_list<MnemonicEntry> entries) {
  // The empty braces set every slot to null, which disassembleAt takes as unknown; slots left out
  // of the list depend on this.
  MnemonicTable table{};
  // The opcode is the index, so the order of the list is free, and if an opcode were listed twice
  // the later entry would win.
  for (const MnemonicEntry& entry : entries) table[entry.opcode] = entry.text;
  return table;
}

}  // namespace

// clang-format off
const MnemonicTable MainMnemonics = {
  /* 00 */ "NOP", "LD BC,nnnn", "LD (BC),A", "INC BC", "INC B", "DEC B", "LD B,nn", "RLCA",
  /* 08 */ "EX AF,AF", "ADD HL,BC", "LD A,(BC)", "DEC BC", "INC C", "DEC C", "LD C,nn", "RRCA",
  /* 10 */ "DJNZ eeee", "LD DE,nnnn", "LD (DE),A", "INC DE", "INC D", "DEC D", "LD D,nn", "RLA",
  /* 18 */ "JR eeee", "ADD HL,DE", "LD A,(DE)", "DEC DE", "INC E", "DEC E", "LD E,nn", "RRA",
  /* 20 */ "JR NZ,eeee", "LD HL,nnnn", "LD (nnnn),HL", "INC HL", "INC H", "DEC H", "LD H,nn", "DAA",
  /* 28 */ "JR Z,eeee", "ADD HL,HL", "LD HL,(nnnn)", "DEC HL", "INC L", "DEC L", "LD L,nn", "CPL",
  /* 30 */ "JR NC,eeee", "LD SP,nnnn", "LD (nnnn),A", "INC SP", "INC (HL)", "DEC (HL)", "LD (HL),nn", "SCF",
  /* 38 */ "JR C,eeee", "ADD HL,SP", "LD A,(nnnn)", "DEC SP", "INC A", "DEC A", "LD A,nn", "CCF",
  /* 40 */ "LD B,B", "LD B,C", "LD B,D", "LD B,E", "LD B,H", "LD B,L", "LD B,(HL)", "LD B,A",
  /* 48 */ "LD C,B", "LD C,C", "LD C,D", "LD C,E", "LD C,H", "LD C,L", "LD C,(HL)", "LD C,A",
  /* 50 */ "LD D,B", "LD D,C", "LD D,D", "LD D,E", "LD D,H", "LD D,L", "LD D,(HL)", "LD D,A",
  /* 58 */ "LD E,B", "LD E,C", "LD E,D", "LD E,E", "LD E,H", "LD E,L", "LD E,(HL)", "LD E,A",
  /* 60 */ "LD H,B", "LD H,C", "LD H,D", "LD H,E", "LD H,H", "LD H,L", "LD H,(HL)", "LD H,A",
  /* 68 */ "LD L,B", "LD L,C", "LD L,D", "LD L,E", "LD L,H", "LD L,L", "LD L,(HL)", "LD L,A",
  /* 70 */ "LD (HL),B", "LD (HL),C", "LD (HL),D", "LD (HL),E", "LD (HL),H", "LD (HL),L", "HALT", "LD (HL),A",
  /* 78 */ "LD A,B", "LD A,C", "LD A,D", "LD A,E", "LD A,H", "LD A,L", "LD A,(HL)", "LD A,A",
  /* 80 */ "ADD A,B", "ADD A,C", "ADD A,D", "ADD A,E", "ADD A,H", "ADD A,L", "ADD A,(HL)", "ADD A,A",
  /* 88 */ "ADC A,B", "ADC A,C", "ADC A,D", "ADC A,E", "ADC A,H", "ADC A,L", "ADC A,(HL)", "ADC A,A",
  /* 90 */ "SUB B", "SUB C", "SUB D", "SUB E", "SUB H", "SUB L", "SUB (HL)", "SUB A",
  /* 98 */ "SBC A,B", "SBC A,C", "SBC A,D", "SBC A,E", "SBC A,H", "SBC A,L", "SBC A,(HL)", "SBC A,A",
  /* A0 */ "AND B", "AND C", "AND D", "AND E", "AND H", "AND L", "AND (HL)", "AND A",
  /* A8 */ "XOR B", "XOR C", "XOR D", "XOR E", "XOR H", "XOR L", "XOR (HL)", "XOR A",
  /* B0 */ "OR B", "OR C", "OR D", "OR E", "OR H", "OR L", "OR (HL)", "OR A",
  /* B8 */ "CP B", "CP C", "CP D", "CP E", "CP H", "CP L", "CP (HL)", "CP A",
  /* C0 */ "RET NZ", "POP BC", "JP NZ,nnnn", "JP nnnn", "CALL NZ,nnnn", "PUSH BC", "ADD A,nn", "RST 00",
  /* C8 */ "RET Z", "RET", "JP Z,nnnn", nullptr, "CALL Z,nnnn", "CALL nnnn", "ADC A,nn", "RST 08",
  /* D0 */ "RET NC", "POP DE", "JP NC,nnnn", "OUT (nn),A", "CALL NC,nnnn", "PUSH DE", "SUB nn", "RST 10",
  /* D8 */ "RET C", "EXX", "JP C,nnnn", "IN A,(nn)", "CALL C,nnnn", nullptr, "SBC A,nn", "RST 18",
  /* E0 */ "RET PO", "POP HL", "JP PO,nnnn", "EX (SP),HL", "CALL PO,nnnn", "PUSH HL", "AND nn", "RST 20",
  /* E8 */ "RET PE", "JP (HL)", "JP PE,nnnn", "EX DE,HL", "CALL PE,nnnn", nullptr, "XOR nn", "RST 28",
  /* F0 */ "RET P", "POP AF", "JP P,nnnn", "DI", "CALL P,nnnn", "PUSH AF", "OR nn", "RST 30",
  /* F8 */ "RET M", "LD SP,HL", "JP M,nnnn", "EI", "CALL M,nnnn", nullptr, "CP nn", "RST 38",
};

// Indexed by the byte after CB and filled in all 256 slots, so a CB instruction is never unknown.
// The low three bits choose the operand in the order B, C, D, E, H, L, (HL), A, bits 3 to 5 the
// shift or the bit number, and the top two bits the group: 7E is 01 111 110, hence BIT 7,(HL). No
// entry has a placeholder, so each is two bytes long.
const MnemonicTable CbMnemonics = {
  /* 00 */ "RLC B", "RLC C", "RLC D", "RLC E", "RLC H", "RLC L", "RLC (HL)", "RLC A",
  /* 08 */ "RRC B", "RRC C", "RRC D", "RRC E", "RRC H", "RRC L", "RRC (HL)", "RRC A",
  /* 10 */ "RL B", "RL C", "RL D", "RL E", "RL H", "RL L", "RL (HL)", "RL A",
  /* 18 */ "RR B", "RR C", "RR D", "RR E", "RR H", "RR L", "RR (HL)", "RR A",
  /* 20 */ "SLA B", "SLA C", "SLA D", "SLA E", "SLA H", "SLA L", "SLA (HL)", "SLA A",
  /* 28 */ "SRA B", "SRA C", "SRA D", "SRA E", "SRA H", "SRA L", "SRA (HL)", "SRA A",
  /* 30 */ "SLL B", "SLL C", "SLL D", "SLL E", "SLL H", "SLL L", "SLL (HL)", "SLL A",
  /* 38 */ "SRL B", "SRL C", "SRL D", "SRL E", "SRL H", "SRL L", "SRL (HL)", "SRL A",
  /* 40 */ "BIT 0,B", "BIT 0,C", "BIT 0,D", "BIT 0,E", "BIT 0,H", "BIT 0,L", "BIT 0,(HL)", "BIT 0,A",
  /* 48 */ "BIT 1,B", "BIT 1,C", "BIT 1,D", "BIT 1,E", "BIT 1,H", "BIT 1,L", "BIT 1,(HL)", "BIT 1,A",
  /* 50 */ "BIT 2,B", "BIT 2,C", "BIT 2,D", "BIT 2,E", "BIT 2,H", "BIT 2,L", "BIT 2,(HL)", "BIT 2,A",
  /* 58 */ "BIT 3,B", "BIT 3,C", "BIT 3,D", "BIT 3,E", "BIT 3,H", "BIT 3,L", "BIT 3,(HL)", "BIT 3,A",
  /* 60 */ "BIT 4,B", "BIT 4,C", "BIT 4,D", "BIT 4,E", "BIT 4,H", "BIT 4,L", "BIT 4,(HL)", "BIT 4,A",
  /* 68 */ "BIT 5,B", "BIT 5,C", "BIT 5,D", "BIT 5,E", "BIT 5,H", "BIT 5,L", "BIT 5,(HL)", "BIT 5,A",
  /* 70 */ "BIT 6,B", "BIT 6,C", "BIT 6,D", "BIT 6,E", "BIT 6,H", "BIT 6,L", "BIT 6,(HL)", "BIT 6,A",
  /* 78 */ "BIT 7,B", "BIT 7,C", "BIT 7,D", "BIT 7,E", "BIT 7,H", "BIT 7,L", "BIT 7,(HL)", "BIT 7,A",
  /* 80 */ "RES 0,B", "RES 0,C", "RES 0,D", "RES 0,E", "RES 0,H", "RES 0,L", "RES 0,(HL)", "RES 0,A",
  /* 88 */ "RES 1,B", "RES 1,C", "RES 1,D", "RES 1,E", "RES 1,H", "RES 1,L", "RES 1,(HL)", "RES 1,A",
  /* 90 */ "RES 2,B", "RES 2,C", "RES 2,D", "RES 2,E", "RES 2,H", "RES 2,L", "RES 2,(HL)", "RES 2,A",
  /* 98 */ "RES 3,B", "RES 3,C", "RES 3,D", "RES 3,E", "RES 3,H", "RES 3,L", "RES 3,(HL)", "RES 3,A",
  /* A0 */ "RES 4,B", "RES 4,C", "RES 4,D", "RES 4,E", "RES 4,H", "RES 4,L", "RES 4,(HL)", "RES 4,A",
  /* A8 */ "RES 5,B", "RES 5,C", "RES 5,D", "RES 5,E", "RES 5,H", "RES 5,L", "RES 5,(HL)", "RES 5,A",
  /* B0 */ "RES 6,B", "RES 6,C", "RES 6,D", "RES 6,E", "RES 6,H", "RES 6,L", "RES 6,(HL)", "RES 6,A",
  /* B8 */ "RES 7,B", "RES 7,C", "RES 7,D", "RES 7,E", "RES 7,H", "RES 7,L", "RES 7,(HL)", "RES 7,A",
  /* C0 */ "SET 0,B", "SET 0,C", "SET 0,D", "SET 0,E", "SET 0,H", "SET 0,L", "SET 0,(HL)", "SET 0,A",
  /* C8 */ "SET 1,B", "SET 1,C", "SET 1,D", "SET 1,E", "SET 1,H", "SET 1,L", "SET 1,(HL)", "SET 1,A",
  /* D0 */ "SET 2,B", "SET 2,C", "SET 2,D", "SET 2,E", "SET 2,H", "SET 2,L", "SET 2,(HL)", "SET 2,A",
  /* D8 */ "SET 3,B", "SET 3,C", "SET 3,D", "SET 3,E", "SET 3,H", "SET 3,L", "SET 3,(HL)", "SET 3,A",
  /* E0 */ "SET 4,B", "SET 4,C", "SET 4,D", "SET 4,E", "SET 4,H", "SET 4,L", "SET 4,(HL)", "SET 4,A",
  /* E8 */ "SET 5,B", "SET 5,C", "SET 5,D", "SET 5,E", "SET 5,H", "SET 5,L", "SET 5,(HL)", "SET 5,A",
  /* F0 */ "SET 6,B", "SET 6,C", "SET 6,D", "SET 6,E", "SET 6,H", "SET 6,L", "SET 6,(HL)", "SET 6,A",
  /* F8 */ "SET 7,B", "SET 7,C", "SET 7,D", "SET 7,E", "SET 7,H", "SET 7,L", "SET 7,(HL)", "SET 7,A",
};

// The documented forms, and NEG at its duplicates up to ED 6C; the other duplicates of NEG,
// IM, RETN and RETI, and ED 63, 6B, 70 and 71, stay unknown.
const MnemonicTable EdMnemonics = sparseTable({
  {0x40, "IN B,(C)"}, {0x41, "OUT (C),B"}, {0x42, "SBC HL,BC"}, {0x43, "LD (nnnn),BC"},
  {0x44, "NEG"}, {0x45, "RETN"}, {0x46, "IM 0"}, {0x47, "LD I,A"},
  {0x48, "IN C,(C)"}, {0x49, "OUT (C),C"}, {0x4A, "ADC HL,BC"}, {0x4B, "LD BC,(nnnn)"},
  {0x4C, "NEG"}, {0x4D, "RETI"}, {0x4F, "LD R,A"},
  {0x50, "IN D,(C)"}, {0x51, "OUT (C),D"}, {0x52, "SBC HL,DE"}, {0x53, "LD (nnnn),DE"},
  {0x54, "NEG"}, {0x56, "IM 1"}, {0x57, "LD A,I"},
  {0x58, "IN E,(C)"}, {0x59, "OUT (C),E"}, {0x5A, "ADC HL,DE"}, {0x5B, "LD DE,(nnnn)"},
  {0x5C, "NEG"}, {0x5E, "IM 2"}, {0x5F, "LD A,R"},
  {0x60, "IN H,(C)"}, {0x61, "OUT (C),H"}, {0x62, "SBC HL,HL"}, {0x64, "NEG"}, {0x67, "RRD"},
  {0x68, "IN L,(C)"}, {0x69, "OUT (C),L"}, {0x6A, "ADC HL,HL"}, {0x6C, "NEG"}, {0x6F, "RLD"},
  {0x72, "SBC HL,SP"}, {0x73, "LD (nnnn),SP"},
  {0x78, "IN A,(C)"}, {0x79, "OUT (C),A"}, {0x7A, "ADC HL,SP"}, {0x7B, "LD SP,(nnnn)"},
  {0xA0, "LDI"}, {0xA1, "CPI"}, {0xA2, "INI"}, {0xA3, "OUTI"},
  {0xA8, "LDD"}, {0xA9, "CPD"}, {0xAA, "IND"}, {0xAB, "OUTD"},
  {0xB0, "LDIR"}, {0xB1, "CPIR"}, {0xB2, "INIR"}, {0xB3, "OTIR"},
  {0xB8, "LDDR"}, {0xB9, "CPDR"}, {0xBA, "INDR"}, {0xBB, "OTDR"},
});

// Only the slots that involve the index register; the others stay unknown although the
// processor runs them as the unprefixed instruction.
const MnemonicTable DdMnemonics = sparseTable({
  {0x09, "ADD IX,BC"}, {0x19, "ADD IX,DE"},
  {0x21, "LD IX,nnnn"}, {0x22, "LD (nnnn),IX"}, {0x23, "INC IX"},
  {0x24, "INC IXh"}, {0x25, "DEC IXh"}, {0x26, "LD IXh,nn"},
  {0x29, "ADD IX,IX"}, {0x2A, "LD IX,(nnnn)"}, {0x2B, "DEC IX"},
  {0x2C, "INC IXl"}, {0x2D, "DEC IXl"}, {0x2E, "LD IXl,nn"},
  {0x34, "INC (IX+nn)"}, {0x35, "DEC (IX+nn)"}, {0x36, "LD (IX+nn),nn"}, {0x39, "ADD IX,SP"},
  {0x44, "LD B,IXh"}, {0x45, "LD B,IXl"}, {0x46, "LD B,(IX+nn)"},
  {0x4C, "LD C,IXh"}, {0x4D, "LD C,IXl"}, {0x4E, "LD C,(IX+nn)"},
  {0x54, "LD D,IXh"}, {0x55, "LD D,IXl"}, {0x56, "LD D,(IX+nn)"},
  {0x5C, "LD E,IXh"}, {0x5D, "LD E,IXl"}, {0x5E, "LD E,(IX+nn)"},
  {0x60, "LD IXh,B"}, {0x61, "LD IXh,C"}, {0x62, "LD IXh,D"}, {0x63, "LD IXh,E"},
  {0x64, "LD IXh,IXh"}, {0x65, "LD IXh,IXl"}, {0x66, "LD H,(IX+nn)"}, {0x67, "LD IXh,A"},
  {0x68, "LD IXl,B"}, {0x69, "LD IXl,C"}, {0x6A, "LD IXl,D"}, {0x6B, "LD IXl,E"},
  {0x6C, "LD IXl,IXh"}, {0x6D, "LD IXl,IXl"}, {0x6E, "LD L,(IX+nn)"}, {0x6F, "LD IXl,A"},
  {0x70, "LD (IX+nn),B"}, {0x71, "LD (IX+nn),C"}, {0x72, "LD (IX+nn),D"}, {0x73, "LD (IX+nn),E"},
  {0x74, "LD (IX+nn),H"}, {0x75, "LD (IX+nn),L"}, {0x77, "LD (IX+nn),A"},
  {0x7C, "LD A,IXh"}, {0x7D, "LD A,IXl"}, {0x7E, "LD A,(IX+nn)"},
  {0x84, "ADD A,IXh"}, {0x85, "ADD A,IXl"}, {0x86, "ADD A,(IX+nn)"},
  {0x8C, "ADC A,IXh"}, {0x8D, "ADC A,IXl"}, {0x8E, "ADC A,(IX+nn)"},
  {0x94, "SUB IXh"}, {0x95, "SUB IXl"}, {0x96, "SUB (IX+nn)"},
  {0x9C, "SBC A,IXh"}, {0x9D, "SBC A,IXl"}, {0x9E, "SBC A,(IX+nn)"},
  {0xA4, "AND IXh"}, {0xA5, "AND IXl"}, {0xA6, "AND (IX+nn)"},
  {0xAC, "XOR IXh"}, {0xAD, "XOR IXl"}, {0xAE, "XOR (IX+nn)"},
  {0xB4, "OR IXh"}, {0xB5, "OR IXl"}, {0xB6, "OR (IX+nn)"},
  {0xBC, "CP IXh"}, {0xBD, "CP IXl"}, {0xBE, "CP (IX+nn)"},
  {0xE1, "POP IX"}, {0xE3, "EX (SP),IX"}, {0xE5, "PUSH IX"}, {0xE9, "JP (IX)"},
  {0xF9, "LD SP,IX"},
});

// Has the same slots as DdMnemonics with IY in place of IX; a change to one normally belongs in
// the other. Where an entry uses (IY+nn), H and L remain the plain registers, as in slot 66. Slot
// 36 is the one entry with two "nn" placeholders, displacement first. Slot CB stays null because
// disassembleAt goes to FdCbMnemonics for it.
const MnemonicTable FdMnemonics = sparseTable({
  {0x09, "ADD IY,BC"}, {0x19, "ADD IY,DE"},
  {0x21, "LD IY,nnnn"}, {0x22, "LD (nnnn),IY"}, {0x23, "INC IY"},
  {0x24, "INC IYh"}, {0x25, "DEC IYh"}, {0x26, "LD IYh,nn"},
  {0x29, "ADD IY,IY"}, {0x2A, "LD IY,(nnnn)"}, {0x2B, "DEC IY"},
  {0x2C, "INC IYl"}, {0x2D, "DEC IYl"}, {0x2E, "LD IYl,nn"},
  {0x34, "INC (IY+nn)"}, {0x35, "DEC (IY+nn)"}, {0x36, "LD (IY+nn),nn"}, {0x39, "ADD IY,SP"},
  {0x44, "LD B,IYh"}, {0x45, "LD B,IYl"}, {0x46, "LD B,(IY+nn)"},
  {0x4C, "LD C,IYh"}, {0x4D, "LD C,IYl"}, {0x4E, "LD C,(IY+nn)"},
  {0x54, "LD D,IYh"}, {0x55, "LD D,IYl"}, {0x56, "LD D,(IY+nn)"},
  {0x5C, "LD E,IYh"}, {0x5D, "LD E,IYl"}, {0x5E, "LD E,(IY+nn)"},
  {0x60, "LD IYh,B"}, {0x61, "LD IYh,C"}, {0x62, "LD IYh,D"}, {0x63, "LD IYh,E"},
  {0x64, "LD IYh,IYh"}, {0x65, "LD IYh,IYl"}, {0x66, "LD H,(IY+nn)"}, {0x67, "LD IYh,A"},
  {0x68, "LD IYl,B"}, {0x69, "LD IYl,C"}, {0x6A, "LD IYl,D"}, {0x6B, "LD IYl,E"},
  {0x6C, "LD IYl,IYh"}, {0x6D, "LD IYl,IYl"}, {0x6E, "LD L,(IY+nn)"}, {0x6F, "LD IYl,A"},
  {0x70, "LD (IY+nn),B"}, {0x71, "LD (IY+nn),C"}, {0x72, "LD (IY+nn),D"}, {0x73, "LD (IY+nn),E"},
  {0x74, "LD (IY+nn),H"}, {0x75, "LD (IY+nn),L"}, {0x77, "LD (IY+nn),A"},
  {0x7C, "LD A,IYh"}, {0x7D, "LD A,IYl"}, {0x7E, "LD A,(IY+nn)"},
  {0x84, "ADD A,IYh"}, {0x85, "ADD A,IYl"}, {0x86, "ADD A,(IY+nn)"},
  {0x8C, "ADC A,IYh"}, {0x8D, "ADC A,IYl"}, {0x8E, "ADC A,(IY+nn)"},
  {0x94, "SUB IYh"}, {0x95, "SUB IYl"}, {0x96, "SUB (IY+nn)"},
  {0x9C, "SBC A,IYh"}, {0x9D, "SBC A,IYl"}, {0x9E, "SBC A,(IY+nn)"},
  {0xA4, "AND IYh"}, {0xA5, "AND IYl"}, {0xA6, "AND (IY+nn)"},
  {0xAC, "XOR IYh"}, {0xAD, "XOR IYl"}, {0xAE, "XOR (IY+nn)"},
  {0xB4, "OR IYh"}, {0xB5, "OR IYl"}, {0xB6, "OR (IY+nn)"},
  {0xBC, "CP IYh"}, {0xBD, "CP IYl"}, {0xBE, "CP (IY+nn)"},
  {0xE1, "POP IY"}, {0xE3, "EX (SP),IY"}, {0xE5, "PUSH IY"}, {0xE9, "JP (IY)"},
  {0xF9, "LD SP,IY"},
});

// Only the (HL) forms; the register forms, which also store into the register, stay unknown.
const MnemonicTable DdCbMnemonics = sparseTable({
  {0x06, "RLC (IX+nn)"}, {0x0E, "RRC (IX+nn)"}, {0x16, "RL (IX+nn)"}, {0x1E, "RR (IX+nn)"},
  {0x26, "SLA (IX+nn)"}, {0x2E, "SRA (IX+nn)"}, {0x36, "SLL (IX+nn)"}, {0x3E, "SRL (IX+nn)"},
  {0x46, "BIT 0,(IX+nn)"}, {0x4E, "BIT 1,(IX+nn)"}, {0x56, "BIT 2,(IX+nn)"}, {0x5E, "BIT 3,(IX+nn)"},
  {0x66, "BIT 4,(IX+nn)"}, {0x6E, "BIT 5,(IX+nn)"}, {0x76, "BIT 6,(IX+nn)"}, {0x7E, "BIT 7,(IX+nn)"},
  {0x86, "RES 0,(IX+nn)"}, {0x8E, "RES 1,(IX+nn)"}, {0x96, "RES 2,(IX+nn)"}, {0x9E, "RES 3,(IX+nn)"},
  {0xA6, "RES 4,(IX+nn)"}, {0xAE, "RES 5,(IX+nn)"}, {0xB6, "RES 6,(IX+nn)"}, {0xBE, "RES 7,(IX+nn)"},
  {0xC6, "SET 0,(IX+nn)"}, {0xCE, "SET 1,(IX+nn)"}, {0xD6, "SET 2,(IX+nn)"}, {0xDE, "SET 3,(IX+nn)"},
  {0xE6, "SET 4,(IX+nn)"}, {0xEE, "SET 5,(IX+nn)"}, {0xF6, "SET 6,(IX+nn)"}, {0xFE, "SET 7,(IX+nn)"},
});

// Indexed by the fourth byte of the instruction, after FD, CB and the displacement. The slots
// match those of DdCbMnemonics, all with the low three bits equal to 6. FD CB 05 C6 reads as SET
// 0,(IY+05).
const MnemonicTable FdCbMnemonics = sparseTable({
  {0x06, "RLC (IY+nn)"}, {0x0E, "RRC (IY+nn)"}, {0x16, "RL (IY+nn)"}, {0x1E, "RR (IY+nn)"},
  {0x26, "SLA (IY+nn)"}, {0x2E, "SRA (IY+nn)"}, {0x36, "SLL (IY+nn)"}, {0x3E, "SRL (IY+nn)"},
  {0x46, "BIT 0,(IY+nn)"}, {0x4E, "BIT 1,(IY+nn)"}, {0x56, "BIT 2,(IY+nn)"}, {0x5E, "BIT 3,(IY+nn)"},
  {0x66, "BIT 4,(IY+nn)"}, {0x6E, "BIT 5,(IY+nn)"}, {0x76, "BIT 6,(IY+nn)"}, {0x7E, "BIT 7,(IY+nn)"},
  {0x86, "RES 0,(IY+nn)"}, {0x8E, "RES 1,(IY+nn)"}, {0x96, "RES 2,(IY+nn)"}, {0x9E, "RES 3,(IY+nn)"},
  {0xA6, "RES 4,(IY+nn)"}, {0xAE, "RES 5,(IY+nn)"}, {0xB6, "RES 6,(IY+nn)"}, {0xBE, "RES 7,(IY+nn)"},
  {0xC6, "SET 0,(IY+nn)"}, {0xCE, "SET 1,(IY+nn)"}, {0xD6, "SET 2,(IY+nn)"}, {0xDE, "SET 3,(IY+nn)"},
  {0xE6, "SET 4,(IY+nn)"}, {0xEE, "SET 5,(IY+nn)"}, {0xF6, "SET 6,(IY+nn)"}, {0xFE, "SET 7,(IY+nn)"},
});
// clang-format on

namespace {

// Replaces the first "nnnn", else up to two "nn" (displacement, then immediate), else "eeee",
// and returns the number of operand bytes the placeholders stand for.
int fillPlaceholders(Cpc& c, char* text, uint16_t operand) {
  // Both bytes are read before it is known how many the text needs; the return value, not these
  // reads, tells how many belong to the instruction.
  const uint8_t lo = readMemoryByte(c, operand);
  const uint8_t hi = readMemoryByte(c, uint16_t(operand + 1));
  // "nnnn" has to be looked for before "nn", since a search for "nn" would also match its first
  // half and fill the word as two separate bytes in the wrong order.
  if (char* word = std::strstr(text, "nnnn")) {
    // Words are stored low byte first: C3 34 12 becomes JP 1234.
    formatHexWord(word, uint16_t(hi << 8 | lo));
    return 2;
  }
  if (char* first = std::strstr(text, "nn")) {
    // The byte is shown raw, so an index displacement of -2 appears as (IX+FE).
    formatHexByte(first, lo);
    // The first placeholder is already hex digits by now, so searching again from the same place
    // finds the next one. DD 36 05 FF thus becomes LD (IX+05),FF, with two operand bytes.
    if (char* second = std::strstr(first, "nn")) {
      formatHexByte(second, hi);
      return 2;
    }
    return 1;
  }
  if (char* target = std::strstr(text, "eeee")) {
    // A relative jump counts from the instruction after it, which starts one byte past the
    // operand. For 18 FE at 8000 the operand is at 8001, so the target is 8002 - 2 = 8000. The
    // casts make the offset signed and wrap the result to 16 bits.
    formatHexWord(target, uint16_t(operand + 1 + int8_t(lo)));
    return 1;
  }
  return 0;
}

// The table of the byte after a prefix, or nullptr for an unprefixed opcode.
const MnemonicTable* prefixTable(uint8_t opcode) {
  // These four values are exactly the null slots of MainMnemonics, so any opcode that gets nullptr
  // here has a text in the main table.
  switch (opcode) {
    case 0xCB: return &CbMnemonics;
    case 0xDD: return &DdMnemonics;
    case 0xED: return &EdMnemonics;
    case 0xFD: return &FdMnemonics;
    default: return nullptr;
  }
}

}  // namespace

// Fills two fields of the line, the opcode bytes at kOpcodeColumn and the mnemonic at
// kMnemonicColumn, and leaves the other columns and the terminator to the caller. The buffer must
// reach at least the end of both fields. Addresses wrap from FFFF to 0000. The return value is at
// least 1, so a caller stepping by it always advances.
int disassembleAt(Cpc& c, uint16_t address, char* line) {
  const uint8_t opcode = readMemoryByte(c, address);
  formatHexByte(line + kOpcodeColumn, opcode);
  // Blanks the place of a second opcode byte, so nothing from an earlier use of the line remains;
  // a prefixed opcode overwrites it below. Operand bytes are not shown in this field.
  line[kOpcodeColumn + 2] = ' ';
  line[kOpcodeColumn + 3] = ' ';

  // Null for a prefix byte; the branch below then replaces it with the entry from the prefix's own
  // table.
  const char* text = MainMnemonics[opcode];
  uint16_t operand = uint16_t(address + 1);
  int opcodeBytes = 1;
  int unknownLength = 1;
  if (const MnemonicTable* table = prefixTable(opcode)) {
    const bool indexed = opcode == 0xDD || opcode == 0xFD;
    const uint8_t second = readMemoryByte(c, operand);
    formatHexByte(line + kOpcodeColumn + 2, second);
    operand = uint16_t(address + 2);
    opcodeBytes = 2;
    // An unknown DD or FD slot takes up the prefix alone, so the next line decodes the following
    // byte as an ordinary instruction: DD 78 gives an unknown line of length 1, then LD A,B.
    // Unknown ED slots take both bytes.
    unknownLength = indexed ? 1 : 2;
    text = (*table)[second];
    if (indexed && second == 0xCB) {
      // The last opcode byte follows the displacement, which is the operand.
      const MnemonicTable& bitTable = opcode == 0xDD ? DdCbMnemonics : FdCbMnemonics;
      // The operand address stays at address + 2, the displacement, so fillPlaceholders puts the
      // right byte into (IX+nn) even though the opcode comes after it.
      text = bitTable[readMemoryByte(c, uint16_t(address + 3))];
      // Counts the prefix, CB and the final opcode; the displacement is added as the one operand
      // byte, making 4. An unknown slot has the same length, set directly below.
      opcodeBytes = 3;
      unknownLength = 4;
    }
  }

  // One character more than the field and zeroed, so the text is terminated even if strncpy fills
  // the whole width. The copy is needed because the placeholders are overwritten and the table
  // texts are constant.
  char work[kMnemonicWidth + 1] = {};
  std::strncpy(work, text ? text : kUnknownMnemonic, kMnemonicWidth);
  const int operandBytes = fillPlaceholders(c, work, operand);

  // The whole field is blanked first, so a short mnemonic leaves no tail of a longer one; the copy
  // then leaves out the terminator, which would cut the line there.
  std::memset(line + kMnemonicColumn, ' ', kMnemonicWidth);
  std::memcpy(line + kMnemonicColumn, work, std::strlen(work));
  // For a known instruction the length is opcode plus operand bytes: DD 21 34 12 is 2 + 2 = 4. For
  // an unknown one the operand count is ignored.
  return text ? opcodeBytes + operandBytes : unknownLength;
}
