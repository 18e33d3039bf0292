// The debugger window's model on small programs in RAM: its keys and typed characters, its
// commands through the breakpoint engine, and the rows it shows, with the session's main
// loop running the machine as the desktop program does.
#include "ui/debugger_panel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "machine/breakpoints.h"
#include "host/traps.h"
#include "shell/main_loop.h"
#include "shell/session.h"
#include "support/power_on.h"
#include "support/program_in_ram.h"
#include "z80/z80.h"

namespace {

// 4000 CALL &4010; LD A,1; JR to itself ... 4010 LD B,2; CALL &4018; RET ... 4018 INC B; RET
const std::initializer_list<uint8_t> kMainProgram = {0xCD, 0x10, 0x40, 0x3E, 0x01, 0x18, 0xFE};
const std::initializer_list<uint8_t> kSubroutine = {0x06, 0x02, 0xCD, 0x18, 0x40, 0xC9};
const std::initializer_list<uint8_t> kInnerSubroutine = {0x04, 0xC9};

class DebuggerPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    powerOnForTest(s);
    prepareProgramInRam(c);
    placeBytes(c, 0x4000, kMainProgram);
    placeBytes(c, 0x4010, kSubroutine);
    placeBytes(c, 0x4018, kInnerSubroutine);
    c.emulationStopped = 1;
    c.singleStepRequest = 0;
    followMachine(c, d);
  }

  void key(DebuggerKey k) { debuggerKey(c, d, k); }
  void type(const char* text) { debuggerText(c, d, text); }
  // The stopped turns run what a key asked for; then the loop runs until the machine stops.
  bool runUntilStopped(int turns = 2000000) {
    runTurn(s);
    while (!c.emulationStopped && turns-- > 0) runTurn(s);
    followMachine(c, d);
    return c.emulationStopped != 0;
  }
  std::string row(int index) { return composeDebuggerView(c, d).rows[index]; }
  // The disassembly's row of the address, or "".
  std::string codeRow(uint16_t address) {
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, "%04X", address);
    const DebuggerView view = composeDebuggerView(c, d);
    for (int k = kCodeRow; k < kCodeRow + kCodeRows; ++k) {
      if (view.rows[k].substr(2, 4) == wanted) return view.rows[k].substr(0, kRightColumn);
    }
    return "";
  }

  std::unique_ptr<Session> session = std::make_unique<Session>();
  Session& s = *session;
  Cpc& c = s.machine;
  DebuggerState& d = s.debugger;
};

TEST_F(DebuggerPanelTest, TypedHexValuesSetTheSelectedRegister) {
  key(DebuggerKey::tab);  // the registers
  const struct {
    int downs;
    int rights;
    const char* typed;
    const char* name;
    uint16_t expected;
  } cases[] = {
      {3, 0, "12ab", "HL", 0x12AB},
      {6, 0, "3f", "I", 0x3F},
      {5, 1, "bff0", "PC", 0xBFF0},
      {0, 1, "0", "AF'", 0x0000},
  };
  for (const auto& each : cases) {
    d.registerIndex = 0;
    for (int k = 0; k < each.downs; ++k) key(DebuggerKey::down);
    for (int k = 0; k < each.rights; ++k) key(DebuggerKey::right);
    ASSERT_STREQ(registerName(d.registerIndex), each.name);
    type(each.typed);
    EXPECT_EQ(d.input, DebuggerInput::registerValue);
    EXPECT_NE(row(kInputRow).find(each.typed), std::string::npos) << row(kInputRow);
    key(DebuggerKey::enter);
    EXPECT_EQ(editableRegisterValue(c, d.registerIndex), each.expected) << each.name;
    EXPECT_EQ(d.input, DebuggerInput::none);
  }
  EXPECT_EQ(c.z80.HL, 0x12AB);
  EXPECT_EQ(c.z80.I, 0x3F);
  EXPECT_EQ(c.z80.PC, 0xBFF0);
  EXPECT_NE(row(4).find("HL  12AB"), std::string::npos) << row(4);

  // A value that is no hex number leaves the register as it was; Escape drops the line.
  d.registerIndex = 3;
  type("1x");
  key(DebuggerKey::enter);
  EXPECT_EQ(c.z80.HL, 0x12AB);
  EXPECT_NE(d.message.find("0-FFFF"), std::string::npos) << d.message;
  type("7");
  key(DebuggerKey::escape);
  EXPECT_EQ(d.input, DebuggerInput::none);
  EXPECT_EQ(c.z80.HL, 0x12AB);
}

