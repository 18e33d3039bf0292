/*
 * Keeps the debugger's stops and checks them around each instruction. Changes to breakpoints,
 * watchpoints or steps go through rearm, which derives the address marks, the counts and the armed
 * flag from the slots. For a checked instruction the order is stopBeforeInstruction,
 * watchInstruction, the instruction itself with notePortAccess for its port accesses, then
 * stopAfterInstruction. Whatever ends the run goes through stop, which records the hit, drops the
 * step and notes where the machine stands, so that running on does not stop at the same place
 * again.
 */
#include "machine/breakpoints.h"

#include <cstring>

#include "video/video_clock.h"
#include "z80/z80_ops.h"

namespace {

// Must follow every change to a slot, a step or the interrupt stops: the checks trust the marks
// and counts and would miss a new entry or look for a removed one. Rebuilding from nothing lets
// two breakpoints share an address, as removing one leaves the mark of the other.
void rearm(Cpc& c) {
  Breakpoints& b = c.breakpoints;
  std::memset(b.executionMarks, 0, sizeof b.executionMarks);
  int executionCount = 0;
  for (const ExecutionBreakpoint& e : b.execution) {
    if (!e.used) continue;
    // Address 0x4003 sets bit 3 of byte 0x800.
    b.executionMarks[e.address >> 3] |= uint8_t(1 << (e.address & 7));
    ++executionCount;
  }
  b.memoryWatchCount = 0;
  b.portWatchCount = 0;
  for (const Watchpoint& w : b.memoryWatches) b.memoryWatchCount += w.accesses != 0;
  for (const Watchpoint& w : b.portWatches) b.portWatchCount += w.accesses != 0;
  b.armed = executionCount || b.memoryWatchCount || b.portWatchCount || b.stopOnInterrupt ||
            b.step.kind != StepKind::none;
}

// The instruction at PC, reached at processorCycles, runs first when the machine runs on.
void standAtPc(Cpc& c, uint32_t cycles) {
  Breakpoints& b = c.breakpoints;
  b.resumePc = c.z80.PC;
  // stopBeforeInstruction compares this with processorCycles for equality, so the cycles not yet
  // added to the counter must be included here.
  b.resumeCycles = c.processorCycles + cycles;
  b.resumePending = 1;
}

// A pc of -1 forgets the repeat, since no 16-bit PC equals it.
void noteRepeat(Cpc& c, int pc, int cycles) {
  c.breakpoints.repeatPc = pc;
  c.breakpoints.repeatCycles = c.processorCycles + uint32_t(cycles);
}

// The run ends at this instruction, as at any stop of the machine's own.
void stop(Cpc& c, const BreakHit& hit, int cycles) {
  c.breakpoints.hit = hit;
  // Any stop ends the step in progress, even one it did not cause. This comes before rearm, which
  // would otherwise keep the machine armed for it.
  c.breakpoints.step = StepPlan{};
  c.emulationStopped = 1;
  endProcessorRun(c);
  standAtPc(c, uint32_t(cycles));
  rearm(c);
}

// A filter on the upper ROM's number matches only while that ROM is switched on: with it off, a
// filter for number 7 fails even if 7 is selected.
bool mappingMatches(const Cpc& c, const MemoryFilter& where) {
  const MemoryFilter now = currentMapping(c);
  return (where.lowerRom < 0 || where.lowerRom == now.lowerRom) &&
         (where.upperRom < 0 || where.upperRom == now.upperRom) &&
         (where.upperRomNumber < 0 || (now.upperRom && where.upperRomNumber == now.upperRomNumber)) &&
         (where.ramConfig < 0 || where.ramConfig == now.ramConfig);
}

int registerValue(Cpc& c, ConditionRegister r) {
  const Z80State& z = c.z80;
  switch (r) {
    case ConditionRegister::A: return z.A;
    case ConditionRegister::F: return z.F;
    case ConditionRegister::B: return z.B;
    case ConditionRegister::C: return z.C;
    case ConditionRegister::D: return z.D;
    case ConditionRegister::E: return z.E;
    case ConditionRegister::H: return z.H;
    case ConditionRegister::L: return z.L;
    case ConditionRegister::IX: return z.IX;
    case ConditionRegister::IY: return z.IY;
    case ConditionRegister::SP: return z.SP;
    case ConditionRegister::PC: return z.PC;
    case ConditionRegister::AF: return z.AF;
    case ConditionRegister::BC: return z.BC;
    case ConditionRegister::DE: return z.DE;
    case ConditionRegister::HL: return z.HL;
    case ConditionRegister::I: return z.I;
    // Only the low seven bits count fetches; bit 7 stays as it was loaded. With R at 0xFF and two
    // fetches uncounted, the result is 0x81.
    case ConditionRegister::R: return (z.R & 0x80) | ((z.R + c.uncountedFetches) & 0x7F);
  }
  return 0;
}

// Sums and differences wrap to 16 bits, so 0 - 1 gives 0xFFFF and compares as a large number, not
// a negative one. Both operands are already computed here, so the logical operators skip nothing.
int32_t apply(ConditionOp op, int32_t a, int32_t b) {
  switch (op) {
    case ConditionOp::equal: return a == b;
    case ConditionOp::notEqual: return a != b;
    case ConditionOp::less: return a < b;
    case ConditionOp::greater: return a > b;
    case ConditionOp::lessEqual: return a <= b;
    case ConditionOp::greaterEqual: return a >= b;
    case ConditionOp::bitAnd: return a & b;
    case ConditionOp::bitOr: return a | b;
    case ConditionOp::logicalAnd: return a && b;
    case ConditionOp::logicalOr: return a || b;
    case ConditionOp::add: return (a + b) & 0xFFFF;
    case ConditionOp::subtract: return (a - b) & 0xFFFF;
    default: return 0;
  }
}

int addWatch(Cpc& c, Watchpoint (&slots)[kWatchSlots], uint16_t first, uint16_t last,
             int accesses) {
  // The port bits have the same values as the memory bits, so one test serves both tables. At
  // least one bit must remain, since a slot with no accesses counts as free.
  if (!(accesses & (kWatchRead | kWatchWrite)) || first > last) return -1;
  for (int slot = 0; slot < kWatchSlots; ++slot) {
    if (slots[slot].accesses) continue;
    slots[slot] = Watchpoint{accesses & (kWatchRead | kWatchWrite), first, last};
    rearm(c);
    return slot;
  }
  return -1;
}

void removeWatch(Cpc& c, Watchpoint (&slots)[kWatchSlots], int slot) {
  if (slot < 0 || slot >= kWatchSlots) return;
  slots[slot] = Watchpoint{};
  rearm(c);
}

// Where ranges overlap, the lowest slot that covers the address with this kind of access is the
// one reported.
int watchSlot(const Watchpoint (&slots)[kWatchSlots], uint16_t address, int access) {
  for (int slot = 0; slot < kWatchSlots; ++slot) {
    const Watchpoint& w = slots[slot];
    if ((w.accesses & access) && address >= w.first && address <= w.last) return slot;
  }
  return -1;
}

// The first of the accesses that a memory watchpoint covers; the byte written is read back
// through the page it went to.
BreakHit memoryHit(Cpc& c, const InstructionAccesses& accesses, const uint8_t* readValues) {
  for (int k = 0; k < accesses.count; ++k) {
    const uint16_t address = accesses.address[k];
    const int write = accesses.write[k];
    const int slot = watchSlot(c.breakpoints.memoryWatches, address, write ? kWatchWrite : kWatchRead);
    if (slot < 0) continue;
    if (!write) return {BreakKind::memoryRead, slot, address, readValues[k]};
    // The top two address bits choose the 16K page: 0xC123 is offset 0x0123 of page 3.
    const uint8_t value = c.memoryMap.writePages[address >> 14][address & 0x3FFF];
    return {BreakKind::memoryWrite, slot, address, value};
  }
  return {};
}

// The interrupt's own accesses: the return address pushed, and the IM 2 vector read.
BreakHit interruptMemoryHit(Cpc& c) {
  InstructionAccesses pushed;
  uint8_t readValues[kMostDataAccesses]{};
  pushed.count = 2;
  pushed.address[0] = c.z80.SP;
  pushed.address[1] = uint16_t(c.z80.SP + 1);
  pushed.write[0] = pushed.write[1] = 1;
  if (c.z80.IM == 2) {
    const uint16_t vector = uint16_t(c.z80.I << 8 | 0xFF);
    for (int k = 2; k < 4; ++k) {
      pushed.address[k] = uint16_t(vector + k - 2);
      readValues[k] = memRead(c, pushed.address[k]);
    }
    pushed.count = 4;
  }
  return memoryHit(c, pushed, readValues);
}

}  // namespace

