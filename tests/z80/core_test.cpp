// Fetch, prefixes, R, interrupts, HALT, NMI, reset and the memory convention.
#include <algorithm>
#include <vector>

#include "host/traps.h"
#include "z80_fixture.h"

namespace {

struct RCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint8_t before, after;
};
const RCase RCases[] = {
    {"NOP wraps bits 0-6", {0x00}, 0x7F, 0x00},
    {"NOP keeps bit 7", {0x00}, 0xFF, 0x80},
    {"CB 00", {0xCB, 0x00}, 0x10, 0x12},
    {"ED 44", {0xED, 0x44}, 0x10, 0x12},
    {"DD 21 nn", {0xDD, 0x21, 0x34, 0x12}, 0x10, 0x12},
    {"DD CB d op: the final byte is no fetch", {0xDD, 0xCB, 0x05, 0x06}, 0x10, 0x12},
    {"FD CB d op", {0xFD, 0xCB, 0x05, 0xC6}, 0x7F, 0x01},
    {"DD FD 21 nn", {0xDD, 0xFD, 0x21, 0x34, 0x12}, 0x10, 0x13},
    {"DD DD DD 21 nn", {0xDD, 0xDD, 0xDD, 0x21, 0x34, 0x12}, 0x10, 0x14},
    {"FD ED 44", {0xFD, 0xED, 0x44}, 0x10, 0x13},
    {"DD FD CB d op", {0xDD, 0xFD, 0xCB, 0x05, 0x06}, 0x7E, 0x01},
    {"ED B3 OTIR, one iteration", {0xED, 0xB3}, 0x10, 0x12},
};

class CoreTest : public Z80Test {
 protected:
  // The case's bytes at PC = 0x8000 on a processor just reset, with R as the case has it.
  void placeRCase(const RCase& c) {
    resetProcessor(cpc);
    program({});
    for (size_t i = 0; i < c.bytes.size(); ++i) mem(uint16_t(0x8000 + i)) = c.bytes[i];
    z80.IX = z80.IY = 0x9000;
    z80.R = c.before;
  }
};

TEST_F(CoreTest, RCountsOpcodeFetchesKeepingBit7) {
  for (const RCase& c : RCases) {
    placeRCase(c);
    step();
    EXPECT_EQ(z80.R, c.after) << c.name;
  }
}

// The main loop's runs count the main opcode fetches apart and settle R at their end; LD A,R
// in the middle of a run sees the count so far.
TEST_F(CoreTest, RunOfInstructionsCountsRTheSame) {
  for (const RCase& c : RCases) {
    placeRCase(c);
    executeUncheckedInstruction(cpc);
    settleR(cpc);
    EXPECT_EQ(z80.R, c.after) << c.name;
  }
  resetProcessor(cpc);
  program({0x00, 0xCB, 0x00, 0xDD, 0x00, 0xED, 0x5F});  // NOP; RLC B; DD NOP; LD A,R
  z80.R = 0xFE;
  for (int i = 0; i < 4; ++i) executeUncheckedInstruction(cpc);
  EXPECT_EQ(z80.A, 0x85);  // 0x7E + seven fetches, bit 7 kept
}

// One count is for the NOP and one for the acknowledge: 0x20 becomes 0x22.
TEST_F(CoreTest, AcceptedInterruptCountsOneMoreR) {
  program({0x00});
  z80.R = 0x20;
  z80.IFF1 = 1;
  z80.IM = 1;
  interruptPending = 1;
  step();
  EXPECT_EQ(z80.R, 0x22);
}

