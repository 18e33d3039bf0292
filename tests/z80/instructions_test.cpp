// Flag rules of this processor, block instructions, I/O and the first host traps.
#include <vector>

#include "bus/ports.h"
#include "z80_fixture.h"

namespace {

using InstructionTest = Z80Test;

// One row gives the instruction bytes, the registers loaded before the step and those expected
// after it. DE is only an input: no row states what it should hold afterwards. F is compared
// whole, so a row also pins the bits that an instruction must leave alone.
struct FlagCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint8_t a, f;
  uint16_t bc, de, hl;
  uint8_t wantA, wantF;
  uint16_t wantBc, wantHl;
};

// F reads, from bit 7 down, S Z 5 H 3 P/V N C. ADD A,B with 0x7F + 1 gives 0x80, so S, H and
// overflow make 0x94. CP 0x28 against 0 borrows from both nibbles and gives 0x93: bits 5 and 3
// stay 0 although the operand has both set. DAA of 0x9A adds 0x66, which wraps to 0 with Z, H, P/V
// and C, so 0x55.
const FlagCase FlagCases[] = {
    // name                    bytes         A     F     BC      DE      HL       A'    F'    BC'     HL'
    {"ADD A,B half carry",     {0x80},       0x0F, 0x00, 0x0100, 0,      0,       0x10, 0x10, 0x0100, 0},
    {"ADD A,B overflow",       {0x80},       0x7F, 0x00, 0x0100, 0,      0,       0x80, 0x94, 0x0100, 0},
    {"ADD A,B carry to zero",  {0x80},       0xFF, 0x00, 0x0100, 0,      0,       0x00, 0x51, 0x0100, 0},
    {"SUB A",                  {0x97},       0x5A, 0xFF, 0,      0,      0,       0x00, 0x42, 0,      0},
    {"CP A",                   {0xBF},       0x5A, 0xFF, 0,      0,      0,       0x5A, 0x42, 0,      0},
    {"CP n: no bits 5/3",      {0xFE, 0x28}, 0x00, 0x00, 0,      0,      0,       0x00, 0x93, 0,      0},
    {"SBC A,A with carry",     {0x9F},       0x33, 0x01, 0,      0,      0,       0xFF, 0x93, 0,      0},
    {"SBC A,A without carry",  {0x9F},       0x33, 0x00, 0,      0,      0,       0x00, 0x42, 0,      0},
    {"XOR A",                  {0xAF},       0x5A, 0xFF, 0,      0,      0,       0x00, 0x44, 0,      0},
    {"AND 0xFF of zero",       {0xE6, 0xFF}, 0x00, 0x00, 0,      0,      0,       0x00, 0x54, 0,      0},
    {"INC A overflow",         {0x3C},       0x7F, 0x01, 0,      0,      0,       0x80, 0x95, 0,      0},
    {"INC A clears bits 5/3",  {0x3C},       0x10, 0x28, 0,      0,      0,       0x11, 0x00, 0,      0},
    {"DEC A overflow",         {0x3D},       0x80, 0x01, 0,      0,      0,       0x7F, 0x17, 0,      0},
    {"RLCA keeps bits 5/3",    {0x07},       0x80, 0x28, 0,      0,      0,       0x01, 0x29, 0,      0},
    {"SCF",                    {0x37},       0x00, 0xFF, 0,      0,      0,       0x00, 0xED, 0,      0},
    {"CCF with carry",         {0x3F},       0x00, 0x01, 0,      0,      0,       0x00, 0x10, 0,      0},
    {"CCF without carry",      {0x3F},       0x00, 0x00, 0,      0,      0,       0x00, 0x01, 0,      0},
    {"CPL: bits 5/3 from A",   {0x2F},       0x5A, 0x00, 0,      0,      0,       0xA5, 0x32, 0,      0},
    {"CPL to 0x28: bits 5/3",  {0x2F},       0xD7, 0xFF, 0,      0,      0,       0x28, 0xFF, 0,      0},
    {"CPL clears bits 5/3",    {0x2F},       0x28, 0x28, 0,      0,      0,       0xD7, 0x12, 0,      0},
    {"DAA 9A",                 {0x27},       0x9A, 0x00, 0,      0,      0,       0x00, 0x55, 0,      0},
    {"DAA 3C",                 {0x27},       0x3C, 0x00, 0,      0,      0,       0x42, 0x14, 0,      0},
    {"DAA after subtraction",  {0x27},       0x0F, 0x12, 0,      0,      0,       0x09, 0x0E, 0,      0},
    {"ADD HL,DE",              {0x19},       0x00, 0xFF, 0,      0x0001, 0x0FFF,  0x00, 0xD4, 0,      0x1000},
    {"BIT 7,A set",            {0xCB, 0x7F}, 0x80, 0x01, 0,      0,      0,       0x80, 0x91, 0,      0},
    {"BIT 7,A clear",          {0xCB, 0x7F}, 0x00, 0x01, 0,      0,      0,       0x00, 0x55, 0,      0},
    {"SLL B",                  {0xCB, 0x30}, 0x00, 0x00, 0x8000, 0,      0,       0x00, 0x01, 0x0100, 0},
    {"NEG of 0x80",            {0xED, 0x44}, 0x80, 0x00, 0,      0,      0,       0x80, 0x87, 0,      0},
    {"NEG of 0",               {0xED, 0x44}, 0x00, 0xFF, 0,      0,      0,       0x00, 0x42, 0,      0},
    {"SBC HL,DE",              {0xED, 0x52}, 0x00, 0x00, 0,      0x0001, 0x8000,  0x00, 0x16, 0,      0x7FFF},
    {"ADC HL,BC",              {0xED, 0x4A}, 0x00, 0x01, 0,      0,      0x7FFF,  0x00, 0x94, 0,      0x8000},
    {"SBC HL,HL with carry",   {0xED, 0x62}, 0x00, 0x01, 0,      0,      0x1234,  0x00, 0x93, 0,      0xFFFF},
    {"SBC HL,HL no carry",     {0xED, 0x62}, 0x00, 0x00, 0,      0,      0x1234,  0x00, 0x42, 0,      0x0000},
};

