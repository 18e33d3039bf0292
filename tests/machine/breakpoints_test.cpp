// The breakpoints, watchpoints and steps on a machine of the test's own, run by the machine's
// own run function as the host runs it, with small programs in RAM and both ROMs off.
#include "machine/breakpoints.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "bus/ports.h"
#include "machine/run.h"
#include "support/own_machine.h"
#include "support/program_in_ram.h"
#include "z80/z80.h"

namespace {

// The firmware's screen, so that the gate array raises its six interrupts a frame.

ConditionStep number(int value) { return {ConditionOp::constant, uint16_t(value)}; }
ConditionStep reg(ConditionRegister r) { return {ConditionOp::reg, uint16_t(r)}; }
ConditionStep op(ConditionOp o) { return {o, 0}; }
Condition postfix(std::initializer_list<ConditionStep> steps) {
  Condition condition;
  for (const ConditionStep& s : steps) condition.steps[condition.length++] = s;
  return condition;
}

class BreakpointTest : public ::testing::Test {
 protected:
  explicit BreakpointTest(CpcConfig config = {}) : machine(ownMachine(config)), c(*machine) {}

  void SetUp() override {
    prepareProgramInRam(c);
  }
  void place(uint16_t address, std::initializer_list<uint8_t> bytes) { placeBytes(c, address, bytes); }
  uint8_t byteAt(uint16_t address) { return readMemoryByte(c, address); }
  uint16_t wordAt(uint16_t address) { return byteAt(address) | byteAt(uint16_t(address + 1)) << 8; }
  // Runs as the host's loop does until the machine stops, for at most frames frames.
  bool runUntilStopped(int frames = 20) {
    while (!c.emulationStopped && frames > 0) {
      runToVideoEvent(c);
      if (c.monitor.frameComplete) {
        startNextFrame(c);
        --frames;
      }
    }
    return c.emulationStopped;
  }
  void runOn() { c.emulationStopped = 0; }

