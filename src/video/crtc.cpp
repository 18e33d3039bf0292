#include "video/crtc.h"

#include <algorithm>

#include "bus/memory.h"
#include "video/render.h"
#include "video/video_clock.h"
#include "z80/z80.h"

namespace {

constexpr int kPictureWidth = 384;  // c.monitor.rasterX units: 8 per microsecond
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
  int (*readRegister)(Cpc& c, int r);
  int (*readStatus)(Cpc& c);
  int (*vsyncLength)(int r3);
};

// The start address, cursor and light pen registers that a chip lets the processor read;
// their high bytes have six bits, the others read 0.
constexpr int kHd6845sReadBits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0xFF, 0x3F, 0xFF,
                                      0x3F, 0xFF};
constexpr int kUm6845rReadBits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0xFF,
                                      0x3F, 0xFF};

int readFirstModelRegister(Cpc& c, int r) { return r < 12 ? 0 : c.crtc.CrtcRegisters[r]; }
int readHd6845sRegister(Cpc& c, int r) { return c.crtc.CrtcRegisters[r] & kHd6845sReadBits[r]; }
// This chip reads R31 as &FF.
int readUm6845rRegister(Cpc& c, int r) {
  return r == 31 ? 0xFF : c.crtc.CrtcRegisters[r] & kUm6845rReadBits[r];
}

int readVsyncStatus(Cpc& c) { return c.crtc.vsyncActive << 5; }
// The HD6845S has no status register: nothing drives the bus.
int readNoStatus(Cpc&) { return 0xFF; }
// The UM6845R's bit 5 is its vertical blanking: set from the row R6 to the end of the frame.
int readBlankingStatus(Cpc& c) { return !c.crtc.verticalDisplay << 5; }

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
void startLine(Cpc& c) {
  const int* r = c.crtc.CrtcRegisters;
  c.crtc.rasterCount = (c.crtc.rasterCount + 1) & 0x1F;
  if (c.crtc.vsyncActive) {
    c.crtc.vsyncLines += 1;
    if (c.crtc.vsyncLines >= kCrtcTypes[c.crtc.crtcType].vsyncLength(r[3])) {
      c.crtc.vsyncActive = 0;
      c.crtc.vsyncDone = 1;
    }
  }
  if (c.crtc.lastRasterOfRow) {
    c.crtc.lastRasterOfRow = 0;
    c.crtc.rasterCount = 0;
    // The row advances only if the character counter reached R1 on the line just finished.
    if (!c.crtc.horizontalDisplay) c.crtc.rowStartAddress += static_cast<uint32_t>(r[1]);
    c.crtc.rowCount = (c.crtc.rowCount + 1) & 0x7F;
  }
  int newFrame = 0;
  if (c.crtc.adjustCountdown) {
    c.crtc.adjustCountdown -= 1;
    newFrame = c.crtc.adjustCountdown == 0;
  }
  if (c.crtc.adjustPending) {
    c.crtc.adjustPending = 0;
    // Masked so that an R5 never written (-1) still ends the adjust within 31 lines.
    c.crtc.adjustCountdown = r[5] & 0x1F;
    newFrame = c.crtc.adjustCountdown == 0;
  }
  if (newFrame) {
    c.crtc.verticalDisplay = 1;
    c.crtc.rowStartAddress = c.crtc.startAddressBase + static_cast<uint32_t>(r[13]);
    c.crtc.rasterCount = 0;
    c.crtc.rowCount = 0;
    c.crtc.vsyncDone = 0;
  }
  if (c.crtc.rasterCount == r[9]) {
    c.crtc.lastRasterOfRow = 1;
    if (c.crtc.adjustCountdown == 0 && c.crtc.rowCount == r[4]) c.crtc.adjustPending = 1;
  }
  if (c.crtc.rowCount == r[6]) c.crtc.verticalDisplay = 0;
  if (c.crtc.rowCount == r[7] && !c.crtc.vsyncActive && !c.crtc.vsyncDone) {
    c.crtc.vsyncLines = 0;
    c.crtc.vsyncActive = 1;
    c.gateArray.interruptResyncCountdown = 2;
    c.gateArray.frameEndDelay = 2;
    c.gateArray.frameEndCountdown = 4;
  }
  c.crtc.horizontalDisplay = 1;
}

