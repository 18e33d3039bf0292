#include "bus/memory.h"

#include <array>

#include "z80/z80.h"

// Channel levels 0x00, 0x66 and 0xFE, indexed by hardware colour number.
const uint32_t HardwareColourTable[32] = {
    0x666666, 0x666666, 0x00FE66, 0xFEFE66, 0x000066, 0xFE0066, 0x006666, 0xFE6666,
    0xFE0066, 0xFEFE00, 0xFEFE00, 0xFEFEFE, 0xFE0000, 0xFE00FE, 0xFE6600, 0xFE66FE,
    0x000066, 0x00FE66, 0x00FE00, 0x00FEFE, 0x000000, 0x0000FE, 0x006600, 0x0066FE,
    0x660066, 0x66FE66, 0x66FE00, 0x66FEFE, 0x660000, 0x6600FE, 0x666600, 0x6666FE,
};

const uint32_t GreyLevelTable[32] = {
    0x7F7F7F, 0x7F7F7F, 0xBABABA, 0xF5F5F5, 0x090909, 0x444444, 0x626262, 0x9C9C9C,
    0x444444, 0xEBEBEB, 0xEBEBEB, 0xFFFFFF, 0x3A3A3A, 0x4E4E4E, 0x939393, 0xA6A6A6,
    0x090909, 0xBABABA, 0xB0B0B0, 0xC4C4C4, 0x000000, 0x131313, 0x585858, 0x6B6B6B,
    0x272727, 0xD7D7D7, 0xCDCDCD, 0xE1E1E1, 0x1D1D1D, 0x313131, 0x757575, 0x898989,
};

namespace {

// Blocks shown in pages 0..3 by each RAM configuration for bank 0; blocks 4..7 move to
// 4 + 4b..7 + 4b for expansion bank b.
constexpr int ConfigBlocks[8][4] = {
    {0, 1, 2, 3}, {0, 1, 2, 7}, {4, 5, 6, 7}, {0, 3, 2, 7},
    {0, 4, 2, 3}, {0, 5, 2, 3}, {0, 6, 2, 3}, {0, 7, 2, 3},
};

constexpr auto buildRamConfigTable() {
  std::array<std::array<std::array<uint32_t, 8>, 4>, 8> table{};
  for (int bank = 0; bank < 8; ++bank) {
    for (int page = 0; page < 4; ++page) {
      for (int config = 0; config < 8; ++config) {
        const int block = ConfigBlocks[config][page];
        table[bank][page][config] = (block < 4 ? block : block + 4 * bank) * kBlockSize;
      }
    }
  }
  return table;
}

// Offsets into cpcRam, by bank, page and configuration.
constexpr auto RamConfigTable = buildRamConfigTable();

// Green keeps the green channel of the grey level, yellow its red and green.
constexpr uint32_t MonitorMasks[4] = {0xFFFFFF, 0xFFFFFF, 0x00FF00, 0xFFFF00};

void selectPen(Cpc& c, uint8_t value) { c.gateArray.selectedPen = value & 0x1F; }

void setInk(Cpc& c, uint8_t value) {
  const int number = value & 0x1F;
  const int type = c.gateArray.monitorType & 3;
  const uint32_t* table = type == 0 ? HardwareColourTable : GreyLevelTable;
  c.gateArray.penInks[c.gateArray.selectedPen] = number;
  const uint32_t colour = table[number] & MonitorMasks[type];
  // The firmware rewrites every ink at each flash period, mostly with the same colours.
  if (c.gateArray.penColours[c.gateArray.selectedPen] == colour) return;
  c.gateArray.penColours[c.gateArray.selectedPen] = colour;
  constexpr int kPensOfMode[4] = {16, 4, 2, 16};
  for (int mode = 0; mode < 4; mode++) {
    c.gateArray.inkChanges[mode] += c.gateArray.selectedPen < kPensOfMode[mode];
  }
}

void setModeAndRoms(Cpc& c, uint8_t value) {
  c.gateArray.romConfigByte = value;
  c.gateArray.requestedScreenMode = value & 3;
  rebuildMemoryMap(c);
  if (value & 0x10) {
    c.gateArray.gateArrayLineCounter = 0;
    c.interruptPending = 0;
  }
}

// Any nonzero expansion setting counts as present, so the bank stays within 0..7. The 464 and
// the 664 decode the port only through an expansion.
void setRamConfig(Cpc& c, uint8_t value) {
  if (c.model != CpcModel::cpc6128 && !c.expansionPort.ramExpansion) return;
  c.gateArray.ramConfig = value & 7;
  c.gateArray.ramBank = c.expansionPort.ramExpansion ? (value >> 3) & 7 : 0;
  rebuildMemoryMap(c);
}

using GateArrayFunction = void (*)(Cpc& c, uint8_t value);
constexpr GateArrayFunction GateArrayFunctions[4] = {selectPen, setInk, setModeAndRoms,
                                                     setRamConfig};

}  // namespace

void gateArrayWrite(Cpc& c, uint8_t value) { GateArrayFunctions[value >> 6](c, value); }

void selectUpperRom(Cpc& c, uint8_t value) {
  c.gateArray.upperRomNumber = value;
  rebuildMemoryMap(c);
}

// Fields restored from a snapshot are masked here, so the map always points inside the areas.
void rebuildMemoryMap(Cpc& c) {
  const auto& offsets = RamConfigTable[c.gateArray.ramBank & 7];
  const int config = c.gateArray.ramConfig & 7;
  uint8_t* ram[4];
  for (int page = 0; page < 4; ++page) ram[page] = c.ram + offsets[page][config];
  const bool lowerRomEnabled = !(c.gateArray.romConfigByte & 0x04);
  const bool upperRomEnabled = !(c.gateArray.romConfigByte & 0x08);
  const bool multifaceShown = c.gateArray.multifacePaged && lowerRomEnabled;

  c.memoryMap.writePages[0] = multifaceShown ? c.multifaceMemory : ram[0];
  c.memoryMap.readPages[0] = !lowerRomEnabled ? ram[0]
                             : multifaceShown ? c.multifaceMemory
                                              : c.roms->lower;
  for (int page = 1; page < 3; ++page) {
    c.memoryMap.readPages[page] = c.memoryMap.writePages[page] = ram[page];
  }
  c.memoryMap.writePages[3] = ram[3];
  c.memoryMap.readPages[3] =
      upperRomEnabled ? c.roms->upper[c.gateArray.upperRomNumber & 0xFF] : ram[3];
}
