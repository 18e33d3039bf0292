// The Z80 of the CPC: one register file, one instruction per call, costs in NOP cycles (1 us).
#pragma once
#include <array>
#include <cstdint>

#include "machine/cpc.h"

using InstructionHandler = int (*)(Cpc& c);

// More NOP cycles than any one instruction takes with the interrupt it lets in: a run of
// prefixes stops at 64, and the opcode after it with an interrupt adds well under 64.
constexpr int kLongestInstruction = 128;

extern const InstructionHandler MainTable[256];
extern const InstructionHandler CbTable[256];
extern const std::array<InstructionHandler, 256> EdTable;
extern const std::array<InstructionHandler, 256> DdTable;
extern const std::array<InstructionHandler, 256> FdTable;

extern const uint8_t SzpTable[256];
extern const uint16_t DaaTable[2048];

int executeInstruction(Cpc& c);
// The same while no fetch hook is installed, for a run that chose so beforehand. Its opcode
// fetch goes to uncountedFetches, one add instead of R's masking; settleR moves the count
// into R before anything reads or writes it. Nor does it test for an interrupt: a run of
// these ends wherever a request could be taken (the video catching up, EI or RETN with a
// request waiting), and takeInterruptAfterRun then makes the test that the last one skipped.
int executeUncheckedInstruction(Cpc& c);
int takeInterruptAfterRun(Cpc& c);
void settleR(Cpc& c);
void resetProcessor(Cpc& c);
int triggerNmi(Cpc& c);
uint8_t readMemoryByte(Cpc& c, uint16_t address);
void writeMemoryByte(Cpc& c, uint16_t address, uint8_t value);

// ED 00 to 21 call the handlers of Cpc::hostTraps, when the machine has them, by number.
constexpr int kHostTrapSlots = 0x22;