void endHorizontalSync(Cpc& c) {
  c.crtc.hsyncActive = 0;
  if (c.gateArray.frameEndDelay) c.gateArray.frameEndDelay -= 1;
  if (!c.gateArray.frameEndDelay && c.gateArray.frameEndCountdown) {
    c.gateArray.frameEndCountdown -= 1;
    if (!c.gateArray.frameEndCountdown) {  // the monitor's vertical flyback
      c.monitor.monitorLine = 0;
      c.monitor.frameComplete = 1;
    }
  }
  c.gateArray.gateArrayLineCounter += 1;
  if (c.gateArray.interruptResyncCountdown && --c.gateArray.interruptResyncCountdown == 0) {
    // Resynchronised on vertical sync: a request only if the counter had passed 31.
    if (!c.emulationStopped) c.interruptPending = c.gateArray.gateArrayLineCounter & 0x20;
    c.gateArray.gateArrayLineCounter = 0;
  } else if (c.gateArray.gateArrayLineCounter == 52) {
    c.gateArray.gateArrayLineCounter = 0;
    if (!c.emulationStopped) c.interruptPending = 1;
  }
  c.gateArray.activeScreenMode = c.gateArray.requestedScreenMode;
}

// Returns the cycles until the sync ends.
int startHorizontalSync(Cpc& c) {
  int width = c.crtc.CrtcRegisters[3] & 0x0F;
  c.crtc.hsyncPhase = 0;
  c.crtc.hsyncActive = 1;
  int delay = width - 2;
  c.crtc.monitorSyncDelay = delay < 0 ? 0 : (delay > 4 ? 4 : delay);
  return width ? width : 16;
}

// The gate array passes the CRTC's sync to the monitor two cycles late and at most four
// cycles long; the monitor flies back when that pulse ends. Returns 1 on the flyback, which
// restarts the beam's cycle count.
int runMonitorSync(Cpc& c) {
  if (c.crtc.hsyncPhase != 2) {
    c.crtc.hsyncPhase += 1;
    return 0;
  }
  c.crtc.monitorSyncDelay = (c.crtc.monitorSyncDelay - 1) & 0xFF;
  if (c.crtc.monitorSyncDelay) return 0;
  c.monitor.monitorLine += 1;
  c.crtc.hsyncPhase = 3;
  return 1;
}

// The screen address of a count of the current row and raster line.
uint32_t rowAddress(Cpc& c, int count) {
  uint32_t a = (c.crtc.rowStartAddress + static_cast<uint32_t>(count)) * 2;
  a += (a & 0x2000) << 1;  // a carry out of MA11 reaches MA12: the 32 KiB overscan
  return (a & ~0x3800u) | (static_cast<uint32_t>(c.crtc.rasterCount) << 11);
}

int videoAddress(Cpc& c, int count) {
  if (!(c.crtc.horizontalDisplay & c.crtc.verticalDisplay)) return -1;
  return static_cast<int>(rowAddress(c, count));
}

// Moves the beam to its next picture line, or back to the top; 1 when this cycle then ends.
int startPictureLine(Cpc& c, int& x, int& y) {
  if (y < kPictureLines) {
    x = 0;
    y += 1;
  } else if (c.monitor.monitorLine == kBlankLines) {
    y = 0;
    return 1;
  }
  return 0;
}

}  // namespace

void forgetLineSchedule(Cpc& c) {
  for (LineSchedule& s : c.lineSchedules) {
    s.recording = 0;
    s.ready = 0;
    s.replaying = 0;
  }
}

