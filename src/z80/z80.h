// The Z80 of the CPC: one register file, one instruction per call, costs in NOP cycles (1 us).
#pragma once
#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "register pairs rely on a little-endian host");

// Pairs are stored low byte first, so each is also a little-endian word.
struct Z80State {
  union { struct { uint8_t F, A; }; uint16_t AF; };
  union { struct { uint8_t C, B; }; uint16_t BC; };
  union { struct { uint8_t E, D; }; uint16_t DE; };
  union { struct { uint8_t L, H; }; uint16_t HL; };
  uint8_t R;
  uint8_t I;
  uint8_t IFF1;
  uint8_t IFF2;
  union { struct { uint8_t IXl, IXh; }; uint16_t IX; };
  union { struct { uint8_t IYl, IYh; }; uint16_t IY; };
  uint16_t SP;
  uint16_t PC;
  uint8_t IM;
  union { struct { uint8_t F2, A2; }; uint16_t AF2; };  // the alternate set F'..H'
  union { struct { uint8_t C2, B2; }; uint16_t BC2; };
  union { struct { uint8_t E2, D2; }; uint16_t DE2; };
  union { struct { uint8_t L2, H2; }; uint16_t HL2; };
};

using InstructionHandler = int (*)();

// More NOP cycles than any one instruction takes with the interrupt it lets in: a run of
// prefixes stops at 64, and the opcode after it with an interrupt adds well under 64.
constexpr int kLongestInstruction = 128;

extern Z80State z80;
extern int interruptPending;   // latched maskable request from the gate array
// NOP cycles from the start of the running instruction to the one in which its IN reads the
// port: the last cycle of IN A,(n) and IN r,(C), the fourth of the block inputs.
extern int inputCycleOffset;
extern int indexedCbMode;      // 1 while DD CB / FD CB runs its CB handler
extern int emulationStopped;   // debugger stop
extern int singleStepRequest;  // one instruction while stopped
extern int debuggerPresent;    // 0 on the small screen, which has no debugger to stop into

// Called before each opcode fetch while set; a host service that serves firmware calls
// (the PC drive) installs it and may complete the call at PC.
extern int (*opcodeFetchHook)();

extern InstructionHandler MainTable[256];
extern InstructionHandler CbTable[256];
extern InstructionHandler EdTable[256];
extern InstructionHandler DdTable[256];
extern InstructionHandler FdTable[256];

extern const uint8_t SzpTable[256];
extern const uint16_t DaaTable[2048];

int executeInstruction();
// The same while no fetch hook is installed, for a run that chose so beforehand. Its opcode
// fetch goes to uncountedFetches, one add instead of R's masking; settleR moves the count
// into R before anything reads or writes it. Nor does it test for an interrupt: a run of
// these ends wherever a request could be taken (the video catching up, EI or RETN with a
// request waiting), and takeInterruptAfterRun then makes the test that the last one skipped.
int executeUncheckedInstruction();
int takeInterruptAfterRun();
extern unsigned uncountedFetches;
void settleR();
// NOP cycles run since start-up, wrapping. The devices that run behind the processor (the
// video, the envelope) each keep the count they have reached, so a run of instructions
// adds to this one count only.
extern uint32_t processorCycles;
void resetProcessor();
int triggerNmi();
uint8_t readMemoryByte(uint16_t address);
void writeMemoryByte(uint16_t address, uint8_t value);

// The host services fill the ED slots from 00 on at start-up; until then they stop the
// machine as any unassigned ED opcode does. count is below 0x40, where the instructions start.
void installHostTraps(const InstructionHandler* traps, int count);