  std::unique_ptr<Cpc> machine;
  Cpc& c;
};

// ---- each kind stops at the right instruction ----

// 4000 LD BC,&1234; LD HL,&6000; LD A,7; LD (HL),A; LD A,(&6010); PUSH BC; LD BC,&BC00;
// OUT (C),A; LD BC,&F500; IN A,(C); JR to itself
const std::initializer_list<uint8_t> kAccessProgram = {
    0x01, 0x34, 0x12, 0x21, 0x00, 0x60, 0x3E, 0x07, 0x77, 0x3A, 0x10, 0x60, 0xC5,
    0x01, 0x00, 0xBC, 0xED, 0x79, 0x01, 0x00, 0xF5, 0xED, 0x78, 0x18, 0xFE};
constexpr uint16_t kEnd = 0x4017;

struct AccessCase {
  const char* name;
  int kind;  // 0 execution at first, 1 memory watch, 2 port watch
  uint16_t first, last;
  int accesses;
  BreakKind expectedKind;  // none: the program reaches its end without a stop
  uint16_t expectedPc, expectedAddress;
  int expectedValue;  // -1: A after the instruction
};

const AccessCase kAccessCases[] = {
    {"ExecutionBeforeItsInstruction", 0, 0x4009, 0, 0, BreakKind::execution, 0x4009, 0x4009, 0x3A},
    {"WriteAfterTheStore", 1, 0x6000, 0x6000, kWatchWrite, BreakKind::memoryWrite, 0x4009, 0x6000, 7},
    {"ReadAfterTheLoad", 1, 0x6008, 0x6017, kWatchRead, BreakKind::memoryRead, 0x400C, 0x6010, 0x0C},
    {"EitherSeesTheRead", 1, 0x6010, 0x6010, kWatchRead | kWatchWrite, BreakKind::memoryRead, 0x400C, 0x6010, 0x0C},
    {"PushWritesTheStack", 1, 0xBFFE, 0xBFFF, kWatchWrite, BreakKind::memoryWrite, 0x400D, 0xBFFE, 0x34},
    {"HighByteOfThePush", 1, 0xBFFF, 0xBFFF, kWatchWrite, BreakKind::memoryWrite, 0x400D, 0xBFFF, 0x12},
    {"OnlyReadAtTheWatchedWrite", 1, 0x6010, 0x6010, kWatchWrite, BreakKind::none, kEnd, 0, 0},
    {"FetchesAreNotReads", 1, 0x4000, 0x4020, kWatchRead, BreakKind::none, kEnd, 0, 0},
    {"OutOnTheCrtcSelect", 2, 0xBC00, 0xBCFF, kWatchOut, BreakKind::portOut, 0x4012, 0xBC00, 0x0C},
    {"InOnThePpi", 2, 0xF400, 0xF5FF, kWatchIn, BreakKind::portIn, kEnd, 0xF500, -1},
    {"NoInOnAnOutWatch", 2, 0xF500, 0xF500, kWatchOut, BreakKind::none, kEnd, 0, 0},
    {"PortsMatchAllSixteenBits", 2, 0xBC01, 0xBCFF, kWatchOut, BreakKind::none, kEnd, 0, 0},
};

class AccessStops : public BreakpointTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessStops, StopAtTheRightInstruction) {
  const AccessCase& t = GetParam();
  place(0x4000, kAccessProgram);
  place(0x6010, {0x0C});
  const int slot = t.kind == 0   ? addBreakpoint(c, t.first)
                   : t.kind == 1 ? addMemoryWatch(c, t.first, t.last, t.accesses)
                                 : addPortWatch(c, t.first, t.last, t.accesses);
  ASSERT_EQ(slot, 0);
  const bool stopped = runUntilStopped();
  EXPECT_EQ(c.z80.PC, t.expectedPc);
  if (t.expectedKind == BreakKind::none) {
    EXPECT_FALSE(stopped);
    EXPECT_EQ(c.breakpoints.hit.kind, BreakKind::none);
    return;
  }
  ASSERT_TRUE(stopped);
  const BreakHit& hit = c.breakpoints.hit;
  EXPECT_EQ(hit.kind, t.expectedKind);
  EXPECT_EQ(hit.slot, 0);
  EXPECT_EQ(hit.address, t.expectedAddress);
  EXPECT_EQ(hit.value, t.expectedValue < 0 ? c.z80.A : t.expectedValue);
  EXPECT_EQ(byteAt(0x6000), c.z80.PC >= 0x4009 ? 7 : 0) << "the store is done past it only";
}

INSTANTIATE_TEST_SUITE_P(Breakpoints, AccessStops, ::testing::ValuesIn(kAccessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BreakpointTest, ExecutionStopLeavesTheInstructionUndone) {
  place(0x4000, kAccessProgram);
  addBreakpoint(c, 0x4008);  // LD (HL),A
  const uint8_t r = c.z80.R;
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.PC, 0x4008);
  EXPECT_EQ(c.z80.A, 7);
  EXPECT_EQ(c.z80.HL, 0x6000);
  EXPECT_EQ(byteAt(0x6000), 0);
  EXPECT_EQ(uint8_t(c.z80.R - r) & 0x7F, 3) << "three instructions fetched, not the fourth";
}

// A block instruction's rounds are one arrival; the watchpoint stops after the round that
// wrote the byte.
TEST_F(BreakpointTest, LdirStopsAfterTheRoundThatWrites) {
  // LD HL,&6000; LD DE,&6100; LD BC,16; LDIR; JR to itself
  place(0x4000, {0x21, 0x00, 0x60, 0x11, 0x00, 0x61, 0x01, 0x10, 0x00, 0xED, 0xB0, 0x18, 0xFE});
  for (int k = 0; k < 16; ++k) place(uint16_t(0x6000 + k), {uint8_t(k + 1)});
  addMemoryWatch(c, 0x6105, 0x6105, kWatchWrite);
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.PC, 0x4009);
  EXPECT_EQ(c.z80.BC, 10);
  EXPECT_EQ(c.z80.DE, 0x6106);
  EXPECT_EQ(c.breakpoints.hit.value, 6);
  clearBreakpoints(c);
  addBreakpoint(c, 0x4009);
  runOn();
  ASSERT_FALSE(runUntilStopped()) << "the next rounds are not arrivals at the LDIR";
  EXPECT_EQ(c.z80.BC, 0);
  EXPECT_EQ(c.z80.PC, 0x400B);
}

