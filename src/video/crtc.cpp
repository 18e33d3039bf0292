#include "video/crtc.h"

#include "bus/memory.h"
#include "video/render.h"
#include "z80/z80.h"

Crtc crtc;
Monitor monitor;

namespace {

constexpr int kPictureWidth = 384;  // monitor.rasterX units: 8 per microsecond
constexpr int kPictureLines = 272;
constexpr int kBlankLines = 26;     // monitor lines after the vertical flyback that stay black
constexpr int kMonitorLines = 312;
constexpr int kRetraceCycles = 7;   // from the horizontal flyback to the first drawn cell

// Stored mask of each register; R12 also feeds crtc.startAddressBase.
constexpr int kRegisterMasks[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x1F, 0x7F, 0x7F, 0xFF, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

// What the CRTC types do differently: the register reads at &BFxx, the status read at
// &BExx and the length in lines of the vertical sync for a given R3.
struct CrtcTypeOperations {
  int (*readRegister)(int r);
  int (*readStatus)();
  int (*vsyncLength)(int r3);
};

// The start address, cursor and light pen registers that a chip lets the processor read;
// their high bytes have six bits, the others read 0.
constexpr int kHd6845sReadBits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0xFF, 0x3F, 0xFF,
                                      0x3F, 0xFF};
constexpr int kUm6845rReadBits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0xFF,
                                      0x3F, 0xFF};

int readFirstModelRegister(int r) { return r < 12 ? 0 : crtc.CrtcRegisters[r]; }
int readHd6845sRegister(int r) { return crtc.CrtcRegisters[r] & kHd6845sReadBits[r]; }
// This chip reads R31 as &FF.
int readUm6845rRegister(int r) {
  return r == 31 ? 0xFF : crtc.CrtcRegisters[r] & kUm6845rReadBits[r];
}

int readVsyncStatus() { return crtc.vsyncActive << 5; }
// The HD6845S has no status register: nothing drives the bus.
int readNoStatus() { return 0xFF; }
// The UM6845R's bit 5 is its vertical blanking: set from the row R6 to the end of the frame.
int readBlankingStatus() { return !crtc.verticalDisplay << 5; }

int firstModelVsyncLength(int r3) { return r3 >> 4; }
int hd6845sVsyncLength(int r3) {
  const int lines = (r3 >> 4) & 0x0F;
  return lines ? lines : 16;
}
int um6845rVsyncLength(int) { return 16; }

constexpr CrtcTypeOperations kCrtcTypes[] = {
    {readHd6845sRegister, readNoStatus, hd6845sVsyncLength},
    {readUm6845rRegister, readBlankingStatus, um6845rVsyncLength},
    {readFirstModelRegister, readVsyncStatus, firstModelVsyncLength},
};

// The character counter itself is reset by the caller.
void startLine() {
  const int* r = crtc.CrtcRegisters;
  crtc.rasterCount = (crtc.rasterCount + 1) & 0x1F;
  if (crtc.vsyncActive) {
    crtc.vsyncLines += 1;
    if (crtc.vsyncLines >= kCrtcTypes[crtc.crtcType].vsyncLength(r[3])) {
      crtc.vsyncActive = 0;
      crtc.vsyncDone = 1;
    }
  }
  if (crtc.lastRasterOfRow) {
    crtc.lastRasterOfRow = 0;
    crtc.rasterCount = 0;
    // The row advances only if the character counter reached R1 on the line just finished.
    if (!crtc.horizontalDisplay) crtc.rowStartAddress += static_cast<uint32_t>(r[1]);
    crtc.rowCount = (crtc.rowCount + 1) & 0x7F;
  }
  int newFrame = 0;
  if (crtc.adjustCountdown) {
    crtc.adjustCountdown -= 1;
    newFrame = crtc.adjustCountdown == 0;
  }
  if (crtc.adjustPending) {
    crtc.adjustPending = 0;
    // Masked so that an R5 never written (-1) still ends the adjust within 31 lines.
    crtc.adjustCountdown = r[5] & 0x1F;
    newFrame = crtc.adjustCountdown == 0;
  }
  if (newFrame) {
    crtc.verticalDisplay = 1;
    crtc.rowStartAddress = crtc.startAddressBase + static_cast<uint32_t>(r[13]);
    crtc.rasterCount = 0;
    crtc.rowCount = 0;
    crtc.vsyncDone = 0;
  }
  if (crtc.rasterCount == r[9]) {
    crtc.lastRasterOfRow = 1;
    if (crtc.adjustCountdown == 0 && crtc.rowCount == r[4]) crtc.adjustPending = 1;
  }
  if (crtc.rowCount == r[6]) crtc.verticalDisplay = 0;
  if (crtc.rowCount == r[7] && !crtc.vsyncActive && !crtc.vsyncDone) {
    crtc.vsyncLines = 0;
    crtc.vsyncActive = 1;
    gateArray.interruptResyncCountdown = 2;
    gateArray.frameEndDelay = 2;
    gateArray.frameEndCountdown = 4;
  }
  crtc.horizontalDisplay = 1;
}

