#include "media/printer_file.h"

#include <cstdio>

#include "shell/session.h"

int openPrinterFile(Cpc& c, const char* name) {
  std::FILE*& printerFile = sessionOf(c).media.printerFile;
  closePrinterFile(c);
  printerFile = std::fopen(name, "a");
  return printerFile != nullptr;
}

// Flushed each time, so that the file is whole up to the last frame whatever ends the run.
void writePrinterOutput(Cpc& c) {
  std::FILE*& printerFile = sessionOf(c).media.printerFile;
  CpcEvents& events = c.events;
  if (events.printerOutputCount == 0) return;
  if (printerFile) {
    std::fwrite(events.printerOutput, 1, events.printerOutputCount, printerFile);
    std::fflush(printerFile);
  }
  events.printerOutputCount = 0;
}

void closePrinterFile(Cpc& c) {
  std::FILE*& printerFile = sessionOf(c).media.printerFile;
  writePrinterOutput(c);
  if (!printerFile) return;
  std::fclose(printerFile);
  printerFile = nullptr;
}