// DJNZ to itself: its rounds are one arrival, until the JR brings the program back. What ran
// with no breakpoint set leaves nothing of that behind.
TEST_F(BreakpointTest, RoundsInPlaceAreOneArrival) {
  place(0x4000, {0x06, 0x05, 0x10, 0xFE, 0x18, 0xFA});  // LD B,5; DJNZ to itself; JR back
  addBreakpoint(c, 0x4002);
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(c.z80.PC, 0x4002);
    EXPECT_EQ(c.z80.B, 5);
    runOn();
  }
  c.emulationStopped = 1;
  advanceMachine(c, executeInstruction(c));  // a host's step: one round
  EXPECT_EQ(c.z80.B, 4);
  removeBreakpoint(c, 0);
  runOn();
  EXPECT_FALSE(runUntilStopped(2));
  c.z80.PC = 0x4002;
  c.z80.B = 2;
  addBreakpoint(c, 0x4002);
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.B, 2) << "an arrival, not a round of the DJNZ seen before";
}

// ---- conditions and pass counts ----

// 4000 XOR A; LD B,10; loop: INC A; DJNZ loop; JR to itself. The breakpoint is at INC A.
struct ConditionCase {
  const char* name;
  Condition condition;
  uint32_t passCount;
  int a, b;  // at the stop; -1: no stop
};

using R = ConditionRegister;
using O = ConditionOp;
const ConditionCase kConditionCases[] = {
    {"None", {}, 0, 0, 10},
    {"Equal", postfix({reg(R::A), number(5), op(O::equal)}), 0, 5, 5},
    {"PassCount", {}, 3, 2, 8},
    {"ConditionThenPass",
     postfix({reg(R::A), number(3), op(O::greater), reg(R::B), number(1), op(O::bitAnd), number(1),
              op(O::equal), op(O::logicalAnd)}),
     2, 7, 3},
    {"EitherOf",
     postfix({reg(R::B), number(2), op(O::lessEqual), reg(R::A), number(1), op(O::equal),
              op(O::logicalOr)}),
     2, 8, 2},
    {"ByteAtAnAddress", postfix({number(0x6000), op(O::readByte), reg(R::A), op(O::equal)}), 0, 3, 7},
    {"PairAndSum", postfix({reg(R::BC), number(0x0600), number(0x0100), op(O::add), op(O::equal)}), 0, 3, 7},
    {"Never", postfix({reg(R::PC), number(0x4003), op(O::notEqual)}), 0, -1, -1},
    {"Malformed", postfix({reg(R::A), op(O::equal)}), 0, -1, -1},
};

class ConditionStops : public BreakpointTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(ConditionStops, StopWhereTheConditionAndCountSay) {
  const ConditionCase& t = GetParam();
  place(0x4000, {0xAF, 0x06, 0x0A, 0x3C, 0x10, 0xFD, 0x18, 0xFE});
  place(0x6000, {3});
  ASSERT_EQ(addBreakpoint(c, 0x4003, {}, t.condition, t.passCount), 0);
  if (t.a < 0) {
    EXPECT_FALSE(runUntilStopped());
    EXPECT_EQ(c.z80.PC, 0x4006);
    EXPECT_EQ(c.breakpoints.execution[0].hits, 0u);
    return;
  }
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.PC, 0x4003);
  EXPECT_EQ(c.z80.A, t.a);
  EXPECT_EQ(c.z80.B, t.b);
  EXPECT_EQ(c.breakpoints.hit.kind, BreakKind::execution);
}

