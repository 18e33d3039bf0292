// The debugger panel's two lines.
#include "ui/debugger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "bus/memory.h"
#include "shell/session.h"
#include "support/power_on.h"
#include "ui/disassembler.h"
#include "z80/z80.h"

namespace {

// Checks the two text lines that show the Z80 registers and the instruction at PC, against exact
// 73-character strings or by column. The fixture maps a zeroed 64K array into both the read and
// the write pages, so opcodes put in ram are what the second line shows. A test sets registers and
// bytes, calls update() to redraw the session's lines, then compares copies of them.
class DebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    powerOnForTest(*session);
    std::memset(ram, 0, sizeof ram);
    // Page n starts at n * 0x4000, so ram is indexed by the processor's own address: page 2 is ram
    // + 0x8000.
    for (int page = 0; page < 4; ++page) {
      memoryMap.readPages[page] = ram + page * 16384;
      memoryMap.writePages[page] = ram + page * 16384;
    }
  }
  void update() { updateDebuggerLines(cpc, session->debugger.lines); }
  std::string line1() const { return session->debugger.lines.line1; }
  std::string line2() const { return session->debugger.lines.line2; }

  // Declared before the references, which bind into it: members are initialised in this order.
  std::unique_ptr<Session> session = std::make_unique<Session>();
  Cpc& cpc = session->machine;
  Z80State& z80 = cpc.z80;
  MemoryMap& memoryMap = cpc.memoryMap;
  uint8_t ram[65536];
};

TEST_F(DebuggerTest, LinesShowEveryRegisterAndTheInstructionAtPc) {
  ram[0x4000] = 0x18;  // JR to itself
  ram[0x4001] = 0xFE;
  z80.PC = 0x4000;
  z80.SP = 0xBFF0;
  z80.AF = 0x12C5;
  z80.BC = 0x3456;
  z80.DE = 0x789A;
  z80.HL = 0xBCDE;
  z80.IX = 0xF00D;
  z80.IY = 0x0A0B;
  z80.I = 0x38;
  z80.R = 0x7F;
  z80.AF2 = 0x1111;
  z80.BC2 = 0x2222;
  z80.DE2 = 0x3333;
  z80.HL2 = 0x4444;
  update();
  EXPECT_EQ(line1(),
            " PC=4000 SP=BFF0 AF=12C5 BC=3456 DE=789A HL=BCDE IX=F00D IY=0A0B IR=387F ");
  EXPECT_EQ(line2(),
            " SZ . V.C   18   AF=1111 BC=2222 DE=3333 HL=4444    JR 4000              ");
}

// 0x28 sets just bits 5 and 3 and gives dots throughout; 0x12 sets bits 4 and 1, shown as H and N.
TEST_F(DebuggerTest, FlagColumnsLeaveBitsFiveAndThreeUnshown) {
  const struct {
    uint8_t f;
    const char* columns;  // columns 0 to 9
  } cases[] = {
      {0xC5, " SZ . V.C "},
      {0x28, " .. . ... "},
      {0xFF, " SZ H VNC "},
      {0x00, " .. . ... "},
      {0x12, " .. H .N. "},
  };
  for (const auto& c : cases) {
    z80.F = c.f;
    update();
    EXPECT_EQ(line2().substr(0, 10), c.columns) << int(c.f);
  }
}

// A shorter text after a longer one, and an unprefixed opcode after a prefixed one, leave
// nothing of the previous instruction behind.
TEST_F(DebuggerTest, RedrawLeavesNothingOfThePreviousInstruction) {
  const uint8_t program[] = {0xFD, 0xCB, 0x10, 0xFE, 0x00};  // SET 7,(IY+10); NOP
  std::memcpy(ram + 0x8000, program, sizeof program);
  z80.PC = 0x8000;
  update();
  EXPECT_EQ(line2().substr(12, 4), "FDCB");
  EXPECT_EQ(line2().substr(52), "SET 7,(IY+10)        ");
  z80.PC = 0x8004;
  update();
  EXPECT_EQ(line2().substr(12, 4), "00  ");
  EXPECT_EQ(line2().substr(52), "NOP                  ");
  EXPECT_EQ(line1().size(), 73u);
  EXPECT_EQ(line2().size(), 73u);
}

// The # after the digits would become a zero byte if a terminator were written. The last call
// overwrites the middle two digits, so 00F0 turns into 00E0.
TEST_F(DebuggerTest, HexDigitsAreUpperCaseWithoutTerminator) {
  char text[6] = "#####";
  formatHexWord(text, 0xABCD);
  EXPECT_STREQ(text, "ABCD#");
  formatHexWord(text, 0x00F0);
  EXPECT_STREQ(text, "00F0#");
  formatHexByte(text + 1, 0x0E);
  EXPECT_STREQ(text, "00E0#");
}

}  // namespace