TEST_F(InstructionTest, ArithmeticAndLogicFlags) {
  for (const FlagCase& c : FlagCases) {
    // Each row starts from a reset processor, so nothing a previous row left in the registers can
    // reach its result.
    resetProcessor(cpc);
    // The empty list writes no bytes and only sets PC and SP; the loop below places the code,
    // because an initializer_list cannot be built from a row's vector.
    program({});
    for (size_t i = 0; i < c.bytes.size(); ++i) mem(uint16_t(0x8000 + i)) = c.bytes[i];
    z80.A = c.a;
    z80.F = c.f;
    z80.BC = c.bc;
    z80.DE = c.de;
    z80.HL = c.hl;
    step();
    EXPECT_EQ(z80.A, c.wantA) << c.name;
    EXPECT_EQ(z80.F, c.wantF) << c.name;
    EXPECT_EQ(z80.BC, c.wantBc) << c.name;
    EXPECT_EQ(z80.HL, c.wantHl) << c.name;
  }
}

TEST_F(InstructionTest, LdAIAndLdACopyBits5And3AndShowIff2) {
  program({0xED, 0x57, 0xED, 0x5F});
  // I = 0 sets Z, IFF2 = 1 shows up as P/V and the carry is kept: 0x40 + 0x04 + 0x01 = 0x45.
  z80.I = 0;
  z80.IFF2 = 1;
  z80.F = 0x01;
  step();
  EXPECT_EQ(z80.A, 0x00);
  EXPECT_EQ(z80.F, 0x45);
  z80.R = 0xF0;  // two fetches before the load reads it
  z80.IFF2 = 0;
  z80.F = 0x00;
  step();
  EXPECT_EQ(z80.A, 0xF2);
  // 0xF2 has bit 7 and bit 5 set and bit 3 clear, and P/V is 0 with IFF2, which leaves 0x80 +
  // 0x20.
  EXPECT_EQ(z80.F, 0xA0);
}

