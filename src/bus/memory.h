// CPC memory, the gate array's write-only registers, ROM loading and the Multiface II.
#pragma once
#include <cstdint>

#include "machine/cpc.h"

// The one ROM set's images by their old names.
inline constexpr auto& lowerRom = romSet.lower;
inline constexpr auto& upperRoms = romSet.upper;

extern const uint32_t HardwareColourTable[32];
extern const uint32_t GreyLevelTable[32];

void gateArrayWrite(Cpc& c, uint8_t value);
void selectUpperRom(Cpc& c, uint8_t value);
void rebuildMemoryMap(Cpc& c);
void multifaceSnoop(Cpc& c, uint16_t port, uint8_t value);
// Loads the lower ROM and the 256 upper ROM slots (an empty name repeats slot 0), or the
// Multiface ROM; 1 on success. On failure romNotRead names the file that could not be read
// or is shorter than its ROM (16 KiB, 8 KiB for the Multiface).
constexpr int kRomPathSize = 256;
int loadRomImages(Cpc& c, const char* lowerPath, const char (*upperPaths)[kRomPathSize]);
int loadMultifaceRomImage(Cpc& c, const char* path);
extern const char* romNotRead;