// Takes the first free slot and returns its number, or -1 when the table is full or the
// condition's length is out of range. The order of the condition's steps is not checked here;
// conditionHolds does that when it runs them.
int addBreakpoint(Cpc& c, uint16_t address, const MemoryFilter& where,
                  const Condition& condition, uint32_t passCount) {
  if (condition.length < 0 || condition.length > kConditionSteps) return -1;
  for (int slot = 0; slot < kBreakpointSlots; ++slot) {
    ExecutionBreakpoint& e = c.breakpoints.execution[slot];
    if (e.used) continue;
    e = ExecutionBreakpoint{1, address, where, condition, passCount, 0};
    rearm(c);
    return slot;
  }
  return -1;
}

// The other slots do not move, so the numbers handed out for them stay valid.
void removeBreakpoint(Cpc& c, int slot) {
  if (slot < 0 || slot >= kBreakpointSlots) return;
  c.breakpoints.execution[slot] = ExecutionBreakpoint{};
  rearm(c);
}

int addMemoryWatch(Cpc& c, uint16_t first, uint16_t last, int accesses) {
  return addWatch(c, c.breakpoints.memoryWatches, first, last, accesses);
}
void removeMemoryWatch(Cpc& c, int slot) { removeWatch(c, c.breakpoints.memoryWatches, slot); }
int addPortWatch(Cpc& c, uint16_t first, uint16_t last, int accesses) {
  return addWatch(c, c.breakpoints.portWatches, first, last, accesses);
}
void removePortWatch(Cpc& c, int slot) { removeWatch(c, c.breakpoints.portWatches, slot); }