// LD A,I and LD A,R copy IFF2 into P/V, but on the NMOS Z80 an interrupt accepted right
// after them finds P/V 0: the handler sees the flags as they are at its entry.
TEST_F(CoreTest, InterruptRightAfterLdAIClearsPv) {
  const struct {
    const char* name;
    std::initializer_list<uint8_t> bytes;
    int iff1;
    int requestAfter;  // instructions run before the request comes; -1 none
    bool inARun;       // through the run of instructions without per-instruction checks
    int instructions;
    uint16_t wantPc;
    uint8_t wantPv;
  } cases[] = {
      {"LD A,I, request waiting", {0xED, 0x57}, 1, 0, false, 1, 0x0038, 0x00},
      {"LD A,R, request waiting", {0xED, 0x5F}, 1, 0, false, 1, 0x0038, 0x00},
      {"LD A,I in a run, request waiting", {0xED, 0x57}, 1, 0, true, 1, 0x0038, 0x00},
      {"LD A,I, no request", {0xED, 0x57}, 1, -1, false, 1, 0x8002, 0x04},
      {"LD A,I, interrupts disabled", {0xED, 0x57}, 0, 0, false, 1, 0x8002, 0x04},
      {"LD A,I then NOP, taken after the NOP", {0xED, 0x57, 0x00}, 1, 1, false, 2, 0x0038, 0x04},
      {"LD A,I then NOP in a run", {0xED, 0x57, 0x00}, 1, 1, true, 2, 0x0038, 0x04},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetProcessor(cpc);
    program(c.bytes);
    z80.IM = 1;
    z80.I = 0x3F;
    z80.IFF1 = uint8_t(c.iff1);
    z80.IFF2 = 1;
    interruptPending = 0;
    for (int i = 0; i < c.instructions; ++i) {
      if (i == c.requestAfter) interruptPending = 1;
      if (c.inARun) {
        executeUncheckedInstruction(cpc);
      } else {
        step();
      }
    }
    if (c.inARun) takeInterruptAfterRun(cpc);
    EXPECT_EQ(z80.PC, c.wantPc);
    EXPECT_EQ(z80.F & 0x04, c.wantPv);
  }
}

// A step runs one instruction and then, in the same call, may accept a request. After EI the
// request is held back although IFF1 is already 1; the following NOP runs first, so the step costs
// 1 + 5 and 0x8002 is pushed.
TEST_F(CoreTest, EiDelaysAcceptanceByOneInstruction) {
  program({0xFB, 0x00, 0x00});
  z80.IM = 1;
  interruptPending = 1;
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(z80.PC, 0x8001);
  EXPECT_EQ(z80.IFF1, 1);
  EXPECT_EQ(interruptPending, 1);
  EXPECT_EQ(step(), 1 + 5);
  EXPECT_EQ(z80.PC, 0x0038);
  EXPECT_EQ(word(z80.SP), 0x8002);
  EXPECT_EQ(interruptPending, 0);
  EXPECT_EQ(z80.IFF1, 0);
  EXPECT_EQ(z80.IFF2, 0);
}

// The delay belongs to plain EI. Behind a DD prefix the request is taken in the same step, so
// 0x8002, the address right after EI, is the return address.
TEST_F(CoreTest, PrefixedEiGivesNoDelay) {
  program({0xDD, 0xFB, 0x00});
  z80.IM = 1;
  interruptPending = 1;
  EXPECT_EQ(step(), 2 + 5);
  EXPECT_EQ(z80.PC, 0x0038);
  EXPECT_EQ(word(z80.SP), 0x8002);
}

// The request is neither lost nor taken while IFF1 is 0. It stays pending through the NOP and the
// EI and is accepted after the NOP at 0x8002.
TEST_F(CoreTest, RequestWaitsWhileInterruptsDisabled) {
  program({0x00, 0xFB, 0x00, 0x00});
  z80.IM = 1;
  interruptPending = 1;
  step();  // NOP with IFF1 clear
  step();  // EI
  EXPECT_EQ(z80.PC, 0x8002);
  step();
  EXPECT_EQ(z80.PC, 0x0038);
  EXPECT_EQ(word(z80.SP), 0x8003);
}

TEST_F(CoreTest, InterruptModesAndVector) {
  const struct {
    int im;
    uint16_t target;
    int cost;
  } cases[] = {{0, 0x0038, 6}, {1, 0x0038, 6}, {2, 0x1234, 8}};
  for (const auto& c : cases) {
    resetProcessor(cpc);
    program({0x00});
    load(0xA0FF, {0x34, 0x12});
    z80.I = 0xA0;
    z80.IM = c.im;
    z80.IFF1 = z80.IFF2 = 1;
    interruptPending = 1;
    EXPECT_EQ(step(), c.cost) << "IM " << c.im;
    EXPECT_EQ(z80.PC, c.target) << "IM " << c.im;
    EXPECT_EQ(z80.SP, 0xBFFE);
    EXPECT_EQ(word(0xBFFE), 0x8001);
  }
}

