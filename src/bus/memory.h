// CPC memory, the gate array's write-only registers, ROM loading and the Multiface II.
#pragma once
#include <cstdint>

#include "machine/cpc.h"

// The ROM images, one set for the machine: the lower ROM and the 256 upper ROM slots.
extern uint8_t lowerRom[kBlockSize];
extern uint8_t upperRoms[256][kBlockSize];

extern const uint32_t HardwareColourTable[32];
extern const uint32_t GreyLevelTable[32];

void gateArrayWrite(uint8_t value);
void selectUpperRom(uint8_t value);
void rebuildMemoryMap();
void multifaceSnoop(uint16_t port, uint8_t value);
// Loads the lower ROM and the 256 upper ROM slots (an empty name repeats slot 0), or the
// Multiface ROM; 1 on success. On failure romNotRead names the file that could not be read
// or is shorter than its ROM (16 KiB, 8 KiB for the Multiface).
constexpr int kRomPathSize = 256;
int loadRomImages(const char* lowerPath, const char (*upperPaths)[kRomPathSize]);
int loadMultifaceRomImage(const char* path);
extern const char* romNotRead;
