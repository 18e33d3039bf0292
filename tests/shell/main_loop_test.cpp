// Frame ends, pacing against a fake host clock, and the stopped machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "bus/memory.h"
#include "bus/ports.h"
#include "hostio/platform.h"
#include "shell/main_loop.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "sound/psg.h"
#include "support/power_on.h"
#include "tape/cassette.h"
#include "tape/deck_fixture.h"
#include "video/crtc.h"
#include "z80/z80.h"

namespace {

// A host clock that moves only when slept on; a yield lets 1 ms pass every third call.
struct FakeHost {
  uint32_t milliseconds = 0;
  int yields = 0;
  std::vector<int> sleeps;
  int presents = 0;
  int messages = 0;
  int debuggerDraws = 0;
  std::vector<int> lights;
  Cpc* machine = nullptr;  // the machine a fake message may ask to quit
};
FakeHost host;

void installFakeHost() {
  host = FakeHost{};
  platform = {};
  platform.milliseconds = [] { return host.milliseconds; };
  platform.sleepMilliseconds = [](int ms) {
    host.sleeps.push_back(ms);
    if (ms > 0 || ++host.yields % 3 == 0) host.milliseconds += ms > 0 ? ms : 1;
  };
  platform.presentFrame = [] { ++host.presents; };
  platform.dispatchMessage = [] { ++host.messages; };
  platform.drawDebugger = [](Cpc&) { ++host.debuggerDraws; };
  platform.drawDiscLed = [](int busy) { host.lights.push_back(busy); };
}

class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    powerOnForTest(s);
    installFakeHost();
    singleStepRequest = 0;
  }
  void TearDown() override {
    platform = {};
    emulationStopped = 0;
  }

  std::unique_ptr<Session> session = std::make_unique<Session>();
  Session& s = *session;
  Cpc& cpc = s.machine;
  LoopState& loopState = s.loop;
  Settings& settings = s.settings;
  int& turboMode = s.turboMode;
  decltype(Cpc::ram)& cpcRam = cpc.ram;
  Z80State& z80 = cpc.z80;
  int& emulationStopped = cpc.emulationStopped;
  int& singleStepRequest = cpc.singleStepRequest;
  Monitor& monitor = cpc.monitor;
  Crtc& crtc = cpc.crtc;
};

TEST_F(MainLoop, FrameSkipShowsOneFrameInNPlusOne) {
  for (int frameSkip : {0, 1, 2}) {
    SetUp();
    turboMode = 1;
    settings.frameSkip = frameSkip;
    std::vector<int> shownAt;
    for (int frameEnd = 1; frameEnd <= 9; ++frameEnd) {
      monitor.frameComplete = 1;
      const int before = host.presents;
      endFrame(s);
      EXPECT_EQ(monitor.frameComplete, 0);
      EXPECT_EQ(cpc.frameCycles, 0);
      if (host.presents != before) shownAt.push_back(frameEnd);
    }
    std::vector<int> expected;
    for (int frameEnd = frameSkip + 1; frameEnd <= 9; frameEnd += frameSkip + 1) {
      expected.push_back(frameEnd);
    }
    EXPECT_EQ(shownAt, expected) << "frame skip " << frameSkip;
    EXPECT_EQ(loopState.displayedFrames, static_cast<int>(expected.size()));
    EXPECT_EQ(host.messages, 9);  // one window message per frame end
  }
}

// The controller leaves its light in the machine; the frame's end shows it, and nothing
// before the controller was first accessed.
TEST_F(MainLoop, FrameEndShowsTheDiscLightTheControllerLeft) {
  turboMode = 1;
  cpc.events.discLight = -1;
  endFrame(s);
  EXPECT_TRUE(host.lights.empty());
  writePort(cpc, 0xFB7F, 0x0F);  // SEEK: the controller waits for its parameters
  endFrame(s);
  readPort(cpc, 0xFB7E);
  endFrame(s);
  EXPECT_EQ(host.lights, (std::vector<int>{1, 1}));
  writePort(cpc, 0xFB7F, 0x00);
  writePort(cpc, 0xFB7F, 0x01);  // the seek runs on its own, the controller is free
  endFrame(s);
  EXPECT_EQ(host.lights.back(), 0);
  turboMode = 0;
}

