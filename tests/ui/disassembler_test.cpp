// The disassembler against the processor and the published mnemonics.
#include "ui/disassembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "support/own_machine.h"
#include "support/reversed_memory.h"
#include "z80/z80.h"

namespace {

// Checks disassembleAt in two ways: against fixed bytes with their expected text and length, and
// against the emulated processor, which executes the same bytes so that its PC can be compared
// with the length or jump target shown. The fixture owns a machine whose memory map points at a
// test memory; load() puts bytes there, and disassemble() cuts the opcode and text columns out of
// the 73-character line. Tests that execute code must reset the processor and set its registers
// first, as one machine serves a whole loop of instructions.
class DisassemblerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    expansionPort.multifaceEnabled = 0;
    memory.clear();
    memory.map(cpc);
  }

  void mapMemory() { memory.map(cpc); }
  uint8_t& mem(uint16_t address) { return memory[address]; }
  void load(uint16_t address, const std::vector<uint8_t>& bytes) { memory.load(address, bytes); }

  struct Result {
    std::string opcode;  // columns 12 to 15
    std::string text;    // columns 52 to 71, trailing spaces removed
    int length;
  };
  // Loads the bytes, then disassembles them into a line of blanks. The bytes stay in memory
  // afterwards, so a test can execute the very instruction whose text it holds.
  Result disassemble(uint16_t address, const std::vector<uint8_t>& bytes) {
    load(address, bytes);
    std::string line(73, ' ');
    Result result;
    result.length = disassembleAt(cpc, address, line.data());
    result.opcode = line.substr(12, 4);
    result.text = line.substr(52, 20);
    // An all-blank text gives npos, and npos + 1 wraps to 0, so the erase then leaves an empty
    // string.
    result.text.erase(result.text.find_last_not_of(' ') + 1);
    return result;
  }

  // Must stay ahead of the references below, which bind into the machine while the members are
  // initialised in declaration order.
  std::unique_ptr<Cpc> machine = ownMachine();
  Cpc& cpc = *machine;
  Z80State& z80 = cpc.z80;
  int& interruptPending = cpc.interruptPending;
  int& emulationStopped = cpc.emulationStopped;
  MemoryMap& memoryMap = cpc.memoryMap;
  ExpansionPort& expansionPort = cpc.expansionPort;
  ReversedMemory memory;
};

// One table with the bytes that lead to it; for DD CB and FD CB the displacement comes
// before the indexed byte.
struct Family {
  const char* name;
  const MnemonicTable* table;
  // Bytes before the opcode that indexes the table. With DD CB and FD CB the third one is the
  // displacement, 0xFF or -1, so the opcode comes fourth.
  std::vector<uint8_t> lead;
  bool indexedCb;
};

// Built once, on the first call. The main table has no lead bytes; the other families are reached
// through their prefixes.
const std::vector<Family>& families() {
  static const std::vector<Family> all = {
      {"main", &MainMnemonics, {}, false},      {"CB", &CbMnemonics, {0xCB}, false},
      {"ED", &EdMnemonics, {0xED}, false},      {"DD", &DdMnemonics, {0xDD}, false},
      {"FD", &FdMnemonics, {0xFD}, false},      {"DD CB", &DdCbMnemonics, {0xDD, 0xCB, 0xFF}, true},
      {"FD CB", &FdCbMnemonics, {0xFD, 0xCB, 0xFF}, true},
  };
  return all;
}

// Searching backwards from position 0 can match at the very start only, so a prefix found later in
// the text does not count.
bool startsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Instructions whose PC afterwards is a jump target or the start of a repeat, not the next
// instruction.
bool leavesPcElsewhere(const std::string& text) {
  // Matching by prefix takes in the conditional forms, such as JR NZ, and also RETN and RETI
  // through RET.
  for (const char* prefix : {"JP", "JR", "DJNZ", "CALL", "RET", "RST", "HALT"}) {
    if (startsWith(text, prefix)) return true;
  }
  // The repeats are compared whole, so LDI is still checked while LDIR is not. With BC at 0xFFFF,
  // as the length test sets it, LDIR would put PC back on its own first byte after one round.
  for (const char* repeat : {"LDIR", "CPIR", "INIR", "OTIR", "LDDR", "CPDR", "INDR", "OTDR"}) {
    if (text == repeat) return true;
  }
  return false;
}

