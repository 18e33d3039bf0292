// The CPC's I/O bus: single-address-bit decoding, the 8255, the keyboard matrix and the printer.
#pragma once
#include <cstdint>

#include "bus/ppi.h"

uint8_t readPort(Cpc& c, uint16_t port);
void writePort(Cpc& c, uint16_t port, uint8_t value);
uint8_t ppiRead(Cpc& c, uint16_t port);
void ppiWrite(Cpc& c, uint16_t port, uint8_t value);

// A byte on the printer port: a strobed character goes to events.printerOutput.
void printerWrite(Cpc& c, uint8_t value);