void resetVideo(Cpc& c) {
  c.monitor.monitorLine = 0;
  c.monitor.rasterY = 0;
  c.monitor.rasterX = 0;
  c.crtc.startAddressBase = 0;
  c.crtc.rowStartAddress = 0;
  c.crtc.rasterCount = 0;
  c.crtc.rowCount = 0;
  c.gateArray.interruptResyncCountdown = 0;
  c.gateArray.frameEndCountdown = 0;
  c.gateArray.frameEndDelay = 0;
  c.crtc.hsyncPhase = 0;
  c.crtc.verticalDisplay = 0;
  c.crtc.horizontalDisplay = 0;
  c.crtc.adjustCountdown = 0;
  c.crtc.vsyncDone = 0;
  c.crtc.adjustPending = 0;
  c.crtc.lastRasterOfRow = 0;
  c.crtc.hsyncActive = 0;
  c.crtc.horizontalCount = 0;
  c.crtc.monitorSyncDelay = 0;
  c.monitor.beamCycle = 0;
  c.crtc.hsyncCountdown = 16;
  c.crtc.vsyncLines = 16;
  for (int& slot : c.crtc.CrtcRegisters) slot = -1;
  c.videoClock = {};
  c.videoClock.reached = c.processorCycles;
  c.videoClock.deadline = c.processorCycles;
  forgetLineSchedule(c);
}

void writeCrtcPort(Cpc& c, uint16_t port, uint8_t value) {
  switch (port & 0xBF00) {
    case 0xBC00:
      c.crtc.crtcSelectedRegister = value & 0x1F;
      break;
    case 0xBD00: {
      int& stored = c.crtc.CrtcRegisters[c.crtc.crtcSelectedRegister];
      const int masked = value & kRegisterMasks[c.crtc.crtcSelectedRegister];
      // R0 to R3 time the line: the recorded lines no longer repeat.
      if (c.crtc.crtcSelectedRegister < 4 && stored != masked) forgetLineSchedule(c);
      stored = masked;
      if (c.crtc.crtcSelectedRegister == 12) {
        c.crtc.startAddressBase =
            static_cast<uint32_t>(((value & 0x30) << 1) | (value & 0x0F)) << 8;
      }
      break;
    }
    default:
      break;
  }
}

void setCrtcType(Cpc& c, int type) {
  c.crtc.crtcType = type == kCrtcType0 || type == kCrtcType1 ? type : kCrtcTypeDefault;
}

int readCrtcPort(Cpc& c, uint16_t port) {
  switch (port & 0xBF00) {
    case 0xBF00:
      return kCrtcTypes[c.crtc.crtcType].readRegister(c, c.crtc.crtcSelectedRegister);
    case 0xBE00:
      return kCrtcTypes[c.crtc.crtcType].readStatus(c);
    default:
      return 255;
  }
}

