// The CRTC 6845 and the gate array's timing: syncs, the 300 Hz interrupt, the monitor model.
#pragma once
#include <cstdint>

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
extern Crtc crtc;

// The monitor: where the beam is on the picture.
struct Monitor {
  int monitorLine;    // lines since the last vertical flyback
  int beamCycle;      // cycles since the last horizontal flyback, 8 bits
  int rasterX;        // frame-buffer column of the next cell, 0..384 step 8
  int rasterY;        // frame-buffer line, 0 while waiting for the top of the picture
  int frameComplete;  // a picture is finished; the main loop clears it
};
extern Monitor monitor;

void resetVideo();
// 0 or 1 fit that type of CRTC; any other number the first model.
void setCrtcType(int type);
void writeCrtcPort(uint16_t port, uint8_t value);
int readCrtcPort(uint16_t port);
void advanceVideo(int cycles);