// With I = 0xFF the low byte comes from 0xFFFF and the high byte from 0x0000, giving 0x5678.
TEST_F(CoreTest, Im2VectorWordWrapsAtTopOfMemory) {
  program({0x00});
  mem(0xFFFF) = 0x78;
  mem(0x0000) = 0x56;
  z80.I = 0xFF;
  z80.IM = 2;
  z80.IFF1 = 1;
  interruptPending = 1;
  step();
  EXPECT_EQ(z80.PC, 0x5678);
}

// Acceptance clears bit 5 of the line counter and keeps the lower five: 51 becomes 51 - 32 = 19,
// while values up to 31 stay as they are.
TEST_F(CoreTest, AcceptanceMasksLineCounter) {
  const struct {
    int before, after;
  } cases[] = {{40, 8}, {20, 20}, {31, 31}, {32, 0}, {51, 19}};
  for (const auto& c : cases) {
    program({0x00});
    z80.IM = 1;
    // Set again for each case because the acceptance before cleared it.
    z80.IFF1 = 1;
    interruptPending = 1;
    gateArray.gateArrayLineCounter = c.before;
    step();
    EXPECT_EQ(gateArray.gateArrayLineCounter, c.after) << c.before;
  }
}

// While halted, each step costs one cycle, counts one fetch in R and leaves PC on the HALT itself.
TEST_F(CoreTest, HaltIdlesUntilRequest) {
  program({0x76, 0x00});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(z80.PC, 0x8000);
  }
  EXPECT_EQ(z80.R, 3);
}

// PC has to move past the HALT before it is pushed; otherwise the handler's return would halt
// again.
TEST_F(CoreTest, HaltWithRequestAndInterruptsEnabledPushesNextAddress) {
  program({0x76, 0x00});
  z80.IFF1 = 1;
  z80.IM = 1;
  interruptPending = 1;
  EXPECT_EQ(step(), 1 + 5);
  EXPECT_EQ(z80.PC, 0x0038);
  EXPECT_EQ(word(z80.SP), 0x8001);
}

// A request ends the wait even with IFF1 at 0. Execution goes on behind the HALT, and the request
// stays pending because it was not accepted.
TEST_F(CoreTest, HaltWithRequestButInterruptsDisabledContinues) {
  program({0x76, 0x00});
  interruptPending = 1;
  EXPECT_EQ(step(), 1);
  EXPECT_EQ(z80.PC, 0x8001);
  EXPECT_EQ(interruptPending, 1);
}

TEST_F(CoreTest, NmiWhileHaltedReturnsIntoHalt) {
  program({0x76});
  load(0x0066, {0xED, 0x45});  // RETN
  z80.IFF1 = z80.IFF2 = 1;
  step();
  z80.R = 0x11;
  EXPECT_EQ(triggerNmi(cpc), 4);
  EXPECT_EQ(z80.PC, 0x0066);
  EXPECT_EQ(word(z80.SP), 0x8000);
  EXPECT_EQ(z80.IFF1, 0);
  EXPECT_EQ(z80.IFF2, 1);
  EXPECT_EQ(z80.R, 0x11);
  step();
  EXPECT_EQ(z80.PC, 0x8000);
  EXPECT_EQ(z80.IFF1, 1);
  EXPECT_EQ(z80.SP, 0xC000);
}

TEST_F(CoreTest, NmiLeavesPendingRequest) {
  program({0x00});
  interruptPending = 1;
  triggerNmi(cpc);
  EXPECT_EQ(interruptPending, 1);
}

// The high byte goes to SP - 1 = 0x0000 and the low byte to 0xFFFF, so the address must wrap
// between the two writes.
TEST_F(CoreTest, PushAtSp1WrapsAroundMemory) {
  program({0xC5});  // PUSH BC
  z80.SP = 0x0001;
  z80.BC = 0x1234;
  step();
  EXPECT_EQ(z80.SP, 0xFFFF);
  EXPECT_EQ(mem(0xFFFF), 0x34);
  EXPECT_EQ(mem(0x0000), 0x12);
}

// Both words straddle a 16 KB page, so each byte needs its own page lookup. Using the first byte's
// page for both would touch the wrong memory.
TEST_F(CoreTest, WordAcrossPageBoundary) {
  program({0x2A, 0xFF, 0x3F, 0x22, 0xFF, 0x7F});  // LD HL,(3FFF); LD (7FFF),HL
  mem(0x3FFF) = 0xCD;
  mem(0x4000) = 0xAB;
  step();
  EXPECT_EQ(z80.HL, 0xABCD);
  step();
  EXPECT_EQ(mem(0x7FFF), 0xCD);
  EXPECT_EQ(mem(0x8000), 0xAB);  // overwrites the first program byte
}