TEST_F(InstructionTest, LdRASetsAllEightBits) {
  program({0xED, 0x4F, 0x00});
  z80.A = 0x85;
  step();
  EXPECT_EQ(z80.R, 0x85);
  // The NOP's fetch counts R up by one, and bit 7, loaded from A, must survive that count.
  step();
  EXPECT_EQ(z80.R, 0x86);
}

TEST_F(InstructionTest, RetiAndRetnCopyIff2) {
  // 0xED 0x45 is RETN and 0xED 0x4D is RETI; both must copy IFF2 into IFF1, so the two flip-flops
  // start out different.
  for (uint8_t op : {0x45, 0x4D}) {
    program({0xED, op});
    // This has to follow program(), which sets SP to 0xC000. The return address lies at 0xBFFE,
    // low byte first, and popping it brings SP back to 0xC000.
    z80.SP = 0xBFFE;
    load(0xBFFE, {0x34, 0x12});
    z80.IFF1 = 0;
    z80.IFF2 = 1;
    step();
    EXPECT_EQ(z80.IFF1, 1);
    EXPECT_EQ(z80.PC, 0x1234);
    EXPECT_EQ(z80.SP, 0xC000);
  }
}

TEST_F(InstructionTest, PopPushAfKeepsAllSixteenBits) {
  program({0xF1, 0xF5});
  z80.SP = 0xBFFE;
  load(0xBFFE, {0xFF, 0x12});
  step();
  EXPECT_EQ(z80.F, 0xFF);
  // Wiping the stack slot proves that PUSH AF writes it, since POP leaves the old bytes in memory.
  load(0xBFFE, {0, 0});
  step();
  EXPECT_EQ(word(0xBFFE), 0x12FF);
}

TEST_F(InstructionTest, JumpsAndCalls) {
  program({0x10, 0x05});  // DJNZ +5
  // DJNZ decrements before it tests: 1 becomes 0, so the jump is not taken and costs 3.
  z80.B = 1;
  EXPECT_EQ(step(), 3);
  EXPECT_EQ(z80.B, 0);
  EXPECT_EQ(z80.PC, 0x8002);
  program({0x10, 0x05});
  // B = 0 wraps to 0xFF, which is not zero, so the jump is taken. The offset counts from the end
  // of the instruction: 0x8002 + 5 = 0x8007.
  z80.B = 0;
  EXPECT_EQ(step(), 4);
  EXPECT_EQ(z80.B, 0xFF);
  EXPECT_EQ(z80.PC, 0x8007);
  program({0x18, 0xFE});  // JR to itself
  step();
  EXPECT_EQ(z80.PC, 0x8000);
  program({0xC4, 0x34, 0x12});  // CALL NZ with Z set
  z80.F = 0x40;
  // A call not taken still passes over its two address bytes but pushes nothing, so SP keeps the
  // value set by program().
  EXPECT_EQ(step(), 3);
  EXPECT_EQ(z80.PC, 0x8003);
  EXPECT_EQ(z80.SP, 0xC000);
  program({0xCD, 0x34, 0x12});
  EXPECT_EQ(step(), 5);
  EXPECT_EQ(z80.PC, 0x1234);
  EXPECT_EQ(word(z80.SP), 0x8003);
}

// ---- block transfers and compares ----

