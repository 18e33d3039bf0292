// The unprefixed instructions and the main dispatch table.
#include "bus/ports.h"
#include "z80/z80_ops.h"

namespace {

// ---- conditions: NZ Z NC C PO PE P M ----

template <int Cond>
inline bool condition() {
  // Conditions come in pairs that test one flag, the even one wanting it clear and the odd one
  // wanting it set: cNC (2) and cC (3) both test 0x01.
  constexpr uint8_t masks[8] = {0x40, 0x40, 0x01, 0x01, 0x04, 0x04, 0x80, 0x80};
  const bool set = z80.F & masks[Cond];
  return (Cond & 1) ? set : !set;
}
// The values index masks and bit 0 gives the polarity, so this order cannot change by itself.
enum Condition { cNZ, cZ, cNC, cC, cPO, cPE, cP, cM };

// ---- control ----

int nop() { return 1; }
// A halted processor refetches its HALT until a request arrives, even with IFF1 clear.
int halt() {
  // The fetch has already moved PC past the HALT, so stepping back makes the next call execute it
  // again. With a request waiting PC stays put, and an interrupt accepted now returns to the
  // instruction after the HALT.
  if (!interruptPending) --z80.PC;
  return 1;
}
int di() {
  z80.IFF1 = z80.IFF2 = 0;
  return 1;
}
// A request already waiting is taken after the next instruction: the run stops here.
int ei() {
  z80.IFF1 = z80.IFF2 = 1;
  // Moving the deadline to the present makes videoMayLag false, since executeUncheckedInstruction
  // does not look at requests itself. takeInterrupt still passes over the request for this opcode,
  // 0xFB.
  if (interruptPending) endProcessorRun();
  return 1;
}

// ---- 8-bit loads ----

template <int R>
int ldRegMem() {
  // The count returned by a handler includes its opcode fetch; executeInstruction adds only the
  // cost of an accepted interrupt.
  reg8<R>() = memRead(z80.HL);
  return 2;
}
template <int R>
int ldMemReg() {
  memWrite(z80.HL, reg8<R>());
  return 2;
}
int ldMemImm() {
  memWrite(z80.HL, fetchByte());
  return 3;
}
template <int P>
int ldAIndirect() {
  z80.A = memRead(reg16<P>());
  return 2;
}
template <int P>
int ldIndirectA() {
  memWrite(reg16<P>(), z80.A);
  return 2;
}
int ldAAbsolute() {
  z80.A = memRead(fetchWord());
  return 4;
}
int ldAbsoluteA() {
  memWrite(fetchWord(), z80.A);
  return 4;
}

// ---- 16-bit loads, stack, exchanges ----

template <int P>
int ldPairImm() {
  reg16<P>() = fetchWord();
  return 3;
}
// buildEdTable copies this handler and ldAbsoluteHl into ED 6B and ED 63, where edPrefix adds one
// cycle for a total of 6.
int ldHlAbsolute() {
  z80.HL = memReadWord(fetchWord());
  return 5;
}
int ldAbsoluteHl() {
  memWriteWord(fetchWord(), z80.HL);
  return 5;
}
int ldSpHl() {
  z80.SP = z80.HL;
  return 2;
}
template <int P>
int pushPair() {
  pushWord(reg16<P>());
  return 4;
}
template <int P>
int popPair() {
  reg16<P>() = popWord();
  return 3;
}
int exAfAf() {
  const uint16_t af = z80.AF;
  z80.AF = z80.AF2;
  z80.AF2 = af;
  return 1;
}
int exx() {
  uint16_t t = z80.BC;
  z80.BC = z80.BC2;
  z80.BC2 = t;
  t = z80.DE;
  z80.DE = z80.DE2;
  z80.DE2 = t;
  t = z80.HL;
  z80.HL = z80.HL2;
  z80.HL2 = t;
  return 1;
}
int exDeHl() {
  const uint16_t t = z80.DE;
  z80.DE = z80.HL;
  z80.HL = t;
  return 1;
}
int exSpHl() {
  // The stacked word must be saved before HL overwrites it; SP itself does not move.
  const uint16_t t = memReadWord(z80.SP);
  memWriteWord(z80.SP, z80.HL);
  z80.HL = t;
  return 6;
}

// ---- arithmetic ----

template <int Op>
int aluMem() {
  alu<Op>(memRead(z80.HL));
  return 2;
}
template <int Op>
int aluImm() {
  alu<Op>(fetchByte());
  return 2;
}
int incMem() {
  memWrite(z80.HL, inc8(memRead(z80.HL)));
  return 3;
}
int decMem() {
  memWrite(z80.HL, dec8(memRead(z80.HL)));
  return 3;
}
template <int P>
int addHl() {
  z80.HL = add16(z80.HL, reg16<P>());
  return 3;
}
template <int P>
int incPair() {
  // No flag changes here or in decPair, and the pair wraps from 0xFFFF to 0.
  ++reg16<P>();
  return 2;
}
template <int P>
int decPair() {
  --reg16<P>();
  return 2;
}

// ---- accumulator and flags ----

// The rotates keep S, Z, bits 5 and 3 and P/V; H and N clear.
int rlca() {
  z80.A = uint8_t(z80.A << 1 | z80.A >> 7);
  // The mask 0xEC drops H, N and C. The bit rotated out of bit 7 is now bit 0 of A, so carry is
  // read from there: 0x81 becomes 0x03 with carry set.
  z80.F = (z80.F & 0xEC) | (z80.A & 0x01);
  return 1;
}
int rrca() {
  const uint8_t out = z80.A & 0x01;
  z80.A = uint8_t(z80.A >> 1 | out << 7);
  z80.F = (z80.F & 0xEC) | out;
  return 1;
}
int rla() {
  // The outgoing bit is saved first because the old carry takes its place in a nine-bit rotation
  // through A and C.
  const uint8_t out = z80.A >> 7;
  z80.A = uint8_t(z80.A << 1 | (z80.F & 0x01));
  z80.F = (z80.F & 0xEC) | out;
  return 1;
}
int rra() {
  const uint8_t out = z80.A & 0x01;
  z80.A = uint8_t(z80.A >> 1 | (z80.F & 0x01) << 7);
  z80.F = (z80.F & 0xEC) | out;
  return 1;
}
int daa() {
  // Packs A, C, N and H into bits 0-7, 8, 9 and 10, the index order of daaEntry, and loads A and F
  // together. A = 0x3C with those flags clear reads 0x4214: A becomes 0x42 and F has H and P/V
  // set.
  z80.AF = DaaTable[z80.A | (z80.F & 0x01) << 8 | (z80.F & 0x02) << 8 | (z80.F & 0x10) << 6];
  return 1;
}
int cpl() {
  z80.A = ~z80.A;
  z80.F |= 0x12;
  return 1;
}
int scf() {
  z80.F = (z80.F & 0xED) | 0x01;
  return 1;
}
int ccf() {
  // H receives the old carry while C is inverted: with C set, C clears and H sets.
  z80.F = ((z80.F ^ 0x01) & 0xED) | (z80.F & 0x01) << 4;
  return 1;
}

// ---- jumps, calls, returns ----

int jp() {
  z80.PC = memReadWord(z80.PC);
  return 3;
}
template <int Cond>
int jpIf() {
  // The address is skipped unread when the condition fails, at the same cost of 3 cycles.
  z80.PC = condition<Cond>() ? memReadWord(z80.PC) : uint16_t(z80.PC + 2);
  return 3;
}
int jpHl() {
  z80.PC = z80.HL;
  return 1;
}
int jr() {
  // The displacement is fetched first because it counts from the following instruction: -2 jumps
  // back to the JR itself.
  const int8_t e = fetchDisplacement();
  z80.PC += e;
  return 3;
}
template <int Cond>
int jrIf() {
  if (!condition<Cond>()) {
    ++z80.PC;
    return 2;
  }
  return jr();
}
int djnz() {
  // B is decremented before the test, so a loop entered with B = 0 runs 256 times. The flags are
  // left alone, and the count from jr is dropped because a taken DJNZ costs 4.
  if (--z80.B == 0) {
    ++z80.PC;
    return 3;
  }
  jr();
  return 4;
}
int call() {
  // The operand has to be fetched before the push, so that the stacked PC is the address after the
  // whole instruction.
  const uint16_t target = fetchWord();
  pushWord(z80.PC);
  z80.PC = target;
  return 5;
}
template <int Cond>
int callIf() {
  if (!condition<Cond>()) {
    // Steps over the unread target address; a call not taken costs 3 cycles instead of 5.
    z80.PC += 2;
    return 3;
  }
  return call();
}
int ret() {
  z80.PC = popWord();
  return 3;
}
template <int Cond>
int retIf() {
  if (!condition<Cond>()) return 2;
  z80.PC = popWord();
  return 4;
}
template <int Address>
int rst() {
  pushWord(z80.PC);
  z80.PC = Address;
  return 4;
}

// ---- I/O: the accumulator supplies the high half of the port address ----

int outImmA() {
  // A is both the data and the high address byte: A = 0x12 with operand 0x34 writes 0x12 to port
  // 0x1234.
  writePort(uint16_t(z80.A << 8 | fetchByte()), z80.A);
  return 3;
}
int inAImm() {
  // Set before readPort is called, to 2 here where the ED input handlers use 3. The port address
  // is formed from the old A before the value read replaces it.
  inputCycleOffset = 2;
  z80.A = readPort(uint16_t(z80.A << 8 | fetchByte()));
  return 3;
}

}  // namespace

// Register order of the operand columns: B C D E H L (HL) A.
#define ALU_ROW(Op) \
  aluReg<Op, rB>, aluReg<Op, rC>, aluReg<Op, rD>, aluReg<Op, rE>, aluReg<Op, rH>, \
      aluReg<Op, rL>, aluMem<Op>, aluReg<Op, rA>

// The position of an entry is its opcode, so an insertion or removal shifts all that follow. The
// initializer must stay constant: the ED, DD and FD tables copy entries from this one during
// static initialization, and could otherwise copy them before they were set. In the 40-7F block
// the slot where LD (HL),(HL) would fall, 76, holds halt. CB, DD, ED and FD hold the prefix
// handlers, which fetch a further byte and dispatch through their own tables.
InstructionHandler MainTable[256] = {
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