TEST_F(MainLoop, TimerPacingWaitsForTheFrameLengthInMillisecondSlices) {
  struct Case {
    uint32_t lastFrameMs;  // when the previous wait ended
    uint32_t nowMs;        // when this frame ends
    int frameCycles;
    int millisecondSleeps;
  };
  const Case cases[] = {
      {1000, 1000, 19968, 19},  // 19 whole ms remain for sure, then yields to 20 ms
      {1000, 1005, 19968, 14},  // a frame that took 5 ms of host time waits less
      {1000, 1030, 19968, 0},   // a late frame is not made up: one yield and on
      {4294960, 4294960, 19968, 19},  // the microsecond clock wraps during the wait
      {86399990, 86399990, 19968, 19},  // a day of host time: it has turned over 20 times
      {2000, 2000, 500, 0},     // less than a millisecond: only yields
  };
  for (const Case& c : cases) {
    SetUp();
    host.milliseconds = c.nowMs;
    loopState.lastFrameTime = c.lastFrameMs * 1000u;
    cpc.frameCycles = c.frameCycles;
    paceWithTimer(s);

    int millisecondSleeps = 0;
    bool yielded = false;
    for (int ms : host.sleeps) {
      if (ms == 1) {
        EXPECT_FALSE(yielded) << "a 1 ms sleep after a yield, case " << c.nowMs;
        ++millisecondSleeps;
      } else {
        EXPECT_EQ(ms, 0);
        yielded = true;
      }
    }
    EXPECT_EQ(millisecondSleeps, c.millisecondSleeps) << c.nowMs;
    ASSERT_FALSE(host.sleeps.empty());
    EXPECT_EQ(host.sleeps.back(), 0);
    // The wait ends at the first clock reading that covers the frame, and the next frame
    // is measured from there.
    const uint32_t elapsed = loopState.lastFrameTime - c.lastFrameMs * 1000u;
    EXPECT_EQ(loopState.lastFrameTime, host.milliseconds * 1000u);
    EXPECT_GE(elapsed, static_cast<uint32_t>(c.frameCycles));
    EXPECT_LT(elapsed, static_cast<uint32_t>(c.frameCycles) + 1000u + (c.nowMs - c.lastFrameMs) * 1000u);
  }
}

TEST_F(MainLoop, FrameEndPacesUnlessTurbo) {
  cpc.frameCycles = 19968;
  host.milliseconds = 50;
  loopState.lastFrameTime = 50000;
  endFrame(s);
  EXPECT_EQ(host.milliseconds, 70u);
  EXPECT_FALSE(host.sleeps.empty());

  host.sleeps.clear();
  turboMode = 1;
  cpc.frameCycles = 19968;
  endFrame(s);
  EXPECT_TRUE(host.sleeps.empty());
  EXPECT_EQ(host.milliseconds, 70u);
}

TEST_F(MainLoop, MonitorVerticalBlankPacingHandlesMessagesWhileWaiting) {
  static int queries;
  queries = 0;
  platform.inVerticalBlank = [] { return ++queries == 4 ? 1 : 0; };
  settings.useMonitorVbl = 1;
  cpc.frameCycles = 19968;
  endFrame(s);
  EXPECT_EQ(queries, 4);
  EXPECT_EQ(host.messages, 1 + 4);  // the frame end's own message, then one per query
  EXPECT_TRUE(host.sleeps.empty());
}

// At N % of the CPC's speed a frame of 19,968 cycles waits 100 / N of its length, to the
// first millisecond that covers it; the display's refresh paces the CPC's own speed only.
TEST_F(MainLoop, FramesWaitTheirLengthAtTheChosenSpeed) {
  struct Case {
    int speed;
    uint32_t waitedMs;
  };
  const Case cases[] = {{10, 200}, {25, 80},  {50, 40},  {75, 27},  {100, 20},
                        {150, 14}, {200, 10}, {300, 7},  {500, 4},  {1000, 2}};
  static int queries;
  for (const bool displayRefresh : {false, true}) {
    for (const Case& c : cases) {
      SetUp();
      queries = 0;
      settings.speed = c.speed;
      settings.useMonitorVbl = displayRefresh;
      platform.inVerticalBlank = [] { return ++queries == 3 ? 1 : 0; };
      host.milliseconds = 1000;
      loopState.lastFrameTime = 1000000;
      cpc.frameCycles = 19968;
      endFrame(s);
      const bool byRefresh = displayRefresh && c.speed == 100;
      EXPECT_EQ(host.milliseconds - 1000, byRefresh ? 0 : c.waitedMs)
          << c.speed << " %, refresh " << displayRefresh;
      EXPECT_EQ(queries, byRefresh ? 3 : 0) << c.speed << " %";
    }
  }
}

