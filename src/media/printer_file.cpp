#include "media/printer_file.h"

#include <cstdio>

namespace {

std::FILE* printerFile = nullptr;

}  // namespace

int openPrinterFile(Cpc& c, const char* name) {
  closePrinterFile(c);
  printerFile = std::fopen(name, "a");
  return printerFile != nullptr;
}

// Flushed each time, so that the file is whole up to the last frame whatever ends the run.
void writePrinterOutput(Cpc& c) {
  CpcEvents& events = c.events;
  if (events.printerOutputCount == 0) return;
  if (printerFile) {
    std::fwrite(events.printerOutput, 1, events.printerOutputCount, printerFile);
    std::fflush(printerFile);
  }
  events.printerOutputCount = 0;
}

void closePrinterFile(Cpc& c) {
  writePrinterOutput(c);
  if (!printerFile) return;
  std::fclose(printerFile);
  printerFile = nullptr;
}
