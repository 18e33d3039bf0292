// The 8255 PPI: its ports and latches (ppi), and the keyboard matrix it scans
// (KeyboardMatrix: 16 lines of 8 keys, a 0 bit meaning pressed; line 15 mask 0xFF stands for
// no key). Both are part of the machine.
#pragma once
#include "machine/cpc.h"