void setInterruptStops(Cpc& c, int maskable, int nmi) {
  c.breakpoints.stopOnInterrupt = maskable != 0;
  c.breakpoints.stopOnNmi = nmi != 0;
  rearm(c);
}

// Where the machine stands and what stopped it stay.
void clearBreakpoints(Cpc& c) {
  Breakpoints& b = c.breakpoints;
  for (ExecutionBreakpoint& e : b.execution) e = ExecutionBreakpoint{};
  for (Watchpoint& w : b.memoryWatches) w = Watchpoint{};
  for (Watchpoint& w : b.portWatches) w = Watchpoint{};
  b.stopOnInterrupt = b.stopOnNmi = 0;
  b.step = StepPlan{};
  rearm(c);
}

MemoryFilter currentMapping(const Cpc& c) {
  const GateArray& g = c.gateArray;
  // A set bit in romConfigByte switches its ROM off, hence the negations. RAM configuration 4 in
  // bank 1 gives 4 | 1 << 3, that is 12.
  return {!(g.romConfigByte & 0x04), !(g.romConfigByte & 0x08), g.upperRomNumber & 0xFF,
          (g.ramConfig & 7) | (g.ramBank & 7) << 3};
}

// A malformed condition (one that would under- or overflow its stack) does not hold.
bool conditionHolds(Cpc& c, const Condition& condition) {
  if (condition.length == 0) return true;
  if (condition.length < 0 || condition.length > kConditionSteps) return false;
  // For "HL equals 0x4000" the steps are the register, the constant and equal: the depth goes 1,
  // 2, then back to 1 with the result at the bottom.
  int32_t stack[kConditionDepth];
  int depth = 0;
  for (int k = 0; k < condition.length; ++k) {
    const ConditionStep& s = condition.steps[k];
    switch (s.op) {
      case ConditionOp::constant:
      case ConditionOp::reg:
        if (depth == kConditionDepth) return false;
        stack[depth++] = s.op == ConditionOp::constant
                             ? s.value
                             : registerValue(c, static_cast<ConditionRegister>(s.value));
        break;
      case ConditionOp::readByte:
        if (depth < 1) return false;
        stack[depth - 1] = memRead(c, uint16_t(stack[depth - 1]));
        break;
      default:
        if (depth < 2) return false;
        stack[depth - 2] = apply(s.op, stack[depth - 2], stack[depth - 1]);
        --depth;
        break;
    }
  }
  // Exactly one value must be left; a condition with operands left over does not hold.
  return depth == 1 && stack[0] != 0;
}

