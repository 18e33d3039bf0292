// Z80 memory and control flow as the host services use them.
#pragma once
#include <cstdint>

struct Cpc;

// ROM configuration bits: the upper ROM off, or both.
constexpr int kUpperRomOff = 0x08;
constexpr int kBothRomsOff = 0x0C;

// Pages the ROMs named by mask out so that reads of their ranges see RAM (the screen at
// 0xC000); gives the configuration to restore. The interrupt-counter bit is never written, so
// switching does not delay the next interrupt, and the saved byte is put back as it was.
int switchRomsOff(Cpc& c, int mask);
void restoreRoms(Cpc& c, int saved);

// Pops PC from the stack exactly as RET does (SP + 2, no flags changed).
void returnToCaller(Cpc& c);

// Low byte first, addresses wrapping at 0xFFFF.
uint16_t readMemoryWord(Cpc& c, uint16_t address);
void writeMemoryWord(Cpc& c, uint16_t address, uint16_t value);
