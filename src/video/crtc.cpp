#include "video/crtc.h"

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

void startLine() {
  const int* r = CrtcRegisters;
  horizontalCount = 0;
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

void startHorizontalSync() {
  int width = CrtcRegisters[3] & 0x0F;
  hsyncPhase = 0;
  hsyncActive = 1;
  hsyncCountdown = width ? width : 16;
  int delay = width - 2;
  monitorSyncDelay = delay < 0 ? 0 : (delay > 4 ? 4 : delay);
}

// The gate array passes the CRTC's sync to the monitor two cycles late and at most four
// cycles long; the monitor flies back when that pulse ends.
void runMonitorSync() {
  if (hsyncPhase == 2) {
    monitorSyncDelay = (monitorSyncDelay - 1) & 0xFF;
    if (!monitorSyncDelay) {
      monitorLine += 1;
      beamCycle = 0;
      hsyncPhase = 3;
    }
  } else {
    hsyncPhase += 1;
  }
}

int videoAddress() {
  if (!(horizontalDisplay & verticalDisplay)) return -1;
  uint32_t a = (rowStartAddress + static_cast<uint32_t>(horizontalCount)) * 2;
  a += (a & 0x2000) << 1;  // a carry out of MA11 reaches MA12: the 32 KiB overscan
  a = (a & ~0x3800u) | (static_cast<uint32_t>(rasterCount) << 11);
  return static_cast<int>(a);
}

void outputRaster() {
  if (rasterY && rasterX < kPictureWidth) {
    drawCrtcCell(rasterX, rasterY, videoAddress(), monitorLine < kBlankLines);
    rasterX += 8;
    return;
  }
  if (beamCycle == kRetraceCycles) {
    if (rasterY < kPictureLines) {
      rasterX = 0;
      rasterY += 1;
    } else if (monitorLine == kBlankLines) {
      rasterY = 0;
      return;
    }
  }
  if (monitorLine == kMonitorLines) monitorLine = 0;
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

void advanceVideo(int cycles) {
  for (int i = 0; i < cycles; i++) {
    beamCycle = (beamCycle + 1) & 0xFF;
    int previousCount = horizontalCount;
    horizontalCount = (horizontalCount + 1) & 0xFF;
    if (previousCount == CrtcRegisters[0]) startLine();
    if (horizontalCount == CrtcRegisters[1]) horizontalDisplay = 0;
    if (hsyncActive) runMonitorSync();
    // Wraps rather than overflows while no sync restarts it.
    hsyncCountdown = static_cast<int>(static_cast<uint32_t>(hsyncCountdown) - 1);
    if (!hsyncCountdown) endHorizontalSync();
    if (horizontalCount == CrtcRegisters[2]) startHorizontalSync();
    outputRaster();
  }
}
