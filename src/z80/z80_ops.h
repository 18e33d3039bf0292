// What the instruction handlers share: memory through the page pointers, operand fetch,
// the stack, register selectors and the flag rules used by more than one table.
#pragma once
#include "bus/memory.h"
#include "video/video_clock.h"
#include "z80/z80.h"

// ---- memory: one shift, one mask, one pointer per byte ----

inline uint8_t memRead(Cpc& c, uint16_t address) {
  return c.memoryMap.readPages[address >> 14][address & 0x3FFF];
}
inline void memWrite(Cpc& c, uint16_t address, uint8_t value) {
  uint8_t* const byte = c.memoryMap.writePages[address >> 14] + (address & 0x3FFF);
  syncVideoBeforeWrite(c, byte);
  *byte = value;
}
// Each byte goes through the page of its own address, so a word may straddle two pages.
inline uint16_t memReadWord(Cpc& c, uint16_t address) {
  return memRead(c, address) | memRead(c, uint16_t(address + 1)) << 8;
}
inline void memWriteWord(Cpc& c, uint16_t address, uint16_t value) {
  memWrite(c, address, uint8_t(value));
  memWrite(c, uint16_t(address + 1), uint8_t(value >> 8));
}

inline uint8_t fetchByte(Cpc& c) { return memRead(c, c.z80.PC++); }
inline uint16_t fetchWord(Cpc& c) {
  uint16_t low = fetchByte(c);
  return low | fetchByte(c) << 8;
}
inline int8_t fetchDisplacement(Cpc& c) { return int8_t(fetchByte(c)); }

inline void pushWord(Cpc& c, uint16_t value) {
  c.z80.SP -= 2;
  memWriteWord(c, c.z80.SP, value);
}
inline uint16_t popWord(Cpc& c) {
  uint16_t value = memReadWord(c, c.z80.SP);
  c.z80.SP += 2;
  return value;
}

// Bits 0-6 count opcode fetches; bit 7 only changes through LD R,A.
inline void incrementR(Cpc& c) { c.z80.R = (c.z80.R & 0x80) | ((c.z80.R + 1) & 0x7F); }

// Opcodes this machine does not run halt it for the debugger; the small screen has none.
// The main loop learns of the stop when the video catches up, at this instruction's end.
inline void stopUnlessSmallScreen(Cpc& c) {
  if (!c.debuggerPresent) return;
  c.breakpoints.hit = BreakHit{BreakKind::unknownOpcode};
  c.emulationStopped = 1;
  syncVideo(c);
}

// ---- registers by number: the Z80's own order 0-7 (6 is (HL)), then the index halves ----

enum Reg8 { rB, rC, rD, rE, rH, rL, rMem, rA, rIXh, rIXl, rIYh, rIYl };

template <int R>
inline uint8_t& reg8(Cpc& c) {
  static_assert(R != rMem, "(HL) is not a register");
  if constexpr (R == rB) return c.z80.B;
  else if constexpr (R == rC) return c.z80.C;
  else if constexpr (R == rD) return c.z80.D;
  else if constexpr (R == rE) return c.z80.E;
  else if constexpr (R == rH) return c.z80.H;
  else if constexpr (R == rL) return c.z80.L;
  else if constexpr (R == rA) return c.z80.A;
  else if constexpr (R == rIXh) return c.z80.IXh;
  else if constexpr (R == rIXl) return c.z80.IXl;
  else if constexpr (R == rIYh) return c.z80.IYh;
  else return c.z80.IYl;
}

enum Reg16 { pBC, pDE, pHL, pSP, pAF, pIX, pIY };

template <int P>
inline uint16_t& reg16(Cpc& c) {
  if constexpr (P == pBC) return c.z80.BC;
  else if constexpr (P == pDE) return c.z80.DE;
  else if constexpr (P == pHL) return c.z80.HL;
  else if constexpr (P == pSP) return c.z80.SP;
  else if constexpr (P == pAF) return c.z80.AF;
  else if constexpr (P == pIX) return c.z80.IX;
  else return c.z80.IY;
}

// ---- flag rules (bits 5 and 3 stay 0 unless stated) ----

enum AluOp { opAdd, opAdc, opSub, opSbc, opAnd, opXor, opOr, opCp };