TEST_F(InstructionTest, LdirOneIterationPerCall) {
  program({0xED, 0xB0, 0x00});
  load(0x9000, {1, 2, 3});
  z80.HL = 0x9000;
  z80.DE = 0xA000;
  z80.BC = 3;
  // An iteration that goes on costs 6 and the last one 5. While BC is not yet 0, PC returns to the
  // ED byte and P/V stays set, so a single step() never runs the whole transfer.
  const int costs[3] = {6, 6, 5};
  for (int i = 0; i < 3; ++i) {
    const uint8_t r = z80.R;
    EXPECT_EQ(step(), costs[i]);
    // Each iteration fetches both opcode bytes again, so R advances by 2 every time; the cast lets
    // it wrap.
    EXPECT_EQ(z80.R, uint8_t(r + 2));
    EXPECT_EQ(z80.F & 0x04, i < 2 ? 0x04 : 0) << i;
    EXPECT_EQ(z80.PC, i < 2 ? 0x8000 : 0x8002) << i;
  }
  EXPECT_EQ(mem(0xA000), 1);
  EXPECT_EQ(mem(0xA002), 3);
  EXPECT_EQ(z80.HL, 0x9003);
  EXPECT_EQ(z80.DE, 0xA003);
  EXPECT_EQ(z80.BC, 0);
}

TEST_F(InstructionTest, LddrCopiesDownward) {
  program({0xED, 0xB8});
  load(0x9000, {1, 2, 3});
  // HL and DE start at the last byte of each block. Three decrements take HL from 0x9002 to
  // 0x8FFF, one below the first byte.
  z80.HL = 0x9002;
  z80.DE = 0xA002;
  z80.BC = 3;
  while (z80.PC == 0x8000) step();
  EXPECT_EQ(mem(0xA000), 1);
  EXPECT_EQ(mem(0xA002), 3);
  EXPECT_EQ(z80.HL, 0x8FFF);
  EXPECT_EQ(z80.F & 0x04, 0);
}

TEST_F(InstructionTest, LdirInterruptedResumesAtItsEdByte) {
  program({0xED, 0xB0, 0x00});
  load(0x0038, {0xFB, 0xC9});  // EI; RET
  load(0x9000, {1, 2, 3});
  z80.HL = 0x9000;
  z80.DE = 0xA000;
  z80.BC = 3;
  z80.IM = 1;
  z80.IFF1 = z80.IFF2 = 1;
  // The interrupt is taken in the same call as the iteration it follows, hence the sum of 6 for a
  // repeating LDIR and 5 for the acceptance.
  interruptPending = 1;
  EXPECT_EQ(step(), 6 + 5);
  EXPECT_EQ(z80.PC, 0x0038);
  // The pushed address is that of the LDIR itself, because the iteration had already moved PC
  // back. RET therefore resumes the transfer, with the remaining count still in BC.
  EXPECT_EQ(word(z80.SP), 0x8000);
  EXPECT_EQ(z80.BC, 2);
  step();  // EI
  step();  // RET
  EXPECT_EQ(z80.PC, 0x8000);
  while (z80.PC == 0x8000) step();
  EXPECT_EQ(z80.PC, 0x8002);
  EXPECT_EQ(mem(0xA002), 3);
  EXPECT_EQ(z80.BC, 0);
}

TEST_F(InstructionTest, LdirWithBcZeroCopies65536Bytes) {
  // Reads come from the fixture's memory and writes land in a separate copy, so the copy
  // can cover the whole address space without overwriting the instruction.
  static uint8_t copy[4][16384];
  std::memset(copy, 0, sizeof copy);
  for (int page = 0; page < 4; ++page) memoryMap.writePages[page] = copy[page];
  // The sampled addresses k * 0x1001 have low byte k, so they hold 7k + 1, from 1 to 106, and
  // 0xFFFF holds 250. None is 0, so a byte the transfer missed would differ from the zeroed copy.
  for (int a = 0; a < 65536; ++a) mem(uint16_t(a)) = uint8_t(a * 7 + 1);
  // The program goes in after the fill, which would otherwise overwrite it.
  program({0xED, 0xB0});
  z80.HL = 0x0000;
  z80.DE = 0x0000;
  z80.BC = 0;
  int calls = 0;
  // The bound is above the 65536 iterations expected, so an LDIR that never ends fails the count
  // instead of hanging the test.
  while (z80.PC == 0x8000 && calls < 70000) {
    step();
    ++calls;
  }
  EXPECT_EQ(calls, 65536);
  EXPECT_EQ(z80.BC, 0);
  EXPECT_EQ(z80.HL, 0);
  // The top two address bits pick the 16 KiB page and the low fourteen the offset in it. The
  // stride ends at 0xF00F, so the last byte is checked separately.
  for (int a = 0; a < 65536; a += 0x1001) EXPECT_EQ(copy[a >> 14][a & 0x3FFF], mem(uint16_t(a)));
  EXPECT_EQ(copy[3][0x3FFF], mem(0xFFFF));
}