TEST_F(CoreTest, WritesGoThroughWritePagesReadsThroughReadPages) {
  static uint8_t rom[16384];
  rom[0x0100] = 0x99;
  memoryMap.readPages[0] = rom;
  program({0x32, 0x00, 0x01, 0x3A, 0x00, 0x01});  // LD (0100),A; LD A,(0100)
  z80.A = 0x42;
  step();
  EXPECT_EQ(mem(0x0100), 0x42);
  EXPECT_EQ(rom[0x0100], 0x99);
  step();
  EXPECT_EQ(z80.A, 0x99);
  EXPECT_EQ(readMemoryByte(cpc, 0x0100), 0x99);
  writeMemoryByte(cpc, 0x0101, 0x77);
  EXPECT_EQ(mem(0x0101), 0x77);
}

TEST_F(CoreTest, ResetClearsRegistersButKeepsRequest) {
  std::memset(&z80, 0x5A, sizeof z80);
  interruptPending = 1;
  resetProcessor(cpc);
  const int fields[] = {z80.AF,   z80.BC,  z80.DE,  z80.HL,  z80.R,   z80.I,
                        z80.IFF1, z80.IFF2, z80.IX,  z80.IY,  z80.SP,  z80.PC,
                        z80.IM,   z80.AF2, z80.BC2, z80.DE2, z80.HL2};
  for (int value : fields) EXPECT_EQ(value, 0);
  EXPECT_EQ(interruptPending, 1);
  mem(0x0000) = 0x00;
  step();
  EXPECT_EQ(z80.PC, 0x0001);  // IFF1 is 0: the request waits for EI
  EXPECT_EQ(interruptPending, 1);
}

// A repeated index prefix, or one before ED, is one more opcode fetch: the instruction after
// it runs as the last prefix makes it, at one more NOP cycle, and nothing stops.
TEST_F(CoreTest, RepeatedPrefixesRunTheFollowingInstruction) {
  const struct {
    const char* name;
    std::initializer_list<uint8_t> bytes;
    int cost;
    uint8_t aBefore, aAfter;
  } cases[] = {
      {"DD DD 3C: INC A", {0xDD, 0xDD, 0x3C, 0x00}, 3, 0x00, 0x01},
      {"FD FD 3C: INC A", {0xFD, 0xFD, 0x3C, 0x00}, 3, 0x00, 0x01},
      {"DD ED 44: NEG", {0xDD, 0xED, 0x44, 0x00}, 3, 0x01, 0xFF},
      {"FD ED 44: NEG", {0xFD, 0xED, 0x44, 0x00}, 3, 0x01, 0xFF},
  };
  for (const auto& c : cases) {
    for (int small : {0, 1}) {
      resetProcessor(cpc);
      emulationStopped = 0;
      debuggerPresent = !small;
      program(c.bytes);
      z80.A = c.aBefore;
      EXPECT_EQ(step(), c.cost) << c.name;
      EXPECT_EQ(z80.PC, 0x8003) << c.name;
      EXPECT_EQ(z80.A, c.aAfter) << c.name;
      EXPECT_EQ(z80.R, 3) << c.name;
      EXPECT_EQ(emulationStopped, 0) << c.name;
    }
  }
}

// An index prefix before an unassigned ED opcode changes nothing: it still stops.
TEST_F(CoreTest, PrefixBeforeUnassignedEdStillStops) {
  for (uint8_t first : {0xDD, 0xFD}) {
    for (int small : {0, 1}) {
      resetProcessor(cpc);
      emulationStopped = 0;
      debuggerPresent = !small;
      cpc.stopOnUnknownOpcodes = 1;
      program({first, 0xED, 0x77, 0x00});
      EXPECT_EQ(step(), 3);
      EXPECT_EQ(z80.PC, 0x8003);
      EXPECT_EQ(emulationStopped, small ? 0 : 1) << std::hex << int(first);
    }
  }
}

