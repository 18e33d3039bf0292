// The CPC's I/O bus: single-address-bit decoding, the 8255, the keyboard matrix and the printer.
#pragma once
#include <cstdint>

#include "bus/ppi.h"

uint8_t readPort(Cpc& c, uint16_t port);
void writePort(Cpc& c, uint16_t port, uint8_t value);
uint8_t ppiRead(Cpc& c, uint16_t port);
void ppiWrite(Cpc& c, uint16_t port, uint8_t value);

int openPrinterFile(const char* name);
void closePrinterFile();
void printerWrite(uint8_t value);

