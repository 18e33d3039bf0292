// CPC memory, the gate array's write-only registers, ROM images and the Multiface II.
#pragma once
#include <cstdint>

#include "machine/cpc.h"

extern const uint32_t HardwareColourTable[32];
extern const uint32_t GreyLevelTable[32];

void gateArrayWrite(Cpc& c, uint8_t value);
void selectUpperRom(Cpc& c, uint8_t value);
void rebuildMemoryMap(Cpc& c);
void multifaceSnoop(Cpc& c, uint16_t port, uint8_t value);
// The 16 KiB image of an upper ROM file of count bytes, after its AMSDOS header if it has
// one; nullptr when the file is too short for it.
constexpr int kAmsdosHeaderSize = 128;
const uint8_t* upperRomImage(const uint8_t* data, long count);
