// The unprefixed instructions and the main dispatch table.
#include "bus/ports.h"
#include "z80/z80_ops.h"

namespace {

// ---- conditions: NZ Z NC C PO PE P M ----

template <int Cond>
inline bool condition(Cpc& c) {
  // Neighbouring conditions share a flag: Z 0x40, C 0x01, P/V 0x04, S 0x80. The low bit of the
  // number picks the sense, so cPO (4) holds with P/V clear and cPE (5) with it set.
  constexpr uint8_t masks[8] = {0x40, 0x40, 0x01, 0x01, 0x04, 0x04, 0x80, 0x80};
  const bool set = c.z80.F & masks[Cond];
  return (Cond & 1) ? set : !set;
}
// The order carries meaning: it indexes the masks in condition(), and a condition that wants its
// flag clear must keep an even number.
enum Condition { cNZ, cZ, cNC, cC, cPO, cPE, cP, cM };

// ---- control ----

int nop(Cpc&) { return 1; }
// A halted processor refetches its HALT until a request arrives, even with IFF1 clear.
int halt(Cpc& c) {
  // PC already points past the opcode when a handler runs, so stepping back makes the next fetch
  // find the HALT again. With a request waiting PC stays put, and execution resumes after the
  // HALT.
  if (!c.interruptPending) --c.z80.PC;
  return 1;
}
int di(Cpc& c) {
  c.z80.IFF1 = c.z80.IFF2 = 0;
  return 1;
}
// A request already waiting is taken after the next instruction: the run stops here.
int ei(Cpc& c) {
  c.z80.IFF1 = c.z80.IFF2 = 1;
  if (c.interruptPending) endProcessorRun(c);
  return 1;
}

// ---- 8-bit loads ----

template <int R>
int ldRegMem(Cpc& c) {
  // The read takes HL by value before the register is stored, so LD H,(HL) and LD L,(HL) use the
  // old address.
  reg8<R>(c) = memRead(c, c.z80.HL);
  return 2;
}
template <int R>
int ldMemReg(Cpc& c) {
  memWrite(c, c.z80.HL, reg8<R>(c));
  return 2;
}
int ldMemImm(Cpc& c) {
  memWrite(c, c.z80.HL, fetchByte(c));
  return 3;
}
template <int P>
int ldAIndirect(Cpc& c) {
  c.z80.A = memRead(c, reg16<P>(c));
  return 2;
}
template <int P>
int ldIndirectA(Cpc& c) {
  memWrite(c, reg16<P>(c), c.z80.A);
  return 2;
}
int ldAAbsolute(Cpc& c) {
  c.z80.A = memRead(c, fetchWord(c));
  return 4;
}
int ldAbsoluteA(Cpc& c) {
  memWrite(c, fetchWord(c), c.z80.A);
  return 4;
}

// ---- 16-bit loads, stack, exchanges ----

template <int P>
int ldPairImm(Cpc& c) {
  reg16<P>(c) = fetchWord(c);
  return 3;
}
int ldHlAbsolute(Cpc& c) {
  c.z80.HL = memReadWord(c, fetchWord(c));
  return 5;
}
int ldAbsoluteHl(Cpc& c) {
  memWriteWord(c, fetchWord(c), c.z80.HL);
  return 5;
}
int ldSpHl(Cpc& c) {
  c.z80.SP = c.z80.HL;
  return 2;
}
template <int P>
int pushPair(Cpc& c) {
  pushWord(c, reg16<P>(c));
  return 4;
}
template <int P>
int popPair(Cpc& c) {
  reg16<P>(c) = popWord(c);
  return 3;
}
int exAfAf(Cpc& c) {
  const uint16_t af = c.z80.AF;
  c.z80.AF = c.z80.AF2;
  c.z80.AF2 = af;
  return 1;
}
int exx(Cpc& c) {
  uint16_t t = c.z80.BC;
  c.z80.BC = c.z80.BC2;
  c.z80.BC2 = t;
  t = c.z80.DE;
  c.z80.DE = c.z80.DE2;
  c.z80.DE2 = t;
  t = c.z80.HL;
  c.z80.HL = c.z80.HL2;
  c.z80.HL2 = t;
  return 1;
}
int exDeHl(Cpc& c) {
  const uint16_t t = c.z80.DE;
  c.z80.DE = c.z80.HL;
  c.z80.HL = t;
  return 1;
}
int exSpHl(Cpc& c) {
  const uint16_t t = memReadWord(c, c.z80.SP);
  memWriteWord(c, c.z80.SP, c.z80.HL);
  c.z80.HL = t;
  return 6;
}

// ---- arithmetic ----

template <int Op>
int aluMem(Cpc& c) {
  alu<Op>(c, memRead(c, c.z80.HL));
  return 2;
}
template <int Op>
int aluImm(Cpc& c) {
  alu<Op>(c, fetchByte(c));
  return 2;
}
int incMem(Cpc& c) {
  memWrite(c, c.z80.HL, inc8(c, memRead(c, c.z80.HL)));
  return 3;
}
int decMem(Cpc& c) {
  memWrite(c, c.z80.HL, dec8(c, memRead(c, c.z80.HL)));
  return 3;
}
template <int P>
int addHl(Cpc& c) {
  // Both operands are passed by value, so ADD HL,HL doubles the old HL: 0x8001 gives 0x0002 with
  // carry set.
  c.z80.HL = add16(c, c.z80.HL, reg16<P>(c));
  return 3;
}
template <int P>
int incPair(Cpc& c) {
  ++reg16<P>(c);
  return 2;
}
template <int P>
int decPair(Cpc& c) {
  --reg16<P>(c);
  return 2;
}

// ---- accumulator and flags ----

// The rotates keep S, Z, bits 5 and 3 and P/V; H and N clear.
int rlca(Cpc& c) {
  c.z80.A = uint8_t(c.z80.A << 1 | c.z80.A >> 7);
  // Bit 0 of the rotated A is the old bit 7, so the carry can be taken after the store: 0x81
  // becomes 0x03 with carry 1.
  c.z80.F = (c.z80.F & 0xEC) | (c.z80.A & 0x01);
  // The cost passed must match the count returned, since carryFlagBits53 compares the recorded end
  // with the cycle count when SCF or CCF runs.
  markFlags53(c, 1);
  return 1;
}
int rrca(Cpc& c) {
  const uint8_t out = c.z80.A & 0x01;
  c.z80.A = uint8_t(c.z80.A >> 1 | out << 7);
  c.z80.F = (c.z80.F & 0xEC) | out;
  markFlags53(c, 1);
  return 1;
}
int rla(Cpc& c) {
  const uint8_t out = c.z80.A >> 7;
  // The old carry enters at bit 0, so F has to be read here before the next line replaces it. A =
  // 0x80 with carry clear gives 0 with carry set.
  c.z80.A = uint8_t(c.z80.A << 1 | (c.z80.F & 0x01));
  c.z80.F = (c.z80.F & 0xEC) | out;
  markFlags53(c, 1);
  return 1;
}
int rra(Cpc& c) {
  const uint8_t out = c.z80.A & 0x01;
  c.z80.A = uint8_t(c.z80.A >> 1 | (c.z80.F & 0x01) << 7);
  c.z80.F = (c.z80.F & 0xEC) | out;
  markFlags53(c, 1);
  return 1;
}
int daa(Cpc& c) {
  // The index packs A in bits 0-7, C in bit 8, N in bit 9 and H in bit 10, which spans the 2048
  // entries. A = 0x9A with C and H set and N clear reads entry 0x59A. An entry is a whole AF word,
  // so A and F are replaced together.
  c.z80.AF =
      DaaTable[c.z80.A | (c.z80.F & 0x01) << 8 | (c.z80.F & 0x02) << 8 | (c.z80.F & 0x10) << 6];
  markFlags53(c, 1);
  return 1;
}
// Bits 5 and 3 from the new A.
int cpl(Cpc& c) {
  c.z80.A = ~c.z80.A;
  c.z80.F = (c.z80.F & 0xC5) | 0x12 | (c.z80.A & 0x28);
  markFlags53(c, 1);
  return 1;
}
// Bits 5 and 3 of SCF and CCF: from A right after an instruction that set the flags, from
// A | F after one that did not. The flag setters that do not mark themselves leave bits 5
// and 3 of F at 0, where the two agree.
inline uint8_t carryFlagBits53(const Cpc& c) {
  // With A = 0 and F = 0x28 the result is 0 when the previous instruction marked its end at this
  // very cycle, and 0x28 otherwise.
  const uint8_t f = c.flags53SetEnd == c.processorCycles ? 0 : c.z80.F;
  return (c.z80.A | f) & 0x28;
}
int scf(Cpc& c) {
  c.z80.F = (c.z80.F & 0xC4) | carryFlagBits53(c) | 0x01;
  // Marking has to come after carryFlagBits53 has read the previous mark; done first, it would put
  // the end one cycle ahead and the comparison would fail.
  markFlags53(c, 1);
  return 1;
}
int ccf(Cpc& c) {
  // The old carry moves to H while C is inverted: with A = 0, F = 0x01 becomes 0x10 and F = 0
  // becomes 0x01.
  c.z80.F = ((c.z80.F ^ 0x01) & 0xC5) | (c.z80.F & 0x01) << 4 | carryFlagBits53(c);
  markFlags53(c, 1);
  return 1;
}

// ---- jumps, calls, returns ----

int jp(Cpc& c) {
  c.z80.PC = memReadWord(c, c.z80.PC);
  return 3;
}
template <int Cond>
int jpIf(Cpc& c) {
  c.z80.PC = condition<Cond>(c) ? memReadWord(c, c.z80.PC) : uint16_t(c.z80.PC + 2);
  return 3;
}
int jpHl(Cpc& c) {
  c.z80.PC = c.z80.HL;
  return 1;
}
int jr(Cpc& c) {
  // The displacement counts from the byte after itself: a JR at 0x4000 with 0xFE leaves PC at
  // 0x4002, then adds -2 and loops on 0x4000.
  const int8_t e = fetchDisplacement(c);
  c.z80.PC += e;
  return 3;
}
template <int Cond>
int jrIf(Cpc& c) {
  if (!condition<Cond>(c)) {
    ++c.z80.PC;
    return 2;
  }
  return jr(c);
}
int djnz(Cpc& c) {
  // B is decremented before the test, so a start of 0 wraps to 255 and the loop runs 256 times. F
  // is not touched.
  if (--c.z80.B == 0) {
    ++c.z80.PC;
    return 3;
  }
  jr(c);
  return 4;
}
int call(Cpc& c) {
  // Fetching the target first moves PC past the operand, so the word pushed is the return address:
  // a CALL at 0x4000 pushes 0x4003.
  const uint16_t target = fetchWord(c);
  pushWord(c, c.z80.PC);
  c.z80.PC = target;
  return 5;
}
template <int Cond>
int callIf(Cpc& c) {
  if (!condition<Cond>(c)) {
    c.z80.PC += 2;
    return 3;
  }
  return call(c);
}
int ret(Cpc& c) {
  c.z80.PC = popWord(c);
  return 3;
}
template <int Cond>
int retIf(Cpc& c) {
  if (!condition<Cond>(c)) return 2;
  c.z80.PC = popWord(c);
  return 4;
}
template <int Address>
int rst(Cpc& c) {
  pushWord(c, c.z80.PC);
  c.z80.PC = Address;
  return 4;
}

// ---- I/O: the accumulator supplies the high half of the port address ----

int outImmA(Cpc& c) {
  writePort(c, uint16_t(c.z80.A << 8 | fetchByte(c)), c.z80.A);
  return 3;
}
int inAImm(Cpc& c) {
  c.inputCycleOffset = 2;
  c.z80.A = readPort(c, uint16_t(c.z80.A << 8 | fetchByte(c)));
  return 3;
}

}  // namespace