TEST_F(InstructionTest, CpirStopsOnMatch) {
  program({0xED, 0xB1});
  load(0x9000, {0x01, 0x42, 0x42, 0x00});
  z80.HL = 0x9000;
  z80.BC = 5;
  z80.A = 0x42;
  EXPECT_EQ(step(), 6);
  EXPECT_EQ(z80.PC, 0x8000);
  EXPECT_EQ(step(), 4);
  EXPECT_EQ(z80.PC, 0x8002);
  EXPECT_EQ(z80.BC, 3);
  // HL ends one past the match at 0x9001. Z reports the match and P/V that BC has not run out,
  // which together tell this stop from the one in the next test.
  EXPECT_EQ(z80.HL, 0x9002);
  EXPECT_EQ(z80.F & 0x44, 0x44);
}

TEST_F(InstructionTest, CpirStopsWhenBcRunsOut) {
  program({0xED, 0xB1});
  z80.HL = 0x9000;
  z80.BC = 2;
  z80.A = 0x42;
  EXPECT_EQ(step(), 6);
  EXPECT_EQ(step(), 4);
  EXPECT_EQ(z80.BC, 0);
  // With BC at 0 and no match, both Z and P/V are clear, although the cost and the final PC are
  // the same as for a match.
  EXPECT_EQ(z80.F & 0x44, 0);
}

// CPIR's step sets CPI's flags, but for bits 5 and 3 while it goes on (from PC here).
TEST_F(InstructionTest, CpiSetsTheFlagsOfACpirStep) {
  // In the first row 0x10 - 0x01 = 0x0F with a half borrow, and 0x0F - 1 = 0x0E. Bit 1 of that
  // goes to flag bit 5 and bit 3 to flag bit 3. With H, P/V, N and the kept carry, CPI gives 0x3F.
  // CPIR takes the two bits from PC's high byte, 0x80, which has neither, so 0x17.
  const struct {
    uint8_t a, v, f, cpiF, cpirF;
  } cases[] = {
      {0x10, 0x01, 0xB9, 0x3F, 0x17},  // H from A - v; 5 and 3 from 0x0F - H
      {0x00, 0x01, 0x00, 0xBE, 0x96},  // S and H of a negative difference
      {0x01, 0x01, 0xA8, 0x46, 0x46},  // match: Z in both, CPIR stops
  };
  for (const auto& c : cases) {
    for (uint8_t op : {0xA1, 0xB1}) {
      program({0xED, op});
      mem(0x9000) = c.v;
      z80.HL = 0x9000;
      // BC falls to 1 and not to 0, so P/V is set in each case and an unmatched CPIR goes on.
      z80.BC = 2;
      z80.A = c.a;
      z80.F = c.f;
      step();
      EXPECT_EQ(z80.F, op == 0xA1 ? c.cpiF : c.cpirF) << std::hex << int(op) << " " << int(c.a);
      EXPECT_EQ(z80.HL, 0x9001);
      EXPECT_EQ(z80.BC, 1);
    }
  }
}

TEST_F(InstructionTest, CpdGoesDownward) {
  program({0xED, 0xA9});
  z80.HL = 0x9000;
  z80.BC = 1;
  z80.A = 0;
  step();
  EXPECT_EQ(z80.HL, 0x8FFF);
  EXPECT_EQ(z80.F, 0x42);  // match, BC now 0
}

