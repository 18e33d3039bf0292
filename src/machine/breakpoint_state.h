// The debugger's breakpoints, watchpoints and steps as the machine keeps them, apart from
// their operations (machine/breakpoints.h) so that the machine can hold them.
#pragma once
#include <cstdint>

constexpr int kBreakpointSlots = 32;
constexpr int kWatchSlots = 16;
constexpr int kConditionSteps = 48;
constexpr int kConditionDepth = 16;  // the deepest stack a condition's steps may build

// A condition in postfix order: constants, registers and byte reads push a value, each
// operator takes two. Empty, it always holds.
enum class ConditionOp : uint8_t {
  constant, reg, readByte,  // readByte takes the address on top
  equal, notEqual, less, greater, lessEqual, greaterEqual,
  bitAnd, bitOr, logicalAnd, logicalOr, add, subtract,
};
enum class ConditionRegister : uint8_t { A, F, B, C, D, E, H, L, IX, IY, SP, PC, AF, BC, DE, HL, I, R };
struct ConditionStep {
  ConditionOp op;
  uint16_t value;  // the constant, or the register's number
};
struct Condition {
  int length = 0;
  ConditionStep steps[kConditionSteps]{};
};

// The ROM and RAM mapping an execution breakpoint applies in; -1 in a field, any.
struct MemoryFilter {
  int lowerRom = -1;        // 1 on, 0 off
  int upperRom = -1;        // 1 on, 0 off
  int upperRomNumber = -1;  // the upper ROM selected, while it is on
  int ramConfig = -1;       // the configuration | the bank << 3, as &7Fxx's byte C0-FF has them
};

struct ExecutionBreakpoint {
  int used = 0;
  uint16_t address = 0;
  MemoryFilter where{};
  Condition condition{};
  // Stops on the passCount-th time the breakpoint is reached with its condition true, and
  // each time after it; 0 or 1, on the first.
  uint32_t passCount = 0;
  uint32_t hits = 0;
};

// Access bits of a watchpoint.
constexpr int kWatchRead = 1, kWatchWrite = 2;  // memory
constexpr int kWatchIn = 1, kWatchOut = 2;      // ports

// Memory addresses as the processor gives them, or the full 16-bit port; first to last
// inclusive.
struct Watchpoint {
  int accesses = 0;  // 0: the slot is free
  uint16_t first = 0;
  uint16_t last = 0;
};

// trap: the program's own ED 10; unknownOpcode: an ED opcode without an instruction.
enum class BreakKind : uint8_t {
  none, execution, memoryRead, memoryWrite, portIn, portOut, interrupt, nmi, step, trap,
  unknownOpcode,
};
// What stopped the machine last: the breakpoint's or watchpoint's slot, the address (the
// instruction's, the byte's or the port's) and the byte read or written. Every stop sets
// it, none for a stop asked by the host.
struct BreakHit {
  BreakKind kind = BreakKind::none;
  int slot = -1;
  uint16_t address = 0;
  uint8_t value = 0;
};

enum class StepKind : uint8_t { none, into, over, out, to };
// A step the host asked for: into stops after one instruction, over at address with the
// stack at sp, out after a return that pops at sp or above, to at address.
struct StepPlan {
  StepKind kind = StepKind::none;
  uint16_t address = 0;
  uint16_t sp = 0;
};

struct Breakpoints {
  // Nonzero while anything here can stop the machine: the instructions then run one by one
  // through the checks, and not before.
  int armed = 0;
  ExecutionBreakpoint execution[kBreakpointSlots]{};
  uint8_t executionMarks[65536 / 8]{};  // one bit for each address with a breakpoint
  Watchpoint memoryWatches[kWatchSlots]{};
  int memoryWatchCount = 0;
  Watchpoint portWatches[kWatchSlots]{};
  int portWatchCount = 0;  // the port accesses look for a watchpoint only while nonzero
  int stopOnInterrupt = 0;
  int stopOnNmi = 0;
  StepPlan step{};
  BreakHit hit{};
  // The first port access of the running instruction that a watchpoint covers.
  BreakHit portHit{};
  // Where the machine stopped: the instruction at PC, reached at processorCycles, runs when the
  // machine runs on, whatever breakpoint is at it.
  uint16_t resumePc = 0;
  uint32_t resumeCycles = 0;
  int resumePending = 0;
  // The address of the last instruction when it left PC where it was (a block instruction's
  // next round, a HALT waiting), and processorCycles at its end: its next round, if nothing
  // ran unchecked in between, is not another arrival at a breakpoint.
  int repeatPc = -1;
  uint32_t repeatCycles = 0;
};
