// The DD and FD tables: the main table with HL, H, L and (HL) replaced by IX or IY, their
// halves and (IX+d) or (IY+d). X is pIX or pIY throughout.
#include <array>
#include <utility>

#include "z80/z80_ops.h"

namespace {

template <int X>
inline uint16_t indexedAddress(Cpc& c) {
  const int8_t d = fetchDisplacement(c);
  return uint16_t(reg16<X>(c) + d);
}

// ---- 16-bit ----

template <int X, int P>
int addIndex(Cpc& c) {
  reg16<X>(c) = add16(c, reg16<X>(c), reg16<P>(c));
  return 3;
}
template <int X>
int ldIndexImm(Cpc& c) {
  reg16<X>(c) = fetchWord(c);
  return 3;
}
template <int X>
int ldAbsoluteIndex(Cpc& c) {
  memWriteWord(c, fetchWord(c), reg16<X>(c));
  return 5;
}
template <int X>
int ldIndexAbsolute(Cpc& c) {
  reg16<X>(c) = memReadWord(c, fetchWord(c));
  return 5;
}
template <int X>
int incIndex(Cpc& c) {
  ++reg16<X>(c);
  return 2;
}
template <int X>
int decIndex(Cpc& c) {
  --reg16<X>(c);
  return 2;
}
template <int X>
int popIndex(Cpc& c) {
  reg16<X>(c) = popWord(c);
  return 4;
}
template <int X>
int pushIndex(Cpc& c) {
  pushWord(c, reg16<X>(c));
  return 4;
}
template <int X>
int exSpIndex(Cpc& c) {
  const uint16_t t = memReadWord(c, c.z80.SP);
  memWriteWord(c, c.z80.SP, reg16<X>(c));
  reg16<X>(c) = t;
  return 6;
}
template <int X>
int jpIndex(Cpc& c) {
  c.z80.PC = reg16<X>(c);
  return 1;
}
template <int X>
int ldSpIndex(Cpc& c) {
  c.z80.SP = reg16<X>(c);
  return 2;
}

// ---- (IX+d) ----

template <int X>
int incIndexed(Cpc& c) {
  const uint16_t a = indexedAddress<X>(c);
  memWrite(c, a, inc8(c, memRead(c, a)));
  return 5;
}
template <int X>
int decIndexed(Cpc& c) {
  const uint16_t a = indexedAddress<X>(c);
  memWrite(c, a, dec8(c, memRead(c, a)));
  return 5;
}
template <int X>
int ldIndexedImm(Cpc& c) {
  const uint16_t a = indexedAddress<X>(c);
  memWrite(c, a, fetchByte(c));
  return 5;
}
template <int X, int R>
int ldRegIndexed(Cpc& c) {
  reg8<R>(c) = memRead(c, indexedAddress<X>(c));
  return 4;
}
template <int X, int R>
int ldIndexedReg(Cpc& c) {
  memWrite(c, indexedAddress<X>(c), reg8<R>(c));
  return 4;
}
template <int X, int Op>
int aluIndexed(Cpc& c) {
  alu<Op>(c, memRead(c, indexedAddress<X>(c)));
  return 4;
}

// DD CB d op: the CB handler's (HL) form runs with HL lent the indexed address, whatever
// register the opcode names: the chip works on the indexed byte, and a rotate, shift, RES or
// SET also leaves the byte it stored in the named register. The final opcode byte is not an M1
// fetch, so R does not count it.
template <int X>
int indexedCb(Cpc& c) {
  const uint16_t address = indexedAddress<X>(c);
  const uint8_t op = fetchByte(c);
  const uint16_t savedHl = c.z80.HL;
  c.z80.HL = address;
  const int cycles = CbTable[(op & 0xF8) | rMem](c);
  c.z80.HL = savedHl;
  const int operand = op & 7;
  if (operand != rMem && (op & 0xC0) != 0x40) {
    uint8_t* const registers[8] = {&c.z80.B, &c.z80.C, &c.z80.D, &c.z80.E,
                                   &c.z80.H, &c.z80.L, nullptr, &c.z80.A};
    *registers[operand] = c.memoryMap.writePages[address >> 14][address & (kBlockSize - 1)];
  }
  return cycles + (X == pIX ? 3 : 4);
}

// An opcode that names no HL, H, L or (HL) runs as without the prefix. The main table is in
// another file, so the slot goes there at run time; such opcodes are rare after a prefix.
template <int N>
int asUnprefixed(Cpc& c) {
  return MainTable[N](c);
}

template <int... N>
constexpr std::array<InstructionHandler, 256> unprefixedTable(std::integer_sequence<int, N...>) {
  return {asUnprefixed<N>...};
}

template <int X>
constexpr std::array<InstructionHandler, 256> buildIndexTable() {
  constexpr int h = X == pIX ? rIXh : rIYh;
  constexpr int l = X == pIX ? rIXl : rIYl;
  std::array<InstructionHandler, 256> table = unprefixedTable(std::make_integer_sequence<int, 256>());

  table[0x09] = addIndex<X, pBC>;
  table[0x19] = addIndex<X, pDE>;
  table[0x29] = addIndex<X, X>;
  table[0x39] = addIndex<X, pSP>;
  table[0x21] = ldIndexImm<X>;
  table[0x22] = ldAbsoluteIndex<X>;
  table[0x2A] = ldIndexAbsolute<X>;
  table[0x23] = incIndex<X>;
  table[0x2B] = decIndex<X>;
  table[0x24] = incReg<h>;
  table[0x25] = decReg<h>;
  table[0x26] = ldRegImm<h>;
  table[0x2C] = incReg<l>;
  table[0x2D] = decReg<l>;
  table[0x2E] = ldRegImm<l>;
  table[0x34] = incIndexed<X>;
  table[0x35] = decIndexed<X>;
  table[0x36] = ldIndexedImm<X>;

  // LD r,IXh / LD r,IXl / LD r,(IX+d) for r = B C D E A; H and L with (IX+d) stay real.
  table[0x44] = ldRegReg<rB, h>;
  table[0x45] = ldRegReg<rB, l>;
  table[0x46] = ldRegIndexed<X, rB>;
  table[0x4C] = ldRegReg<rC, h>;
  table[0x4D] = ldRegReg<rC, l>;
  table[0x4E] = ldRegIndexed<X, rC>;
  table[0x54] = ldRegReg<rD, h>;
  table[0x55] = ldRegReg<rD, l>;
  table[0x56] = ldRegIndexed<X, rD>;
  table[0x5C] = ldRegReg<rE, h>;
  table[0x5D] = ldRegReg<rE, l>;
  table[0x5E] = ldRegIndexed<X, rE>;
  table[0x66] = ldRegIndexed<X, rH>;
  table[0x6E] = ldRegIndexed<X, rL>;
  table[0x7C] = ldRegReg<rA, h>;
  table[0x7D] = ldRegReg<rA, l>;
  table[0x7E] = ldRegIndexed<X, rA>;

  // LD IXh,r and LD IXl,r; LD IXh,IXh and LD IXl,IXl keep the main table's NOP.
  table[0x60] = ldRegReg<h, rB>;
  table[0x61] = ldRegReg<h, rC>;
  table[0x62] = ldRegReg<h, rD>;
  table[0x63] = ldRegReg<h, rE>;
  table[0x65] = ldRegReg<h, l>;
  table[0x67] = ldRegReg<h, rA>;
  table[0x68] = ldRegReg<l, rB>;
  table[0x69] = ldRegReg<l, rC>;
  table[0x6A] = ldRegReg<l, rD>;
  table[0x6B] = ldRegReg<l, rE>;
  table[0x6C] = ldRegReg<l, h>;
  table[0x6F] = ldRegReg<l, rA>;

  table[0x70] = ldIndexedReg<X, rB>;
  table[0x71] = ldIndexedReg<X, rC>;
  table[0x72] = ldIndexedReg<X, rD>;
  table[0x73] = ldIndexedReg<X, rE>;
  table[0x74] = ldIndexedReg<X, rH>;
  table[0x75] = ldIndexedReg<X, rL>;
  table[0x77] = ldIndexedReg<X, rA>;

  table[0x84] = aluReg<opAdd, h>; table[0x85] = aluReg<opAdd, l>;
  table[0x8C] = aluReg<opAdc, h>; table[0x8D] = aluReg<opAdc, l>;
  table[0x94] = aluReg<opSub, h>; table[0x95] = aluReg<opSub, l>;
  table[0x9C] = aluReg<opSbc, h>; table[0x9D] = aluReg<opSbc, l>;
  table[0xA4] = aluReg<opAnd, h>; table[0xA5] = aluReg<opAnd, l>;
  table[0xAC] = aluReg<opXor, h>; table[0xAD] = aluReg<opXor, l>;
  table[0xB4] = aluReg<opOr, h>; table[0xB5] = aluReg<opOr, l>;
  table[0xBC] = aluReg<opCp, h>; table[0xBD] = aluReg<opCp, l>;
  table[0x86] = aluIndexed<X, opAdd>;
  table[0x8E] = aluIndexed<X, opAdc>;
  table[0x96] = aluIndexed<X, opSub>;
  table[0x9E] = aluIndexed<X, opSbc>;
  table[0xA6] = aluIndexed<X, opAnd>;
  table[0xAE] = aluIndexed<X, opXor>;
  table[0xB6] = aluIndexed<X, opOr>;
  table[0xBE] = aluIndexed<X, opCp>;

  table[0xCB] = indexedCb<X>;
  table[0xE1] = popIndex<X>;
  table[0xE3] = exSpIndex<X>;
  table[0xE5] = pushIndex<X>;
  table[0xE9] = jpIndex<X>;
  table[0xF9] = ldSpIndex<X>;
  // ED keeps the main table's prefix handler: an index prefix before ED has no effect.
  return table;
}

}  // namespace

const std::array<InstructionHandler, 256> DdTable = buildIndexTable<pIX>();
const std::array<InstructionHandler, 256> FdTable = buildIndexTable<pIY>();
