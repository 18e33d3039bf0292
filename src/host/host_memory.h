// Z80 memory and control flow as the host services use them.
#pragma once
#include <cstdint>

// Pages the upper ROM out so that reads of 0xC000-0xFFFF see RAM; gives the ROM
// configuration to restore. The interrupt-counter bit of the configuration byte is not
// written again, so switching does not delay the next interrupt.
int switchUpperRomOff();
void restoreUpperRom(int saved);

// Pops PC from the stack exactly as RET does (SP + 2, no flags changed).
void returnToCaller();

// Low byte first, addresses wrapping at 0xFFFF.
uint16_t readMemoryWord(uint16_t address);
void writeMemoryWord(uint16_t address, uint16_t value);
