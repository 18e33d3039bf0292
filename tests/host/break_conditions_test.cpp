// The debugger's expressions compiled for the machine's breakpoints: each condition holds on
// the registers and memory it names, or not; the mistakes say where; addresses take labels.
#include "host/break_conditions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bus/memory.h"
#include "machine/breakpoints.h"
#include "machine/run.h"
#include "support/own_machine.h"
#include "z80/z80.h"

namespace {

// Compiles expression text against a small symbol table and checks the result on a machine whose
// registers and memory SetUp fills with known values. Conditions go through holds, which compiles
// and then evaluates them; bad text must fail with a message giving the column or the limit
// passed. Addresses compile to a plain 16-bit number without a machine. The last test joins both
// halves: a compiled address and condition arm a breakpoint, and a short program runs until it
// stops there.
class BreakConditionTest : public ::testing::Test {
 protected:
  BreakConditionTest()
      : machine(ownMachine()),
        c(*machine),
        symbols(parseSymbols("table equ &6000\nloop equ &4003\nLimit equ 5\n").table) {}
  void SetUp() override {
    gateArrayWrite(c, 0xC0);
    gateArrayWrite(c, 0x8C);  // both ROMs off
    Z80State& z = c.z80;
    z.AF = 0x0544;  // A 5, F Z and P/V
    z.BC = 0x1234;
    z.DE = 0xBEEF;
    z.HL = 0x6001;
    z.IX = 0x7000;
    z.IY = 0x7100;
    z.SP = 0xBFF0;
    z.PC = 0x4003;
    z.I = 0x38;
    z.R = 0x85;
    // The label table points at &6000 and HL at &6001, so (table + 1) and (HL) read the same byte;
    // &7005 is IX+5.
    writeMemoryByte(c, 0x6000, 0x11);
    writeMemoryByte(c, 0x6001, 0x22);
    writeMemoryByte(c, 0x7005, 0x80);
  }
  // A failed compile is recorded but does not end the test, so the remaining cases in the caller's
  // table still run.
  bool holds(const char* text) {
    Condition condition;
    std::string error;
    EXPECT_TRUE(compileCondition(text, &symbols, condition, error)) << text << ": " << error;
    return conditionHolds(c, condition);
  }

