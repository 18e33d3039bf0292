// The CRTC types: what the processor reads back from each chip and how long its vertical
// sync lasts.
#include <gtest/gtest.h>

#include <memory>

#include "bus/memory.h"
#include "support/own_machine.h"
#include "video/crtc.h"
#include "video/render.h"
#include "z80/z80.h"

namespace {

void drawNothing(Cpc&, int, int, int, int) {}

const char* typeName(int type) {
  return type == kCrtcType0 ? "HD6845S" : type == kCrtcType1 ? "UM6845R" : "first model";
}

class CrtcTypeTest : public ::testing::Test {
 protected:
  std::unique_ptr<Cpc> machine = ownMachine();
  Cpc& cpc = *machine;
  Crtc& crtc = cpc.crtc;
  Monitor& monitor = cpc.monitor;

  void SetUp() override {
    cpc.emulationStopped = 1;  // no interrupt requests reach the processor's state
    cpc.drawCrtcCell = drawNothing;
  }

  void writeRegister(int r, int value) {
    writeCrtcPort(cpc, 0xBC00, static_cast<uint8_t>(r));
    writeCrtcPort(cpc, 0xBD00, static_cast<uint8_t>(value));
  }

  int readRegister(int r) {
    writeCrtcPort(cpc, 0xBC00, static_cast<uint8_t>(r));
    return readCrtcPort(cpc, 0xBF00);
  }

  // The firmware's screen with the given R3, run for two frames.
  void settle(int r3 = 0x8E) {
    const int values[][2] = {{0, 63}, {1, 40}, {2, 46}, {3, r3},    {4, 38},   {5, 0},
                             {6, 25}, {7, 30}, {9, 7},  {12, 0x30}, {13, 0}};
    for (const auto& v : values) writeRegister(v[0], v[1]);
    for (int frames = 0; frames < 2;) {
      advanceVideo(cpc, 1);
      if (monitor.frameComplete) {
        monitor.frameComplete = 0;
        ++frames;
      }
    }
  }

  // Steps until the condition holds, at most two frames; false if it never did.
  template <typename Condition>
  bool stepUntil(Condition done) {
    for (int n = 0; n < 2 * 312 * 64 && !done(); n++) advanceVideo(cpc, 1);
    return done();
  }
};

struct RegisterReads {
  int type;
  int reads[32];  // register r holding &C0 + r
};

// The HD6845S lets the processor read its start address, cursor and light pen registers, the
// UM6845R only the cursor and light pen ones and R31 as &FF; the high bytes of those
// addresses have six bits. The first model reads back everything from R12 on.
TEST_F(CrtcTypeTest, RegisterReadsPerType) {
  const RegisterReads cases[] = {
      {kCrtcType0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0xCD, 0x0E, 0xCF, 0x10, 0xD1}},
      {kCrtcType1,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0E, 0xCF, 0x10, 0xD1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0xFF}},
      {kCrtcTypeDefault,
       {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0xCC, 0xCD, 0xCE, 0xCF,
        0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF}},
  };
  for (int r = 0; r < 32; r++) writeRegister(r, 0xC0 + r);
  for (const RegisterReads& c : cases) {
    setCrtcType(cpc, c.type);
    for (int r = 0; r < 32; r++) {
      EXPECT_EQ(readRegister(r), c.reads[r]) << typeName(c.type) << " R" << r;
    }
  }
}

// Reading a register changes nothing the chip does: the start address still comes from R12.
TEST_F(CrtcTypeTest, UnreadableStartAddressStillWorks) {
  setCrtcType(cpc, kCrtcType1);
  writeRegister(12, 0x0C);
  EXPECT_EQ(readRegister(12), 0);
  EXPECT_EQ(crtc.startAddressBase, 0x0C00u);
}

struct StatusReads {
  int type;
  int inDisplay, inBottomBorder, inVsync;
};