// Executes one instruction for each table slot that has a text and does not send PC elsewhere, and
// expects PC to have moved by the length that disassembleAt returned.
TEST_F(DisassemblerTest, LengthIsWhatTheProcessorConsumes) {
  constexpr uint16_t kStart = 0x8000;
  for (const Family& family : families()) {
    int checked = 0;
    for (int op = 0; op < 256; ++op) {
      const char* text = (*family.table)[op];
      // A null slot has no instruction to compare; the lengths of unknown opcodes are given by the
      // case tables further down.
      if (!text || leavesPcElsewhere(text)) continue;
      SCOPED_TRACE(std::string(family.name) + " " + text);
      // Every operand byte reads 0xFF, so I/O reaches port FFxx, where no device answers.
      std::memset(memory.area, 0xFF, sizeof memory.area);
      // Bytes after the opcode keep the 0xFF fill and serve as operands, so no operand count is
      // needed here: LD BC,nn simply reads FFFF.
      std::vector<uint8_t> bytes = family.lead;
      bytes.push_back(uint8_t(op));
      load(kStart, bytes);
      // Only the length is wanted. The temporary line lives until the end of this statement, long
      // enough for the disassembler to write into it.
      const int length = disassembleAt(cpc, kStart, std::string(73, ' ').data());

      resetProcessor(cpc);
      // Set after the reset so that the instruction sees these values. The pointers keep clear of
      // the code at 0x8000: a push from SP writes at BFFF and BFFE, and (IX-1) is 41FF.
      z80.A = 0xFF;
      z80.BC = 0xFFFF;
      z80.DE = 0x4000;
      z80.HL = 0x4100;
      z80.IX = 0x4200;
      z80.IY = 0x4300;
      z80.SP = 0xC000;
      z80.PC = kStart;
      // An interrupt accepted here would move PC and spoil the difference measured below.
      interruptPending = 0;
      executeInstruction(cpc);
      // Clears any stop the instruction raised, so that it does not carry over to the next opcode.
      emulationStopped = 0;
      // The subtraction is done in int. A four-byte instruction ends with PC at 8004, far from the
      // wrap at FFFF.
      EXPECT_EQ(z80.PC - kStart, length);
      ++checked;
    }
    // Without this a family whose slots were all skipped would pass with nothing compared.
    EXPECT_GT(checked, 0) << family.name;
  }
}

// The limit is strict: a table text has at most 19 characters, which leaves a blank in the twenty
// columns 52 to 71.
TEST_F(DisassemblerTest, EveryTextFitsItsTwentyColumns) {
  for (const Family& family : families()) {
    for (int op = 0; op < 256; ++op) {
      const char* text = (*family.table)[op];
      if (text) {
        EXPECT_LT(std::strlen(text), 20u) << family.name << " " << op;
      }
    }
  }
}

// The null slots also make the length test pass over these four bytes in the main family; their
// instructions are reached through the lead bytes of the other families.
TEST_F(DisassemblerTest, PrefixesAreNotInTheMainTable) {
  for (int prefix : {0xCB, 0xDD, 0xED, 0xFD}) {
    EXPECT_EQ(MainMnemonics[prefix], nullptr) << prefix;
  }
}

