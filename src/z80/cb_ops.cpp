// The CB table: rotates and shifts, BIT, RES and SET. Opcode fields: group (bits 7-6),
// operation or bit number (bits 5-3), operand register in the Z80's order (bits 2-0).
#include "z80/z80_ops.h"

namespace {

// RLC RRC RL RR SLA SRA SLL SRL; the carry takes the bit shifted out, H and N clear.
template <int Shift>
inline uint8_t shiftFlags(Cpc& c, uint8_t v) {
  const int carryIn = c.z80.F & 0x01;
  uint8_t r, out;
  if constexpr (Shift == 0) { out = v >> 7; r = uint8_t(v << 1 | out); }
  else if constexpr (Shift == 1) { out = v & 1; r = uint8_t(v >> 1 | out << 7); }
  else if constexpr (Shift == 2) { out = v >> 7; r = uint8_t(v << 1 | carryIn); }
  else if constexpr (Shift == 3) { out = v & 1; r = uint8_t(v >> 1 | carryIn << 7); }
  else if constexpr (Shift == 4) { out = v >> 7; r = uint8_t(v << 1); }
  else if constexpr (Shift == 5) { out = v & 1; r = uint8_t((v >> 1) | (v & 0x80)); }
  else if constexpr (Shift == 6) { out = v >> 7; r = uint8_t(v << 1 | 1); }
  else { out = v & 1; r = v >> 1; }
  c.z80.F = SzpTable[r] | out;
  return r;
}

template <int Opcode>
int cbInstruction(Cpc& c) {
  constexpr int group = Opcode >> 6, field = (Opcode >> 3) & 7, operand = Opcode & 7;
  constexpr uint8_t mask = uint8_t(1 << field);
  if constexpr (operand == rMem) {
    const uint8_t v = memRead(c, c.z80.HL);
    if constexpr (group == 0) {
      memWrite(c, c.z80.HL, shiftFlags<field>(c, v));
      return 4;
    } else if constexpr (group == 1) {
      c.z80.F = SzpTable[v & mask] | 0x10 | (c.z80.F & 0x01);
      return 3;
    } else if constexpr (group == 2) {
      memWrite(c, c.z80.HL, v & ~mask);
      return 4;
    } else {
      memWrite(c, c.z80.HL, v | mask);
      return 3;
    }
  } else {
    uint8_t& r = reg8<operand>(c);
    if constexpr (group == 0) {
      r = shiftFlags<field>(c, r);
    } else if constexpr (group == 1) {
      c.z80.F = SzpTable[r & mask] | 0x10 | (c.z80.F & 0x01);
    } else if constexpr (group == 2) {
      r &= ~mask;
    } else {
      r |= mask;
    }
    return 2;
  }
}

}  // namespace

#define Z80_CB(i) cbInstruction<i>
const InstructionHandler CbTable[256] = {Z80_X256(Z80_CB, 0)};
#undef Z80_CB