  // Must stay declared before c: members are initialised in declaration order, and c binds to
  // *machine.
  std::unique_ptr<Cpc> machine;
  Cpc& c;
  SymbolTable symbols;
};

TEST_F(BreakConditionTest, ConditionsHoldOnWhatTheyName) {
  // With F = &44, "F & 1 == 0" holds only because & binds tighter than ==: (&44 & 1) is 0, whereas
  // 1 == 0 first would give F & 0, which is false. A bare value holds when it is not zero, so
  // "(HL) - &11" style sums matter: (HL - 1) reads &11 and the difference is 0. Empty text always
  // holds.
  struct {
    const char* text;
    bool holds;
  } const cases[] = {
      {"", true},
      {"A == 5", true},
      {"a=5", true},
      {"A != 5", false},
      {"A < 6 and A > 4", true},
      {"A <= 4 or A >= 6", false},
      {"B == &12 && C == $34", true},
      {"BC == 0x1234 || DE == 0", true},
      {"DE == #BEEF", true},
      {"de == 0BEEFH", true},
      {"HL == 24577", true},
      {"IX + 5 == IY - &FB", true},
      {"F & &40", true},
      {"F & $01", false},
      {"F & 1 == 0", true},
      {"A | 2 == 7", true},
      {"AF == &0544", true},
      {"SP == &BFF0 and PC == loop", true},
      {"I == &38 and R == &85", true},
      {"E == &EF and D == &BE and H == &60 and L == 1", true},
      {"(HL) == &22", true},
      {"(table) == &11", true},
      {"(table + 1) == (HL)", true},
      {"(IX+5) & &80", true},
      {"(&6000) == &11", true},
      {"(A == 5 or B == 0) and C == &34", true},
      {"(A == 4 or B == 0) and C == &34", false},
      {"A == Limit", true},
      {"A == limit", true},
      {"(HL)", true},
      {"(HL - 1) - &11", false},
  };
  for (const auto& k : cases) EXPECT_EQ(holds(k.text), k.holds) << k.text;
}

TEST_F(BreakConditionTest, MistakesSayWhere) {
  struct {
    const char* text;
    // Counted from 1, and one past the end when something is missing: "(HL == 3" has 8 characters,
    // so the absent bracket is at column 9.
    const char* column;
  } const cases[] = {
      {"A ==", "column 5"},       {"A == 5 B", "column 8"},   {"nowhere == 1", "column 1"},
      {"(HL == 3", "column 9"},   {"A == &10000", "column 6"}, {"A == 12x", "column 6"},
      {"== 3", "column 1"},       {"A & &", "column 5"},      {")", "column 1"},
  };
  for (const auto& k : cases) {
    Condition condition;
    std::string error;
    EXPECT_FALSE(compileCondition(k.text, &symbols, condition, error)) << k.text;
    EXPECT_NE(error.find(k.column), std::string::npos) << k.text << ": " << error;
  }
  std::string deep(40, '(');
  deep += "1";
  deep += std::string(40, ')');
  Condition condition;
  std::string error;
  EXPECT_TRUE(compileCondition(deep, nullptr, condition, error)) << "reads nest without depth";
  // 31 ones joined by 30 additions, with no brackets, so length alone refuses it.
  std::string wide = "1";
  for (int k = 0; k < 30; ++k) wide += " + 1";
  EXPECT_FALSE(compileCondition(wide, nullptr, condition, error));
  EXPECT_NE(error.find("too long"), std::string::npos);
  // Each "1 + (" leaves a left operand waiting until its bracket closes, so 20 levels pile up
  // values where the 40 plain brackets above do not.
  std::string nested;
  for (int k = 0; k < 20; ++k) nested += "1 + (";
  nested += "1" + std::string(20, ')');
  EXPECT_FALSE(compileCondition(nested, nullptr, condition, error));
  EXPECT_NE(error.find("too deep"), std::string::npos);
}

TEST_F(BreakConditionTest, AddressesTakeNumbersAndLabels) {
  struct {
    const char* text;
    bool valid;
    // Sums wrap to 16 bits, so 0 - 1 gives &FFFF. Registers, memory reads and comparisons are
    // refused, and so is empty text, which a condition accepts.
    uint16_t address;
  } const cases[] = {
      {"&4000", true, 0x4000},  {"loop", true, 0x4003},    {"LOOP", true, 0x4003},
      {"table+3", true, 0x6003}, {"table - 1", true, 0x5FFF}, {"0 - 1", true, 0xFFFF},
      {"49152", true, 0xC000},  {"HL", false, 0},          {"(table)", false, 0},
      {"nowhere", false, 0},    {"", false, 0},            {"loop == 1", false, 0},
  };
  for (const auto& k : cases) {
    uint16_t address = 0;
    std::string error;
    EXPECT_EQ(compileAddress(k.text, &symbols, address, error), k.valid) << k.text << ": " << error;
    if (k.valid) {
      EXPECT_EQ(address, k.address) << k.text;
    } else {
      EXPECT_FALSE(error.empty()) << k.text;
    }
  }
}

// A breakpoint set from text, as the debugger will: the label's address, a condition.
TEST_F(BreakConditionTest, ABreakpointFromText) {
  // 4000 XOR A; LD B,10; loop: INC A; DJNZ loop; JR to itself
  const uint8_t program[] = {0xAF, 0x06, 0x0A, 0x3C, 0x10, 0xFD, 0x18, 0xFE};
  for (int k = 0; k < 8; ++k) writeMemoryByte(c, uint16_t(0x4000 + k), program[k]);
  c.z80.PC = 0x4000;
  uint16_t address;
  Condition condition;
  std::string error;
  // ASSERT ends the test on failure, so the uninitialised address is never used.
  ASSERT_TRUE(compileAddress("loop", &symbols, address, error));
  // Limit is 5, so the condition is A == 3. A is 0, 1, 2 and then 3 on successive arrivals at
  // loop, and the fourth one stops.
  ASSERT_TRUE(compileCondition("A == limit - 2", &symbols, condition, error));
  addBreakpoint(c, address, {}, condition);
  // The bound makes a breakpoint that never hits fail the test below instead of hanging it.
  for (int k = 0; k < 1000 && !c.emulationStopped; ++k) {
    runToVideoEvent(c);
    if (c.monitor.frameComplete) startNextFrame(c);
  }
  ASSERT_EQ(c.emulationStopped, 1);
  EXPECT_EQ(c.z80.PC, 0x4003);
  // Still 3, because the stop comes before the INC A at loop executes.
  EXPECT_EQ(c.z80.A, 3);
}

}  // namespace