struct Case {
  uint16_t address;
  std::vector<uint8_t> bytes;
  const char* opcode;
  const char* text;
  int length;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case. A
// parameter is then printed as its mnemonic instead of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DisassemblerCaseTest : public DisassemblerTest,
                             public ::testing::WithParamInterface<Case> {};

TEST_P(DisassemblerCaseTest, ShowsBytesTextAndLength) {
  const Case& c = GetParam();
  const Result result = disassemble(c.address, c.bytes);
  EXPECT_EQ(result.opcode, c.opcode);
  EXPECT_EQ(result.text, c.text);
  EXPECT_EQ(result.length, c.length);
}

// Relative targets, operands that cross page boundaries or wrap, the displacement before the
// immediate, unknown slots with their lengths.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, DisassemblerCaseTest,
    ::testing::Values(Case{0x4000, {0x18, 0xFE}, "18  ", "JR 4000", 2},
                      Case{0x8000, {0x10, 0x80}, "10  ", "DJNZ 7F82", 2},
                      Case{0x7FFE, {0x20, 0x7F}, "20  ", "JR NZ,807F", 2},
                      Case{0xFFFE, {0x38, 0x05}, "38  ", "JR C,0005", 2},
                      Case{0x8000, {0xCD, 0x34, 0x12}, "CD  ", "CALL 1234", 3},
                      Case{0xFFFE, {0xC3, 0x34, 0x12}, "C3  ", "JP 1234", 3},
                      Case{0x3FFD, {0xED, 0x43, 0xCD, 0xAB}, "ED43", "LD (ABCD),BC", 4},
                      Case{0x8000, {0xDD, 0x36, 0x05, 0x7F}, "DD36", "LD (IX+05),7F", 4},
                      Case{0x8000, {0xDD, 0xCB, 0x05, 0xC6}, "DDCB", "SET 0,(IX+05)", 4},
                      Case{0x8000, {0xDD, 0xCB, 0x05, 0x00}, "DDCB", "????", 4},
                      Case{0x8000, {0xFD, 0xCB, 0xFE, 0x46}, "FDCB", "BIT 0,(IY+FE)", 4},
                      Case{0x8000, {0xED, 0x70}, "ED70", "????", 2},
                      Case{0x8000, {0xED, 0x71}, "ED71", "????", 2},
                      Case{0x8000, {0xED, 0xB2}, "EDB2", "INIR", 2},
                      Case{0x8000, {0xED, 0x00}, "ED00", "????", 2},
                      Case{0x8000, {0xDD, 0x29}, "DD29", "ADD IX,IX", 2},
                      Case{0x8000, {0xDD, 0x00}, "DD00", "????", 1},
                      Case{0x8000, {0xFD, 0x76}, "FD76", "????", 1},
                      Case{0x8000, {0xDD, 0xFD, 0x21}, "DDFD", "????", 1}));

// A few of each family in the published Zilog forms.
INSTANTIATE_TEST_SUITE_P(
    Loads, DisassemblerCaseTest,
    ::testing::Values(Case{0x8000, {0x01, 0x34, 0x12}, "01  ", "LD BC,1234", 3},
                      Case{0x8000, {0x06, 0x7F}, "06  ", "LD B,7F", 2},
                      Case{0x8000, {0x3A, 0x00, 0xC0}, "3A  ", "LD A,(C000)", 3},
                      Case{0x8000, {0x22, 0x00, 0xBE}, "22  ", "LD (BE00),HL", 3},
                      Case{0x8000, {0x36, 0xAA}, "36  ", "LD (HL),AA", 2},
                      Case{0x8000, {0x70}, "70  ", "LD (HL),B", 1},
                      Case{0x8000, {0x08}, "08  ", "EX AF,AF", 1},
                      Case{0x8000, {0xD3, 0xF5}, "D3  ", "OUT (F5),A", 2},
                      Case{0x8000, {0xDB, 0x12}, "DB  ", "IN A,(12)", 2},
                      Case{0x8000, {0xFF}, "FF  ", "RST 38", 1},
                      Case{0x8000, {0xE9}, "E9  ", "JP (HL)", 1}));

// ADD, ADC and SBC name the accumulator, while SUB, CP and XOR show only the other operand.
// Immediates are two hex digits without a mark, so CP 10 compares with 16.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, DisassemblerCaseTest,
    ::testing::Values(Case{0x8000, {0x96}, "96  ", "SUB (HL)", 1},
                      Case{0x8000, {0xFE, 0x10}, "FE  ", "CP 10", 2},
                      Case{0x8000, {0x8F}, "8F  ", "ADC A,A", 1},
                      Case{0x8000, {0xC6, 0x01}, "C6  ", "ADD A,01", 2},
                      Case{0x8000, {0xDE, 0x02}, "DE  ", "SBC A,02", 2},
                      Case{0x8000, {0xAF}, "AF  ", "XOR A", 1},
                      Case{0x8000, {0x39}, "39  ", "ADD HL,SP", 1}));