// ---- I/O ----

class IoTest : public Z80Test {
 protected:
  // The firmware's keyboard read: sound generator register 14 through port A, line 5.
  void selectKeyboardLine(uint8_t value) {
    // Starting from a fresh PPI state drops whatever an earlier access left latched, so the read
    // depends only on the fields set here.
    ppi = PpiState{};
    ppi.psgFunction = 1;
    ppi.psgSelectedRegister = 14;
    ppi.keyboardLine = 5;
    KeyboardMatrix[5] = value;
  }
};

TEST_F(IoTest, InRegisterThroughC) {
  selectKeyboardLine(0xA5);
  program({0xED, 0x78});  // IN A,(C)
  z80.BC = 0xF410;
  z80.F = 0x01;
  EXPECT_EQ(step(), 4);
  EXPECT_EQ(z80.A, 0xA5);
  // S from bit 7, P/V for the four set bits of 0xA5 and the kept carry make 0x85. Bit 5 of the
  // value does not reach F.
  EXPECT_EQ(z80.F, 0x85);
}

TEST_F(IoTest, InCStoresNothingAndSetsZero) {
  selectKeyboardLine(0x00);
  program({0xED, 0x70});
  z80.BC = 0xF410;
  z80.DE = 0x1234;
  z80.HL = 0x5678;
  z80.A = 0x99;
  z80.F = 0x01;
  step();
  // The value read still drives the flags: 0 gives Z and even parity, and the carry stays. The
  // registers hold distinct values so that a stray store would show.
  EXPECT_EQ(z80.F, 0x45);
  EXPECT_EQ(z80.A, 0x99);
  EXPECT_EQ(z80.BC, 0xF410);
  EXPECT_EQ(z80.DE, 0x1234);
  EXPECT_EQ(z80.HL, 0x5678);
}

TEST_F(IoTest, InAImmediateUsesAAsHighByte) {
  selectKeyboardLine(0x5A);
  program({0xDB, 0x10});
  z80.A = 0xF4;
  z80.F = 0x00;
  step();
  EXPECT_EQ(z80.A, 0x5A);
  // This form leaves F alone; IN A,(C) would have set P/V for 0x5A, which has even parity.
  EXPECT_EQ(z80.F, 0x00);
}

TEST_F(IoTest, OutImmediateAndOutC) {
  ppi = PpiState{};
  program({0xD3, 0x00, 0xED, 0x71, 0xED, 0x59});  // OUT (0),A; OUT (C),0; OUT (C),E
  z80.A = 0xF4;
  step();
  EXPECT_EQ(ppi.portALatch, 0xF4);
  // The latch still holds 0xF4 here, so reading 0 afterwards shows that OUT (C),0 really wrote.
  z80.BC = 0xF400;
  step();
  EXPECT_EQ(ppi.portALatch, 0x00);
  z80.E = 0x3C;
  step();
  EXPECT_EQ(ppi.portALatch, 0x3C);
}

TEST_F(IoTest, IniAndIndReadWithBBeforeDecrement) {
  for (uint8_t op : {0xA2, 0xAA}) {
    selectKeyboardLine(0xA5);
    program({0xED, op});
    z80.BC = 0xF410;
    z80.HL = 0x9000;
    EXPECT_EQ(step(), 5);
    EXPECT_EQ(mem(0x9000), 0xA5) << std::hex << int(op);
    EXPECT_EQ(z80.B, 0xF3);
    EXPECT_EQ(z80.HL, op == 0xA2 ? 0x9001 : 0x8FFF);
    // B = 0xF3 gives S and bit 5, and bit 7 of the byte gives N. For INI, 0xA5 + 0x11 = 0xB6; its
    // low bits 6 xor 0xF3 = 0xF5, even parity, so P/V is set. For IND, 0xA5 + 0x0F = 0xB4, and 4
    // xor 0xF3 = 0xF7 is odd.
    EXPECT_EQ(z80.F, op == 0xA2 ? 0xA6 : 0xA2);  // k = 0x11 or 0x0F: no carry
  }
}