// Register order of the operand columns: B C D E H L (HL) A.
#define ALU_ROW(Op) \
  aluReg<Op, rB>, aluReg<Op, rC>, aluReg<Op, rD>, aluReg<Op, rE>, aluReg<Op, rH>, \
      aluReg<Op, rL>, aluMem<Op>, aluReg<Op, rA>

// The opcode is the index, so one entry added or dropped shifts those after it. 0x76 holds HALT,
// where the pattern of its row would give LD (HL),(HL). The index tables reach entries here by
// number through asUnprefixed, and rely on the NOP at 0x64 and 0x6D for an index half loaded from
// itself.
const InstructionHandler MainTable[256] = {
    // 00
    nop, ldPairImm<pBC>, ldIndirectA<pBC>, incPair<pBC>, incReg<rB>, decReg<rB>, ldRegImm<rB>, rlca,
    exAfAf, addHl<pBC>, ldAIndirect<pBC>, decPair<pBC>, incReg<rC>, decReg<rC>, ldRegImm<rC>, rrca,
    // 10
    djnz, ldPairImm<pDE>, ldIndirectA<pDE>, incPair<pDE>, incReg<rD>, decReg<rD>, ldRegImm<rD>, rla,
    jr, addHl<pDE>, ldAIndirect<pDE>, decPair<pDE>, incReg<rE>, decReg<rE>, ldRegImm<rE>, rra,
    // 20
    jrIf<cNZ>, ldPairImm<pHL>, ldAbsoluteHl, incPair<pHL>, incReg<rH>, decReg<rH>, ldRegImm<rH>, daa,
    jrIf<cZ>, addHl<pHL>, ldHlAbsolute, decPair<pHL>, incReg<rL>, decReg<rL>, ldRegImm<rL>, cpl,
    // 30
    jrIf<cNC>, ldPairImm<pSP>, ldAbsoluteA, incPair<pSP>, incMem, decMem, ldMemImm, scf,
    jrIf<cC>, addHl<pSP>, ldAAbsolute, decPair<pSP>, incReg<rA>, decReg<rA>, ldRegImm<rA>, ccf,
    // 40: LD r,r' (LD r,r is a NOP)
    nop, ldRegReg<rB, rC>, ldRegReg<rB, rD>, ldRegReg<rB, rE>,
    ldRegReg<rB, rH>, ldRegReg<rB, rL>, ldRegMem<rB>, ldRegReg<rB, rA>,
    ldRegReg<rC, rB>, nop, ldRegReg<rC, rD>, ldRegReg<rC, rE>,
    ldRegReg<rC, rH>, ldRegReg<rC, rL>, ldRegMem<rC>, ldRegReg<rC, rA>,
    // 50
    ldRegReg<rD, rB>, ldRegReg<rD, rC>, nop, ldRegReg<rD, rE>,
    ldRegReg<rD, rH>, ldRegReg<rD, rL>, ldRegMem<rD>, ldRegReg<rD, rA>,
    ldRegReg<rE, rB>, ldRegReg<rE, rC>, ldRegReg<rE, rD>, nop,
    ldRegReg<rE, rH>, ldRegReg<rE, rL>, ldRegMem<rE>, ldRegReg<rE, rA>,
    // 60
    ldRegReg<rH, rB>, ldRegReg<rH, rC>, ldRegReg<rH, rD>, ldRegReg<rH, rE>,
    nop, ldRegReg<rH, rL>, ldRegMem<rH>, ldRegReg<rH, rA>,
    ldRegReg<rL, rB>, ldRegReg<rL, rC>, ldRegReg<rL, rD>, ldRegReg<rL, rE>,
    ldRegReg<rL, rH>, nop, ldRegMem<rL>, ldRegReg<rL, rA>,
    // 70
    ldMemReg<rB>, ldMemReg<rC>, ldMemReg<rD>, ldMemReg<rE>,
    ldMemReg<rH>, ldMemReg<rL>, halt, ldMemReg<rA>,
    ldRegReg<rA, rB>, ldRegReg<rA, rC>, ldRegReg<rA, rD>, ldRegReg<rA, rE>,
    ldRegReg<rA, rH>, ldRegReg<rA, rL>, ldRegMem<rA>, nop,
    // 80
    ALU_ROW(opAdd), ALU_ROW(opAdc),
    // 90
    ALU_ROW(opSub), ALU_ROW(opSbc),
    // A0
    ALU_ROW(opAnd), ALU_ROW(opXor),
    // B0
    ALU_ROW(opOr), ALU_ROW(opCp),
    // C0
    retIf<cNZ>, popPair<pBC>, jpIf<cNZ>, jp, callIf<cNZ>, pushPair<pBC>, aluImm<opAdd>, rst<0x00>,
    retIf<cZ>, ret, jpIf<cZ>, cbPrefix, callIf<cZ>, call, aluImm<opAdc>, rst<0x08>,
    // D0
    retIf<cNC>, popPair<pDE>, jpIf<cNC>, outImmA, callIf<cNC>, pushPair<pDE>, aluImm<opSub>, rst<0x10>,
    retIf<cC>, exx, jpIf<cC>, inAImm, callIf<cC>, ddPrefix, aluImm<opSbc>, rst<0x18>,
    // E0
    retIf<cPO>, popPair<pHL>, jpIf<cPO>, exSpHl, callIf<cPO>, pushPair<pHL>, aluImm<opAnd>, rst<0x20>,
    retIf<cPE>, jpHl, jpIf<cPE>, exDeHl, callIf<cPE>, edPrefix, aluImm<opXor>, rst<0x28>,
    // F0
    retIf<cP>, popPair<pAF>, jpIf<cP>, di, callIf<cP>, pushPair<pAF>, aluImm<opOr>, rst<0x30>,
    retIf<cM>, ldSpHl, jpIf<cM>, ei, callIf<cM>, fdPrefix, aluImm<opCp>, rst<0x38>,
};