TEST_F(DebuggerPanelTest, MemoryViewGoesToAnAddressAndTakesTypedBytes) {
  key(DebuggerKey::tab);
  key(DebuggerKey::tab);
  ASSERT_EQ(d.pane, DebuggerPane::memory);
  type("j&6000");
  key(DebuggerKey::enter);
  EXPECT_EQ(d.memoryCursor, 0x6000);
  EXPECT_EQ(row(kMemoryRow).substr(0, 4), "6000");
  type("aB");
  EXPECT_EQ(readMemoryByte(c, 0x6000), 0xAB);
  EXPECT_EQ(d.memoryCursor, 0x6001);
  type("0");
  EXPECT_EQ(readMemoryByte(c, 0x6001), 0x00);
  type("7");
  EXPECT_EQ(readMemoryByte(c, 0x6001), 0x07);
  // A first digit then a move types nothing.
  type("5");
  key(DebuggerKey::left);
  EXPECT_EQ(readMemoryByte(c, 0x6002), 0x00);
  EXPECT_EQ(d.memoryCursor, 0x6001);
  key(DebuggerKey::up);
  EXPECT_EQ(d.memoryCursor, 0x5FF1);
  EXPECT_EQ(row(kMemoryRow).substr(0, 4), "5FF0");
  EXPECT_EQ(row(kMemoryRow + 1).substr(0, 24), "6000  AB 07 00 00 00 00 ");

  // The memory view follows a register, PC first, at each stop.
  type("l");
  EXPECT_EQ(d.follow, MemoryFollow::pc);
  EXPECT_EQ(d.memoryCursor, 0x4000);
  c.z80.PC = 0x4010;
  followMachine(c, d);
  EXPECT_EQ(d.memoryCursor, 0x4010);
  EXPECT_NE(row(kMemoryRow - 1).find("PC"), std::string::npos) << row(kMemoryRow - 1);
}

TEST_F(DebuggerPanelTest, SearchFindsBytesAndTextThenTheNextHit) {
  placeBytes(c, 0x7000, {'H', 'E', 'L', 'L', 'O'});
  placeBytes(c, 0x7100, {'H', 'E', 'L', 'L', 'O'});
  placeBytes(c, 0x5000, {0x3E, 0x05});
  type("s3E 05");
  key(DebuggerKey::enter);
  EXPECT_EQ(d.memoryCursor, 0x5000) << d.message;
  type("s\"HELLO\"");
  key(DebuggerKey::enter);
  EXPECT_EQ(d.memoryCursor, 0x7000) << d.message;
  EXPECT_NE(d.message.find("7000"), std::string::npos) << d.message;
  type("n");
  EXPECT_EQ(d.memoryCursor, 0x7100);
  type("n");
  EXPECT_EQ(d.memoryCursor, 0x7000);  // round the memory
  EXPECT_NE(row(kMemoryRow).find("HELLO"), std::string::npos) << row(kMemoryRow);

  type("s3E0");  // half a byte
  key(DebuggerKey::enter);
  EXPECT_EQ(d.message, text(TextId::debuggerBadSearch));
  EXPECT_EQ(d.memoryCursor, 0x7000);
  type("s\"NOWHERE TO BE SEEN\"");
  key(DebuggerKey::enter);
  EXPECT_EQ(d.message, text(TextId::debuggerNotFound));
}

TEST_F(DebuggerPanelTest, BreakpointToggledAtTheCursorStopsTheMachine) {
  EXPECT_EQ(d.codeCursor, 0x4000);
  EXPECT_EQ(codeRow(0x4000).substr(0, 2), "> ");
  key(DebuggerKey::down);
  key(DebuggerKey::down);
  ASSERT_EQ(d.codeCursor, 0x4005);
  type("t");
  EXPECT_EQ(codeRow(0x4005).substr(0, 2), " *");
  type("g");
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.PC, 0x4005);
  EXPECT_EQ(c.breakpoints.hit.kind, BreakKind::execution);
  EXPECT_EQ(codeRow(0x4005).substr(0, 2), ">*");
  EXPECT_NE(row(0).find(text(TextId::debuggerStopped)), std::string::npos) << row(0);

  // Toggled again it is gone.
  type("t");
  EXPECT_EQ(codeRow(0x4005).substr(0, 2), "> ");
  for (const ExecutionBreakpoint& e : c.breakpoints.execution) EXPECT_FALSE(e.used);
  EXPECT_EQ(c.breakpoints.armed, 0);
}

// A stop of the program's own after a breakpoint's: the reason is the new stop's, with the
// breakpoint gone and the machine run on without the breakpoint engine.
TEST_F(DebuggerPanelTest, TheReasonIsTheLastStopsAfterABreakpointHit) {
  installHostTrapTable(c);
  c.stopOnUnknownOpcodes = 1;
  placeBytes(c, 0x4030, {0xED, 0x10, 0x00, 0x18, 0xFE});  // ED 10, then one more instruction
  placeBytes(c, 0x4040, {0xED, 0xFF, 0x18, 0xFE});        // an ED opcode without an instruction
  const struct {
    uint16_t start;
    BreakKind kind;
    TextId reason;
  } kCases[] = {
      {0x4030, BreakKind::trap, TextId::debuggerStoppedAtTrap},
      {0x4040, BreakKind::unknownOpcode, TextId::debuggerStoppedAtUnknownOpcode},
  };
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.start);
    c.z80.PC = 0x4000;
    const int slot = addBreakpoint(c, 0x4003);
    type("g");
    ASSERT_TRUE(runUntilStopped());
    ASSERT_EQ(c.breakpoints.hit.kind, BreakKind::execution);
    removeBreakpoint(c, slot);
    ASSERT_EQ(c.breakpoints.armed, 0);
    c.z80.PC = t.start;
    type("g");
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(c.breakpoints.hit.kind, t.kind);
    EXPECT_EQ(row(0).substr(8, std::strlen(text(t.reason)) + 1), std::string(text(t.reason)) + " ") << row(0);
  }
}

