// The ED table: register I/O, 16-bit arithmetic with carry, interrupt control, block
// instructions. Slots 00-21 call the machine's host traps; everything unlisted is a no-op.
#include <array>
#include <utility>

#include "bus/ports.h"
#include "z80/z80_ops.h"

namespace {

int unassignedEd(Cpc& c) {
  if (c.stopOnUnknownOpcodes) stopUnlessSmallScreen(c);
  return 1;
}

template <int N>
int hostTrapSlot(Cpc& c) {
  return c.hostTraps ? c.hostTraps[N](c) : 1;
}

// The instructions here that may leave flag bits 5 or 3 set mark it (see markFlags53);
// cost is without the prefix.
inline int withFlags53(Cpc& c, int cost) {
  markFlags53(c, cost + 1);
  return cost;
}

// ---- register I/O: the port address is BC ----

template <int R>
int inRegC(Cpc& c) {
  c.inputCycleOffset = 3;
  const uint8_t v = readPort(c, c.z80.BC);
  reg8<R>(c) = v;
  c.z80.F = (c.z80.F & 0x01) | SzpTable[v];
  return 3;
}
int inFlagsC(Cpc& c) {
  c.inputCycleOffset = 3;
  c.z80.F = (c.z80.F & 0x01) | SzpTable[readPort(c, c.z80.BC)];
  return 3;
}
template <int R>
int outCReg(Cpc& c) {
  writePort(c, c.z80.BC, reg8<R>(c));
  return 3;
}
int outCZero(Cpc& c) {
  writePort(c, c.z80.BC, 0);
  return 3;
}

// ---- 16-bit arithmetic with carry ----

template <int P>
int adcHl(Cpc& c) {
  const uint32_t hl = c.z80.HL, v = reg16<P>(c);
  const uint32_t t = hl + v + (c.z80.F & 0x01);
  c.z80.F = uint8_t(((t >> 8) & 0x80) | ((t & 0xFFFF) ? 0 : 0x40) | (((hl ^ v ^ t) >> 8) & 0x10) |
                    (((hl ^ ~v) & (hl ^ t) & 0x8000) >> 13) | ((t >> 16) & 0x01));
  c.z80.HL = uint16_t(t);
  return 3;
}
template <int P>
int sbcHl(Cpc& c) {
  const int hl = c.z80.HL, v = reg16<P>(c);
  const int t = hl - v - (c.z80.F & 0x01);
  c.z80.F = uint8_t(((t >> 8) & 0x80) | ((t & 0xFFFF) ? 0 : 0x40) | (((hl ^ v ^ t) >> 8) & 0x10) |
                    (((hl ^ v) & (hl ^ t) & 0x8000) >> 13) | 0x02 | ((t >> 16) & 0x01));
  c.z80.HL = uint16_t(t);
  return 3;
}

template <int P>
int ldAbsolutePair(Cpc& c) {
  memWriteWord(c, fetchWord(c), reg16<P>(c));
  return 5;
}
template <int P>
int ldPairAbsolute(Cpc& c) {
  reg16<P>(c) = memReadWord(c, fetchWord(c));
  return 5;
}

// ---- accumulator ----

int neg(Cpc& c) {
  const uint8_t old = c.z80.A;
  c.z80.A = uint8_t(-old);
  c.z80.F = (c.z80.A & 0x80) | (c.z80.A ? 0 : 0x40) | ((old ^ c.z80.A) & 0x10) |
            (old == 0x80 ? 0x04 : 0) | 0x02 | (old ? 0x01 : 0);
  return 1;
}
int rrd(Cpc& c) {
  const uint8_t v = memRead(c, c.z80.HL);
  memWrite(c, c.z80.HL, uint8_t(c.z80.A << 4 | v >> 4));
  c.z80.A = (c.z80.A & 0xF0) | (v & 0x0F);
  c.z80.F = (c.z80.F & 0x01) | SzpTable[c.z80.A];
  return 4;
}
int rld(Cpc& c) {
  const uint8_t v = memRead(c, c.z80.HL);
  memWrite(c, c.z80.HL, uint8_t(v << 4 | (c.z80.A & 0x0F)));
  c.z80.A = (c.z80.A & 0xF0) | (v >> 4);
  c.z80.F = (c.z80.F & 0x01) | SzpTable[c.z80.A];
  return 4;
}

// ---- interrupt control ----

int retn(Cpc& c) {  // also RETI
  c.z80.IFF1 = c.z80.IFF2;
  if (c.interruptPending && c.z80.IFF1) endProcessorRun(c);
  c.z80.PC = popWord(c);
  return 3;
}
int im0(Cpc& c) {
  c.z80.IM = 0;
  return 1;
}
int im1(Cpc& c) {
  c.z80.IM = 1;
  return 1;
}
int im2(Cpc& c) {
  c.z80.IM = 2;
  return 1;
}
int ldIA(Cpc& c) {
  c.z80.I = c.z80.A;
  return 2;
}
int ldRA(Cpc& c) {
  settleR(c);
  c.z80.R = c.z80.A;
  return 2;
}
// The only loads that copy bits 5 and 3 of the value; P/V shows IFF2.
inline void loadAFromSpecial(Cpc& c, uint8_t v) {
  c.z80.A = v;
  c.z80.F = (v & 0xA8) | (v ? 0 : 0x40) | (c.z80.IFF2 ? 0x04 : 0) | (c.z80.F & 0x01);
}
int ldAI(Cpc& c) {
  settleR(c);
  loadAFromSpecial(c, c.z80.I);
  c.iff2LoadEnd = c.z80.PC | uint32_t(c.z80.R) << 16;
  return withFlags53(c, 2);
}
int ldAR(Cpc& c) {
  settleR(c);
  loadAFromSpecial(c, c.z80.R);
  c.iff2LoadEnd = c.z80.PC | uint32_t(c.z80.R) << 16;
  return withFlags53(c, 2);
}

// ---- block transfer and compare: one iteration per call; a repeat steps PC back onto
// its ED byte, so interrupts are taken between iterations ----

// Bits 5 and 3 of a block instruction that goes on: those of the high byte of the address
// after its ED byte (PC is back on the ED byte when this is called).
inline uint8_t repeatBits53(Cpc& c) { return uint8_t((c.z80.PC + 1) >> 8) & 0x28; }

// Bits 5 and 3 of LDI, LDD, CPI and CPD: bit 1 and bit 3 of n.
inline uint8_t blockBits53(int n) { return uint8_t((n & 0x08) | ((n << 4) & 0x20)); }

// S, Z and C survive; bits 5 and 3 are the caller's. Returns the byte moved.
template <int Step>
inline uint8_t transferOne(Cpc& c) {
  const uint8_t v = memRead(c, c.z80.HL);
  memWrite(c, c.z80.DE, v);
  c.z80.HL += Step;
  c.z80.DE += Step;
  --c.z80.BC;
  c.z80.F = (c.z80.F & 0xC1) | (c.z80.BC ? 0x04 : 0);
  return v;
}
// Bits 5 and 3 from A plus the byte moved.
template <int Step>
int transfer(Cpc& c) {
  c.z80.F |= blockBits53(c.z80.A + transferOne<Step>(c));
  return withFlags53(c, 4);
}
// A step that goes on is followed by the same instruction, so it marks nothing.
template <int Step>
int transferRepeat(Cpc& c) {
  const uint8_t v = transferOne<Step>(c);
  if (c.z80.BC) {
    c.z80.PC -= 2;
    c.z80.F |= repeatBits53(c);
    return 5;
  }
  c.z80.F |= blockBits53(c.z80.A + v);
  return withFlags53(c, 4);
}

// S, Z and H from A minus the byte; bits 5 and 3 from that difference less H. Returns
// whether A differed from the byte.
template <int Step>
inline bool compareOne(Cpc& c) {
  const uint8_t v = memRead(c, c.z80.HL);
  const int t = c.z80.A - v;
  const int half = (c.z80.A ^ v ^ t) & 0x10;
  c.z80.HL += Step;
  --c.z80.BC;
  c.z80.F = uint8_t((c.z80.F & 0x01) | (t & 0x80) | (t ? 0 : 0x40) | half |
                    blockBits53(t - (half >> 4)) | (c.z80.BC ? 0x04 : 0) | 0x02);
  return t != 0;
}
template <int Step>
int compare(Cpc& c) {
  compareOne<Step>(c);
  return withFlags53(c, 3);
}
template <int Step>
int compareRepeat(Cpc& c) {
  if (compareOne<Step>(c) && c.z80.BC) {
    c.z80.PC -= 2;
    c.z80.F = (c.z80.F & 0xD7) | repeatBits53(c);
    return 5;
  }
  return withFlags53(c, 3);
}

// ---- block I/O ----

// S, Z, 5 and 3 from the new B; N from bit 7 of the byte moved; H and C from the carry of
// that byte plus k (C+1 or C-1 for input, the new L for output); P/V the parity of that
// sum's low three bits xor B.
inline void blockIoFlags(Cpc& c, uint8_t value, int k) {
  const int sum = value + (k & 0xFF);
  c.z80.F = (SzpTable[c.z80.B] & 0xC0) | (c.z80.B & 0x28) | ((value >> 6) & 0x02) |
            (sum > 0xFF ? 0x11 : 0) | (SzpTable[(sum & 7) ^ c.z80.B] & 0x04);
}
// The extra cycles of a step that goes on change the flags again: bits 5 and 3 as for the
// other repeats; with a carry, H from B as the next step would count it (down with N, up
// without) and P/V once more through that count's low three bits; without, P/V through B's.
inline void blockIoRepeatFlags(Cpc& c) {
  const uint8_t b = c.z80.B;
  uint8_t f = (c.z80.F & 0xD7) | repeatBits53(c);
  int count = b;
  if (f & 0x01) {
    const bool down = f & 0x02;
    count = down ? b - 1 : b + 1;
    const bool half = down ? (b & 0x0F) == 0x00 : (b & 0x0F) == 0x0F;
    f = uint8_t((f & 0xEF) | (half ? 0x10 : 0));
  }
  c.z80.F = f ^ (~SzpTable[count & 7] & 0x04);
}
inline int repeatWhileB(Cpc& c) {
  if (!c.z80.B) return withFlags53(c, 4);
  c.z80.PC -= 2;
  blockIoRepeatFlags(c);
  return 5;
}

// The port address of an input carries B before the decrement, that of an output B after it.
template <int Step>
inline void inputOne(Cpc& c) {
  c.inputCycleOffset = 3;
  const uint8_t v = readPort(c, c.z80.BC);
  memWrite(c, c.z80.HL, v);
  c.z80.HL += Step;
  --c.z80.B;
  blockIoFlags(c, v, c.z80.C + Step);
}
template <int Step>
inline void outputOne(Cpc& c) {
  const uint8_t v = memRead(c, c.z80.HL);
  c.z80.HL += Step;
  --c.z80.B;
  writePort(c, c.z80.BC, v);
  blockIoFlags(c, v, c.z80.L);
}
template <int Step>
int input(Cpc& c) {  // INI, IND
  inputOne<Step>(c);
  return withFlags53(c, 4);
}
template <int Step>
int output(Cpc& c) {  // OUTI, OUTD
  outputOne<Step>(c);
  return withFlags53(c, 4);
}
// One iteration per call, as the other block instructions, until B reaches 0.
template <int Step>
int inputRepeat(Cpc& c) {  // INIR, INDR
  inputOne<Step>(c);
  return repeatWhileB(c);
}
template <int Step>
int outputRepeat(Cpc& c) {  // OTIR, OTDR
  outputOne<Step>(c);
  return repeatWhileB(c);
}

#define U unassignedEd
constexpr InstructionHandler EdRows40To7F[64] = {
    // 40
    inRegC<rB>, outCReg<rB>, sbcHl<pBC>, ldAbsolutePair<pBC>, neg, retn, im0, ldIA,
    inRegC<rC>, outCReg<rC>, adcHl<pBC>, ldPairAbsolute<pBC>, neg, retn, im0, ldRA,
    // 50
    inRegC<rD>, outCReg<rD>, sbcHl<pDE>, ldAbsolutePair<pDE>, neg, retn, im1, ldAI,
    inRegC<rE>, outCReg<rE>, adcHl<pDE>, ldPairAbsolute<pDE>, neg, retn, im2, ldAR,
    // 60: 63 and 6B are LD (nn),HL and LD HL,(nn) as the main table has them, one fetch later
    inRegC<rH>, outCReg<rH>, sbcHl<pHL>, ldAbsolutePair<pHL>, neg, retn, im0, rrd,
    inRegC<rL>, outCReg<rL>, adcHl<pHL>, ldPairAbsolute<pHL>, neg, retn, im0, rld,
    // 70
    inFlagsC, outCZero, sbcHl<pSP>, ldAbsolutePair<pSP>, neg, retn, im1, U,
    inRegC<rA>, outCReg<rA>, adcHl<pSP>, ldPairAbsolute<pSP>, neg, retn, im2, U,
};
constexpr InstructionHandler EdRowsA0ToBF[32] = {
    // A0
    transfer<1>, compare<1>, input<1>, output<1>, U, U, U, U,
    transfer<-1>, compare<-1>, input<-1>, output<-1>, U, U, U, U,
    // B0
    transferRepeat<1>, compareRepeat<1>, inputRepeat<1>, outputRepeat<1>, U, U, U, U,
    transferRepeat<-1>, compareRepeat<-1>, inputRepeat<-1>, outputRepeat<-1>, U, U, U, U,
};
#undef U

template <int... N>
constexpr std::array<InstructionHandler, sizeof...(N)> hostTrapSlots(
    std::integer_sequence<int, N...>) {
  return {hostTrapSlot<N>...};
}

constexpr std::array<InstructionHandler, 256> buildEdTable() {
  std::array<InstructionHandler, 256> table{};
  for (auto& handler : table) handler = unassignedEd;
  const auto traps = hostTrapSlots(std::make_integer_sequence<int, kHostTrapSlots>());
  for (int i = 0; i < kHostTrapSlots; ++i) table[i] = traps[i];
  for (int i = 0; i < 64; ++i) table[0x40 + i] = EdRows40To7F[i];
  for (int i = 0; i < 32; ++i) table[0xA0 + i] = EdRowsA0ToBF[i];
  return table;
}

}  // namespace

const std::array<InstructionHandler, 256> EdTable = buildEdTable();
