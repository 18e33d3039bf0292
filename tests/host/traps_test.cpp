// The host traps through real Z80 code: ED 00 to ED 1F.
#include "host/screen_traps.h"
#include "host/traps.h"
#include "z80/z80_fixture.h"

namespace {

class TrapTest : public Z80Test {
 protected:
  void SetUp() override {
    Z80Test::SetUp();
    installHostTrapTable(cpc);
  }
};

TEST_F(TrapTest, IdentifyTrap) {
  program({0xED, 0x00});
  // F and BC hold known values beforehand, so a trap that changes more than A shows up.
  z80.BC = 0x1234;
  z80.F = 0x5A;
  EXPECT_EQ(step(), 3);
  EXPECT_EQ(z80.A, 0xAA);
  EXPECT_EQ(z80.F, 0x5A);
  EXPECT_EQ(z80.BC, 0x1234);
  EXPECT_EQ(z80.PC, 0x8002);
}

TEST_F(TrapTest, PackingOptionsAndTurboTraps) {
  program({0xED, 0x0B, 0xED, 0x0D});
  z80.A = 1;
  z80.B = 2;
  // ED 0B takes its two options from registers: A=1 becomes the line order, B=2 the offset header.
  step();
  EXPECT_EQ(session->screenTraps.lineOrder, 1);
  EXPECT_EQ(session->screenTraps.offsetHeader, 2);
  z80.A = 0;
  // Starts opposite to A, so the 0 read back shows that ED 0D stored A.
  turboMode = 1;
  step();
  EXPECT_EQ(turboMode, 0);
}

TEST_F(TrapTest, BreakTrapStopsUnlessSmallScreen) {
  for (int small : {0, 1}) {
    // The first round leaves both flags at 1, which would fail the small-screen round if not
    // cleared.
    emulationStopped = singleStepRequest = 0;
    settings.smallScreen = small;
    program({0xED, 0x10});
    EXPECT_EQ(step(), 3);
    EXPECT_EQ(emulationStopped, small ? 0 : 1);
    EXPECT_EQ(singleStepRequest, small ? 0 : 1);
  }
}

TEST_F(TrapTest, ReservedTrapsDoNothing) {
  for (uint8_t op : {0x1B, 0x1C, 0x1F}) {
    // Loading again restarts PC, so each two-byte trap ends at 0x8002.
    program({0xED, op});
    z80.AF = 0x1234;
    z80.HL = 0x5678;
    EXPECT_EQ(step(), 3);
    EXPECT_EQ(z80.PC, 0x8002);
    EXPECT_EQ(z80.AF, 0x1234);
    EXPECT_EQ(z80.HL, 0x5678);
    EXPECT_EQ(z80.SP, 0xC000);
    EXPECT_EQ(emulationStopped, 0);
  }
}

}  // namespace