// A tape of 0.1 s at 22,050 samples a second: a square wave of 1,102.5 Hz.
tape_test::Bytes shortTape() {
  tape_test::Bytes samples;
  for (int i = 0; i < 2205; ++i) samples.push_back(i / 10 % 2 ? 0xE0 : 0x20);
  return tape_test::makeWav({}, samples);
}

void switchMotor(Cpc& cpc, int on) {
  writePort(cpc, 0xF782, 0x82);  // ports A and C out
  writePort(cpc, 0xF600, on ? 0x10 : 0x00);
}

// One frame of 19,968 cycles; true when it waited for the host clock.
bool pacedFrame(Session& s) {
  const uint32_t before = host.milliseconds;
  s.machine.frameCycles = 19968;
  s.machine.processorCycles += 19968;
  endFrame(s);
  return host.milliseconds != before;
}

// While a tape plays with the motor on the frames are not paced, as in turbo; they are
// again once the motor stops or the tape ends (10 ms after the relay's start has passed its
// 0.1 s: five frames), and always with "#TAPE_TURBO 0".
TEST_F(MainLoop, FramesAreUnpacedWhileATapePlays) {
  for (const int tapeTurbo : {1, 0}) {
    SetUp();
    settings.tapeTurbo = tapeTurbo;
    ASSERT_EQ(playWavTape(cpc, shortTape()), 1);
    EXPECT_TRUE(pacedFrame(s)) << "the motor is off";
    switchMotor(cpc, 1);
    std::vector<bool> paced;
    for (int frame = 0; frame < 3; ++frame) paced.push_back(pacedFrame(s));
    switchMotor(cpc, 0);
    paced.push_back(pacedFrame(s));
    switchMotor(cpc, 1);
    for (int frame = 0; frame < 4; ++frame) paced.push_back(pacedFrame(s));
    const std::vector<bool> expected =
        tapeTurbo ? std::vector<bool>{false, false, false, true, false, false, true, true}
                  : std::vector<bool>(8, true);
    EXPECT_EQ(paced, expected) << "#TAPE_TURBO " << tapeTurbo;
    EXPECT_FALSE(tapePlaying(cpc)) << "the tape has ended";
  }
}

// A NOP in RAM at 0x4000 for the processor to step over.
void placeNopAt0x4000(Cpc& cpc) {
  decltype(Cpc::ram)& cpcRam = cpc.ram;
  Z80State& z80 = cpc.z80;
  resetProcessor(cpc);
  rebuildMemoryMap(cpc);
  cpcRam[0x4000] = 0x00;
  cpcRam[0x4001] = 0x00;
  z80.PC = 0x4000;
}

TEST_F(MainLoop, StoppedMachineTurnsWithNoCyclesUntilAStepIsRequested) {
  resetVideo(cpc);
  placeNopAt0x4000(cpc);
  emulationStopped = 1;
  for (int turn = 0; turn < 5; ++turn) EXPECT_EQ(runTurn(s), 0);
  EXPECT_EQ(z80.PC, 0x4000);
  EXPECT_EQ(cpc.frameCycles, 0);
  EXPECT_EQ(monitor.rasterX, 0);
  EXPECT_EQ(crtc.horizontalCount, 0);
  EXPECT_EQ(host.debuggerDraws, 1);  // drawn once for the stop
  EXPECT_EQ(host.messages, 5);       // one window message per turn

  singleStepRequest = 1;
  runTurn(s);
  EXPECT_EQ(z80.PC, 0x4001);
  EXPECT_EQ(singleStepRequest, 0);
  EXPECT_EQ(cpc.frameCycles, 1);
  runTurn(s);
  EXPECT_EQ(z80.PC, 0x4001);
  EXPECT_EQ(host.debuggerDraws, 2);  // redrawn after the step
}

TEST_F(MainLoop, LoopStopsOnQuitOrAfterTheFrameLimit) {
  resetVideo(cpc);
  placeNopAt0x4000(cpc);
  emulationStopped = 1;
  host.machine = &cpc;
  platform.dispatchMessage = [] {
    if (++host.messages == 3) host.machine->events.quitRequested = 1;
  };
  EXPECT_EQ(runMainLoop(s, 0), 0);
  EXPECT_EQ(host.messages, 3);
}