void endHorizontalSync() {
  crtc.hsyncActive = 0;
  if (gateArray.frameEndDelay) gateArray.frameEndDelay -= 1;
  if (!gateArray.frameEndDelay && gateArray.frameEndCountdown) {
    gateArray.frameEndCountdown -= 1;
    if (!gateArray.frameEndCountdown) {  // the monitor's vertical flyback
      monitor.monitorLine = 0;
      monitor.frameComplete = 1;
    }
  }
  gateArray.gateArrayLineCounter += 1;
  if (gateArray.interruptResyncCountdown && --gateArray.interruptResyncCountdown == 0) {
    // Resynchronised on vertical sync: a request only if the counter had passed 31.
    if (!emulationStopped) interruptPending = gateArray.gateArrayLineCounter & 0x20;
    gateArray.gateArrayLineCounter = 0;
  } else if (gateArray.gateArrayLineCounter == 52) {
    gateArray.gateArrayLineCounter = 0;
    if (!emulationStopped) interruptPending = 1;
  }
  gateArray.activeScreenMode = gateArray.requestedScreenMode;
}

// Returns the cycles until the sync ends.
int startHorizontalSync() {
  int width = crtc.CrtcRegisters[3] & 0x0F;
  crtc.hsyncPhase = 0;
  crtc.hsyncActive = 1;
  int delay = width - 2;
  crtc.monitorSyncDelay = delay < 0 ? 0 : (delay > 4 ? 4 : delay);
  return width ? width : 16;
}

// The gate array passes the CRTC's sync to the monitor two cycles late and at most four
// cycles long; the monitor flies back when that pulse ends. Returns 1 on the flyback, which
// restarts the beam's cycle count.
int runMonitorSync() {
  if (crtc.hsyncPhase != 2) {
    crtc.hsyncPhase += 1;
    return 0;
  }
  crtc.monitorSyncDelay = (crtc.monitorSyncDelay - 1) & 0xFF;
  if (crtc.monitorSyncDelay) return 0;
  monitor.monitorLine += 1;
  crtc.hsyncPhase = 3;
  return 1;
}

int videoAddress(int count) {
  if (!(crtc.horizontalDisplay & crtc.verticalDisplay)) return -1;
  uint32_t a = (crtc.rowStartAddress + static_cast<uint32_t>(count)) * 2;
  a += (a & 0x2000) << 1;  // a carry out of MA11 reaches MA12: the 32 KiB overscan
  a = (a & ~0x3800u) | (static_cast<uint32_t>(crtc.rasterCount) << 11);
  return static_cast<int>(a);
}

// Moves the beam to its next picture line, or back to the top; 1 when this cycle then ends.
int startPictureLine(int& x, int& y) {
  if (y < kPictureLines) {
    x = 0;
    y += 1;
  } else if (monitor.monitorLine == kBlankLines) {
    y = 0;
    return 1;
  }
  return 0;
}

}  // namespace

