// The CRTC 6845 and the gate array's timing: syncs, the 300 Hz interrupt, the monitor model.
#pragma once
#include <cstdint>

extern int CrtcRegisters[32];  // -1 until written
extern int crtcSelectedRegister;
extern int gateArrayLineCounter;
extern int frameComplete;
extern int vsyncActive;
extern int activeScreenMode;

void resetVideo();
void writeCrtcPort(uint16_t port, uint8_t value);
int readCrtcPort(uint16_t port);
void advanceVideo(int cycles);

// The installed renderer: x 0..376 step 8, y 1..272, address < 0 for border, blank 0/1.
using CellRenderer = void (*)(int x, int y, int address, int blank);
extern CellRenderer drawCrtcCell;