// Memory full of prefixes: each call returns after a bounded run, every prefix counted once
// in R and in the cost, and the run goes on in the next call.
TEST_F(CoreTest, EndlessPrefixRunStillReturns) {
  for (uint8_t prefix : {0xDD, 0xFD}) {
    for (int a = 0; a < 65536; ++a) mem(uint16_t(a)) = prefix;
    resetProcessor(cpc);
    z80.PC = 0x8000;
    for (int call = 0; call < 3; ++call) {
      const uint16_t pc = z80.PC;
      const uint8_t r = z80.R;
      const int cost = step();
      EXPECT_GT(cost, 1);
      EXPECT_EQ(uint16_t(z80.PC - pc), cost);
      EXPECT_EQ((z80.R - r) & 0x7F, cost & 0x7F);
    }
  }
}

// The earlier prefix costs one cycle and has no other effect: five in all, with IY loaded and IX
// untouched. The second program checks the opposite order.
TEST_F(CoreTest, LastIndexPrefixWins) {
  program({0xDD, 0xFD, 0x21, 0x34, 0x12});
  EXPECT_EQ(step(), 5);
  EXPECT_EQ(z80.IY, 0x1234);
  EXPECT_EQ(z80.IX, 0);
  EXPECT_EQ(z80.PC, 0x8005);
  program({0xFD, 0xDD, 0x21, 0x78, 0x56});
  step();
  EXPECT_EQ(z80.IX, 0x5678);
}

// DD CB d op and FD CB d op with a register operand work on the indexed byte, as the chip
// does; a rotate, shift, RES or SET also leaves the byte it stored in the register, BIT only
// tests. They take the time of the (IX+d) form, and HL stays as it was.
TEST_F(CoreTest, IndexedCbRegisterFormsWorkOnTheIndexedByte) {
  struct Case {
    const char* name;
    uint8_t prefix, op;
    uint8_t stored;    // the indexed byte afterwards
    int reg;           // 0 B, 4 H, 5 L, 7 A: the register the opcode names
    uint8_t inReg;     // that register afterwards
    uint8_t f;         // the flags, bits 5 and 3 left out
    int cycles;
  };
  const Case cases[] = {
      {"RLC (IX+5),B", 0xDD, 0x00, 0xAA, 0, 0xAA, 0x84, 4 + 4},
      {"SRL (IY+5),H", 0xFD, 0x3C, 0x2A, 4, 0x2A, 0x01, 4 + 5},
      {"SET 7,(IX+5),L", 0xDD, 0xFD, 0xD5, 5, 0xD5, 0x01, 3 + 4},
      {"RES 0,(IY+5),A", 0xFD, 0x87, 0x54, 7, 0x54, 0x01, 4 + 5},
      {"BIT 1,(IX+5) with B", 0xDD, 0x48, 0x55, 0, 0x81, 0x55, 3 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program({c.prefix, 0xCB, 0x05, c.op});
    z80.IX = 0x9000;
    z80.IY = 0x9000;
    z80.HL = 0x1111;
    z80.B = 0x81;
    z80.A = 0x42;
    z80.F = 0x01;
    mem(0x9005) = 0x55;
    EXPECT_EQ(step(), c.cycles);
    EXPECT_EQ(mem(0x9005), c.stored);
    const uint8_t* const registers[8] = {&z80.B, &z80.C, &z80.D, &z80.E,
                                         &z80.H, &z80.L, nullptr, &z80.A};
    EXPECT_EQ(*registers[c.reg], c.inReg);
    const uint16_t hl = c.reg == 4 ? (c.inReg << 8 | 0x11) : c.reg == 5 ? (0x1100 | c.inReg) : 0x1111;
    EXPECT_EQ(z80.HL, hl);
    EXPECT_EQ(z80.F & 0xD7, c.f);
    EXPECT_EQ(mem(0x2105), 0x00);  // nothing stored where a changed half of HL would point
  }
}

// The displacement is signed: 0xFE is -2, so the address is 0x8FFE. HL points elsewhere to show
// that it is not used.
TEST_F(CoreTest, IndexedCbMemoryFormsUseDisplacement) {
  program({0xFD, 0xCB, 0xFE, 0xC6});  // SET 0,(IY-2)
  z80.IY = 0x9000;
  z80.HL = 0x1234;
  step();
  EXPECT_EQ(mem(0x8FFE), 0x01);
  EXPECT_EQ(mem(0x1234), 0x00);
}

// Asked to, the machine stops for the debugger on an ED opcode without an instruction, which
// shows a program gone astray; by default it runs on as a real Z80 does, traps or not.
TEST_F(CoreTest, UnassignedEdStopsOnlyWhenAskedAndWithADebugger) {
  for (uint8_t op : {0x77, 0x7F, 0x80, 0x22, 0xFF, 0xA4, 0xB4, 0xBF}) {
    for (int stop : {1, 0}) {
      for (int small : {0, 1}) {
        resetProcessor(cpc);
        emulationStopped = 0;
        debuggerPresent = !small;
        cpc.stopOnUnknownOpcodes = stop;
        installHostTrapTable(cpc, true);
        program({0xED, op});
        z80.IM = 1;
        z80.BC = 0x1234;
        const Z80State before = z80;
        EXPECT_EQ(step(), 2);
        EXPECT_EQ(z80.PC, 0x8002);
        EXPECT_EQ(z80.R, 2);
        EXPECT_EQ(z80.BC, before.BC);
        EXPECT_EQ(z80.AF, before.AF);
        EXPECT_EQ(z80.HL, before.HL);
        EXPECT_EQ(emulationStopped, stop && !small ? 1 : 0)
            << std::hex << int(op) << " stop " << stop << " small " << small;
        EXPECT_EQ(z80.IM, 1);
      }
    }
  }
}

// Cracked copies run ED 01, ED 21 and their like as padding in their decryptors: without the
// traps they are 2-cycle no-operations that change nothing but PC and R.
TEST_F(CoreTest, WithoutHostTrapsTheTrapOpcodesAreNoOperations) {
  for (int op = 0; op < kHostTrapSlots; ++op) {
    resetProcessor(cpc);
    emulationStopped = 0;
    debuggerPresent = 1;
    installHostTrapTable(cpc, false);
    turboMode = 0;
    program({0xED, uint8_t(op)});
    z80.BC = 0x0C00;
    z80.HL = 0x4000;
    z80.DE = 0x8100;
    z80.A = 0x01;
    const Z80State before = z80;
    const std::vector<uint8_t> ram(cpcRam, cpcRam + sizeof cpcRam);
    EXPECT_EQ(step(), 2) << std::hex << op;
    EXPECT_EQ(z80.PC, 0x8002) << std::hex << op;
    EXPECT_EQ(z80.SP, before.SP) << std::hex << op;
    EXPECT_EQ(z80.R, 2) << std::hex << op;
    EXPECT_EQ(z80.AF, before.AF) << std::hex << op;
    EXPECT_EQ(z80.BC, before.BC) << std::hex << op;
    EXPECT_EQ(z80.DE, before.DE) << std::hex << op;
    EXPECT_EQ(z80.HL, before.HL) << std::hex << op;
    EXPECT_EQ(emulationStopped, 0) << std::hex << op;
    EXPECT_EQ(turboMode, 0) << std::hex << op;
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), cpcRam)) << std::hex << op;
  }
}