void resetVideo() {
  monitor.monitorLine = 0;
  monitor.rasterY = 0;
  monitor.rasterX = 0;
  crtc.startAddressBase = 0;
  crtc.rowStartAddress = 0;
  crtc.rasterCount = 0;
  crtc.rowCount = 0;
  gateArray.interruptResyncCountdown = 0;
  gateArray.frameEndCountdown = 0;
  gateArray.frameEndDelay = 0;
  crtc.hsyncPhase = 0;
  crtc.verticalDisplay = 0;
  crtc.horizontalDisplay = 0;
  crtc.adjustCountdown = 0;
  crtc.vsyncDone = 0;
  crtc.adjustPending = 0;
  crtc.lastRasterOfRow = 0;
  crtc.hsyncActive = 0;
  crtc.horizontalCount = 0;
  crtc.monitorSyncDelay = 0;
  monitor.beamCycle = 0;
  crtc.hsyncCountdown = 16;
  crtc.vsyncLines = 16;
  for (int& slot : crtc.CrtcRegisters) slot = -1;
}

void writeCrtcPort(uint16_t port, uint8_t value) {
  switch (port & 0xBF00) {
    case 0xBC00:
      crtc.crtcSelectedRegister = value & 0x1F;
      break;
    case 0xBD00:
      crtc.CrtcRegisters[crtc.crtcSelectedRegister] = value & kRegisterMasks[crtc.crtcSelectedRegister];
      if (crtc.crtcSelectedRegister == 12) {
        crtc.startAddressBase = static_cast<uint32_t>(((value & 0x30) << 1) | (value & 0x0F)) << 8;
      }
      break;
    default:
      break;
  }
}

void setCrtcType(int type) {
  crtc.crtcType = type == kCrtcType0 || type == kCrtcType1 ? type : kCrtcTypeDefault;
}

int readCrtcPort(uint16_t port) {
  switch (port & 0xBF00) {
    case 0xBF00:
      return kCrtcTypes[crtc.crtcType].readRegister(crtc.crtcSelectedRegister);
    case 0xBE00:
      return kCrtcTypes[crtc.crtcType].readStatus();
    default:
      return 255;
  }
}

namespace {

// The counters that change at every cycle are kept in locals during a call; the steps that
// run a few times a line work on the globals. Draw is the installed renderer.
template <typename Draw>
void runCycles(int cycles, Draw draw) {
  int beam = monitor.beamCycle;
  int count = crtc.horizontalCount;
  uint32_t syncCountdown = static_cast<uint32_t>(crtc.hsyncCountdown);
  int x = monitor.rasterX;
  int y = monitor.rasterY;
  const int* r = crtc.CrtcRegisters;
  for (int i = 0; i < cycles; i++) {
    beam = (beam + 1) & 0xFF;
    const int previousCount = count;
    count = (count + 1) & 0xFF;
    if (previousCount == r[0]) {
      count = 0;
      startLine();
    }
    if (count == r[1]) crtc.horizontalDisplay = 0;
    if (crtc.hsyncActive && runMonitorSync()) beam = 0;
    // Wraps rather than overflows while no sync restarts it.
    if (--syncCountdown == 0) endHorizontalSync();
    if (count == r[2]) syncCountdown = static_cast<uint32_t>(startHorizontalSync());
    if (y && x < kPictureWidth) {
      draw(x, y, videoAddress(count), monitor.monitorLine < kBlankLines);
      x += 8;
      continue;
    }
    if (beam == kRetraceCycles && startPictureLine(x, y)) continue;
    if (monitor.monitorLine == kMonitorLines) monitor.monitorLine = 0;
  }
  monitor.beamCycle = beam;
  crtc.horizontalCount = count;
  crtc.hsyncCountdown = static_cast<int>(syncCountdown);
  monitor.rasterX = x;
  monitor.rasterY = y;
}

}  // namespace

// The full-size renderer, installed almost always, is called directly so that its check of
// an unchanged cell is compiled into the cycle loop; any other goes through the pointer.
void advanceVideo(int cycles) {
  if (drawCrtcCell == drawNormalCell) {
    runCycles(cycles, drawNormalCell);
  } else {
    runCycles(cycles, drawCrtcCell);
  }
}