INSTANTIATE_TEST_SUITE_P(Breakpoints, ConditionStops, ::testing::ValuesIn(kConditionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Running on runs the instruction stopped at first; the next arrival stops again, and past the
// pass count each one does.
TEST_F(BreakpointTest, RunningOnStopsAtTheNextArrival) {
  place(0x4000, {0xAF, 0x06, 0x0A, 0x3C, 0x10, 0xFD, 0x18, 0xFE});
  addBreakpoint(c, 0x4003, {}, {}, 3);
  std::vector<int> stops;
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(c.z80.PC, 0x4003);
    stops.push_back(c.z80.A);
    runOn();
  }
  EXPECT_EQ(stops, (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(c.breakpoints.execution[0].hits, 6u);
  removeBreakpoint(c, 0);
  EXPECT_EQ(c.breakpoints.armed, 0);
  EXPECT_FALSE(runUntilStopped());
  EXPECT_EQ(c.z80.PC, 0x4006);
}

// A host's single steps while stopped pass over the breakpoints; running on from where they
// left PC runs that instruction first.
TEST_F(BreakpointTest, HostStepsPassOverBreakpoints) {
  place(0x4000, {0xAF, 0x06, 0x0A, 0x3C, 0x10, 0xFD, 0x18, 0xFE});
  addBreakpoint(c, 0x4003);
  ASSERT_TRUE(runUntilStopped());
  for (int k = 0; k < 2; ++k) advanceMachine(c, executeInstruction(c));  // INC A, DJNZ
  EXPECT_EQ(c.z80.PC, 0x4003);
  EXPECT_EQ(c.z80.A, 1);
  runOn();
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.A, 2);
}

// ---- interrupts ----

// 4000 IM 1; EI; HALT; JR to the HALT. 0038: EI; RET.
TEST_F(BreakpointTest, StopsWhenTheInterruptIsAccepted) {
  place(0x4000, {0xED, 0x56, 0xFB, 0x76, 0x18, 0xFD});
  place(0x0038, {0xFB, 0xC9});
  setInterruptStops(c, 1, 0);
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.breakpoints.hit.kind, BreakKind::interrupt);
  EXPECT_EQ(c.z80.PC, 0x0038);
  EXPECT_EQ(c.z80.IFF1, 0);
  EXPECT_EQ(wordAt(c.z80.SP), 0x4004) << "returns past the HALT";
  runOn();
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.PC, 0x0038) << "and at the next one";

  setInterruptStops(c, 0, 0);
  EXPECT_EQ(c.breakpoints.armed, 0);
  addMemoryWatch(c, 0xBFFE, 0xBFFF, kWatchWrite);
  runOn();
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.breakpoints.hit.kind, BreakKind::memoryWrite) << "the push of the return address";
  EXPECT_EQ(c.breakpoints.hit.address, 0xBFFE);
  EXPECT_EQ(c.breakpoints.hit.value, 0x04);
  EXPECT_EQ(c.z80.PC, 0x0038);
}

TEST_F(BreakpointTest, StopsAtTheNmiWhenAsked) {
  place(0x4000, {0x18, 0xFE});  // JR to itself
  triggerNmi(c);
  EXPECT_EQ(c.emulationStopped, 0);
  c.z80.PC = 0x4000;
  setInterruptStops(c, 0, 1);
  EXPECT_EQ(c.breakpoints.armed, 0) << "the NMI comes from the host: nothing to check per instruction";
  triggerNmi(c);
  EXPECT_EQ(c.emulationStopped, 1);
  EXPECT_EQ(c.z80.PC, 0x0066);
  EXPECT_EQ(c.breakpoints.hit.kind, BreakKind::nmi);
}

// ---- the mapping ----