TEST_F(IoTest, OutiAndOutdWriteWithBAfterDecrement) {
  for (uint8_t op : {0xA3, 0xAB}) {
    ppi = PpiState{};
    program({0xED, op});
    mem(0x9000) = 0x3C;
    z80.BC = 0xF510;  // the byte reaches port A at 0xF410, not port B at 0xF510
    z80.HL = 0x9000;
    EXPECT_EQ(step(), 5);
    EXPECT_EQ(ppi.portALatch, 0x3C) << std::hex << int(op);
    EXPECT_EQ(z80.B, 0xF4);
    EXPECT_EQ(z80.HL, op == 0xA3 ? 0x9001 : 0x8FFF);
  }
}

TEST_F(IoTest, OutiToGateArray) {
  program({0xED, 0xA3});
  mem(0x9000) = 0x03;  // select pen 3
  gateArray.selectedPen = 0;
  z80.BC = 0x7F10;  // reaches 0x7E10
  z80.HL = 0x9000;
  step();
  EXPECT_EQ(gateArray.selectedPen, 3);
  EXPECT_EQ(z80.BC, 0x7E10);
}

// The chip's flags: S, Z, 5 and 3 from the new B, N from bit 7 of the byte, H and C from the
// carry of the byte plus C+1 (INIR), C-1 (INDR) or the new L (OTIR, OTDR), P/V from the
// parity of that sum's low three bits xor B; a step that goes on changes 5, 3, H and P/V
// again (the rules in full are in chip_flags_test.cpp).
TEST_F(IoTest, RepeatingBlockIoFlags) {
  // The last row shows which L counts: 0xF0 + 0x0F = 0xFF has no carry, while L before the
  // decrement, 0x10, would have carried. In the row before it L rises to 0x11 and the sum 0x101
  // sets H and C.
  const struct {
    const char* name;
    uint8_t op, b, c, byte;
    uint16_t hl;
    uint8_t wantF;
    int cost;
  } cases[] = {
      {"INIR, sum 0xA5", 0xB2, 0xF4, 0xFF, 0xA5, 0x9000, 0x86, 6},
      {"INIR, carry", 0xB2, 0xF4, 0x20, 0xF5, 0x9000, 0x83, 6},
      {"INDR, C-1 wraps", 0xBA, 0xF4, 0x00, 0x01, 0x9000, 0x81, 6},
      {"OTIR, parity even, then odd", 0xB3, 0x03, 0xFF, 0x01, 0x9010, 0x00, 6},
      {"OTIR, last, N from the byte", 0xB3, 0x01, 0xFF, 0x80, 0x9000, 0x42, 5},
      {"OTIR, last, carry", 0xB3, 0x01, 0xFF, 0xF0, 0x9010, 0x53, 5},
      {"OTDR, L after the decrement", 0xBB, 0x01, 0xFF, 0xF0, 0x9010, 0x42, 5},
  };
  for (const auto& c : cases) {
    mapMemory();
    selectKeyboardLine(c.byte);  // what INIR and INDR read at 0xF4xx
    program({0xED, c.op});
    mem(c.hl) = c.byte;
    z80.B = c.b;
    z80.C = c.c;
    z80.HL = c.hl;
    z80.F = 0x00;
    EXPECT_EQ(step(), c.cost) << c.name;
    mapMemory();  // an OUT below 0x2000 reaches the ROM select
    EXPECT_EQ(z80.F, c.wantF) << c.name;
    // The cost tells the outcome: 6 means B is not yet 0 and PC is back on the instruction, 5 that
    // it has moved on.
    EXPECT_EQ(z80.PC, c.cost == 6 ? 0x8000 : 0x8002) << c.name;
    if (c.op == 0xB2 || c.op == 0xBA) {
      EXPECT_EQ(mem(c.hl), c.byte) << c.name;
    }
  }
}

