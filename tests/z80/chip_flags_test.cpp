// The NMOS Z80's flags where they are least known: the block instructions' bits 5 and 3 and
// the block I/O flags, also while they repeat; SCF's and CCF's bits 5 and 3.
#include <bit>
#include <string>
#include <vector>

#include "z80_fixture.h"

namespace {

// 1 for an even number of set bits, as the P/V flag shows parity.
int parity(int v) { return std::popcount(unsigned(v) & 0xFF) % 2 == 0 ? 1 : 0; }

// ---- the block I/O flags as published, written out step by step ----

struct BlockIoInput {
  uint8_t op;  // ED A2, A3, AA, AB, B2, B3, BA, BB
  uint8_t b, c, data;
  uint16_t hl;
  uint16_t pc;  // where the instruction's ED byte is
};

bool isOutput(uint8_t op) { return op & 1; }
int stepOf(uint8_t op) { return op & 0x08 ? -1 : 1; }
bool repeats(uint8_t op) { return op & 0x10; }

uint8_t documentedBlockIoFlags(const BlockIoInput& in) {
  const int b = uint8_t(in.b - 1);
  const int k = isOutput(in.op) ? uint8_t(in.hl + stepOf(in.op)) : uint8_t(in.c + stepOf(in.op));
  const int sum = in.data + k;
  int s = b >> 7, z = b == 0, y = (b >> 5) & 1, x = (b >> 3) & 1;
  int n = in.data >> 7;
  int h = sum > 255, cf = sum > 255;
  int p = parity((sum & 7) ^ b);
  if (repeats(in.op) && b != 0) {
    const int high = uint8_t((in.pc + 1) >> 8);
    y = (high >> 5) & 1;
    x = (high >> 3) & 1;
    if (cf) {
      if (n) {
        p = p ^ parity((b - 1) & 7) ^ 1;
        h = (b & 0x0F) == 0x00;
      } else {
        p = p ^ parity((b + 1) & 7) ^ 1;
        h = (b & 0x0F) == 0x0F;
      }
    } else {
      p = p ^ parity(b & 7) ^ 1;
    }
  }
  return uint8_t(s << 7 | z << 6 | y << 5 | h << 4 | x << 3 | p << 2 | n << 1 | cf);
}

// Inputs come from a port of the disc interface, whose reads the test answers.
uint8_t portValue = 0;
uint8_t answerPort(Cpc&, uint16_t) { return portValue; }

class ChipFlagsTest : public Z80Test {
 protected:
  void SetUp() override {
    Z80Test::SetUp();
    readFdcPort = answerPort;
  }
  // One call; returns its cost. What an output's write changes (the memory map among
  // others) comes after the flags, and the next run maps the memory again.
  int runBlockIo(const BlockIoInput& in) {
    mapMemory();
    load(in.pc, {0xED, in.op});
    z80.PC = in.pc;
    z80.SP = 0xC000;
    z80.B = in.b;
    z80.C = in.c;
    z80.HL = in.hl;
    z80.F = 0x00;
    mem(in.hl) = in.data;
    portValue = in.data;
    return step();
  }
};

// The disc interface answers a port with bits 10 and 7 clear; B is the port's high byte when
// an input reads it (before the decrement).
bool inputReachesTheTest(uint8_t b, uint8_t c) { return (b & 0x04) == 0 && (c & 0x80) == 0; }

TEST_F(ChipFlagsTest, BlockIoFlagsByHand) {
  const struct {
    const char* name;
    BlockIoInput in;
    uint8_t wantF;
  } cases[] = {
      // INI: B 0x13 -> 0x12; k = C+1 = 0x11, sum 0x101: H, C; N from the byte; 1 ^ 0x12 odd.
      {"INI with carry", {0xA2, 0x13, 0x10, 0xF0, 0x9000, 0x8000}, 0x13},
      // IND: B 0x01 -> 0; k = C-1 = 0x0F, sum 0x10; 0 ^ 0 even.
      {"IND to B = 0", {0xAA, 0x01, 0x10, 0x01, 0x9000, 0x8000}, 0x44},
      // IND: C = 0 wraps to k = 0xFF, sum 0x100: H, C; B 0x7F gives 5 and 3; 0 ^ 0x7F odd.
      {"IND, C-1 wraps", {0xAA, 0x80, 0x00, 0x01, 0x9000, 0x8000}, 0x39},
      // OUTI: L after the increment 0x00, sum 0xFF; 7 ^ 0xF8 = 0xFF even; N set.
      {"OUTI, L from the new HL", {0xA3, 0xF9, 0x00, 0xFF, 0x90FF, 0x8000}, 0xAE},
      // OUTD: B 0xF9 -> 0xF8; L 0x0F, sum 0x10E: H, C; 6 ^ 0xF8 = 0xFE odd.
      {"OUTD with carry", {0xAB, 0xF9, 0x00, 0xFF, 0x9010, 0x8000}, 0xBB},
      // INIR going on at 0x2FFF: bits 5 and 3 of 0x30, not of 0x2F; no carry: P even from
      // 3 ^ 0x12, then through B's low bits 2 (odd) it turns.
      {"INIR repeating, no carry", {0xB2, 0x13, 0x00, 0x02, 0x9000, 0x2FFF}, 0x20},
      // INDR going on with carry, N clear (k = 0xFF): H as B = 0x0F counts up; P through
      // 0x10 & 7.
      {"INDR repeating, carry, N clear", {0xBA, 0x10, 0x00, 0x01, 0x9000, 0x8000}, 0x15},
      // INDR going on with carry, N set: H as B = 0x20 counts down; P through 0x1F & 7.
      {"INDR repeating, carry, N set", {0xBA, 0x21, 0x02, 0xFF, 0x9000, 0x8000}, 0x17},
      // OTIR going on with carry and N: B = 0xF9 counts down without a half borrow.
      {"OTIR repeating", {0xB3, 0xFA, 0x00, 0xFF, 0x9000, 0x8000}, 0x87},
      // The last step of a repeat keeps the single step's flags.
      {"OTDR last step", {0xBB, 0x01, 0x00, 0xF1, 0x9010, 0x8000}, 0x57},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(documentedBlockIoFlags(c.in), c.wantF) << "the table's own arithmetic";
    const int cost = runBlockIo(c.in);
    EXPECT_EQ(z80.F, c.wantF);
    const bool goesOn = repeats(c.in.op) && c.in.b != 1;
    EXPECT_EQ(cost, goesOn ? 6 : 5);
    EXPECT_EQ(z80.PC, goesOn ? c.in.pc : uint16_t(c.in.pc + 2));
  }
}

// Every B, bytes either side of each carry and sign, inputs with several C, outputs with
// several L, at an address whose high byte sets bits 5 and 3 and at one whose does not.
TEST_F(ChipFlagsTest, BlockIoFlagsOverATable) {
  const uint8_t ops[] = {0xA2, 0xAA, 0xB2, 0xBA, 0xA3, 0xAB, 0xB3, 0xBB};
  const uint8_t bytes[] = {0x00, 0x01, 0x07, 0x7F, 0x80, 0x81, 0xC3, 0xFE, 0xFF};
  const uint8_t cs[] = {0x00, 0x01, 0x3E, 0x7F};
  const uint16_t hls[] = {0x9000, 0x90F0, 0x90FE, 0x90FF};
  const uint16_t pcs[] = {0x8000, 0x28FF};
  int compared = 0;
  for (const uint8_t op : ops) {
    for (int b = 0; b < 256; ++b) {
      for (const uint8_t data : bytes) {
        for (int i = 0; i < 4; ++i) {
          for (const uint16_t pc : pcs) {
            const BlockIoInput in{op, uint8_t(b), cs[i], data, hls[i], pc};
            if (!isOutput(op) && !inputReachesTheTest(in.b, in.c)) continue;
            runBlockIo(in);
            ASSERT_EQ(z80.F, documentedBlockIoFlags(in))
                << std::hex << "op " << int(op) << " B " << b << " C " << int(in.c)
                << " byte " << int(data) << " HL " << in.hl << " PC " << pc;
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 20000);
}

// LDI and LDD: bits 5 and 3 are bits 1 and 3 of A plus the byte. CPI and CPD: S, Z and H from
// A minus the byte, bits 5 and 3 from that difference less H. A repeat that goes on takes
// bits 5 and 3 from the high byte of the address after its ED byte instead.
TEST_F(ChipFlagsTest, BlockTransferAndCompareFlags) {
  const struct {
    const char* name;
    uint8_t op, a, f, byte;
    uint16_t bc, pc;
    uint8_t wantF;
    int cost;
  } cases[] = {
      {"LDI: 0x10 + 0x0A = 0x1A, S, Z and C kept", 0xA0, 0x10, 0xFF, 0x0A, 2, 0x8000, 0xED, 5},
      {"LDD: 0x01 + 0x01 = 0x02, BC to 0", 0xA8, 0x01, 0x00, 0x01, 1, 0x8000, 0x20, 5},
      {"LDIR going on at 0x2FFF: bits of 0x30", 0xB0, 0x00, 0x00, 0x08, 2, 0x2FFF, 0x24, 6},
      {"LDDR last step: bits of 0x08", 0xB8, 0x00, 0x00, 0x08, 1, 0x2FFF, 0x08, 5},
      {"CPI: 0x10 - 0x01, H, n = 0x0E", 0xA1, 0x10, 0x00, 0x01, 2, 0x8000, 0x3E, 4},
      {"CPD: 0x00 - 0x01, S, H, n = 0xFE, C kept", 0xA9, 0x00, 0x01, 0x01, 1, 0x8000, 0xBB, 4},
      {"CPIR match stops", 0xB1, 0x05, 0x00, 0x05, 3, 0x8000, 0x46, 4},
      {"CPIR going on at 0x27FF: bits of 0x28", 0xB1, 0x00, 0x00, 0x02, 2, 0x27FF, 0xBE, 6},
      {"CPDR going on at 0x8000: bits of 0x80", 0xB9, 0x00, 0x00, 0x02, 2, 0x8000, 0x96, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.pc, {0xED, c.op});
    z80.PC = c.pc;
    z80.A = c.a;
    z80.F = c.f;
    z80.BC = c.bc;
    z80.HL = 0x9000;
    z80.DE = 0xA000;
    mem(0x9000) = c.byte;
    EXPECT_EQ(step(), c.cost);
    EXPECT_EQ(z80.F, c.wantF);
    EXPECT_EQ(z80.PC, c.cost == 6 ? c.pc : uint16_t(c.pc + 2));
  }
}

// ---- SCF and CCF: bits 5 and 3 are ((Q ^ F) | A), Q being the F an instruction just set,
// or 0 after one that set no flags ----

uint8_t documentedScf(uint8_t a, uint8_t f, uint8_t q) {
  return uint8_t((f & 0xC4) | (((q ^ f) | a) & 0x28) | 0x01);
}
uint8_t documentedCcf(uint8_t a, uint8_t f, uint8_t q) {
  return uint8_t((f & 0xC4) | ((((q ^ f) | a) & 0x28)) | (f & 0x01 ? 0x10 : 0x00) |
                 (~f & 0x01));
}

// A program that runs, for each of the 256 values of F with one A, POP AF, the instruction
// before, SCF or CCF, and stores the F they leave at 0xA000 onwards. DE is 0.
std::vector<uint8_t> carryFlagExerciser(const std::vector<uint8_t>& before, uint8_t tested) {
  std::vector<uint8_t> code = {0xDD, 0x21, 0x00, 0x90,  // LD IX,0x9000 (the F, A pairs)
                               0xFD, 0x21, 0x00, 0xA0,  // LD IY,0xA000 (the results)
                               0x06, 0x00, 0x11, 0x00, 0x00,  // LD B,0 (256 rounds); LD DE,0
                               0xDD, 0x6E, 0x00, 0xDD, 0x66, 0x01,  // loop: LD L,(IX+0); LD H,(IX+1)
                               0xE5, 0xF1};                          // PUSH HL; POP AF
  code.insert(code.end(), before.begin(), before.end());
  code.push_back(tested);
  const std::vector<uint8_t> tail = {0xF5, 0xE1, 0xFD, 0x75, 0x00,  // PUSH AF; POP HL; LD (IY+0),L
                                     0xDD, 0x23, 0xDD, 0x23, 0xFD, 0x23};  // INC IX twice; INC IY
  code.insert(code.end(), tail.begin(), tail.end());
  const int loop = 13;
  code.push_back(0x10);  // DJNZ loop
  code.push_back(uint8_t(loop - int(code.size() + 1)));
  code.push_back(0x76);  // HALT
  return code;
}

TEST_F(ChipFlagsTest, ScfAndCcfExerciser) {
  // What the instruction before leaves in F and whether it set the flags, from F and A.
  struct Before {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t (*flags)(uint8_t a, uint8_t f);  // nullptr: F unchanged and no flags set
  };
  const Before befores[] = {
      {"POP AF", {}, nullptr},
      {"NOP", {0x00}, nullptr},
      {"SET 0,D", {0xCB, 0xC2}, nullptr},
      {"LD I,A", {0xED, 0x47}, nullptr},
      {"SET 0,(IY+0)", {0xFD, 0xCB, 0x00, 0xC6}, nullptr},
      {"EX AF,AF' twice", {0x08, 0x08}, nullptr},
      {"SCF", {0x37}, [](uint8_t a, uint8_t f) { return documentedScf(a, f, 0); }},
      {"BIT 0,D", {0xCB, 0x42}, [](uint8_t, uint8_t f) { return uint8_t(0x54 | (f & 0x01)); }},
      {"CPL twice", {0x2F, 0x2F},  // bits 5 and 3 from the new A
       [](uint8_t a, uint8_t f) { return uint8_t((f & 0xC5) | 0x12 | (a & 0x28)); }},
      {"RLCA eight times", {0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07},
       [](uint8_t a, uint8_t f) { return uint8_t((f & 0xEC) | (a & 0x01)); }},
      {"ADD IX,DE", {0xDD, 0x19},  // DE = 0: no carry from bit 11 or 15
       [](uint8_t, uint8_t f) { return uint8_t(f & 0xC4); }},
  };
  const uint8_t as[] = {0x00, 0x08, 0x20, 0x28, 0xD7, 0xFF};
  for (const Before& before : befores) {
    for (const uint8_t tested : {uint8_t(0x37), uint8_t(0x3F)}) {
      for (const bool inARun : {false, true}) {
        for (const uint8_t a : as) {
          SCOPED_TRACE(std::string(before.name) + (tested == 0x37 ? ", SCF" : ", CCF") +
                       (inARun ? ", in a run" : ""));
          resetProcessor(cpc);
          const std::vector<uint8_t> code = carryFlagExerciser(before.bytes, tested);
          for (size_t i = 0; i < code.size(); ++i) mem(uint16_t(0x8000 + i)) = code[i];
          for (int f = 0; f < 256; ++f) {
            mem(uint16_t(0x9000 + 2 * f)) = uint8_t(f);
            mem(uint16_t(0x9001 + 2 * f)) = a;
          }
          z80.PC = 0x8000;
          z80.SP = 0xC000;
          const uint16_t halt = uint16_t(0x8000 + code.size() - 1);
          for (int n = 0; n < 100000 && z80.PC != halt; ++n) {
            // As the main loop, which counts the cycles after each instruction.
            processorCycles += uint32_t(inARun ? executeUncheckedInstruction(cpc) : step());
          }
          ASSERT_EQ(z80.PC, halt);
          for (int f = 0; f < 256; ++f) {
            const uint8_t fBefore = before.flags ? before.flags(a, uint8_t(f)) : uint8_t(f);
            const uint8_t q = before.flags ? fBefore : 0;
            const uint8_t want = tested == 0x37 ? documentedScf(a, fBefore, q)
                                                : documentedCcf(a, fBefore, q);
            ASSERT_EQ(int(mem(uint16_t(0xA000 + f))), int(want)) << std::hex << "A " << int(a)
                                                                 << " F " << f;
          }
        }
      }
    }
  }
}

}  // namespace