// The same address in the lower ROM and in the RAM under it: RAM's routine loads 1, the ROM's
// 2. 4000: CALL &0100 with the ROMs off; LD D,A; lower ROM on; CALL &0100; JR to itself.
struct MappingCase {
  const char* name;
  MemoryFilter where;
  int d;  // at the stop; -1: none
  uint16_t returnAddress;
};

const MappingCase kMappingCases[] = {
    {"AnyMapping", {}, 0, 0x4003},
    {"LowerRomOff", {0, -1, -1, -1}, 0, 0x4003},
    {"LowerRomOn", {1, -1, -1, -1}, 1, 0x400C},
    {"RamConfiguration", {-1, -1, -1, 0}, 0, 0x4003},
    {"OtherRamConfiguration", {-1, -1, -1, 2}, -1, 0},
    {"UpperRomNeverOn", {-1, 1, -1, -1}, -1, 0},
    {"UpperRomNumberWhileOff", {-1, -1, 0, -1}, -1, 0},
};

class MappingStops : public BreakpointTest, public ::testing::WithParamInterface<MappingCase> {
 protected:
  static CpcConfig withRoms() {
    static const std::unique_ptr<RomSet> roms = [] {
      auto set = std::make_unique<RomSet>();
      set->lower[0x0100] = 0x3E;  // LD A,2; RET
      set->lower[0x0101] = 0x02;
      set->lower[0x0102] = 0xC9;
      return set;
    }();
    CpcConfig config;
    config.roms = roms.get();
    return config;
  }
  MappingStops() : BreakpointTest(withRoms()) {}
};

TEST_P(MappingStops, StopOnlyInTheirMapping) {
  const MappingCase& t = GetParam();
  place(0x0100, {0x3E, 0x01, 0xC9});
  place(0x4000, {0xCD, 0x00, 0x01, 0x57, 0x01, 0x88, 0x7F, 0xED, 0x49, 0xCD, 0x00, 0x01, 0x18, 0xFE});
  addBreakpoint(c, 0x0100, t.where);
  if (t.d < 0) {
    EXPECT_FALSE(runUntilStopped());
    EXPECT_EQ(c.z80.A, 2) << "both routines ran";
    EXPECT_EQ(c.z80.D, 1);
    return;
  }
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.PC, 0x0100);
  EXPECT_EQ(c.z80.D, t.d);
  EXPECT_EQ(wordAt(c.z80.SP), t.returnAddress);
}