// A program in RAM that keeps the hardware envelope moving on three channels while it runs
// long instructions (a run of prefixes, EX (SP),IX, LDIR, interrupts in IM 2) and reads R,
// changing the envelope's period and shape between rounds: periods longer than any
// instruction, shorter ones, and none.
std::vector<uint8_t> envelopeProgram() {
  std::vector<uint8_t> code = {
      0xF3,                    // DI
      0x31, 0x00, 0x80,        // LD SP,0x8000
      0xED, 0x5E,              // IM 2
      0x3E, 0x50, 0xED, 0x47,  // LD A,0x50 : LD I,A
      0x01, 0x82, 0xF7,        // LD BC,0xF782 : OUT (C),C   ports A and C out
      0xED, 0x49,
  };
  // CRTC registers for a 50 Hz frame, so that the gate array raises its interrupts.
  const int crtcValues[][2] = {{0, 63}, {1, 40}, {2, 46}, {3, 0x8E}, {4, 38},
                               {6, 25}, {7, 30}, {9, 7},  {12, 0x30}};
  for (auto [r, v] : crtcValues) {
    code.insert(code.end(), {0x01, uint8_t(r), 0xBC, 0xED, 0x49,    // LD BC,0xBC00+r : OUT
                             0x01, uint8_t(v), 0xBD, 0xED, 0x49});  // LD BC,0xBD00+v : OUT
  }
  constexpr int kWritePsg = 0x4200;  // PSG register A := E
  constexpr int kTable = 0x4300;     // R11, R12, R13 per round, then 0xFF
  const auto call = [&](int reg) {
    code.insert(code.end(), {0x3E, uint8_t(reg), 0xCD, kWritePsg & 0xFF, kWritePsg >> 8});
  };
  for (int reg : {8, 9, 10}) {
    code.insert(code.end(), {0x1E, 0x10});  // LD E,0x10
    call(reg);
  }
  code.insert(code.end(), {0xFB, 0x21, kTable & 0xFF, kTable >> 8});  // EI : LD HL,table
  const int next = 0x4000 + static_cast<int>(code.size());
  for (int reg : {11, 12, 13}) {
    code.insert(code.end(), {0x5E, 0x23});  // LD E,(HL) : INC HL
    call(reg);
  }
  code.insert(code.end(), {0xE5, 0x3E, 0x60, 0x32, 0x00, 0x63});  // PUSH HL : count 0x60 rounds
  const int busy = 0x4000 + static_cast<int>(code.size());
  code.insert(code.end(), {0xDD, 0xDD, 0xFD, 0xDD, 0xFD, 0xDD, 0xDD, 0x00,  // prefixes, NOP
                           0xDD, 0xE3, 0xDD, 0xE3,                          // EX (SP),IX twice
                           0x21, 0x00, 0x60, 0x11, 0x00, 0x61, 0x01, 0x07, 0x00,
                           0xED, 0xB0,                                      // LDIR of 7 bytes
                           0xED, 0x5F, 0x32, 0x00, 0x62,                    // LD A,R : LD (0x6200),A
                           0x21, 0x00, 0x63, 0x35});                        // the count down
  code.insert(code.end(), {0xC2, uint8_t(busy & 0xFF), uint8_t(busy >> 8)});  // JP NZ,busy
  code.insert(code.end(), {0xE1, 0x7E, 0xFE, 0xFF});  // POP HL : LD A,(HL) : CP 0xFF
  code.insert(code.end(), {0xC2, uint8_t(next & 0xFF), uint8_t(next >> 8)});  // JP NZ,next
  code.insert(code.end(), {0x21, kTable & 0xFF, kTable >> 8});                // LD HL,table
  code.insert(code.end(), {0xC3, uint8_t(next & 0xFF), uint8_t(next >> 8)});  // JP next
  code.resize(kWritePsg - 0x4000);
  code.insert(code.end(), {0x06, 0xF4, 0xED, 0x79,              // select register A
                           0x06, 0xF6, 0x3E, 0xC0, 0xED, 0x79, 0xAF, 0xED, 0x79,
                           0x06, 0xF4, 0xED, 0x59,              // value E
                           0x06, 0xF6, 0x3E, 0x80, 0xED, 0x79, 0xAF, 0xED, 0x79,
                           0xDD, 0xE3, 0xDD, 0xE3,  // long instructions right after
                           0xC9});
  code.resize(kTable - 0x4000);
  code.insert(code.end(), {200, 0, 0x0E, 3,   0, 0x0A, 129, 0, 0x08, 0,  0, 0x0C,
                           130, 0, 0x0D, 100, 0, 0x0E, 254, 1, 0x0A, 128, 0, 0x0C,
                           50,  0, 0x09, 201, 0, 0x0B, 0xFF});
  return code;
}

