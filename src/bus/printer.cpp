// The printer port: 7-bit characters appended to a text file.
#include <cstdio>

#include "bus/ports.h"

namespace {

FILE* printerFile = nullptr;
int printerEscape = 0;

}  // namespace

int openPrinterFile(const char* name) {
  closePrinterFile();
  printerFile = std::fopen(name, "a");
  return printerFile != nullptr;
}

void closePrinterFile() {
  if (!printerFile) return;
  std::fclose(printerFile);
  printerFile = nullptr;
}

// Bit 7 is the strobe. An ESC and the character after it are a printer command, not text.
void printerWrite(uint8_t value) {
  if (!(value & 0x80)) return;
  int c = value & 0x7F;
  if (c == 0x1B) {
    printerEscape = 1;
    return;
  }
  if (printerEscape) {
    printerEscape = 0;
    return;
  }
  if (!printerFile) return;
  std::fputc(c, printerFile);
  std::fflush(printerFile);
}