void stepInto(Cpc& c) {
  c.breakpoints.step = {StepKind::into, 0, 0};
  c.emulationStopped = 0;
  standAtPc(c, 0);
  rearm(c);
}

// Without a length to step over this is a plain step into. Otherwise, a length of 3 at 0x4000
// stops at 0x4003, but only with SP as it is now, so a deeper recursive call passing there with a
// lower SP runs on.
void stepOver(Cpc& c) {
  const int length = decodeAccesses(c).stepOverLength;
  if (!length) {
    stepInto(c);
    return;
  }
  c.breakpoints.step = {StepKind::over, uint16_t(c.z80.PC + length), c.z80.SP};
  c.emulationStopped = 0;
  standAtPc(c, 0);
  rearm(c);
}

// The present SP tells this routine's return from those of the calls it makes, which pop from
// lower addresses; stopAfterInstruction makes the comparison.
void stepOut(Cpc& c) {
  c.breakpoints.step = {StepKind::out, 0, c.z80.SP};
  c.emulationStopped = 0;
  standAtPc(c, 0);
  rearm(c);
}

// If address is the present PC, the instruction there runs first and the stop comes at the next
// arrival.
void runTo(Cpc& c, uint16_t address) {
  c.breakpoints.step = {StepKind::to, address, 0};
  c.emulationStopped = 0;
  standAtPc(c, 0);
  rearm(c);
}

bool stopBeforeInstruction(Cpc& c) {
  Breakpoints& b = c.breakpoints;
  const uint16_t pc = c.z80.PC;
  b.portHit = BreakHit{};
  b.hit = BreakHit{};
  if (b.resumePending) {
    // The pass is used up by the first check, even when PC or the cycle count no longer matches,
    // so it cannot excuse a later arrival.
    b.resumePending = 0;
    if (pc == b.resumePc && c.processorCycles == b.resumeCycles) return false;
  }
  // Without this, each round of a block instruction such as LDIR would add a hit to a breakpoint
  // on it.
  if (pc == b.repeatPc && c.processorCycles == b.repeatCycles) return false;
  if (b.executionMarks[pc >> 3] >> (pc & 7) & 1) {
    int stopping = -1;
    for (int slot = 0; slot < kBreakpointSlots; ++slot) {
      ExecutionBreakpoint& e = b.execution[slot];
      if (!e.used || e.address != pc || !mappingMatches(c, e.where) ||
          !conditionHolds(c, e.condition)) {
        continue;
      }
      // Every matching slot counts its hit, even after a lower one has been chosen to stop. With a
      // passCount of 3 the first two arrivals run on, and the third and all later ones stop.
      if (++e.hits >= e.passCount && stopping < 0) stopping = slot;
    }
    if (stopping >= 0) {
      stop(c, {BreakKind::execution, stopping, pc, memRead(c, pc)}, 0);
      return true;
    }
  }
  const StepPlan& step = b.step;
  if (pc == step.address && (step.kind == StepKind::to ||
                             (step.kind == StepKind::over && c.z80.SP == step.sp))) {
    stop(c, {BreakKind::step, -1, pc, memRead(c, pc)}, 0);
    return true;
  }
  return false;
}

