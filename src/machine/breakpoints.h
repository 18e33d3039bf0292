// The debugger's breakpoints on the machine: execution breakpoints (in a given ROM and RAM
// mapping, with a condition and a pass count), memory and port watchpoints, stops on the
// interrupts, and the steps. A hit sets emulationStopped and records in breakpoints.hit what
// was hit: an execution breakpoint before its instruction, anything else after the
// instruction that made the access. While any of them is set, the instructions run one by one
// through executeInstruction; with none, the machine runs as without them.
#pragma once
#include <cstdint>

#include "machine/cpc.h"
#include "z80/accesses.h"

// Each add returns the slot, or -1 when every slot is taken; a slot's number is the one the
// hit records. Removing a free slot does nothing.
int addBreakpoint(Cpc& c, uint16_t address, const MemoryFilter& where = {},
                  const Condition& condition = {}, uint32_t passCount = 0);
void removeBreakpoint(Cpc& c, int slot);
// accesses: kWatchRead and/or kWatchWrite over the addresses first..last. The reads are of
// data: an instruction's own fetches are for the execution breakpoints.
int addMemoryWatch(Cpc& c, uint16_t first, uint16_t last, int accesses);
void removeMemoryWatch(Cpc& c, int slot);
// accesses: kWatchIn and/or kWatchOut over the full 16-bit ports first..last.
int addPortWatch(Cpc& c, uint16_t first, uint16_t last, int accesses);
void removePortWatch(Cpc& c, int slot);
// Stops with PC at the handler, before its first instruction, when the processor accepts a
// maskable interrupt, or an NMI.
void setInterruptStops(Cpc& c, int maskable, int nmi);
void clearBreakpoints(Cpc& c);  // every breakpoint, watchpoint, interrupt stop and step

// The mapping the machine has now, every field given.
MemoryFilter currentMapping(const Cpc& c);
bool conditionHolds(Cpc& c, const Condition& condition);

// The steps set the machine running (emulationStopped 0) until the step ends or a breakpoint
// hits first, which cancels it; the host runs it as ever. Into: one instruction. Over: a
// CALL, RST, DJNZ, repeating block instruction or HALT runs until PC reaches the next
// instruction with the stack where it is now; any other instruction is a step into. Out:
// until a return pops at SP or above, then stops at the instruction it returns to. To: until
// PC reaches address.
void stepInto(Cpc& c);
void stepOver(Cpc& c);
void stepOut(Cpc& c);
void runTo(Cpc& c, uint16_t address);

// ---- for the processor: the checks around each instruction while armed ----

struct InstructionWatch {
  uint16_t pc = 0;
  uint16_t sp = 0;
  InstructionAccesses accesses{};
  uint8_t readValues[kMostDataAccesses]{};
};
// Before anything of the instruction at PC is done: true when a breakpoint stops it.
bool stopBeforeInstruction(Cpc& c);
// After the prefix's R count and the fetch hook, right before the instruction runs.
InstructionWatch watchInstruction(Cpc& c);
// After it ran, with the interrupt it let in, if any; cycles: its cost with the interrupt's.
void stopAfterInstruction(Cpc& c, const InstructionWatch& watch, int interruptTaken,
                          int cycles);
// An instruction the host stepped while the machine is stopped: no breakpoint applies to it,
// and the machine still stands stopped where it left PC.
void noteHostStep(Cpc& c, uint16_t pcBefore, int cycles);
void notePortAccess(Cpc& c, uint16_t port, uint8_t value, int out);
void stopAtNmi(Cpc& c);