namespace {

// Draws a run of cells of one line, over which nothing but the character counter changes.
// The two renderers take a run whose addresses follow each other two by two (no wrap of the
// counter, no carry out of MA7..MA0 into the raster bits) in one call; any other cell is
// drawn on its own.
void drawRun(Cpc& c, int x, int y, int firstCount, int cells) {
  const int blank = c.monitor.monitorLine < kBlankLines;
  const int address = videoAddress(c, firstCount);
  const bool consecutive =
      address < 0 || (firstCount + cells <= 256 && (address & 0x7FF) + 2 * (cells - 1) < 0x800);
  if (consecutive && c.drawCrtcCell == drawNormalCell) {
    drawNormalRun(c, x, y, address, cells, blank);
  } else if (consecutive && c.drawCrtcCell == drawSmallCell) {
    drawSmallRun(c, x, y, address, cells, blank);
  } else {
    for (int k = 0; k < cells; k++) {
      c.drawCrtcCell(c, x + 8 * k, y, videoAddress(c, (firstCount + k) & 0xFF), blank);
    }
  }
}

// Cycles of the monitor's sync that end short of its flyback.
void stepMonitorSync(Cpc& c, int cycles) {
  if (c.crtc.hsyncPhase < 2) {
    const int up = std::min(cycles, 2 - c.crtc.hsyncPhase);
    c.crtc.hsyncPhase += up;
    cycles -= up;
  }
  if (c.crtc.hsyncPhase == 2) {
    c.crtc.monitorSyncDelay = (c.crtc.monitorSyncDelay - cycles) & 0xFF;
  } else {
    c.crtc.hsyncPhase += cycles;
  }
}

// Cycles from the character count to the next that starts a line or matches R1 or R2.
int cyclesToCountMatch(const int* r, int count) {
  int plain = r[0] >= 0 ? (r[0] - count) & 0xFF : 255;
  if (r[1] >= 0) plain = std::min(plain, ((r[1] - count - 1) & 0xFF));
  if (r[2] >= 0) plain = std::min(plain, ((r[2] - count - 1) & 0xFF));
  return plain;
}

// How many cycles from now are plain steps of the beam: no line start, no match with R1 or
// R2 (countPlain of them at most), no end of a sync or flyback of the monitor, no start of a
// picture line and no wrap of the monitor's line count. Such cycles only count, and draw if
// the beam draws.
int plainCycles(Cpc& c, int countPlain, int beam, uint32_t syncCountdown, int x, bool drawing) {
  int plain = countPlain;
  if (syncCountdown - 1 < static_cast<uint32_t>(plain)) plain = static_cast<int>(syncCountdown - 1);
  // Up to the monitor's flyback: the phase steps up to 2, then the delay counts down to 0.
  if (c.crtc.hsyncActive && c.crtc.hsyncPhase < 3) {
    plain = std::min(plain, 2 - c.crtc.hsyncPhase + ((c.crtc.monitorSyncDelay - 1) & 0xFF));
  }
  if (drawing) return std::min(plain, (kPictureWidth - x) >> 3);
  if (c.monitor.monitorLine == kMonitorLines) return 0;
  return std::min(plain, (kRetraceCycles - beam - 1) & 0xFF);
}

constexpr int kLastFollowedPictureLine = kPictureLines - 3;  // two picture-line starts fit in a line
constexpr int kLastFollowedMonitorLine = kMonitorLines - 2;  // one flyback fits in a line

// Which record a line starting here may follow, or -1. In the picture the beam starts at
// most two picture lines (a flyback and a wrap of its cycle count) and stays above the
// bottom; below it, the monitor line cannot reach the one that restarts the picture. Either
// way the monitor's line count does not reach its wrap. The first picture line, and the lines
// near these limits, step on their own.
int lineKind(Cpc& c, int y) {
  const int line = c.monitor.monitorLine;
  if (line > kLastFollowedMonitorLine) return -1;
  if (y >= 1 && y <= kLastFollowedPictureLine) return 0;
  if (y >= kPictureLines && (line < kBlankLines - 1 || line > kBlankLines)) return 1;
  return -1;
}

LinePosition currentPosition(Cpc& c, int beam, uint32_t syncCountdown, int x) {
  return {beam, syncCountdown, c.crtc.hsyncActive, c.crtc.hsyncPhase, c.crtc.monitorSyncDelay, x};
}

// The sync ends of lines that repeat are where the plan looks ahead for the interrupt.
void finishRecord(LineSchedule& s, const LinePosition& end) {
  s.endAction[s.length] = static_cast<uint16_t>(s.actionCount);
  s.ready = end == s.at[0];
  int syncEnds = 0;
  s.syncEndStep = 0;
  for (int k = 0; k < s.actionCount; k++) {
    if (s.actions[k].kind != kSyncEnd) continue;
    syncEnds += 1;
    s.syncEndStep = s.actions[k].step;
  }
  if (syncEnds != 1) s.syncEndStep = 0;
}

// At the character count's restart: a recorded line that came back to its first state is
// ready, and the new line follows the record of its kind, records itself, or steps on its own.
void beginLine(Cpc& c, int r0, int beam, uint32_t syncCountdown, int x, int y) {
  const LinePosition position = currentPosition(c, beam, syncCountdown, x);
  LineSchedule* s = c.lineSchedule;
  if (s->recording) finishRecord(*s, position);
  s->recording = 0;
  s->replaying = 0;
  const int kind = lineKind(c, y);
  if (kind < 0) return;
  s = c.lineSchedule = &c.lineSchedules[kind];
  if (s->ready && position == s->at[0]) {
    s->replaying = 1;
    return;
  }
  s->ready = 0;
  s->recording = 1;
  s->length = r0 + 1;
  s->actionCount = 0;
}

void recordPosition(Cpc& c, int count, int beam, uint32_t syncCountdown, int x) {
  LineSchedule& s = *c.lineSchedule;
  s.at[count] = currentPosition(c, beam, syncCountdown, x);
  s.endAction[count] = static_cast<uint16_t>(s.actionCount);
  s.firstAction[count + 1] = static_cast<uint16_t>(s.actionCount);
}

void recordAction(Cpc& c, LineActionKind kind, int step) {
  LineSchedule& s = *c.lineSchedule;
  s.actions[s.actionCount++] = {kind, 0, static_cast<uint16_t>(step), 0, 0};
}

// A cell right after the cells of the last action extends its run.
void recordDraw(Cpc& c, int step, int x, int count) {
  LineSchedule& s = *c.lineSchedule;
  if (s.actionCount) {
    LineAction& last = s.actions[s.actionCount - 1];
    if (last.kind == kDraw && last.step + last.cells == step) {
      last.cells += 1;
      s.firstAction[step] = static_cast<uint16_t>(s.actionCount - 1);
      return;
    }
  }
  s.actions[s.actionCount++] = {kDraw, static_cast<uint8_t>(count), static_cast<uint16_t>(step), 1,
                                static_cast<int16_t>(x)};
}

// Runs the recorded effects of steps from + 1 to to of the followed line.
void replaySteps(Cpc& c, int from, int to, int& y) {
  const LineSchedule& s = *c.lineSchedule;
  for (int k = s.firstAction[from + 1]; k < s.endAction[to]; k++) {
    const LineAction& a = s.actions[k];
    switch (a.kind) {
      case kLineStart: startLine(c); break;
      case kDisplayEnd: c.crtc.horizontalDisplay = 0; break;
      case kFlyback: c.monitor.monitorLine += 1; break;
      case kSyncEnd: endHorizontalSync(c); break;
      case kPictureLine: y += 1; break;
      case kDraw: {
        const int first = std::max<int>(a.step, from + 1);
        const int last = std::min(a.step + a.cells - 1, to);
        const int skipped = first - a.step;
        drawRun(c, a.x + 8 * skipped, y, a.firstCount + skipped, last - first + 1);
        break;
      }
    }
  }
}

// The counters that change at every cycle are kept in locals during a call; the steps that
// run a few times a line work on the globals. Runs of plain cycles are taken in one step.
void runCycles(Cpc& c, int cycles) {
  int beam = c.monitor.beamCycle;
  int count = c.crtc.horizontalCount;
  uint32_t syncCountdown = static_cast<uint32_t>(c.crtc.hsyncCountdown);
  int x = c.monitor.rasterX;
  int y = c.monitor.rasterY;
  // No register changes while the video catches up.
  const int r[3] = {c.crtc.CrtcRegisters[0], c.crtc.CrtcRegisters[1], c.crtc.CrtcRegisters[2]};
  while (cycles > 0) {
    if (count == 0 && r[0] >= 0) beginLine(c, r[0], beam, syncCountdown, x, y);
    LineSchedule& schedule = *c.lineSchedule;
    if (schedule.replaying) {
      const int steps = std::min(cycles, schedule.length - count);
      replaySteps(c, count, count + steps, y);
      cycles -= steps;
      count = (count + steps) % schedule.length;
      const LinePosition& at = schedule.at[count];
      beam = at.beam;
      syncCountdown = at.syncCountdown;
      x = at.x;
      c.crtc.hsyncActive = at.hsyncActive;
      c.crtc.hsyncPhase = at.hsyncPhase;
      c.crtc.monitorSyncDelay = at.monitorSyncDelay;
      continue;
    }
    const bool drawing = y && x < kPictureWidth;
    int plain = 0;
    if (schedule.recording) {
      recordPosition(c, count, beam, syncCountdown, x);
    } else {
      plain = std::min(
          cycles, plainCycles(c, cyclesToCountMatch(r, count), beam, syncCountdown, x, drawing));
    }
    if (plain) {
      if (drawing) {
        drawRun(c, x, y, (count + 1) & 0xFF, plain);
        x += 8 * plain;
      }
      beam = (beam + plain) & 0xFF;
      count = (count + plain) & 0xFF;
      syncCountdown -= static_cast<uint32_t>(plain);
      if (c.crtc.hsyncActive) stepMonitorSync(c, plain);
      cycles -= plain;
      continue;
    }
    const bool recording = schedule.recording;
    const int step = count + 1;
    cycles -= 1;
    beam = (beam + 1) & 0xFF;
    const int previousCount = count;
    count = (count + 1) & 0xFF;
    if (previousCount == r[0]) {
      count = 0;
      startLine(c);
      if (recording) recordAction(c, kLineStart, step);
    }
    if (count == r[1]) {
      c.crtc.horizontalDisplay = 0;
      if (recording) recordAction(c, kDisplayEnd, step);
    }
    if (c.crtc.hsyncActive && runMonitorSync(c)) {
      beam = 0;
      if (recording) recordAction(c, kFlyback, step);
    }
    // Wraps rather than overflows while no sync restarts it.
    if (--syncCountdown == 0) {
      endHorizontalSync(c);
      if (recording) recordAction(c, kSyncEnd, step);
    }
    if (count == r[2]) syncCountdown = static_cast<uint32_t>(startHorizontalSync(c));
    if (y && x < kPictureWidth) {
      drawRun(c, x, y, count, 1);
      if (recording) recordDraw(c, step, x, count);
      x += 8;
      continue;
    }
    if (beam == kRetraceCycles) {
      const int previousY = y;
      if (startPictureLine(c, x, y)) continue;
      if (recording && y != previousY) recordAction(c, kPictureLine, step);
    }
    if (c.monitor.monitorLine == kMonitorLines) c.monitor.monitorLine = 0;
  }
  c.monitor.beamCycle = beam;
  c.crtc.horizontalCount = count;
  c.crtc.hsyncCountdown = static_cast<int>(syncCountdown);
  c.monitor.rasterX = x;
  c.monitor.rasterY = y;
}

// The screen bytes that cells may still fetch before the budget's last cycle: bits 11 to 13
// are those of the raster lines from this one on for rasterLines - 1 more (the plan stops at
// a new character row), the 16 KiB blocks those of the first and the last count (a carry out
// of MA11 moves on by one block at most). Raster lines 8 and up reach every block.
void watchScreenBytes(Cpc& c, int rasterLines) {
  const int raster = c.crtc.rasterCount;
  const bool thisLineOnly = rasterLines == 1;
  if (!c.crtc.verticalDisplay || (thisLineOnly && !c.crtc.horizontalDisplay)) {
    c.videoClock.watchSpan = 0;
  } else if (raster + rasterLines > 8) {
    c.videoClock.watchLow = 0;
    c.videoClock.watchSpan = ~0u;
    c.videoClock.watchRasters = 0xFF;
  } else {
    c.videoClock.watchRasters = ((1u << rasterLines) - 1) << raster;
    const uint32_t first = rowAddress(c, 0) >> 14;
    const uint32_t last = rowAddress(c, 255) >> 14;
    c.videoClock.watchLow = std::min(first, last) << 14;
    c.videoClock.watchSpan = (std::max(first, last) - std::min(first, last) + 1) << 14;
  }
}

// The gate array's counters as a horizontal sync end finds them.
struct SyncEndState {
  int lineCounter;
  int resyncCountdown;
  int frameEndDelay;
  int frameEndCountdown;
};

// Whether a horizontal sync end raises or withdraws the interrupt request or ends the frame;
// when it does not, the state steps past it as endHorizontalSync would.
bool changesWhatTheProcessorSees(SyncEndState& s) {
  const bool frameEnd = s.frameEndDelay <= 1 && s.frameEndCountdown == 1;
  const bool resync = s.resyncCountdown == 1;
  if (frameEnd || resync || s.lineCounter + 1 == 52) return true;
  if (s.frameEndDelay) s.frameEndDelay -= 1;
  if (!s.frameEndDelay && s.frameEndCountdown) s.frameEndCountdown -= 1;
  if (s.resyncCountdown) s.resyncCountdown -= 1;
  s.lineCounter += 1;
  return false;
}

// The first cycle, counted from now, at which the processor could see a change: a line
// start (the vertical sync output) or a horizontal sync end that changes the interrupt
// request or ends the frame. Before the line start at most two syncs end: the one running
// now, when its countdown does, and one that starts at the next match with R2 and lasts its
// width; the plan stops short of the match after that.
int nextVisibleCycle(Cpc& c) {
  const int* r = c.crtc.CrtcRegisters;
  const int count = c.crtc.horizontalCount;
  uint32_t next = kLongestVideoLag;
  if (r[0] >= 0) next = std::min(next, static_cast<uint32_t>(((r[0] - count) & 0xFF) + 1));
  SyncEndState state = {c.gateArray.gateArrayLineCounter, c.gateArray.interruptResyncCountdown,
                        c.gateArray.frameEndDelay, c.gateArray.frameEndCountdown};
  const uint32_t start = r[2] >= 0 ? static_cast<uint32_t>(((r[2] - count - 1) & 0xFF) + 1) : ~0u;
  const uint32_t end = static_cast<uint32_t>(c.crtc.hsyncCountdown);
  if (end != 0 && end <= start && end < next && changesWhatTheProcessorSees(state)) next = end;
  if (start < next) {
    const int width = r[3] & 0x0F;
    const uint32_t nextEnd = start + static_cast<uint32_t>(width ? width : 16);
    next = std::min(next, start + 255);
    if (nextEnd < next && changesWhatTheProcessorSees(state)) next = nextEnd;
  }
  return static_cast<int>(next);
}

struct VideoPlan {
  int budget;       // cycles from now to c.videoClock.deadline
  int rasterLines;  // the raster lines whose cells the beam fetches before the budget's cycle
};

// While the lines repeat the followed one, its sync end comes at the same step of each line:
// the plan runs over line starts up to the first sync end that the processor would see, or
// to a line start that may change what it reads (the vertical sync, the display) or begin a
// new character row, at most kLongestVideoLag cycles ahead. Inside a character row, with no
// vertical sync and the display staying as it is, a line start changes nothing it can read.
VideoPlan planFollowedLines(Cpc& c, const LineSchedule& s) {
  const int* r = c.crtc.CrtcRegisters;
  SyncEndState state = {c.gateArray.gateArrayLineCounter, c.gateArray.interruptResyncCountdown,
                        c.gateArray.frameEndDelay, c.gateArray.frameEndCountdown};
  const bool readsMayChange = c.crtc.vsyncActive || c.crtc.rowCount == r[7] ||
                              (c.crtc.verticalDisplay && c.crtc.rowCount == r[6]);
  bool rowEnds =
      c.crtc.lastRasterOfRow || c.crtc.adjustCountdown || c.crtc.adjustPending || readsMayChange;
  int raster = c.crtc.rasterCount;
  const bool syncEndsBeforeLineStart = s.syncEndStep < s.length;
  for (int lines = 1, base = -c.crtc.horizontalCount;; lines++, base += s.length) {
    const int syncEnd = base + s.syncEndStep;
    const int lineStart = base + s.length;
    if (syncEndsBeforeLineStart && syncEnd > 0 && changesWhatTheProcessorSees(state)) {
      return {std::min(syncEnd, kLongestVideoLag), lines};
    }
    if (lineStart >= kLongestVideoLag) return {kLongestVideoLag, lines};
    if (rowEnds || (!syncEndsBeforeLineStart && changesWhatTheProcessorSees(state))) {
      return {lineStart, lines};
    }
    raster = (raster + 1) & 0x1F;
    rowEnds = raster == r[9];
  }
}

}  // namespace

void catchUpVideo(Cpc& c) {
  const int cycles = static_cast<int>(c.processorCycles - c.videoClock.reached);
  c.videoClock.reached = c.processorCycles;
  if (cycles) runCycles(c, cycles);
  const LineSchedule& s = *c.lineSchedule;
  const VideoPlan plan =
      s.replaying && s.syncEndStep ? planFollowedLines(c, s) : VideoPlan{nextVisibleCycle(c), 1};
  c.videoClock.deadline = c.processorCycles + static_cast<uint32_t>(plan.budget);
  watchScreenBytes(c, plan.rasterLines);
}

void syncVideo(Cpc& c) {
  catchUpVideo(c);
  c.videoClock.deadline = c.processorCycles;
}

void advanceVideo(Cpc& c, int cycles) {
  c.processorCycles += static_cast<uint32_t>(cycles);
  catchUpVideo(c);
}