// What the two ways of running must agree on at each instruction boundary they share.
struct MachineSample {
  uint64_t cycles;
  Z80State registers;
  int volumes[6];
  int states[3];
  int64_t accumulator;
};

std::vector<int> registerWords(const Z80State& r) {
  return {r.AF, r.BC, r.DE, r.HL, r.R, r.I, r.IFF1, r.IFF2, r.IX,
          r.IY, r.SP, r.PC, r.IM, r.AF2, r.BC2, r.DE2, r.HL2};
}

MachineSample sampleMachine(const Session& session) {
  const Cpc& cpc = session.machine;
  const Psg& psg = cpc.psg;
  MachineSample s{};
  s.cycles = session.loop.completedCycles + static_cast<uint64_t>(cpc.frameCycles);
  s.registers = cpc.z80;
  std::copy(std::begin(psg.generatorVolume), std::end(psg.generatorVolume), s.volumes);
  std::copy(std::begin(psg.envelopeState), std::end(psg.envelopeState), s.states);
  s.accumulator = psg.envelopeAccumulator;
  return s;
}

void startEnvelopeProgram(Session& s) {
  decltype(Cpc::ram)& cpcRam = s.machine.ram;
  Z80State& z80 = s.machine.z80;
  powerOnForTest(s);
  const std::vector<uint8_t> code = envelopeProgram();
  std::copy(code.begin(), code.end(), cpcRam + 0x4000);
  cpcRam[0x50FF] = 0x00;  // IM 2 vector: the handler at 0x5200 is EI : RETI
  cpcRam[0x5100] = 0x52;
  cpcRam[0x5200] = 0xFB;
  cpcRam[0x5201] = 0xED;
  cpcRam[0x5202] = 0x4D;
  z80.PC = 0x4000;
}

TEST_F(MainLoop, RunsOfInstructionsLeaveTheMachineOfSingleTurns) {
  startEnvelopeProgram(s);
  std::vector<MachineSample> runs;
  int frames = 0;
  std::set<int> volumes;
  while (frames < 40 && runs.size() < 100000) {
    frames += runToVideoEvent(s);
    runs.push_back(sampleMachine(s));
    volumes.insert(runs.back().volumes[0]);
  }
  ASSERT_EQ(frames, 40);
  ASSERT_EQ(emulationStopped, 0);
  EXPECT_GT(volumes.size(), 100u) << "the envelope moves";

  startEnvelopeProgram(s);
  int compared = 0;
  for (const MachineSample& run : runs) {
    while (sampleMachine(s).cycles < run.cycles) runTurn(s);
    const MachineSample turn = sampleMachine(s);
    ASSERT_EQ(turn.cycles, run.cycles) << "after " << compared << " runs";
    EXPECT_EQ(registerWords(turn.registers), registerWords(run.registers))
        << "registers at cycle " << run.cycles;
    EXPECT_TRUE(std::equal(std::begin(turn.volumes), std::end(turn.volumes), run.volumes))
        << "volumes at cycle " << run.cycles;
    EXPECT_TRUE(std::equal(std::begin(turn.states), std::end(turn.states), run.states))
        << "envelope states at cycle " << run.cycles;
    ASSERT_EQ(turn.accumulator, run.accumulator) << "at cycle " << run.cycles;
    ++compared;
  }
}

