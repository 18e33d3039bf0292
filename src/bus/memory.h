// CPC memory, the gate array's write-only registers, ROM loading and the Multiface II.
#pragma once
#include <cstdint>

constexpr int kBlockSize = 16384;
constexpr int kRamBlocks = 36;  // 576 KiB: the 6128's 128 KiB plus the 512 KiB expansion

extern uint8_t cpcRam[kRamBlocks * kBlockSize];
extern uint8_t lowerRom[kBlockSize];
extern uint8_t upperRoms[256][kBlockSize];
extern uint8_t multifaceMemory[kBlockSize];  // 8 KiB ROM then 8 KiB RAM

struct MemoryMap {
  uint8_t* readPages[4];
  uint8_t* writePages[4];
};
extern MemoryMap memoryMap;

struct GateArray {
  int selectedPen;
  int penInks[32];
  uint32_t penColours[32];  // 0x00RRGGBB; pen 16 is the border
  // Counts, for each screen mode, the changes of the pens it draws with (16, 4, 2 and 16 of
  // them), so the renderer can tell a picture whose colours are unchanged: the firmware's
  // flashing pens 14 and 15 leave a mode 1 picture alone. Whatever changes penColours counts
  // here too.
  uint32_t inkChanges[4];
  int romConfigByte;
  int requestedScreenMode;
  int ramConfig;
  int ramBank;
  int upperRomNumber;
  int multifacePaged;
  int monitorType;  // 0 colour, 1 grey, 2 green, 3 yellow
  // Timing: the interrupt line counter (0..52) and the monitor sync it drives.
  int gateArrayLineCounter;
  int interruptResyncCountdown;
  int frameEndDelay;
  int frameEndCountdown;
  int activeScreenMode;  // the mode the renderer draws, latched at each horizontal sync end
};
extern GateArray gateArray;

// What is plugged into the expansion port, copied from the settings when they are read.
struct ExpansionPort {
  int ramExpansion;      // the 512 KiB expansion
  int printerEnabled;    // a printer on the printer port
  int multifaceEnabled = 1;  // the Multiface II, fitted unless the settings say not
};
extern ExpansionPort expansionPort;

extern const uint32_t HardwareColourTable[32];
extern const uint32_t GreyLevelTable[32];

void gateArrayWrite(uint8_t value);
void selectUpperRom(uint8_t value);
void rebuildMemoryMap();
void multifaceSnoop(uint16_t port, uint8_t value);
// Loads the lower ROM and the 256 upper ROM slots (an empty name repeats slot 0), or the
// Multiface ROM; 1 on success. On failure romNotRead names the file that could not be read
// or is shorter than its ROM (16 KiB, 8 KiB for the Multiface).
constexpr int kRomPathSize = 256;
int loadRomImages(const char* lowerPath, const char (*upperPaths)[kRomPathSize]);
int loadMultifaceRomImage(const char* path);
extern const char* romNotRead;
