#include "z80/accesses.h"

#include "z80/z80_ops.h"

namespace {

// A run of DD and FD prefixes as long as this is all one call runs (see indexPrefix).
constexpr int kLongestPrefixRun = 64;

struct Decoder {
  Cpc& c;
  InstructionAccesses result{};

  uint8_t byteAt(int offset) { return memRead(c, uint16_t(c.z80.PC + offset)); }
  uint16_t wordAt(int offset) { return byteAt(offset) | byteAt(offset + 1) << 8; }
  void add(uint16_t address, int write) {
    result.address[result.count] = address;
    result.write[result.count] = uint8_t(write);
    ++result.count;
  }
  void read(uint16_t address) { add(address, 0); }
  void write(uint16_t address) { add(address, 1); }
  void readWord(uint16_t address) {
    read(address);
    read(uint16_t(address + 1));
  }
  void writeWord(uint16_t address) {
    write(address);
    write(uint16_t(address + 1));
  }
  void push() { writeWord(uint16_t(c.z80.SP - 2)); }
  void pop() { readWord(c.z80.SP); }
  // NZ Z NC C PO PE P M, as bits 3-5 of the opcode number them.
  bool condition(uint8_t opcode) {
    constexpr uint8_t masks[4] = {0x40, 0x01, 0x04, 0x80};
    const int number = (opcode >> 3) & 7;
    const bool set = c.z80.F & masks[number >> 1];
    return (number & 1) ? set : !set;
  }

  void main(uint8_t opcode, int at, uint16_t memoryOperand);
  void cb(uint8_t opcode, uint16_t memoryOperand);
  void ed(uint8_t opcode, int at);
};

// memoryOperand: HL, or IX+d / IY+d under a prefix; at: the opcode's offset from PC.
void Decoder::main(uint8_t op, int at, uint16_t m) {
  switch (op) {
    case 0x02: write(c.z80.BC); return;
    case 0x0A: read(c.z80.BC); return;
    case 0x12: write(c.z80.DE); return;
    case 0x1A: read(c.z80.DE); return;
    case 0x22: writeWord(wordAt(at + 1)); return;
    case 0x2A: readWord(wordAt(at + 1)); return;
    case 0x32: write(wordAt(at + 1)); return;
    case 0x3A: read(wordAt(at + 1)); return;
    case 0x34: case 0x35: read(m); write(m); return;
    case 0x36: write(m); return;
    case 0x10: result.stepOverLength = at + 2; return;
    case 0x76: result.stepOverLength = at + 1; return;
    case 0xC9: pop(); result.returns = 1; return;
    case 0xCD: push(); result.stepOverLength = at + 3; return;
    case 0xE3: readWord(c.z80.SP); writeWord(c.z80.SP); return;
    default: break;
  }
  if (op >= 0x40 && op < 0x80) {
    if ((op & 7) == 6) read(m);
    else if (((op >> 3) & 7) == 6) write(m);
  } else if (op >= 0x80 && op < 0xC0) {
    if ((op & 7) == 6) read(m);
  } else if (op >= 0xC0) {
    switch (op & 0x0F) {
      case 0x00: case 0x08:  // RET cc
        if (condition(op)) {
          pop();
          result.returns = 1;
        }
        return;
      case 0x01: pop(); return;
      case 0x05: push(); return;
      case 0x04: case 0x0C:  // CALL cc
        if (condition(op)) push();
        result.stepOverLength = at + 3;
        return;
      case 0x07: case 0x0F:  // RST
        push();
        result.stepOverLength = at + 1;
        return;
      default: return;
    }
  }
}

void Decoder::cb(uint8_t op, uint16_t m) {
  read(m);
  if ((op & 0xC0) != 0x40) write(m);  // all but BIT
}

void Decoder::ed(uint8_t op, int at) {
  switch (op) {
    case 0x43: case 0x53: case 0x63: case 0x73: writeWord(wordAt(at + 1)); return;
    case 0x4B: case 0x5B: case 0x6B: case 0x7B: readWord(wordAt(at + 1)); return;
    case 0x45: case 0x4D: case 0x55: case 0x5D: case 0x65: case 0x6D: case 0x75: case 0x7D:
      pop();
      result.returns = 1;
      return;
    case 0x67: case 0x6F: read(c.z80.HL); write(c.z80.HL); return;
    default: break;
  }
  if (op < 0xA0 || op >= 0xC0 || (op & 0x04)) return;
  switch (op & 3) {
    case 0: read(c.z80.HL); write(c.z80.DE); break;  // LDI, LDD
    case 1: case 3: read(c.z80.HL); break;            // CPI, CPD, OUTI, OUTD
    case 2: write(c.z80.HL); break;                    // INI, IND
  }
  if (op & 0x10) result.stepOverLength = at + 1;  // the repeating forms
}

}  // namespace

InstructionAccesses decodeAccesses(Cpc& c) {
  Decoder d{c};
  int prefixes = 0;
  uint16_t index = 0;
  for (uint8_t b = d.byteAt(0); b == 0xDD || b == 0xFD; b = d.byteAt(prefixes)) {
    if (++prefixes > kLongestPrefixRun) return d.result;  // this call runs prefixes only
    index = b == 0xDD ? c.z80.IX : c.z80.IY;
  }
  const uint8_t op = d.byteAt(prefixes);
  if (op == 0xED) {
    d.ed(d.byteAt(prefixes + 1), prefixes + 1);
  } else if (op == 0xCB) {
    if (prefixes) {
      d.cb(d.byteAt(prefixes + 2), uint16_t(index + int8_t(d.byteAt(prefixes + 1))));
    } else if ((d.byteAt(1) & 7) == 6) {
      d.cb(d.byteAt(1), c.z80.HL);
    }
  } else {
    uint16_t m = c.z80.HL;
    if (prefixes) {
      // Only the opcodes with (HL) take a displacement: the rest run as unprefixed.
      const bool memoryForm = op == 0x34 || op == 0x35 || op == 0x36 ||
                              (op >= 0x40 && op < 0xC0 && op != 0x76 &&
                               ((op & 7) == 6 || (op >= 0x70 && op < 0x78)));
      if (memoryForm) m = uint16_t(index + int8_t(d.byteAt(prefixes + 1)));
      // EX (SP),IX and the stack forms read as the unprefixed ones: the same addresses.
    }
    d.main(op, prefixes, m);
  }
  return d.result;
}
