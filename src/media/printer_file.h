// The printer's paper: the characters the machine printed, appended to a text file.
#pragma once

#include "machine/cpc.h"

// Opens name for appending, after closing the file open before; 1 when it is open.
int openPrinterFile(Cpc& c, const char* name);
// Appends what the machine printed since the last call, or drops it while no file is open.
void writePrinterOutput(Cpc& c);
// Appends what is left and closes the file.
void closePrinterFile(Cpc& c);
