/*
 * Drives the CRTC, the Gate Array's interrupt counter and the monitor one cycle at a time and
 * checks the counters, the interrupt requests and the cells drawn. Registers go in through the
 * CRTC ports, and recordCell replaces the drawing routine, so each drawn cell lands in a shared
 * list that the fixture empties before a test. Tests of a steady picture call settle first,
 * because the monitor needs frames to lock to the CRTC; they then step cycle by cycle or look
 * cells up by CRTC position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bus/memory.h"
#include "support/own_machine.h"
#include "video/crtc.h"
#include "video/render.h"
#include "z80/z80.h"

namespace {

// 312 lines of 64 cycles, from the default registers: (R4 + 1) * (R9 + 1) = 39 * 8 = 312 lines and
// R0 + 1 = 64 cycles, 19968 in all.
constexpr int kFirmwareFrame = 312 * 64;

struct Cell {
  int x, y, address, blank;
  int hcc, vcc, ra;  // CRTC position of the cycle that drew it
};
std::vector<Cell> cells;

// The callback gets the monitor position but not the CRTC's, so the last three fields start at -1
// and step fills them in. Cells drawn by a direct call to advanceVideo keep the -1.
void recordCell(Cpc&, int x, int y, int address, int blank) {
  cells.push_back({x, y, address, blank, -1, -1, -1});
}

// A picture of 40 columns and 25 rows of 8 lines. R3 holds two values: the low digit is the
// horizontal sync width in cycles (14 for 0x8E) and the high digit the vertical sync length in
// lines (8).
struct Registers {
  int r0 = 63, r1 = 40, r2 = 46, r3 = 0x8E, r4 = 38, r5 = 0, r6 = 25, r7 = 30, r9 = 7;
  int r12 = 0x30, r13 = 0;
};

struct Snapshot {
  int values[40];
  bool operator==(const Snapshot&) const = default;
};

class CrtcTest : public ::testing::Test {
 protected:
  std::unique_ptr<Cpc> machine = ownMachine();
  Cpc& cpc = *machine;
  Crtc& crtc = cpc.crtc;
  Monitor& monitor = cpc.monitor;
  GateArray& gateArray = cpc.gateArray;
  int& interruptPending = cpc.interruptPending;
  int& emulationStopped = cpc.emulationStopped;

  // Both modes start at 1 so that a later request for another mode shows up as a change of the
  // active one.
  void SetUp() override {
    gateArray.requestedScreenMode = 1;
    gateArray.activeScreenMode = 1;
    cpc.drawCrtcCell = recordCell;
    cells.clear();
  }

  // The first write selects the register and the second stores the value, so the order matters and
  // r stays selected afterwards.
  void writeRegister(int r, int value) {
    writeCrtcPort(cpc, 0xBC00, static_cast<uint8_t>(r));
    writeCrtcPort(cpc, 0xBD00, static_cast<uint8_t>(value));
  }

  void program(const Registers& r) {
    const int values[][2] = {{0, r.r0}, {1, r.r1}, {2, r.r2}, {3, r.r3},   {4, r.r4},  {5, r.r5},
                             {6, r.r6}, {7, r.r7}, {9, r.r9}, {12, r.r12}, {13, r.r13}};
    for (const auto& v : values) writeRegister(v[0], v[1]);
  }

  // One cycle; a cell drawn in it is tagged with the CRTC position after the cycle.
  void step() {
    size_t before = cells.size();
    advanceVideo(cpc, 1);
    for (size_t i = before; i < cells.size(); i++) {
      cells[i].hcc = crtc.horizontalCount;
      cells[i].vcc = crtc.rowCount;
      cells[i].ra = crtc.rasterCount;
    }
  }

  // Cycles up to and including the one that raises monitor.frameComplete (which is then
  // cleared).
  int runToFrameEnd(int limit = 200000) {
    // Returns the number of cycles run, or -1 when no frame ended within the limit, which is about
    // ten firmware frames by default.
    for (int n = 1; n <= limit; n++) {
      step();
      if (monitor.frameComplete) {
        monitor.frameComplete = 0;
        return n;
      }
    }
    return -1;
  }

  // Steps until the condition holds, at most two firmware frames.
  template <typename Condition>
  bool stepUntil(Condition done) {
    for (int n = 0; n < 2 * kFirmwareFrame; n++) {
      if (done()) return true;
      step();
    }
    // The last step may have been the one that met the condition, so it is tested once more.
    return done();
  }

  // Programs the registers and runs two frames so the monitor is locked to the CRTC.
  void settle(const Registers& r = Registers()) {
    program(r);
    ASSERT_GT(runToFrameEnd(), 0);
    ASSERT_GT(runToFrameEnd(), 0);
    // Drops the cells and any request left from locking on, so a test counts only what comes after
    // this frame end.
    cells.clear();
    interruptPending = 0;
  }

  Snapshot takeSnapshot() {
    const int v[] = {crtc.horizontalCount, crtc.rasterCount, crtc.rowCount, static_cast<int>(crtc.rowStartAddress),
                     crtc.adjustCountdown, crtc.lastRasterOfRow, crtc.adjustPending, crtc.horizontalDisplay,
                     crtc.verticalDisplay, crtc.vsyncDone, crtc.vsyncLines, crtc.hsyncActive, crtc.hsyncCountdown,
                     crtc.hsyncPhase, crtc.monitorSyncDelay, gateArray.interruptResyncCountdown, gateArray.frameEndDelay,
                     gateArray.frameEndCountdown, monitor.monitorLine, monitor.beamCycle, monitor.rasterX, monitor.rasterY,
                     static_cast<int>(crtc.startAddressBase), crtc.vsyncActive, gateArray.gateArrayLineCounter,
                     monitor.frameComplete, gateArray.activeScreenMode, interruptPending, crtc.crtcSelectedRegister};
    // The list fills fewer than the 40 places. Zeroing the rest is required because the comparison
    // covers the whole array.
    Snapshot s{};
    std::copy(std::begin(v), std::end(v), s.values);
    return s;
  }

  // Returns the first match in drawing order, or null if that position was never drawn. The
  // pointer is into the growing list, so further steps can invalidate it.
  const Cell* findCell(int vcc, int ra, int hcc) {
    for (const Cell& c : cells) {
      if (c.vcc == vcc && c.ra == ra && c.hcc == hcc) return &c;
    }
    return nullptr;
  }
};

struct FrameShapeCase {
  const char* name;
  int r3, r5;
  int syncWidth;
  int frameCycles;
  int vsyncCycles;
};

class FrameShapeTest : public CrtcTest, public ::testing::WithParamInterface<FrameShapeCase> {};

TEST_P(FrameShapeTest, FrameLengthVsyncAndInterrupts) {
  const FrameShapeCase& c = GetParam();
  Registers r;
  r.r3 = c.r3;
  r.r5 = c.r5;
  settle(r);
  int cycles = 0, lineStarts = 0, vsyncCycles = 0, requests = 0, vsyncStart = -1;
  for (;;) {
    // Keeps the state before the step so that the rising edge can be told from the later cycles of
    // the same sync.
    int previousVsync = crtc.vsyncActive;
    step();
    cycles++;
    if (crtc.horizontalCount == 0) lineStarts++;
    vsyncCycles += crtc.vsyncActive;
    if (crtc.vsyncActive && !previousVsync) {
      vsyncStart = cycles;
      EXPECT_EQ(crtc.rowCount, 30);
      EXPECT_EQ(crtc.rasterCount, 0);
      EXPECT_EQ(crtc.horizontalCount, 0);
    }
    if (interruptPending) {
      requests++;
      // Stands in for the processor accepting the interrupt: the request goes away and the line
      // counter loses bit 5, so a count of 40 would become 8.
      interruptPending = 0;
      gateArray.gateArrayLineCounter &= 0x1F;
    }
    if (monitor.frameComplete) break;
  }
  EXPECT_EQ(cycles, c.frameCycles);
  EXPECT_EQ(lineStarts * 64, c.frameCycles);
  EXPECT_EQ(vsyncCycles, c.vsyncCycles);
  // 312 / 52 gives six. The three extra lines of the adjust case add none, as the vertical sync
  // restarts the count in every frame.
  EXPECT_EQ(requests, 6);
  // The monitor's vertical flyback comes at the fifth sync end after vertical sync began.
  EXPECT_EQ(cycles - vsyncStart, 4 * 64 + 46 + c.syncWidth);
}

// A low digit of 0 in R3 means a 16-cycle sync, and the high digit of 0 in 0x0E gives one line of
// vertical sync. Three adjust lines lengthen the frame from 312 to 315 lines.
INSTANTIATE_TEST_SUITE_P(
    Crtc, FrameShapeTest,
    ::testing::Values(FrameShapeCase{"Firmware", 0x8E, 0, 14, kFirmwareFrame, 8 * 64},
                      FrameShapeCase{"OneLineVsync", 0x0E, 0, 14, kFirmwareFrame, 64},
                      FrameShapeCase{"ThreeAdjustLines", 0x8E, 3, 14, 315 * 64, 8 * 64},
                      FrameShapeCase{"NoMonitorFlyback", 0x82, 0, 2, kFirmwareFrame, 8 * 64},
                      FrameShapeCase{"SixteenCycleSync", 0x80, 0, 16, kFirmwareFrame, 8 * 64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrtcTest, InterruptsFiftyTwoLinesApartTheLastFromTheResync) {
  settle();
  struct Request {
    int cycle, vcc, ra, hcc, vsync;
  };
  std::vector<Request> requests;
  for (int n = 0; n < 3 * kFirmwareFrame; n++) {
    step();
    if (interruptPending) {
      requests.push_back({n, crtc.rowCount, crtc.rasterCount, crtc.horizontalCount, crtc.vsyncActive});
      interruptPending = 0;
      gateArray.gateArrayLineCounter &= 0x1F;
    }
  }
  ASSERT_EQ(requests.size(), 18u);
  int duringVsync = 0;
  for (size_t i = 0; i < requests.size(); i++) {
    // R2 + the sync width: 46 + 14 = 60.
    EXPECT_EQ(requests[i].hcc, 60);  // at the end of the horizontal sync
    if (i > 0) {
      EXPECT_EQ(requests[i].cycle - requests[i - 1].cycle, 52 * 64);
    }
    if (requests[i].vsync) {
      duringVsync++;
      // The second sync end of the vertical sync: the resynchronisation.
      EXPECT_EQ(requests[i].vcc, 30);
      EXPECT_EQ(requests[i].ra, 1);
    }
  }
  EXPECT_EQ(duringVsync, 3);
}

TEST_F(CrtcTest, StoppedMachineGetsNoRequests) {
  settle();
  emulationStopped = 1;
  for (int n = 0; n < kFirmwareFrame; n++) {
    step();
    EXPECT_EQ(interruptPending, 0);
  }
}

// Each line's 16-cycle sync ends on the very cycle the next one starts.
TEST_F(CrtcTest, SyncEndIsSeenBeforeTheNextSyncStarts) {
  // Lines of 16 cycles with a 16-cycle sync from HCC 5. If the start were handled before the end,
  // the ends would be lost and the counter would stand still.
  writeRegister(0, 15);
  writeRegister(2, 5);
  writeRegister(3, 0x80);
  advanceVideo(cpc, 16 * 100);
  int counted = gateArray.gateArrayLineCounter;
  advanceVideo(cpc, 16 * 10);
  // The counter wraps at 52, so the difference is taken modulo 52: going from 48 to 6 gives (6 -
  // 48 + 52) % 52 = 10, one for each of the ten lines.
  EXPECT_EQ((gateArray.gateArrayLineCounter - counted + 52) % 52, 10);
}

TEST_F(CrtcTest, PictureWindowAndAddresses) {
  settle();
  int flybacks = 0;
  for (int n = 0; n < kFirmwareFrame; n++) {
    step();
    if (monitor.beamCycle == 0) {
      EXPECT_EQ(crtc.horizontalCount, 52);
      flybacks++;
    }
  }
  EXPECT_EQ(flybacks, 312);
  // The picture is 272 lines of 48 cells, each cell 8 units wide in x.
  ASSERT_EQ(cells.size(), 272u * 48u);
  int firstDisplayed = 0, lastDisplayed = 0;
  for (size_t i = 0; i < cells.size(); i++) {
    const Cell& c = cells[i];
    int column = static_cast<int>(i % 48);
    EXPECT_EQ(c.y, static_cast<int>(i / 48) + 1);
    EXPECT_EQ(c.x, column * 8);
    // HCC 60 to 63, then 0 to 43 of the next line.
    EXPECT_EQ(c.hcc, (60 + column) % 64);
    EXPECT_EQ(c.blank, 0);
    // A negative address marks a border cell. Picture lines count from 1, so 0 can stand for "none
    // found yet" in firstDisplayed.
    if (c.address >= 0) {
      if (!firstDisplayed) firstDisplayed = c.y;
      lastDisplayed = c.y;
      EXPECT_TRUE(column >= 4 && column < 44) << "column " << column;
    }
  }
  EXPECT_EQ(firstDisplayed, 41);
  EXPECT_EQ(lastDisplayed, 240);
  const Cell* first = findCell(0, 0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->y, 41);
  EXPECT_EQ(first->x, 32);
  EXPECT_EQ(first->address, 0xC000);
  EXPECT_EQ(findCell(0, 0, 1)->address, 0xC002);
  EXPECT_EQ(findCell(0, 1, 0)->address, 0xC800);
  EXPECT_EQ(findCell(1, 0, 0)->address, 0xC050);
  // Each raster line adds 0x800, each row 80 bytes and each column 2, so the last cell is at
  // 0xC000 + 0x3800 + 0x780 + 0x4E = 0xFFCE.
  EXPECT_EQ(findCell(24, 7, 39)->address, 0xC000 + 7 * 0x800 + 24 * 80 + 78);
}

// Frames of 200 lines: the vertical flyback comes in the middle of each picture.
TEST_F(CrtcTest, TwentySixBlankLinesAfterEachVerticalFlyback) {
  Registers r;
  r.r4 = 24;
  r.r6 = 20;
  r.r7 = 21;
  settle(r);
  ASSERT_TRUE(stepUntil([&] { return monitor.rasterY == 0; }));
  cells.clear();
  // Waits for the right edge of the last line, 48 * 8 = 384, so that the list holds exactly one
  // whole picture.
  ASSERT_TRUE(stepUntil([&] { return monitor.rasterY == 272 && monitor.rasterX == 384; }));
  ASSERT_EQ(cells.size(), 272u * 48u);
  std::vector<int> runs;
  int blankLines = 0;
  for (size_t i = 0; i < cells.size(); i += 48) {
    for (int k = 1; k < 48; k++) ASSERT_EQ(cells[i + k].blank, cells[i].blank);
    if (cells[i].blank) {
      blankLines++;
    } else if (blankLines) {
      // A run of blank lines is recorded once an unblanked line follows it. The single entry of 26
      // therefore lies inside the picture, with normal lines after it.
      runs.push_back(blankLines);
      blankLines = 0;
    }
  }
  EXPECT_EQ(runs, std::vector<int>{26});
}

// Without a vertical sync the monitor wraps by itself after 312 lines and restarts the picture.
TEST_F(CrtcTest, WithoutVerticalSyncTheMonitorFreeRuns) {
  Registers r;
  // Row 100 is beyond the last row, 38, so the vertical sync never starts.
  r.r7 = 100;
  program(r);
  int pictureStarts = 0, previousY = 0;
  for (int n = 0; n < 6 * kFirmwareFrame; n++) {
    step();
    EXPECT_LE(monitor.monitorLine, 312);
    if (monitor.rasterY == 1 && previousY != 1) pictureStarts++;
    previousY = monitor.rasterY;
  }
  EXPECT_EQ(monitor.frameComplete, 0);
  EXPECT_GE(pictureStarts, 5);
}

TEST_F(CrtcTest, ModeChangeTakesEffectAtNextSyncEnd) {
  settle();
  ASSERT_TRUE(stepUntil([&] { return crtc.horizontalCount == 10; }));
  gateArray.requestedScreenMode = 2;
  ASSERT_TRUE(stepUntil([&] { return gateArray.activeScreenMode != 1; }));
  // The request was made at HCC 10, but the active mode changes only at the sync end, 46 + 14 =
  // 60.
  EXPECT_EQ(crtc.horizontalCount, 60);
  EXPECT_EQ(gateArray.activeScreenMode, 2);
}

TEST_F(CrtcTest, ShortSyncGivesNoMonitorFlyback) {
  Registers r;
  r.r3 = 0x02;
  program(r);
  int frames = 0, requests = 0;
  for (int n = 0; n < 6 * kFirmwareFrame; n++) {
    step();
    // A 2-cycle sync never moves the monitor's line count, although frame ends and interrupts
    // still arrive.
    EXPECT_EQ(monitor.monitorLine, 0);
    frames += monitor.frameComplete;
    monitor.frameComplete = 0;
    requests += interruptPending;
    interruptPending = 0;
  }
  EXPECT_GE(frames, 5);
  EXPECT_GE(requests, 30);
  // Picture lines come only from the wrap of monitor.beamCycle, and the picture does not restart.
  ASSERT_EQ(cells.size(), 272u * 48u);
  for (const Cell& c : cells) EXPECT_EQ(c.blank, 1);
}

TEST_F(CrtcTest, OverscanCarriesIntoTheNextPage) {
  Registers r;
  r.r12 = 0x0C;
  r.r6 = 27;
  settle(r);
  runToFrameEnd();
  // R12 = 0x0C starts at MA 0x0C00, which is byte 0 of the first 16K page. Each MA step is 2
  // bytes, so 0x0FFF gives 0x07FE and the next one moves on to 0x4000.
  EXPECT_EQ(findCell(0, 0, 0)->address, 0x0000);
  // Row 25 starts at MA 0x0FE8; MA 0x1000 is reached at HCC 24.
  EXPECT_EQ(findCell(25, 0, 23)->address, 0x07FE);
  EXPECT_EQ(findCell(25, 0, 24)->address, 0x4000);
  EXPECT_EQ(findCell(25, 3, 24)->address, 0x5800);
  EXPECT_EQ(findCell(26, 0, 0)->address, 0x4000 + 2 * (26 * 40 - 0x400));
}

TEST_F(CrtcTest, AdjustLinesContinueTheRasterCount) {
  Registers r;
  r.r5 = 3;
  settle(r);
  std::vector<std::pair<int, int>> lines;
  for (int n = 0; n < 315 * 64; n++) {
    step();
    if (crtc.horizontalCount == 0) lines.push_back({crtc.rowCount, crtc.rasterCount});
  }
  auto last = std::find(lines.begin(), lines.end(), std::make_pair(38, 7));
  // Also catches a failed search: find then returns the end, and the four entries read below would
  // lie past it.
  ASSERT_LE(last + 5, lines.end());
  EXPECT_EQ(last[1], std::make_pair(39, 0));
  EXPECT_EQ(last[2], std::make_pair(39, 1));
  EXPECT_EQ(last[3], std::make_pair(39, 2));
  EXPECT_EQ(last[4], std::make_pair(0, 0));
}

TEST_F(CrtcTest, DisplayedWidthBeyondTotalRepeatsTheFirstRow) {
  Registers r;
  // HCC stops at 63 and never reaches 70, so the row address is not moved on and every row reads
  // the addresses of row 0, with no border.
  r.r1 = 70;
  settle(r);
  runToFrameEnd();
  for (const Cell& c : cells) {
    if (c.vcc < 25 && c.vcc > 0) {
      EXPECT_GE(c.address, 0);
      const Cell* top = findCell(0, c.ra, c.hcc);
      ASSERT_NE(top, nullptr);
      EXPECT_EQ(c.address, top->address);
    }
  }
}

TEST_F(CrtcTest, RasterLinesFromEightSetTheHighAddressBits) {
  Registers r;
  r.r9 = 17;
  r.r4 = 16;
  r.r6 = 10;
  r.r7 = 14;
  r.r12 = 0;
  settle(r);
  runToFrameEnd();
  // The raster count times 0x800 goes straight into the address: 7 gives 0x3800, 8 carries into
  // bit 14 as 0x4000 and 17 gives 0x8800.
  EXPECT_EQ(findCell(0, 7, 0)->address, 0x3800);
  EXPECT_EQ(findCell(0, 8, 0)->address, 0x4000);
  EXPECT_EQ(findCell(0, 9, 1)->address, 0x4802);
  EXPECT_EQ(findCell(0, 16, 0)->address, 0x8000);
  EXPECT_EQ(findCell(0, 17, 0)->address, 0x8800);
}

TEST_F(CrtcTest, RegisterMasksAndReads) {
  // R4, R6 and R7 keep seven bits, R5 and R9 five, and the others all eight.
  const int stored[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x1F, 0x7F, 0x7F, 0xFF, 0x1F, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  writeCrtcPort(cpc, 0xBC00, 12);
  EXPECT_EQ(readCrtcPort(cpc, 0xBF00) & 0xFF, 255);
  writeCrtcPort(cpc, 0xBC00, 11);
  EXPECT_EQ(readCrtcPort(cpc, 0xBF00), 0);
  for (int r = 0; r < 32; r++) {
    writeRegister(r, 0xFF);
    EXPECT_EQ(crtc.CrtcRegisters[r], stored[r]) << "R" << r;
    // Registers below 12 read as 0 whatever was stored in them.
    EXPECT_EQ(readCrtcPort(cpc, 0xBF00), r < 12 ? 0 : 0xFF) << "R" << r;
  }
  // Only bits 15, 14 (ignored), 13 to 8 decode; the register number keeps five bits.
  writeCrtcPort(cpc, 0xFC34, 0x2D);
  EXPECT_EQ(crtc.crtcSelectedRegister, 13);
  writeCrtcPort(cpc, 0xBD00 | 0x4000 | 0x00FF, 0x42);
  EXPECT_EQ(crtc.CrtcRegisters[13], 0x42);
  // None of these four writes may land: 0x3D00 differs from the data port in bit 15, and the
  // others have different low bits in the high byte.
  writeCrtcPort(cpc, 0x3D00, 0x11);
  writeCrtcPort(cpc, 0xBE00, 0x11);
  writeCrtcPort(cpc, 0xBF00, 0x11);
  writeCrtcPort(cpc, 0xB900, 0x11);
  EXPECT_EQ(crtc.CrtcRegisters[13], 0x42);
  EXPECT_EQ(crtc.crtcSelectedRegister, 13);
  EXPECT_EQ(readCrtcPort(cpc, 0xBF00), 0x42);
  EXPECT_EQ(readCrtcPort(cpc, 0xBC00), 255);
  EXPECT_EQ(readCrtcPort(cpc, 0xBD00), 255);
  EXPECT_EQ(readCrtcPort(cpc, 0xBE00), 0);
}

TEST_F(CrtcTest, StartAddressFromRegister12) {
  // Bits 0 to 3 move up by 8 and bits 4 and 5 by 9, while 6 and 7 are dropped: 0xFF gives 0x0F00 +
  // 0x6000 = 0x6F00. The register itself keeps the full value.
  const int cases[][2] = {{0x30, 0x6000}, {0x0C, 0x0C00}, {0xC5, 0x0500}, {0xFF, 0x6F00}};
  for (const auto& c : cases) {
    writeRegister(12, c[0]);
    EXPECT_EQ(crtc.startAddressBase, static_cast<uint32_t>(c[1])) << std::hex << c[0];
    EXPECT_EQ(crtc.CrtcRegisters[12], c[0]);
  }
}

TEST_F(CrtcTest, StatusPortShowsVerticalSync) {
  settle();
  ASSERT_TRUE(stepUntil([&] { return crtc.vsyncActive == 1; }));
  EXPECT_EQ(readCrtcPort(cpc, 0xBE00), 0x20);
  EXPECT_EQ(readCrtcPort(cpc, 0xFEFF), 0x20);
}

struct ResyncCase {
  int counter;       // just before the resynchronising sync end
  int stopped;
  int pendingBefore;
  int pendingAfter;
};

class ResyncTest : public CrtcTest, public ::testing::WithParamInterface<ResyncCase> {};

// The sync end counts its line before the test, so 31 becomes 32 and raises a request, while 30
// becomes 31 and cancels a pending one. A stopped machine keeps its request state as it was, but
// the counter returns to 0 in each case.
TEST_P(ResyncTest, RequestOnlyIfTheCounterPassedThirtyOne) {
  const ResyncCase& c = GetParam();
  settle();
  ASSERT_TRUE(stepUntil([&] { return crtc.vsyncActive == 1; }));
  // One more sync end is due at this point, so the counter has to be set now, before that end uses
  // it.
  ASSERT_TRUE(stepUntil([&] { return gateArray.interruptResyncCountdown == 1; }));
  gateArray.gateArrayLineCounter = c.counter;
  interruptPending = c.pendingBefore;
  emulationStopped = c.stopped;
  ASSERT_TRUE(stepUntil([&] { return gateArray.interruptResyncCountdown == 0; }));
  EXPECT_EQ(interruptPending, c.pendingAfter);
  EXPECT_EQ(gateArray.gateArrayLineCounter, 0);
}

INSTANTIATE_TEST_SUITE_P(Crtc, ResyncTest,
                         ::testing::Values(ResyncCase{20, 0, 1, 0}, ResyncCase{40, 0, 0, 0x20},
                                           ResyncCase{31, 0, 0, 0x20}, ResyncCase{30, 0, 1, 0},
                                           ResyncCase{40, 1, 0, 0}, ResyncCase{20, 1, 1, 1}));


TEST_F(CrtcTest, ZeroCyclesChangeNothing) {
  settle();
  // Moves off the frame boundary but not yet into the picture, which is why the cell list must
  // still be empty at the end.
  for (int n = 0; n < 1000; n++) step();
  Snapshot before = takeSnapshot();
  advanceVideo(cpc, 0);
  EXPECT_TRUE(takeSnapshot() == before);
  EXPECT_TRUE(cells.empty());
}

TEST_F(CrtcTest, ResetKeepsTheSharedFlagsAndEndsASyncAfterSixteenCycles) {
  settle();
  writeCrtcPort(cpc, 0xBC00, 7);
  ASSERT_TRUE(stepUntil([&] { return crtc.vsyncActive == 1; }));
  gateArray.gateArrayLineCounter = 9;
  monitor.frameComplete = 1;
  gateArray.activeScreenMode = 1;
  gateArray.requestedScreenMode = 0;
  resetVideo(cpc);
  EXPECT_EQ(crtc.crtcSelectedRegister, 7);
  EXPECT_EQ(crtc.vsyncActive, 1);
  EXPECT_EQ(gateArray.gateArrayLineCounter, 9);
  EXPECT_EQ(monitor.frameComplete, 1);
  EXPECT_EQ(gateArray.activeScreenMode, 1);
  // -1 marks a register that was never written. No count from zero upwards matches it, so no line
  // or frame ends by it.
  for (int r = 0; r < 32; r++) EXPECT_EQ(crtc.CrtcRegisters[r], -1);
  EXPECT_EQ(crtc.hsyncCountdown, 16);
  EXPECT_EQ(crtc.vsyncLines, 16);
  EXPECT_EQ(crtc.horizontalCount + crtc.rasterCount + crtc.rowCount + monitor.monitorLine + monitor.beamCycle + monitor.rasterX + monitor.rasterY +
                crtc.hsyncPhase + crtc.monitorSyncDelay + crtc.verticalDisplay + crtc.horizontalDisplay,
            0);
  // No registers: the pending sync end still comes, counts and latches the mode.
  advanceVideo(cpc, 15);
  EXPECT_EQ(gateArray.gateArrayLineCounter, 9);
  advanceVideo(cpc, 1);
  EXPECT_EQ(gateArray.gateArrayLineCounter, 10);
  EXPECT_EQ(gateArray.activeScreenMode, 0);
  // Without R0 and R2 there are no more syncs; the monitor free-runs without a picture.
  monitor.frameComplete = 0;
  advanceVideo(cpc, 100000);
  EXPECT_EQ(gateArray.gateArrayLineCounter, 10);
  EXPECT_EQ(monitor.frameComplete, 0);
  EXPECT_FALSE(cells.empty());
  for (const Cell& c : cells) EXPECT_EQ(c.blank, 1);
}

// A program that sets the vertical total but never the adjust still gets frames.
TEST_F(CrtcTest, UnwrittenAdjustRegisterDoesNotStallTheFrame) {
  // The same values as the defaults, with R5 left out on purpose.
  const int values[][2] = {{0, 63}, {1, 40}, {2, 46}, {3, 0x8E}, {4, 38}, {6, 25}, {7, 30}, {9, 7}};
  for (const auto& v : values) writeRegister(v[0], v[1]);
  // Three frame ends in a row show that the CRTC gets past the end of its last row repeatedly; a
  // stall would return -1.
  EXPECT_GT(runToFrameEnd(), 0);
  EXPECT_GT(runToFrameEnd(), 0);
  EXPECT_GT(runToFrameEnd(), 0);
}

}  // namespace