TEST_F(DebuggerPanelTest, RunsToTheCursor) {
  key(DebuggerKey::down);
  ASSERT_EQ(d.codeCursor, 0x4003);
  key(DebuggerKey::up);
  key(DebuggerKey::up);  // the line above the first is read backwards: a NOP
  EXPECT_EQ(d.codeCursor, 0x3FFF);
  key(DebuggerKey::down);
  ASSERT_EQ(d.codeCursor, 0x4000);
  d.codeCursor = 0x4012;
  type("h");
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.PC, 0x4012);
  EXPECT_EQ(c.z80.B, 2);
  EXPECT_EQ(c.breakpoints.hit.kind, BreakKind::step);
  EXPECT_EQ(d.codeCursor, 0x4012);  // the cursor went with PC
}

TEST_F(DebuggerPanelTest, StepsOverACallAndOutOfASubroutine) {
  // Over the CALL: the subroutine runs whole.
  type("o");
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.PC, 0x4003);
  EXPECT_EQ(c.z80.B, 3);

  // Into it with RETURN, over its own CALL, then out of it.
  c.z80.PC = 0x4000;
  c.z80.B = 0;
  key(DebuggerKey::enter);
  runTurn(s);
  followMachine(c, d);
  EXPECT_EQ(c.z80.PC, 0x4010);
  key(DebuggerKey::space);
  runTurn(s);
  EXPECT_EQ(c.z80.PC, 0x4012);
  type("o");
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.PC, 0x4015);
  EXPECT_EQ(c.z80.B, 3);
  type("u");
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.PC, 0x4003);
  EXPECT_EQ(c.z80.SP, 0xC000);
  EXPECT_EQ(codeRow(0x4003).substr(0, 1), ">");
}

TEST_F(DebuggerPanelTest, AddressesTypedAsLabelsAndShownInTheCode) {
  d.symbols = parseSymbols("sub equ &4010\ninner: &4018\nhere equ &4005\n").table;
  // The code shows the labels, in their column and as the operands.
  EXPECT_NE(codeRow(0x4000).find("CALL sub"), std::string::npos) << codeRow(0x4000);
  EXPECT_NE(codeRow(0x4005).find("here "), std::string::npos) << codeRow(0x4005);

  type("psub");
  EXPECT_EQ(d.input, DebuggerInput::breakpoint);
  key(DebuggerKey::enter);
  EXPECT_NE(d.message.find("4010"), std::string::npos) << d.message;
  EXPECT_EQ(d.codeCursor, 0x4010);
  type("pinner if B == 2");
  key(DebuggerKey::enter);
  EXPECT_NE(d.message.find("4018"), std::string::npos) << d.message;
  type("pnowhere");
  key(DebuggerKey::enter);
  EXPECT_NE(d.message.find("nowhere"), std::string::npos) << d.message;

  c.z80.B = 7;
  type("g");
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.PC, 0x4010);
  EXPECT_EQ(c.breakpoints.hit.slot, 0);
  type("g");
  ASSERT_TRUE(runUntilStopped());
  EXPECT_EQ(c.z80.PC, 0x4018);
  EXPECT_EQ(c.z80.B, 2);
  EXPECT_EQ(c.breakpoints.hit.slot, 1);

  // A label to go to in the code.
  type("jinner");
  key(DebuggerKey::enter);
  EXPECT_EQ(d.codeTop, 0x4018);
  EXPECT_EQ(d.codeCursor, 0x4018);
}

// Right of the code: the stack's words with the labels they point into, and the chips'
// registers as the program set them.
TEST_F(DebuggerPanelTest, ShowsTheStackAndTheChips) {
  d.symbols = parseSymbols("main equ &4000\n").table;
  key(DebuggerKey::enter);
  runTurn(s);
  ASSERT_EQ(c.z80.PC, 0x4010);
  const DebuggerView view = composeDebuggerView(c, d);
  const auto rightOf = [&view](int row) { return view.rows[row].substr(kRightColumn); };
  EXPECT_EQ(rightOf(9), text(TextId::debuggerStack));
  EXPECT_EQ(rightOf(10), "BFFE: 4003 main+3");
  EXPECT_EQ(rightOf(11).substr(0, 10), "C000: 0000");
  EXPECT_EQ(rightOf(20), "  R0-R8  3F 28 2E 8E 26 00 19 1E 00");
  EXPECT_EQ(rightOf(22).substr(0, 14), "GA   MODE 0 RO");
  EXPECT_EQ(rightOf(4).substr(0, 8), "HL  0000");
  c.z80.F = 0xC1;
  EXPECT_EQ(composeDebuggerView(c, d).rows[1].substr(kRightColumn + 24), "F SZ.....C");
}

}  // namespace
