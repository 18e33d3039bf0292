// The processor at work: fetch and dispatch, prefixes, interrupts, and the flag tables.
#include "machine/breakpoints.h"
#include "z80/z80.h"
#include "z80/z80_ops.h"

// ---- constant tables ----

namespace {

constexpr uint8_t szpEntry(int v) {
  int bits = 0;
  for (int i = 0; i < 8; ++i) bits += (v >> i) & 1;
  return uint8_t((v & 0x80) | (v == 0 ? 0x40 : 0) | ((bits & 1) == 0 ? 0x04 : 0));
}

// index = A + 256 C + 512 N + 1024 H; result F in the low byte, A in the high byte.
constexpr uint16_t daaEntry(int index) {
  const int a = index & 0xFF;
  const int carry = (index >> 8) & 1, subtract = (index >> 9) & 1, half = (index >> 10) & 1;
  int correction = 0, newCarry = carry;
  if (half || (a & 0x0F) > 9) correction |= 0x06;
  if (carry || a > 0x99) {
    correction |= 0x60;
    newCarry = 1;
  }
  const int result = (subtract ? a - correction : a + correction) & 0xFF;
  const int newHalf = subtract ? (half && (a & 0x0F) < 6) : ((a & 0x0F) > 9);
  const int f = szpEntry(result) | (result & 0x28) | (newHalf ? 0x10 : 0) |
                (subtract ? 0x02 : 0) | newCarry;
  return uint16_t(result << 8 | f);
}

}  // namespace

#define Z80_SZP(i) szpEntry(i)
#define Z80_DAA(i) daaEntry(i)
const uint8_t SzpTable[256] = {Z80_X256(Z80_SZP, 0)};
const uint16_t DaaTable[2048] = {
    Z80_X256(Z80_DAA, 0),    Z80_X256(Z80_DAA, 256),  Z80_X256(Z80_DAA, 512),
    Z80_X256(Z80_DAA, 768),  Z80_X256(Z80_DAA, 1024), Z80_X256(Z80_DAA, 1280),
    Z80_X256(Z80_DAA, 1536), Z80_X256(Z80_DAA, 1792)};
#undef Z80_SZP
#undef Z80_DAA

// ---- memory for the host services and the debugger ----

uint8_t readMemoryByte(Cpc& c, uint16_t address) { return memRead(c, address); }
void writeMemoryByte(Cpc& c, uint16_t address, uint8_t value) { memWrite(c, address, value); }

// ---- prefixes: each dispatches the following byte as one more opcode fetch ----

int cbPrefix(Cpc& c) {
  incrementR(c);
  return CbTable[fetchByte(c)](c);  // CB values already include the prefix
}
// The host traps (slots 00-21) read and write the machine wholesale, so the video and R are
// brought up to date first.
int edPrefix(Cpc& c) {
  incrementR(c);
  const uint8_t opcode = fetchByte(c);
  if (opcode < kHostTrapSlots && c.hostTraps) {
    syncVideo(c);
    settleR(c);
  }
  return EdTable[opcode](c) + 1;
}

namespace {

// Longest run of DD and FD prefixes taken in one call; a longer run (memory full of them)
// goes on in the next call, which changes nothing but where an interrupt may come in.
constexpr int kLongestPrefixRun = 64;

// A run of DD and FD prefixes: each is one opcode fetch of one NOP cycle, and only the last
// one decides which table runs the opcode that follows.
int indexPrefix(Cpc& c, const InstructionHandler* table) {
  int cycles = 1;
  for (uint8_t next = memRead(c, c.z80.PC); next == 0xDD || next == 0xFD;
       next = memRead(c, c.z80.PC)) {
    if (cycles == kLongestPrefixRun) return cycles;
    table = next == 0xDD ? DdTable.data() : FdTable.data();
    incrementR(c);
    ++c.z80.PC;
    ++cycles;
  }
  incrementR(c);
  return table[fetchByte(c)](c) + cycles;
}

}  // namespace

int ddPrefix(Cpc& c) { return indexPrefix(c, DdTable.data()); }
int fdPrefix(Cpc& c) { return indexPrefix(c, FdTable.data()); }

// ---- instruction cycle ----

namespace {

// The gate array supplies 0xFF on the data bus, hence the IM 2 vector at I*256+0xFF.
int acceptInterrupt(Cpc& c) {
  // The line counter is masked below: the sync ends before this instruction count first.
  syncVideo(c);
  settleR(c);
  if (c.iff2LoadEnd == (c.z80.PC | uint32_t(c.z80.R) << 16)) c.z80.F &= 0xFB;
  c.iff2LoadEnd = kNoIff2Load;
  incrementR(c);
  pushWord(c, c.z80.PC);
  c.interruptPending = 0;
  c.z80.IFF1 = 0;
  c.z80.IFF2 = 0;
  c.gateArray.gateArrayLineCounter &= 0x1F;
  if (c.z80.IM == 2) {
    c.z80.PC = memReadWord(c, uint16_t(c.z80.I << 8 | 0xFF));
    return 7;
  }
  c.z80.PC = 0x0038;
  return 5;
}

// After EI the request waits one more instruction; only the first byte counts, so a
// prefixed EI (DD FB) gives no such delay.
[[gnu::always_inline]] inline int takeInterrupt(Cpc& c, uint8_t opcode) {
  return c.interruptPending && c.z80.IFF1 && opcode != 0xFB ? acceptInterrupt(c) : 0;
}

}  // namespace

namespace {

[[gnu::always_inline]] inline int runInstruction(Cpc& c) {
  incrementR(c);
  if (c.opcodeFetchHook) c.opcodeFetchHook(c);
  const uint8_t opcode = fetchByte(c);
  const int cycles = MainTable[opcode](c);
  return cycles + takeInterrupt(c, opcode);
}

// The same through the breakpoints' checks. A stop before the instruction leaves it undone
// and costs no cycle.
[[gnu::noinline]] int runWatchedInstruction(Cpc& c) {
  if (c.emulationStopped) {
    const uint16_t pc = c.z80.PC;
    const int cycles = runInstruction(c);
    noteHostStep(c, pc, cycles);
    return cycles;
  }
  if (stopBeforeInstruction(c)) return 0;
  incrementR(c);
  if (c.opcodeFetchHook) c.opcodeFetchHook(c);
  const InstructionWatch watch = watchInstruction(c);
  const uint8_t opcode = fetchByte(c);
  const int cycles = MainTable[opcode](c);
  const int interrupt = takeInterrupt(c, opcode);
  stopAfterInstruction(c, watch, interrupt != 0, cycles + interrupt);
  return cycles + interrupt;
}

}  // namespace

int executeInstruction(Cpc& c) {
  if (c.breakpoints.armed) [[unlikely]] return runWatchedInstruction(c);
  return runInstruction(c);
}

int executeUncheckedInstruction(Cpc& c) {
  ++c.uncountedFetches;
  const uint8_t opcode = fetchByte(c);
  c.lastOpcode = opcode;
  return MainTable[opcode](c);
}

int takeInterruptAfterRun(Cpc& c) { return takeInterrupt(c, c.lastOpcode); }

// IFF2 keeps the interrupt state for RETN. A halted processor pushes the HALT's own
// address, so the return resumes the halt.
int triggerNmi(Cpc& c) {
  pushWord(c, c.z80.PC);
  c.z80.IFF1 = 0;
  c.z80.PC = 0x0066;
  if (c.breakpoints.stopOnNmi) stopAtNmi(c);
  return 4;
}