// A program in RAM whose interrupt requests wait while interrupts are off and are let in by
// EI, by a prefixed EI (DD FB, which gives no delay) and, through the test's NMIs, by the
// RETN that ends the NMI handler; between them the processor halts. Each taken request
// counts at 0x6000.
void startWaitingRequestProgram(Session& s) {
  decltype(Cpc::ram)& cpcRam = s.machine.ram;
  Z80State& z80 = s.machine.z80;
  powerOnForTest(s);
  std::vector<uint8_t> code = {
      0xF3,                                // DI
      0x31, 0x00, 0x80,                    // LD SP,0x8000
      0x01, 0x8C, 0x7F, 0xED, 0x49,        // LD BC,0x7F8C : OUT (C),C   both ROMs off
      0xED, 0x5E, 0x3E, 0x50, 0xED, 0x47,  // IM 2 : LD A,0x50 : LD I,A
  };
  const int crtcValues[][2] = {{0, 63}, {1, 40}, {2, 46}, {3, 0x8E}, {4, 38},
                               {6, 25}, {7, 30}, {9, 7},  {12, 0x30}};
  for (auto [r, v] : crtcValues) {
    code.insert(code.end(), {0x01, uint8_t(r), 0xBC, 0xED, 0x49,
                             0x01, uint8_t(v), 0xBD, 0xED, 0x49});
  }
  constexpr int kDelay = 0x4200;  // about 4,000 cycles, longer than 52 lines
  const auto delay = [&] { code.insert(code.end(), {0xCD, kDelay & 0xFF, kDelay >> 8}); };
  const int loop = 0x4000 + static_cast<int>(code.size());
  code.push_back(0xF3);  // DI
  delay();
  code.insert(code.end(), {0xFB, 0xED, 0x5F, 0x77, 0x23});  // EI : LD A,R : LD (HL),A : INC HL
  code.push_back(0xF3);
  delay();
  code.insert(code.end(), {0xDD, 0xFB, 0x00});  // DD FB : NOP
  code.insert(code.end(), {0x76, 0x00});        // HALT : NOP
  code.insert(code.end(), {0xC3, uint8_t(loop & 0xFF), uint8_t(loop >> 8)});
  code.resize(kDelay - 0x4000);
  code.insert(code.end(), {0xC5, 0x0E, 0x04, 0x06, 0x00, 0x10, 0xFE,  // PUSH BC : LD C,4 : LD B,0 : DJNZ $
                           0x0D, 0x20, 0xF9, 0xC1, 0xC9});           // DEC C : JR NZ : POP BC : RET
  std::copy(code.begin(), code.end(), cpcRam + 0x4000);
  cpcRam[0x50FF] = 0x00;  // IM 2 vector: the handler at 0x5200 counts, then EI : RETI
  cpcRam[0x5100] = 0x52;
  const uint8_t handler[] = {0xF5, 0x3A, 0x00, 0x60, 0x3C, 0x32, 0x00, 0x60,  // count at 0x6000
                             0xF1, 0xFB, 0xED, 0x4D};
  std::copy(std::begin(handler), std::end(handler), cpcRam + 0x5200);
  const uint8_t nmi[] = {0xCD, kDelay & 0xFF, kDelay >> 8, 0xED, 0x45};  // CALL delay : RETN
  std::copy(std::begin(nmi), std::end(nmi), cpcRam + 0x0066);
  z80.PC = 0x4000;
  z80.HL = 0x6100;
}

TEST_F(MainLoop, WaitingRequestsAreTakenWhereSingleTurnsTakeThem) {
  // After the run that ends each third frame with interrupts on, the test raises an NMI.
  struct Run {
    MachineSample sample;
    bool nmiAfter;
  };
  startWaitingRequestProgram(s);
  std::vector<Run> runs;
  int frames = 0;
  int nmis = 0;
  while (frames < 60 && runs.size() < 200000) {
    const int frameEnd = runToVideoEvent(s);
    frames += frameEnd;
    const bool nmi = frameEnd && frames % 3 == 0 && z80.IFF1;
    runs.push_back({sampleMachine(s), nmi});
    if (nmi) {
      triggerNmi(cpc);
      ++nmis;
    }
  }
  ASSERT_EQ(frames, 60);
  ASSERT_EQ(emulationStopped, 0);
  EXPECT_GT(nmis, 5);
  EXPECT_GT(cpcRam[0x6000], 50) << "requests taken";

  startWaitingRequestProgram(s);
  for (const Run& run : runs) {
    while (sampleMachine(s).cycles < run.sample.cycles) runTurn(s);
    const MachineSample turn = sampleMachine(s);
    ASSERT_EQ(turn.cycles, run.sample.cycles);
    ASSERT_EQ(registerWords(turn.registers), registerWords(run.sample.registers))
        << "registers at cycle " << run.sample.cycles;
    if (run.nmiAfter) triggerNmi(cpc);
  }
}

}  // namespace