// The second byte holds the operation in bits 7-6, the bit number in 5-3 and the operand in 2-0:
// 7E is 01 111 110, hence BIT 7,(HL).
INSTANTIATE_TEST_SUITE_P(
    BitInstructions, DisassemblerCaseTest,
    ::testing::Values(Case{0x8000, {0xCB, 0x37}, "CB37", "SLL A", 2},
                      Case{0x8000, {0xCB, 0x0E}, "CB0E", "RRC (HL)", 2},
                      Case{0x8000, {0xCB, 0x7E}, "CB7E", "BIT 7,(HL)", 2},
                      Case{0x8000, {0xCB, 0x80}, "CB80", "RES 0,B", 2},
                      Case{0x8000, {0xCB, 0xFF}, "CBFF", "SET 7,A", 2}));

// An unknown ED opcode still takes two bytes. ED 55 and ED 4E count as unknown, yet ED 6C is shown
// as NEG. Addresses are stored low byte first: 00 C0 reads as C000.
INSTANTIATE_TEST_SUITE_P(
    Extended, DisassemblerCaseTest,
    ::testing::Values(Case{0x8000, {0xED, 0x45}, "ED45", "RETN", 2},
                      Case{0x8000, {0xED, 0x4D}, "ED4D", "RETI", 2},
                      Case{0x8000, {0xED, 0x55}, "ED55", "????", 2},
                      Case{0x8000, {0xED, 0x4E}, "ED4E", "????", 2},
                      Case{0x8000, {0xED, 0x5E}, "ED5E", "IM 2", 2},
                      Case{0x8000, {0xED, 0x6C}, "ED6C", "NEG", 2},
                      Case{0x8000, {0xED, 0x7B, 0x00, 0xC0}, "ED7B", "LD SP,(C000)", 4},
                      Case{0x8000, {0xED, 0x57}, "ED57", "LD A,I", 2},
                      Case{0x8000, {0xED, 0x78}, "ED78", "IN A,(C)", 2},
                      Case{0x8000, {0xED, 0x79}, "ED79", "OUT (C),A", 2},
                      Case{0x8000, {0xED, 0x6F}, "ED6F", "RLD", 2},
                      Case{0x8000, {0xED, 0xBB}, "EDBB", "OTDR", 2}));

// Displacements are shown as the raw byte, so IY+FE means IY-2. H becomes IXh in LD IXh,IXh but
// stays H beside a memory operand, as in LD (IX+80),H. An unknown opcode after DD has length 1:
// the prefix alone is consumed and disassembly goes on at EB.
INSTANTIATE_TEST_SUITE_P(
    Indexed, DisassemblerCaseTest,
    ::testing::Values(Case{0x8000, {0xDD, 0x21, 0x34, 0x12}, "DD21", "LD IX,1234", 4},
                      Case{0x8000, {0xFD, 0x7E, 0xFE}, "FD7E", "LD A,(IY+FE)", 3},
                      Case{0x8000, {0xDD, 0x74, 0x80}, "DD74", "LD (IX+80),H", 3},
                      Case{0x8000, {0xDD, 0x64}, "DD64", "LD IXh,IXh", 2},
                      Case{0x8000, {0xFD, 0x6D}, "FD6D", "LD IYl,IYl", 2},
                      Case{0x8000, {0xFD, 0x85}, "FD85", "ADD A,IYl", 2},
                      Case{0x8000, {0xDD, 0x44}, "DD44", "LD B,IXh", 2},
                      Case{0x8000, {0xFD, 0x26, 0x99}, "FD26", "LD IYh,99", 3},
                      Case{0x8000, {0xDD, 0xE3}, "DDE3", "EX (SP),IX", 2},
                      Case{0x8000, {0xFD, 0xE9}, "FDE9", "JP (IY)", 2},
                      Case{0x8000, {0xFD, 0x29}, "FD29", "ADD IY,IY", 2},
                      Case{0x8000, {0xDD, 0xEB}, "DDEB", "????", 1}));