// ---- index registers ----

TEST_F(InstructionTest, IndexedLoadsUseRealHAndL) {
  // LD H,(IX+3); LD (IX-1),H; LD L,(IY+0). With a memory operand the prefix changes only the
  // address, so H and L are the plain registers and IX and IY keep their values.
  program({0xDD, 0x66, 0x03, 0xDD, 0x74, 0xFF, 0xFD, 0x6E, 0x00});
  z80.IX = 0x9000;
  z80.IY = 0x9100;
  mem(0x9003) = 0x77;
  mem(0x9100) = 0x66;
  EXPECT_EQ(step(), 5);
  EXPECT_EQ(z80.H, 0x77);
  EXPECT_EQ(z80.IX, 0x9000);
  step();
  EXPECT_EQ(mem(0x8FFF), 0x77);
  step();
  EXPECT_EQ(z80.L, 0x66);
  EXPECT_EQ(z80.IY, 0x9100);
}

TEST_F(InstructionTest, IndexHalves) {
  program({0xDD, 0x26, 0x12, 0xDD, 0x6F, 0xFD, 0x7C, 0xDD, 0x64, 0xDD, 0x6D, 0xDD, 0x84});
  z80.A = 0x34;
  z80.IY = 0xAB00;
  step();  // LD IXh,12
  step();  // LD IXl,A
  EXPECT_EQ(z80.IX, 0x1234);
  step();  // LD A,IYh
  EXPECT_EQ(z80.A, 0xAB);
  // Copying a half to itself must change nothing, so the state taken here is compared after both
  // loads.
  const Z80State before = z80;
  EXPECT_EQ(step(), 2);  // LD IXh,IXh
  EXPECT_EQ(step(), 2);  // LD IXl,IXl
  EXPECT_EQ(z80.IX, before.IX);
  EXPECT_EQ(z80.AF, before.AF);
  EXPECT_EQ(z80.HL, before.HL);
  step();  // ADD A,IXh
  // 0xAB + 0x12 = 0xBD; adding the plain H, which is 0, would have left 0xAB.
  EXPECT_EQ(z80.A, 0xBD);
  EXPECT_EQ(z80.HL, 0);
}

TEST_F(InstructionTest, IndexedIncAndArithmetic) {
  // The displacement is signed, and these are its two extremes: 0x9080 - 128 = 0x9000 and 0x9000 +
  // 127 = 0x907F.
  program({0xFD, 0x34, 0x80, 0xDD, 0x96, 0x7F});  // INC (IY-128); SUB (IX+127)
  z80.IY = 0x9080;
  z80.IX = 0x9000;
  mem(0x9000) = 0x7F;
  mem(0x907F) = 0x01;
  z80.F = 0x01;
  EXPECT_EQ(step(), 6);
  EXPECT_EQ(mem(0x9000), 0x80);
  // 0x7F to 0x80 sets S, H and overflow, and INC keeps the carry set beforehand: 0x94 + 0x01.
  EXPECT_EQ(z80.F, 0x95);
  z80.A = 0x10;
  step();
  EXPECT_EQ(z80.A, 0x0F);
}

TEST_F(InstructionTest, IndexStackAndJump) {
  program({0xDD, 0xE3, 0xDD, 0xE9});  // EX (SP),IX; JP (IX)
  z80.SP = 0xBFFE;
  load(0xBFFE, {0x00, 0x70});
  z80.IX = 0x1234;
  EXPECT_EQ(step(), 7);
  EXPECT_EQ(z80.IX, 0x7000);
  EXPECT_EQ(word(0xBFFE), 0x1234);
  EXPECT_EQ(step(), 2);
  // JP (IX) jumps to the value of IX itself, here the 0x7000 just exchanged from the stack, and
  // reads no address from memory.
  EXPECT_EQ(z80.PC, 0x7000);
}

}  // namespace
