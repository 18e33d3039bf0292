// The state of the bus side of the machine: memory and its map, the gate array, the
// expansion port and the 8255, apart from their operations so that the machine can hold them.
#pragma once
#include <cstdint>

constexpr int kBlockSize = 16384;
constexpr int kRamBlocks = 36;  // 576 KiB: the 6128's 128 KiB plus the 512 KiB expansion

// The ROM images: the lower ROM and the 256 upper ROM slots (the slots left empty by the
// settings repeat slot 0). One set is loaded for the process, above the machine, which only
// points at it.
struct RomSet {
  uint8_t lower[kBlockSize];
  uint8_t upper[256][kBlockSize];
};

struct MemoryMap {
  const uint8_t* readPages[4];
  uint8_t* writePages[4];
};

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
  int multifaceVisible;  // its ports answer only once its stop button has been pressed
  int monitorType;  // 0 colour, 1 grey, 2 green, 3 yellow
  // Timing: the interrupt line counter (0..52) and the monitor sync it drives.
  int gateArrayLineCounter;
  int interruptResyncCountdown;
  int frameEndDelay;
  int frameEndCountdown;
  int activeScreenMode;  // the mode the renderer draws, latched at each horizontal sync end
};

// What is plugged into the expansion port, copied from the settings when they are read.
struct ExpansionPort {
  int ramExpansion;      // the 512 KiB expansion
  int printerEnabled;    // a printer on the printer port
  int multifaceEnabled = 1;  // the Multiface II, fitted unless the settings say not
};

// The printer port: an ESC and the character after it are a printer command, not text.
struct PrinterPort {
  int escape;  // 1 after an ESC
};

// The 8255 PPI: its ports and latches.
struct PpiState {
  int portALatch;
  int portCLatch;
  int controlWord;
  int portAInputMask;
  int portCInputMask;
  int portAValue;
  int portCValue;
  int psgFunction;
  int psgSelectedRegister;
  int keyboardLine;
};
