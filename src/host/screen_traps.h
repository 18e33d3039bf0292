// Host traps ED 01 to ED 0A: screens, windows, changed areas and memory blocks packed and
// unpacked for CPC programs, and the bitmap import.
#pragma once
#include <cstdint>

#include "host/packed_screen.h"

struct Cpc;

int packScreenTrap(Cpc& c);        // ED 01
int packWindowTrap(Cpc& c);        // ED 02
int unpackScreenTrap(Cpc& c);      // ED 03
int unpackWindowTrap(Cpc& c);      // ED 04
int packFirstChangesTrap(Cpc& c);  // ED 05
int packBlockTrap(Cpc& c);         // ED 06
int unpackBlockTrap(Cpc& c);       // ED 07
int packNextChangesTrap(Cpc& c);   // ED 08
int setReferenceTrap(Cpc& c);      // ED 09
int importBitmapTrap(Cpc& c);      // ED 0A
int setPackingOptionsTrap(Cpc& c); // ED 0B

// The bitmap import of the picture at path with the options' text, into screen memory and
// the inks of the current mode. Nothing happens when the picture cannot be read, in mode 3,
// or while an import is running already.
void importBitmap(Cpc& c, const char* path, const char* optionText);
