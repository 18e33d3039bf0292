// What the machine leaves for the host to act on between runs: the machine only records, the
// host reads the record after a run and shows or writes what it says.
#pragma once
#include <cstdint>

// More than a frame's worth of the printer port at its fastest (an OUT every 4 microseconds),
// as the host takes the characters once a frame.
constexpr int kPrinterOutputSize = 8192;

struct CpcEvents {
  // ---- bus, video and sound ----
  // The characters printed since the host last took them; a full record drops the next ones.
  uint8_t printerOutput[kPrinterOutputSize]{};
  int printerOutputCount = 0;
};
