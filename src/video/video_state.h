// The state of the video side of the machine: the CRTC, the monitor, the video's clock and
// its line records, and the renderer's frame buffer and caches, apart from their operations so
// that the machine can hold them.
#pragma once
#include <cstdint>

struct Cpc;

// The CRTC chips fitted to CPCs differ in what the processor reads back and in the length
// of their vertical sync. Without a chosen type the CRTC keeps the machine's first model:
// R12 to R31 read back, bit 5 of &BExx shows the vertical sync, and the vertical sync lasts
// R3's high nibble in lines (0 and 1 give one line).
constexpr int kCrtcType0 = 0;        // HD6845S
constexpr int kCrtcType1 = 1;        // UM6845R
constexpr int kCrtcTypeDefault = 2;  // the first model

// The CRTC 6845: its registers and counters.
struct Crtc {
  int crtcType = kCrtcTypeDefault;  // kept by resetVideo
  int CrtcRegisters[32];  // -1 until written
  int crtcSelectedRegister;
  // MA13..MA12 in bits 14..13, MA11..MA8 in bits 11..8; bit 12 catches the carry out of MA11.
  uint32_t startAddressBase;
  int horizontalCount;        // HCC, 8 bits
  int rasterCount;            // RA, 0..31
  int rowCount;               // VCC, 0..127
  uint32_t rowStartAddress;   // layout of startAddressBase
  int adjustCountdown;        // vertical-adjust lines left
  int lastRasterOfRow;
  int adjustPending;
  int horizontalDisplay;
  int verticalDisplay;
  int vsyncActive;
  int vsyncDone;
  int vsyncLines = 16;
  int hsyncActive;
  int hsyncCountdown = 16;         // counts down every cycle; the sync ends when it reaches 0
  int hsyncPhase;             // position inside the gate array's delayed monitor sync
  int monitorSyncDelay;       // 8 bits
};

// The monitor: where the beam is on the picture.
struct Monitor {
  int monitorLine;    // lines since the last vertical flyback
  int beamCycle;      // cycles since the last horizontal flyback, 8 bits
  int rasterX;        // frame-buffer column of the next cell, 0..384 step 8
  int rasterY;        // frame-buffer line, 0 while waiting for the top of the picture
  int frameComplete;  // a picture is finished; the main loop clears it
};

// The longest the video lags behind, so that a caller can tell when to go turn by turn.
constexpr int kLongestVideoLag = 1024;

struct VideoClock {
  uint32_t reached;   // processorCycles up to which the video has run
  // The video catches up before processorCycles reaches this; reached plans again at the
  // next turn.
  uint32_t deadline;
  // The screen bytes the beam may still fetch before it catches up: offsets of cpcRam from
  // watchLow on for watchSpan bytes whose bits 11 to 13 are a set bit of watchRasters.
  uint32_t watchLow;
  uint32_t watchSpan;
  uint32_t watchRasters;
};

// The beam's and the sync's counters at one character count of a line.
struct LinePosition {
  int beam;
  uint32_t syncCountdown;
  int hsyncActive;
  int hsyncPhase;
  int monitorSyncDelay;
  int x;
  bool operator==(const LinePosition&) const = default;
};

// What a step of a followed line does beyond counting: the effects outside the beam's and
// the sync's own counters, in the order the step has them.
enum LineActionKind : uint8_t {
  kLineStart,     // startLine
  kDisplayEnd,    // the character counter reaches R1
  kFlyback,       // the monitor's horizontal flyback
  kSyncEnd,       // endHorizontalSync
  kPictureLine,   // the beam starts the next picture line
  kDraw,          // cells steps step.. step + cells - 1 draw, from x and firstCount on
};

struct LineAction {
  LineActionKind kind;
  uint8_t firstCount;
  uint16_t step;  // steps of a line are numbered 1 (into count 1) to R0 + 1 (into count 0)
  uint16_t cells;
  int16_t x;
};

// A line that ends in the state it started from is followed by lines that repeat it: its
// steps are recorded once, cycle by cycle, then replayed without the search for the next
// event, until a register of the line's timing changes. A record is kept for each kind of
// line whose steps cannot take other branches than the recorded ones (see lineKind).
struct LineSchedule {
  int recording;  // the current line records its steps from its start
  int ready;      // the record describes a line that repeats
  int replaying;  // the current line follows the record
  int length;                   // R0 + 1 steps
  int syncEndStep;              // the step of the line's one sync end, or 0
  LinePosition at[256];         // the counters at each character count
  uint16_t firstAction[257];    // the first action of each step, or the draw run holding it
  uint16_t endAction[257];      // after the last action of each step
  int actionCount;
  LineAction actions[1536];     // six effects a step at most
};
// Lines that draw a picture line, and lines below the picture that draw nothing.
constexpr int kLineKinds = 2;

constexpr int kFrameWidth = 768;
constexpr int kFrameHeight = 544;

// The renderer that advanceVideo calls for each visible microsecond: x 0..376 step 8,
// y 1..272, address < 0 for border, blank 0/1.
using CellRenderer = void (*)(Cpc& c, int x, int y, int address, int blank);

// What decided the pixels of each cell of the picture's 272 lines when it was last painted:
// a cell drawn again from the same source is left as it is, so a still picture costs a
// comparison instead of pixel stores. The source is kept in two parts, the colours and the
// two screen bytes as they lie in memory, so that a whole run is compared with a few wide
// operations. The bytes of a blank or border cell are never looked at: its colours differ
// from any screen cell's.
struct DrawnCells {
  uint64_t colours[272][48];
  uint8_t bytes[272][96];
};