TEST_F(CoreTest, InterruptModeInstructionsDoNotStop) {
  const struct {
    uint8_t op;
    int mode;
  } cases[] = {{0x46, 0}, {0x4E, 0}, {0x66, 0}, {0x6E, 0},
               {0x56, 1}, {0x76, 1}, {0x5E, 2}, {0x7E, 2}};
  for (const auto& c : cases) {
    program({0xED, c.op});
    // Starting from a different mode than the expected one makes sure that the instruction really
    // sets it.
    z80.IM = c.mode == 1 ? 2 : 1;
    EXPECT_EQ(step(), 2);
    EXPECT_EQ(emulationStopped, 0) << std::hex << int(c.op);
    EXPECT_EQ(z80.IM, c.mode) << std::hex << int(c.op);
  }
}

// The CPC's data bus reads 0xFF during the acknowledge, which mode 0 runs as RST 38.
TEST_F(CoreTest, Mode0InterruptRunsRst38) {
  program({0xED, 0x46, 0xFB, 0x00, 0x00});
  load(0x0038, {0x00});
  z80.IM = 1;
  step();  // IM 0
  step();  // EI
  // The request is raised only after EI has run, so the NOP at 0x8003 comes first and 0x8004 is
  // pushed.
  interruptPending = 1;
  EXPECT_EQ(step(), 1 + 5);
  EXPECT_EQ(z80.PC, 0x0038);
  EXPECT_EQ(word(z80.SP), 0x8004);
  EXPECT_EQ(z80.IFF1, 0);
  EXPECT_EQ(interruptPending, 0);
  EXPECT_EQ(emulationStopped, 0);
}

}  // namespace