// The opcode columns have room for the two prefixes only; the operation is the fourth byte, after
// the displacement. An unknown one still takes all four bytes, unlike an unknown opcode directly
// after DD or FD.
INSTANTIATE_TEST_SUITE_P(
    IndexedBitInstructions, DisassemblerCaseTest,
    ::testing::Values(Case{0x8000, {0xDD, 0xCB, 0x02, 0x36}, "DDCB", "SLL (IX+02)", 4},
                      Case{0x8000, {0xFD, 0xCB, 0x80, 0xBE}, "FDCB", "RES 7,(IY+80)", 4},
                      Case{0x8000, {0xDD, 0xCB, 0x00, 0x7E}, "DDCB", "BIT 7,(IX+00)", 4},
                      Case{0x8000, {0xFD, 0xCB, 0x01, 0x07}, "FDCB", "????", 4}));

// The target shown is where the processor goes when the jump is taken.
TEST_F(DisassemblerTest, TargetsAreWhereTheProcessorJumps) {
  struct Jump {
    uint16_t address;
    std::vector<uint8_t> bytes;
  };
  // Relative jumps count from the following instruction and wrap at 16 bits: FFF0 + 2 + 20 gives
  // 0012, and 0010 + 2 - 20 gives FFF2. Offsets 7F and 80 are the furthest reach each way, 8081
  // and 7F82.
  const Jump jumps[] = {
      {0x8000, {0x18, 0x00}}, {0x8000, {0x18, 0x7F}}, {0x8000, {0x18, 0x80}},
      {0xFFF0, {0x18, 0x20}}, {0x0010, {0x18, 0xE0}}, {0x8000, {0x10, 0xFC}},
      {0x8000, {0x20, 0x10}}, {0x8000, {0xC3, 0x78, 0x56}}, {0x8000, {0xCD, 0x00, 0x40}},
  };
  for (const Jump& jump : jumps) {
    const Result result = disassemble(jump.address, jump.bytes);
    SCOPED_TRACE(result.text);
    resetProcessor(cpc);
    // One round takes B from 2 to 1 and jumps; starting from 1 it would reach 0 and fall through.
    z80.B = 2;     // DJNZ goes round
    z80.F = 0x00;  // NZ holds
    z80.SP = 0xC000;
    z80.PC = jump.address;
    executeInstruction(cpc);
    char target[5] = {};
    std::snprintf(target, sizeof target, "%04X", z80.PC);
    // The target is the last operand, so the final four characters are the address, with or
    // without a condition: JR NZ,8012 gives 8012.
    EXPECT_EQ(result.text.substr(result.text.size() - 4), target);
  }
}

TEST_F(DisassemblerTest, WritesOnlyItsColumnsAndChangesNothing) {
  load(0x8000, {0xFD, 0x36, 0x05, 0x7F});
  // The copy below takes sizeof memory.area bytes, so this array must be at least that large.
  uint8_t before[4][16384];
  std::memcpy(before, memory.area, sizeof memory.area);
  resetProcessor(cpc);
  const Z80State registers = z80;

  // Filled with # instead of blanks so that even a blank written outside columns 12 to 15 and 52
  // to 71 shows up.
  std::string line(73, '#');
  disassembleAt(cpc, 0x8000, line.data());
  EXPECT_EQ(line.substr(0, 12), std::string(12, '#'));
  EXPECT_EQ(line.substr(12, 4), "FD36");
  EXPECT_EQ(line.substr(16, 36), std::string(36, '#'));
  EXPECT_EQ(line.substr(52, 20), "LD (IY+05),7F       ");
  EXPECT_EQ(line.substr(72), "#");
  EXPECT_EQ(std::memcmp(before, memory.area, sizeof memory.area), 0);
  EXPECT_EQ(std::memcmp(&registers, &z80, sizeof z80), 0);
}

// Swaps the read page between two calls for the same address. Bytes remembered from the first call
// would still give RET.
TEST_F(DisassemblerTest, ReadsTheMemoryTheProcessorSeesNow) {
  uint8_t rom[16384] = {};
  rom[0x0000] = 0xC9;  // RET in the ROM, NOP in the RAM behind it
  // Only the read pointer changes, which is enough because the disassembler fetches its bytes
  // through the read pages.
  memoryMap.readPages[0] = rom;
  std::string line(73, ' ');
  disassembleAt(cpc, 0x0000, line.data());
  EXPECT_EQ(line.substr(52, 3), "RET");
  memoryMap.readPages[0] = memory.area[3];
  disassembleAt(cpc, 0x0000, line.data());
  EXPECT_EQ(line.substr(52, 4), "NOP ");
}

}  // namespace
