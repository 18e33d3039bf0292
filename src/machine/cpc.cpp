/*
 * Port handlers that touch no machine state, whatever the port or value.
 */
#include "machine/cpc.h"

uint8_t readEmptyBus(Cpc&, uint16_t) { return 0xFF; }
void writeEmptyBus(Cpc&, uint16_t, uint8_t) {}