// Must be called before the instruction runs: the addresses depend on the registers as they are
// now, and the instruction may overwrite the bytes it reads. The decoding is skipped unless a
// memory watchpoint or a step out needs it.
InstructionWatch watchInstruction(Cpc& c) {
  InstructionWatch watch{c.z80.PC, c.z80.SP};
  if (!c.breakpoints.memoryWatchCount && c.breakpoints.step.kind != StepKind::out) return watch;
  watch.accesses = decodeAccesses(c);
  for (int k = 0; k < watch.accesses.count; ++k) {
    if (!watch.accesses.write[k]) watch.readValues[k] = memRead(c, watch.accesses.address[k]);
  }
  return watch;
}

// Reports one cause at most, in this order: the instruction's memory accesses, those of the
// interrupt, a port access, the interrupt itself, then the step. An interrupt that leaves PC at
// the same address is not taken for a repeat.
void stopAfterInstruction(Cpc& c, const InstructionWatch& watch, int interruptTaken,
                          int cycles) {
  Breakpoints& b = c.breakpoints;
  noteRepeat(c, !interruptTaken && c.z80.PC == watch.pc ? watch.pc : -1, cycles);
  BreakHit hit{};
  if (b.memoryWatchCount) {
    hit = memoryHit(c, watch.accesses, watch.readValues);
    if (hit.kind == BreakKind::none && interruptTaken) hit = interruptMemoryHit(c);
  }
  if (hit.kind == BreakKind::none) hit = b.portHit;
  if (hit.kind == BreakKind::none && interruptTaken && b.stopOnInterrupt) {
    hit = {BreakKind::interrupt, -1, c.z80.PC, 0};
  }
  // If the step out began with SP at 0xBFF0, a nested call's return popping at 0xBFEE runs on,
  // while one popping at 0xBFF0 or above stops.
  if (hit.kind == BreakKind::none &&
      (b.step.kind == StepKind::into ||
       (b.step.kind == StepKind::out && watch.accesses.returns && watch.sp >= b.step.sp))) {
    hit = {BreakKind::step, -1, c.z80.PC, memRead(c, c.z80.PC)};
  }
  if (hit.kind != BreakKind::none) stop(c, hit, cycles);
}

// For an instruction run outside the checks: it drops any port hit, then notes the repeat and the
// new place, so that a breakpoint at PC does not stop the next run before it starts.
void noteHostStep(Cpc& c, uint16_t pcBefore, int cycles) {
  Breakpoints& b = c.breakpoints;
  b.portHit = BreakHit{};
  noteRepeat(c, c.z80.PC == pcBefore ? pcBefore : -1, cycles);
  standAtPc(c, uint32_t(cycles));
}

// Only notes the hit, so the instruction still completes; stopAfterInstruction acts on it. The
// first hit is kept until the next instruction's check clears it.
void notePortAccess(Cpc& c, uint16_t port, uint8_t value, int out) {
  Breakpoints& b = c.breakpoints;
  if (b.portHit.kind != BreakKind::none) return;
  const int slot = watchSlot(b.portWatches, port, out ? kWatchOut : kWatchIn);
  if (slot >= 0) b.portHit = {out ? BreakKind::portOut : BreakKind::portIn, slot, port, value};
}

// Stops whatever stopOnNmi says, so that choice is the caller's.
void stopAtNmi(Cpc& c) { stop(c, {BreakKind::nmi, -1, c.z80.PC, 0}, 0); }
