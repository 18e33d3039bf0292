// The CRTC 6845 and the gate array's timing: syncs, the 300 Hz interrupt, the monitor model.
#pragma once
#include <cstdint>

extern int CrtcRegisters[32];  // -1 until written
extern int crtcSelectedRegister;
extern int gateArrayLineCounter;
extern int frameComplete;
extern int vsyncActive;
extern int activeScreenMode;

// MA13..MA12 in bits 14..13, MA11..MA8 in bits 11..8; bit 12 catches the carry out of MA11.
extern uint32_t startAddressBase;

// CRTC counters.
extern int horizontalCount;        // HCC, 8 bits
extern int rasterCount;            // RA, 0..31
extern int rowCount;               // VCC, 0..127
extern uint32_t rowStartAddress;   // layout of startAddressBase
extern int adjustCountdown;        // vertical-adjust lines left
extern int lastRasterOfRow;
extern int adjustPending;
extern int horizontalDisplay;
extern int verticalDisplay;
extern int vsyncDone;
extern int vsyncLines;
extern int hsyncActive;
extern int hsyncCountdown;         // counts down every cycle; the sync ends when it reaches 0
extern int hsyncPhase;             // position inside the gate array's delayed monitor sync
extern int monitorSyncDelay;       // 8 bits

// Gate-array timing.
extern int interruptResyncCountdown;
extern int frameEndDelay;
extern int frameEndCountdown;

// Monitor model.
extern int monitorLine;  // lines since the last vertical flyback
extern int beamCycle;    // cycles since the last horizontal flyback, 8 bits
extern int rasterX;      // frame-buffer column of the next cell, 0..384 step 8
extern int rasterY;      // frame-buffer line, 0 while waiting for the top of the picture

void resetVideo();
void writeCrtcPort(uint16_t port, uint8_t value);
int readCrtcPort(uint16_t port);
void advanceVideo(int cycles);

// The installed renderer: x 0..376 step 8, y 1..272, address < 0 for border, blank 0/1.
using CellRenderer = void (*)(int x, int y, int address, int blank);
extern CellRenderer drawCrtcCell;