// &BExx: the UM6845R shows its vertical blanking (the rows from R6 to the end of the frame)
// in bit 5, the HD6845S has no status register, the first model shows the vertical sync.
TEST_F(CrtcTypeTest, StatusReadsPerType) {
  const StatusReads cases[] = {
      {kCrtcType0, 0xFF, 0xFF, 0xFF},
      {kCrtcType1, 0, 0x20, 0x20},
      {kCrtcTypeDefault, 0, 0, 0x20},
  };
  for (const StatusReads& c : cases) {
    setCrtcType(cpc, c.type);
    settle();
    ASSERT_TRUE(stepUntil([&] { return crtc.rowCount == 5; }));
    EXPECT_EQ(readCrtcPort(cpc, 0xBE00), c.inDisplay) << typeName(c.type);
    ASSERT_TRUE(stepUntil([&] { return crtc.rowCount == 27; }));
    EXPECT_EQ(readCrtcPort(cpc, 0xBE00), c.inBottomBorder) << typeName(c.type);
    ASSERT_TRUE(stepUntil([&] { return crtc.vsyncActive == 1; }));
    EXPECT_EQ(readCrtcPort(cpc, 0xBEFF), c.inVsync) << typeName(c.type);
    EXPECT_EQ(readCrtcPort(cpc, 0xBC00), 0xFF) << typeName(c.type);
    EXPECT_EQ(readCrtcPort(cpc, 0xBD00), 0xFF) << typeName(c.type);
  }
}

// With R6 = 0 no row is displayed: the UM6845R blanks the whole frame.
TEST_F(CrtcTypeTest, NoDisplayedRowsBlankTheWholeFrame) {
  setCrtcType(cpc, kCrtcType1);
  settle();
  writeRegister(6, 0);
  ASSERT_TRUE(stepUntil([&] { return crtc.rowCount == 0 && crtc.rasterCount == 1; }));
  EXPECT_EQ(readCrtcPort(cpc, 0xBE00), 0x20);
}

struct VsyncCase {
  int type;
  int r3;
  int lines;
};

// The HD6845S takes the vertical sync's length from R3's high nibble, 0 meaning 16 lines;
// the UM6845R always gives 16; the first model ends it after the nibble's count of lines,
// one at least.
TEST_F(CrtcTypeTest, VerticalSyncLengthPerType) {
  const VsyncCase cases[] = {
      {kCrtcType0, 0x0E, 16},       {kCrtcType0, 0x1E, 1},        {kCrtcType0, 0x8E, 8},
      {kCrtcType0, 0xFE, 15},       {kCrtcType1, 0x0E, 16},       {kCrtcType1, 0x1E, 16},
      {kCrtcType1, 0x8E, 16},       {kCrtcType1, 0xFE, 16},       {kCrtcTypeDefault, 0x0E, 1},
      {kCrtcTypeDefault, 0x1E, 1},  {kCrtcTypeDefault, 0x8E, 8},  {kCrtcTypeDefault, 0xFE, 15},
  };
  for (const VsyncCase& c : cases) {
    setCrtcType(cpc, c.type);
    settle(c.r3);  // ends inside a vertical sync
    ASSERT_TRUE(stepUntil([&] { return crtc.vsyncActive == 0; }));
    ASSERT_TRUE(stepUntil([&] { return crtc.vsyncActive == 1; }));
    int cycles = 0;
    while (crtc.vsyncActive && cycles < 32 * 64) {
      advanceVideo(cpc, 1);
      ++cycles;
    }
    EXPECT_EQ(cycles, c.lines * 64) << typeName(c.type) << " R3 " << std::hex << c.r3;
  }
}

TEST_F(CrtcTypeTest, ResetKeepsTheType) {
  setCrtcType(cpc, kCrtcType1);
  resetVideo(cpc);
  EXPECT_EQ(crtc.crtcType, kCrtcType1);
}

TEST_F(CrtcTypeTest, OtherNumbersGiveTheFirstModel) {
  for (int type : {-1, 2, 3, 255}) {
    setCrtcType(cpc, kCrtcType1);
    setCrtcType(cpc, type);
    EXPECT_EQ(crtc.crtcType, kCrtcTypeDefault) << type;
  }
  setCrtcType(cpc, kCrtcType0);
  EXPECT_EQ(crtc.crtcType, kCrtcType0);
}

}  // namespace
