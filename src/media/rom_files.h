// The ROM files that the settings name, read into the process's one ROM set, which the
// machine is handed.
#pragma once
#include <cstdint>

#include "machine/cpc.h"

extern RomSet romSet;
inline constexpr auto& lowerRom = romSet.lower;
inline constexpr auto& upperRoms = romSet.upper;

// A load's outcome: loaded 1 on success; else 0, and notRead names the file that could not be
// read or is shorter than its ROM (16 KiB, 8 KiB for the Multiface).
struct RomLoad {
  int loaded;
  const char* notRead;
};

// Loads the lower ROM and the 256 upper ROM slots (an empty name repeats slot 0), or the
// Multiface ROM.
constexpr int kRomPathSize = 256;
RomLoad loadRomImages(Cpc& c, const char* lowerPath, const char (*upperPaths)[kRomPathSize]);
RomLoad loadMultifaceRomImage(Cpc& c, const char* path);
