#include "video/crtc.h"

#include "video/render.h"

#include "bus/memory.h"
#include "z80/z80.h"

int CrtcRegisters[32];
int crtcSelectedRegister = 0;
int gateArrayLineCounter = 0;
int frameComplete = 0;
int vsyncActive = 0;
int activeScreenMode = 0;

uint32_t startAddressBase = 0;

int horizontalCount = 0;
int rasterCount = 0;
int rowCount = 0;
uint32_t rowStartAddress = 0;
int adjustCountdown = 0;
int lastRasterOfRow = 0;
int adjustPending = 0;
int horizontalDisplay = 0;
int verticalDisplay = 0;
int vsyncDone = 0;
int vsyncLines = 16;
int hsyncActive = 0;
int hsyncCountdown = 16;
int hsyncPhase = 0;
int monitorSyncDelay = 0;

int interruptResyncCountdown = 0;
int frameEndDelay = 0;
int frameEndCountdown = 0;

int monitorLine = 0;
int beamCycle = 0;
int rasterX = 0;
int rasterY = 0;

namespace {

constexpr int kPictureWidth = 384;  // rasterX units: 8 per microsecond
constexpr int kPictureLines = 272;
constexpr int kBlankLines = 26;     // monitor lines after the vertical flyback that stay black
constexpr int kMonitorLines = 312;
constexpr int kRetraceCycles = 7;   // from the horizontal flyback to the first drawn cell

// Stored mask of each register; R12 also feeds startAddressBase.
constexpr int kRegisterMasks[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x1F, 0x7F, 0x7F, 0xFF, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

// The character counter itself is reset by the caller.
void startLine() {
  const int* r = CrtcRegisters;
  rasterCount = (rasterCount + 1) & 0x1F;
  if (vsyncActive) {
    vsyncLines += 1;
    if (vsyncLines >= (r[3] >> 4)) {
      vsyncActive = 0;
      vsyncDone = 1;
    }
  }
  if (lastRasterOfRow) {
    lastRasterOfRow = 0;
    rasterCount = 0;
    // The row advances only if the character counter reached R1 on the line just finished.
    if (!horizontalDisplay) rowStartAddress += static_cast<uint32_t>(r[1]);
    rowCount = (rowCount + 1) & 0x7F;
  }
  int newFrame = 0;
  if (adjustCountdown) {
    adjustCountdown -= 1;
    newFrame = adjustCountdown == 0;
  }
  if (adjustPending) {
    adjustPending = 0;
    // Masked so that an R5 never written (-1) still ends the adjust within 31 lines.
    adjustCountdown = r[5] & 0x1F;
    newFrame = adjustCountdown == 0;
  }
  if (newFrame) {
    verticalDisplay = 1;
    rowStartAddress = startAddressBase + static_cast<uint32_t>(r[13]);
    rasterCount = 0;
    rowCount = 0;
    vsyncDone = 0;
  }
  if (rasterCount == r[9]) {
    lastRasterOfRow = 1;
    if (adjustCountdown == 0 && rowCount == r[4]) adjustPending = 1;
  }
  if (rowCount == r[6]) verticalDisplay = 0;
  if (rowCount == r[7] && !vsyncActive && !vsyncDone) {
    vsyncLines = 0;
    vsyncActive = 1;
    interruptResyncCountdown = 2;
    frameEndDelay = 2;
    frameEndCountdown = 4;
  }
  horizontalDisplay = 1;
}

void endHorizontalSync() {
  hsyncActive = 0;
  if (frameEndDelay) frameEndDelay -= 1;
  if (!frameEndDelay && frameEndCountdown) {
    frameEndCountdown -= 1;
    if (!frameEndCountdown) {  // the monitor's vertical flyback
      monitorLine = 0;
      frameComplete = 1;
    }
  }
  gateArrayLineCounter += 1;
  if (interruptResyncCountdown && --interruptResyncCountdown == 0) {
    // Resynchronised on vertical sync: a request only if the counter had passed 31.
    if (!emulationStopped) interruptPending = gateArrayLineCounter & 0x20;
    gateArrayLineCounter = 0;
  } else if (gateArrayLineCounter == 52) {
    gateArrayLineCounter = 0;
    if (!emulationStopped) interruptPending = 1;
  }
  activeScreenMode = gateArray.requestedScreenMode;
}

// Returns the cycles until the sync ends.
int startHorizontalSync() {
  int width = CrtcRegisters[3] & 0x0F;
  hsyncPhase = 0;
  hsyncActive = 1;
  int delay = width - 2;
  monitorSyncDelay = delay < 0 ? 0 : (delay > 4 ? 4 : delay);
  return width ? width : 16;
}

// The gate array passes the CRTC's sync to the monitor two cycles late and at most four
// cycles long; the monitor flies back when that pulse ends. Returns 1 on the flyback, which
// restarts the beam's cycle count.
int runMonitorSync() {
  if (hsyncPhase != 2) {
    hsyncPhase += 1;
    return 0;
  }
  monitorSyncDelay = (monitorSyncDelay - 1) & 0xFF;
  if (monitorSyncDelay) return 0;
  monitorLine += 1;
  hsyncPhase = 3;
  return 1;
}

int videoAddress(int count) {
  if (!(horizontalDisplay & verticalDisplay)) return -1;
  uint32_t a = (rowStartAddress + static_cast<uint32_t>(count)) * 2;
  a += (a & 0x2000) << 1;  // a carry out of MA11 reaches MA12: the 32 KiB overscan
  a = (a & ~0x3800u) | (static_cast<uint32_t>(rasterCount) << 11);
  return static_cast<int>(a);
}

// Moves the beam to its next picture line, or back to the top; 1 when this cycle then ends.
int startPictureLine(int& x, int& y) {
  if (y < kPictureLines) {
    x = 0;
    y += 1;
  } else if (monitorLine == kBlankLines) {
    y = 0;
    return 1;
  }
  return 0;
}

}  // namespace

void resetVideo() {
  monitorLine = 0;
  rasterY = 0;
  rasterX = 0;
  startAddressBase = 0;
  rowStartAddress = 0;
  rasterCount = 0;
  rowCount = 0;
  interruptResyncCountdown = 0;
  frameEndCountdown = 0;
  frameEndDelay = 0;
  hsyncPhase = 0;
  verticalDisplay = 0;
  horizontalDisplay = 0;
  adjustCountdown = 0;
  vsyncDone = 0;
  adjustPending = 0;
  lastRasterOfRow = 0;
  hsyncActive = 0;
  horizontalCount = 0;
  monitorSyncDelay = 0;
  beamCycle = 0;
  hsyncCountdown = 16;
  vsyncLines = 16;
  for (int& slot : CrtcRegisters) slot = -1;
}

void writeCrtcPort(uint16_t port, uint8_t value) {
  switch (port & 0xBF00) {
    case 0xBC00:
      crtcSelectedRegister = value & 0x1F;
      break;
    case 0xBD00:
      CrtcRegisters[crtcSelectedRegister] = value & kRegisterMasks[crtcSelectedRegister];
      if (crtcSelectedRegister == 12) {
        startAddressBase = static_cast<uint32_t>(((value & 0x30) << 1) | (value & 0x0F)) << 8;
      }
      break;
    default:
      break;
  }
}

int readCrtcPort(uint16_t port) {
  switch (port & 0xBF00) {
    case 0xBF00:
      return crtcSelectedRegister < 12 ? 0 : CrtcRegisters[crtcSelectedRegister];
    case 0xBE00:
      return vsyncActive << 5;
    default:
      return 255;
  }
}

namespace {

// The counters that change at every cycle are kept in locals during a call; the steps that
// run a few times a line work on the globals. Draw is the installed renderer.
template <typename Draw>
void runCycles(int cycles, Draw draw) {
  int beam = beamCycle;
  int count = horizontalCount;
  uint32_t syncCountdown = static_cast<uint32_t>(hsyncCountdown);
  int x = rasterX;
  int y = rasterY;
  const int* r = CrtcRegisters;
  for (int i = 0; i < cycles; i++) {
    beam = (beam + 1) & 0xFF;
    const int previousCount = count;
    count = (count + 1) & 0xFF;
    if (previousCount == r[0]) {
      count = 0;
      startLine();
    }
    if (count == r[1]) horizontalDisplay = 0;
    if (hsyncActive && runMonitorSync()) beam = 0;
    // Wraps rather than overflows while no sync restarts it.
    if (--syncCountdown == 0) endHorizontalSync();
    if (count == r[2]) syncCountdown = static_cast<uint32_t>(startHorizontalSync());
    if (y && x < kPictureWidth) {
      draw(x, y, videoAddress(count), monitorLine < kBlankLines);
      x += 8;
      continue;
    }
    if (beam == kRetraceCycles && startPictureLine(x, y)) continue;
    if (monitorLine == kMonitorLines) monitorLine = 0;
  }
  beamCycle = beam;
  horizontalCount = count;
  hsyncCountdown = static_cast<int>(syncCountdown);
  rasterX = x;
  rasterY = y;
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