INSTANTIATE_TEST_SUITE_P(Breakpoints, MappingStops, ::testing::ValuesIn(kMappingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BreakpointTest, CurrentMappingNamesEveryField) {
  gateArrayWrite(c, 0xC4 | 0x08);  // configuration 4, bank 1 (no expansion: bank 0)
  gateArrayWrite(c, 0x84);         // lower ROM off, upper ROM on
  selectUpperRom(c, 7);
  const MemoryFilter now = currentMapping(c);
  EXPECT_EQ(now.lowerRom, 0);
  EXPECT_EQ(now.upperRom, 1);
  EXPECT_EQ(now.upperRomNumber, 7);
  EXPECT_EQ(now.ramConfig, 4);
}

// ---- steps ----

// 4000 CALL &5000; LD HL,&6000; LD DE,&6100; LD BC,16; LDIR; JR to itself
// 5000 LD A,&42; CALL &5100; INC A; RET      5100 LD A,&10; RET
class StepTest : public BreakpointTest {
 protected:
  void SetUp() override {
    BreakpointTest::SetUp();
    place(0x4000, {0xCD, 0x00, 0x50, 0x21, 0x00, 0x60, 0x11, 0x00, 0x61, 0x01, 0x10, 0x00,
                   0xED, 0xB0, 0x18, 0xFE});
    place(0x5000, {0x3E, 0x42, 0xCD, 0x00, 0x51, 0x3C, 0xC9});
    place(0x5100, {0x3E, 0x10, 0xC9});
    for (int k = 0; k < 16; ++k) place(uint16_t(0x6000 + k), {uint8_t(k + 1)});
    c.emulationStopped = 1;  // where the debugger stands
  }
  void expectStepStop(uint16_t pc) {
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(c.z80.PC, pc);
    EXPECT_EQ(c.breakpoints.hit.kind, BreakKind::step);
    EXPECT_EQ(c.breakpoints.step.kind, StepKind::none);
    EXPECT_EQ(c.breakpoints.armed, 0) << "nothing left to check";
  }
};

TEST_F(StepTest, OverACall) {
  stepOver(c);
  expectStepStop(0x4003);
  EXPECT_EQ(c.z80.A, 0x11);
  EXPECT_EQ(c.z80.SP, 0xC000);
}

TEST_F(StepTest, IntoACallThenOutOfIt) {
  stepInto(c);
  expectStepStop(0x5000);
  EXPECT_EQ(c.z80.SP, 0xBFFE);
  stepInto(c);
  expectStepStop(0x5002);
  stepOut(c);  // past the nested call's return, which pops below
  expectStepStop(0x4003);
  EXPECT_EQ(c.z80.A, 0x11);
  EXPECT_EQ(c.z80.SP, 0xC000);
}

TEST_F(StepTest, OverAnOrdinaryInstructionIsOneStep) {
  c.z80.PC = 0x5000;
  c.z80.SP = 0xBFFE;
  stepOver(c);
  expectStepStop(0x5002);
  stepOver(c);
  expectStepStop(0x5005);
  EXPECT_EQ(c.z80.A, 0x10);
}

TEST_F(StepTest, RunToThenOverAnLdir) {
  runTo(c, 0x400C);
  expectStepStop(0x400C);
  EXPECT_EQ(c.z80.BC, 16);
  stepInto(c);
  expectStepStop(0x400C);
  EXPECT_EQ(c.z80.BC, 15) << "one round";
  stepOver(c);
  expectStepStop(0x400E);
  EXPECT_EQ(c.z80.BC, 0);
  EXPECT_EQ(c.z80.HL, 0x6010);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(byteAt(uint16_t(0x6100 + k)), k + 1);
}

// 4100 IM 1; EI; HALT; NOP; JR to itself. 0038: EI; RET.
TEST_F(StepTest, OverAHaltWaitsForTheInterruptsReturn) {
  place(0x4100, {0xED, 0x56, 0xFB, 0x76, 0x00, 0x18, 0xFE});
  place(0x0038, {0xFB, 0xC9});
  c.z80.PC = 0x4100;
  runTo(c, 0x4103);
  expectStepStop(0x4103);
  stepInto(c);
  expectStepStop(0x4103);  // the HALT waits in place
  stepOver(c);
  expectStepStop(0x4104);
  EXPECT_EQ(c.z80.SP, 0xC000);
  EXPECT_EQ(wordAt(0xBFFE), 0x4104) << "through the interrupt's handler";
}

TEST_F(StepTest, ABreakpointInsideEndsTheStep) {
  addBreakpoint(c, 0x5100);
  stepOver(c);
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.PC, 0x5100);
  EXPECT_EQ(c.breakpoints.hit.kind, BreakKind::execution);
  EXPECT_EQ(c.breakpoints.step.kind, StepKind::none);
  runOn();
  EXPECT_FALSE(runUntilStopped()) << "the step over does not stop later";
  EXPECT_EQ(c.z80.PC, 0x400E);
}

TEST_F(StepTest, RunToWhereItStandsGoesRoundOnce) {
  place(0x4000, {0xAF, 0x06, 0x0A, 0x3C, 0x10, 0xFD, 0x18, 0xFE});
  c.z80.PC = 0x4003;
  c.z80.B = 3;
  runTo(c, 0x4003);
  expectStepStop(0x4003);
  EXPECT_EQ(c.z80.A, 1);
  EXPECT_EQ(c.z80.B, 2);
}

}  // namespace
