// The printer port: 7-bit characters recorded for the host, which appends them to its file.
#include "bus/ports.h"

// Bit 7 is the strobe.
void printerWrite(Cpc& c, uint8_t value) {
  if (!(value & 0x80)) return;
  const uint8_t character = value & 0x7F;
  if (character == 0x1B) {
    c.printer.escape = 1;
    return;
  }
  if (c.printer.escape) {
    c.printer.escape = 0;
    return;
  }
  CpcEvents& events = c.events;
  if (events.printerOutputCount == kPrinterOutputSize) return;
  events.printerOutput[events.printerOutputCount++] = character;
}
