// The ED table: register I/O, 16-bit arithmetic with carry, interrupt control, block
// instructions. Slots 00-1F are the host traps; everything unlisted stops the machine.
#include "bus/ports.h"
#include "z80/z80_ops.h"

InstructionHandler EdTable[256];

namespace {

int unassignedEd() {
  stopUnlessSmallScreen();
  return 1;
}

// ---- register I/O: the port address is BC ----

template <int R>
int inRegC() {
  inputCycleOffset = 3;
  const uint8_t v = readPort(z80.BC);
  reg8<R>() = v;
  z80.F = (z80.F & 0x01) | SzpTable[v];
  return 3;
}
int inFlagsC() {
  inputCycleOffset = 3;
  z80.F = (z80.F & 0x01) | SzpTable[readPort(z80.BC)];
  return 3;
}
template <int R>
int outCReg() {
  writePort(z80.BC, reg8<R>());
  return 3;
}
int outCZero() {
  writePort(z80.BC, 0);
  return 3;
}

// ---- 16-bit arithmetic with carry ----

template <int P>
int adcHl() {
  const uint32_t hl = z80.HL, v = reg16<P>();
  const uint32_t t = hl + v + (z80.F & 0x01);
  z80.F = uint8_t(((t >> 8) & 0x80) | ((t & 0xFFFF) ? 0 : 0x40) | (((hl ^ v ^ t) >> 8) & 0x10) |
                  (((hl ^ ~v) & (hl ^ t) & 0x8000) >> 13) | ((t >> 16) & 0x01));
  z80.HL = uint16_t(t);
  return 3;
}
template <int P>
int sbcHl() {
  const int hl = z80.HL, v = reg16<P>();
  const int t = hl - v - (z80.F & 0x01);
  z80.F = uint8_t(((t >> 8) & 0x80) | ((t & 0xFFFF) ? 0 : 0x40) | (((hl ^ v ^ t) >> 8) & 0x10) |
                  (((hl ^ v) & (hl ^ t) & 0x8000) >> 13) | 0x02 | ((t >> 16) & 0x01));
  z80.HL = uint16_t(t);
  return 3;
}

template <int P>
int ldAbsolutePair() {
  memWriteWord(fetchWord(), reg16<P>());
  return 5;
}
template <int P>
int ldPairAbsolute() {
  reg16<P>() = memReadWord(fetchWord());
  return 5;
}

// ---- accumulator ----

int neg() {
  const uint8_t old = z80.A;
  z80.A = uint8_t(-old);
  z80.F = (z80.A & 0x80) | (z80.A ? 0 : 0x40) | ((old ^ z80.A) & 0x10) | (old == 0x80 ? 0x04 : 0) |
          0x02 | (old ? 0x01 : 0);
  return 1;
}
int rrd() {
  const uint8_t v = memRead(z80.HL);
  memWrite(z80.HL, uint8_t(z80.A << 4 | v >> 4));
  z80.A = (z80.A & 0xF0) | (v & 0x0F);
  z80.F = (z80.F & 0x01) | SzpTable[z80.A];
  return 4;
}
int rld() {
  const uint8_t v = memRead(z80.HL);
  memWrite(z80.HL, uint8_t(v << 4 | (z80.A & 0x0F)));
  z80.A = (z80.A & 0xF0) | (v >> 4);
  z80.F = (z80.F & 0x01) | SzpTable[z80.A];
  return 4;
}

// ---- interrupt control ----

int retn() {  // also RETI
  z80.IFF1 = z80.IFF2;
  if (interruptPending && z80.IFF1) endProcessorRun();
  z80.PC = popWord();
  return 3;
}
int im0() {
  z80.IM = 0;
  return 1;
}
int im1() {
  z80.IM = 1;
  return 1;
}
int im2() {
  z80.IM = 2;
  return 1;
}
int ldIA() {
  z80.I = z80.A;
  return 2;
}
int ldRA() {
  settleR();
  z80.R = z80.A;
  return 2;
}
// The only loads that copy bits 5 and 3 of the value; P/V shows IFF2.
inline void loadAFromSpecial(uint8_t v) {
  z80.A = v;
  z80.F = (v & 0xA8) | (v ? 0 : 0x40) | (z80.IFF2 ? 0x04 : 0) | (z80.F & 0x01);
}
int ldAI() {
  loadAFromSpecial(z80.I);
  return 2;
}
int ldAR() {
  settleR();
  loadAFromSpecial(z80.R);
  return 2;
}

// ---- block transfer and compare: one iteration per call; a repeat steps PC back onto
// its ED byte, so interrupts are taken between iterations ----

template <int Step>
inline void transferOne() {
  memWrite(z80.DE, memRead(z80.HL));
  z80.HL += Step;
  z80.DE += Step;
  --z80.BC;
  z80.F = (z80.F & 0xE9) | (z80.BC ? 0x04 : 0);
}
template <int Step>
int transfer() {
  transferOne<Step>();
  return 4;
}
template <int Step>
int transferRepeat() {
  transferOne<Step>();
  if (z80.BC) {
    z80.PC -= 2;
    return 5;
  }
  return 4;
}

// CPI and CPD keep S, H and bits 5 and 3; the repeating forms compute S and H.
template <int Step>
int compare() {
  const uint8_t v = memRead(z80.HL);
  z80.HL += Step;
  --z80.BC;
  z80.F = (z80.F & 0xBB) | (z80.A == v ? 0x40 : 0) | (z80.BC ? 0x04 : 0) | 0x02;
  return 3;
}
template <int Step>
int compareRepeat() {
  const uint8_t v = memRead(z80.HL);
  const int t = z80.A - v;
  z80.HL += Step;
  --z80.BC;
  z80.F = (z80.F & 0x01) | (t & 0x80) | (t ? 0 : 0x40) | ((z80.A ^ v ^ t) & 0x10) |
          (z80.BC ? 0x04 : 0) | 0x02;
  if (z80.BC && t) {
    z80.PC -= 2;
    return 5;
  }
  return 3;
}

// ---- block I/O ----

// The single steps set fixed flag patterns.
int ini() {
  inputCycleOffset = 3;
  memWrite(z80.HL, readPort(z80.BC));  // port address with B before the decrement
  ++z80.HL;
  --z80.B;
  z80.F = z80.B ? 0x86 : 0xC6;
  return 4;
}
int ind() {
  inputCycleOffset = 3;
  memWrite(z80.HL, readPort(z80.BC));
  --z80.HL;
  --z80.B;
  z80.F = z80.B ? 0x02 : 0x42;
  return 4;
}
int outi() {
  --z80.B;  // port address with B after the decrement
  z80.F = (z80.F & 0xAF) | (z80.B ? 0 : 0x40);
  const uint8_t v = memRead(z80.HL);
  ++z80.HL;
  writePort(z80.BC, v);
  return 4;
}
int outd() {
  --z80.B;
  z80.F = z80.B ? 0x02 : 0x42;
  const uint8_t v = memRead(z80.HL);
  --z80.HL;
  writePort(z80.BC, v);
  return 4;
}

// The repeating forms set the chip's flags, which loops test: S, Z, 5 and 3 from the new B;
// N from bit 7 of the byte moved; H and C from the carry of that byte plus k (C+1 or C-1
// for input, the new L for output); P/V the parity of that sum's low three bits xor B.
inline void blockIoFlags(uint8_t value, int k) {
  const int sum = value + (k & 0xFF);
  z80.F = (SzpTable[z80.B] & 0xC0) | (z80.B & 0x28) | ((value >> 6) & 0x02) |
          (sum > 0xFF ? 0x11 : 0) | (SzpTable[(sum & 7) ^ z80.B] & 0x04);
}
// One iteration per call, as the other block instructions, until B reaches 0.
inline int repeatWhileB() {
  if (z80.B) {
    z80.PC -= 2;
    return 5;
  }
  return 4;
}
template <int Step>
int inputRepeat() {  // INIR, INDR
  inputCycleOffset = 3;
  const uint8_t v = readPort(z80.BC);
  memWrite(z80.HL, v);
  z80.HL += Step;
  --z80.B;
  blockIoFlags(v, z80.C + Step);
  return repeatWhileB();
}
template <int Step>
int outputRepeat() {  // OTIR, OTDR
  const uint8_t v = memRead(z80.HL);
  z80.HL += Step;
  --z80.B;
  writePort(z80.BC, v);
  blockIoFlags(v, z80.L);
  return repeatWhileB();
}

#define U unassignedEd
const InstructionHandler EdRows40To7F[64] = {
    // 40
    inRegC<rB>, outCReg<rB>, sbcHl<pBC>, ldAbsolutePair<pBC>, neg, retn, im0, ldIA,
    inRegC<rC>, outCReg<rC>, adcHl<pBC>, ldPairAbsolute<pBC>, neg, retn, im0, ldRA,
    // 50
    inRegC<rD>, outCReg<rD>, sbcHl<pDE>, ldAbsolutePair<pDE>, neg, retn, im1, ldAI,
    inRegC<rE>, outCReg<rE>, adcHl<pDE>, ldPairAbsolute<pDE>, neg, retn, im2, ldAR,
    // 60: 63 and 6B are replaced by the main table's LD (nn),HL and LD HL,(nn)
    inRegC<rH>, outCReg<rH>, sbcHl<pHL>, U, neg, retn, im0, rrd,
    inRegC<rL>, outCReg<rL>, adcHl<pHL>, U, neg, retn, im0, rld,
    // 70
    inFlagsC, outCZero, sbcHl<pSP>, ldAbsolutePair<pSP>, neg, retn, im1, U,
    inRegC<rA>, outCReg<rA>, adcHl<pSP>, ldPairAbsolute<pSP>, neg, retn, im2, U,
};
const InstructionHandler EdRowsA0ToBF[32] = {
    // A0
    transfer<1>, compare<1>, ini, outi, U, U, U, U,
    transfer<-1>, compare<-1>, ind, outd, U, U, U, U,
    // B0
    transferRepeat<1>, compareRepeat<1>, inputRepeat<1>, outputRepeat<1>, U, U, U, U,
    transferRepeat<-1>, compareRepeat<-1>, inputRepeat<-1>, outputRepeat<-1>, U, U, U, U,
};
#undef U

// MainTable is constant-initialized, so it is complete here.
bool buildEdTable() {
  for (int i = 0; i < 256; ++i) EdTable[i] = unassignedEd;
  for (int i = 0; i < 64; ++i) EdTable[0x40 + i] = EdRows40To7F[i];
  for (int i = 0; i < 32; ++i) EdTable[0xA0 + i] = EdRowsA0ToBF[i];
  EdTable[0x63] = MainTable[0x22];
  EdTable[0x6B] = MainTable[0x2A];
  return true;
}
[[maybe_unused]] const bool edTableBuilt = buildEdTable();

}  // namespace

void installHostTraps(const InstructionHandler* traps, int count) {
  for (int i = 0; i < count; ++i) EdTable[i] = traps[i];
}