template <int Op>
inline void alu(Cpc& c, uint8_t v) {
  const int a = c.z80.A;
  if constexpr (Op == opAdd || Op == opAdc) {
    int t = a + v;
    if constexpr (Op == opAdc) t += c.z80.F & 0x01;
    c.z80.F = uint8_t((t & 0x80) | ((t & 0xFF) ? 0 : 0x40) | ((a ^ v ^ t) & 0x10) |
                      (((a ^ ~v) & (a ^ t) & 0x80) >> 5) | ((t >> 8) & 0x01));
    c.z80.A = uint8_t(t);
  } else if constexpr (Op == opSub || Op == opSbc || Op == opCp) {
    int t = a - v;
    if constexpr (Op == opSbc) t -= c.z80.F & 0x01;
    c.z80.F = uint8_t((t & 0x80) | ((t & 0xFF) ? 0 : 0x40) | ((a ^ v ^ t) & 0x10) |
                      (((a ^ v) & (a ^ t) & 0x80) >> 5) | 0x02 | ((t >> 8) & 0x01));
    if constexpr (Op != opCp) c.z80.A = uint8_t(t);
  } else if constexpr (Op == opAnd) {
    c.z80.A &= v;
    c.z80.F = SzpTable[c.z80.A] | 0x10;
  } else if constexpr (Op == opXor) {
    c.z80.A ^= v;
    c.z80.F = SzpTable[c.z80.A];
  } else {
    c.z80.A |= v;
    c.z80.F = SzpTable[c.z80.A];
  }
}

// For the instructions that set the flags and may leave bits 5 or 3 set (the rotates of A,
// DAA, CPL, SCF, CCF, LD A,I, LD A,R, the block instructions); cost is the whole
// instruction's, prefix included.
inline void markFlags53(Cpc& c, int cost) {
  c.flags53SetEnd = c.processorCycles + uint32_t(cost);
}

// INC and DEC keep only the carry.
inline uint8_t inc8(Cpc& c, uint8_t o) {
  uint8_t r = o + 1;
  c.z80.F = (c.z80.F & 0x01) | (r & 0x80) | (r ? 0 : 0x40) | ((o & 0x0F) == 0x0F ? 0x10 : 0) |
            (o == 0x7F ? 0x04 : 0);
  return r;
}
inline uint8_t dec8(Cpc& c, uint8_t o) {
  uint8_t r = o - 1;
  c.z80.F = (c.z80.F & 0x01) | (r & 0x80) | (r ? 0 : 0x40) | ((o & 0x0F) == 0 ? 0x10 : 0) |
            (o == 0x80 ? 0x04 : 0) | 0x02;
  return r;
}

// ADD HL,rr and ADD IX,rr: S, Z and P/V survive.
inline uint16_t add16(Cpc& c, uint16_t a, uint16_t b) {
  uint32_t t = uint32_t(a) + b;
  c.z80.F = (c.z80.F & 0xC4) | (((a ^ b ^ t) >> 8) & 0x10) | (t >> 16);
  return uint16_t(t);
}

// ---- register forms shared by the main table and the index tables ----

template <int D, int S>
int ldRegReg(Cpc& c) {
  reg8<D>(c) = reg8<S>(c);
  return 1;
}
template <int R>
int ldRegImm(Cpc& c) {
  reg8<R>(c) = fetchByte(c);
  return 2;
}
template <int R>
int incReg(Cpc& c) {
  reg8<R>(c) = inc8(c, reg8<R>(c));
  return 1;
}
template <int R>
int decReg(Cpc& c) {
  reg8<R>(c) = dec8(c, reg8<R>(c));
  return 1;
}
template <int Op, int R>
int aluReg(Cpc& c) {
  alu<Op>(c, reg8<R>(c));
  return 1;
}

// ---- handlers defined in one file and used in another ----

int cbPrefix(Cpc& c);
int edPrefix(Cpc& c);
int ddPrefix(Cpc& c);
int fdPrefix(Cpc& c);

// Table building helpers: 4, 16, 64 and 256 consecutive entries of F(i).
#define Z80_X4(F, i) F(i), F((i) + 1), F((i) + 2), F((i) + 3)
#define Z80_X16(F, i) Z80_X4(F, i), Z80_X4(F, (i) + 4), Z80_X4(F, (i) + 8), Z80_X4(F, (i) + 12)
#define Z80_X64(F, i) \
  Z80_X16(F, i), Z80_X16(F, (i) + 16), Z80_X16(F, (i) + 32), Z80_X16(F, (i) + 48)
#define Z80_X256(F, i) \
  Z80_X64(F, i), Z80_X64(F, (i) + 64), Z80_X64(F, (i) + 128), Z80_X64(F, (i) + 192)
