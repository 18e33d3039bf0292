// A processor on the machine's own memory map (RAM configuration 0, the lower ROM off, an
// upper ROM of 0xE7 bytes over the screen), for the traps that switch the upper ROM off.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "bus/memory.h"
#include "host/packed_screen.h"
#include "host/screen_traps.h"
#include "host/traps.h"
#include "media/rom_files.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "support/power_on.h"
#include "z80/z80.h"

class ScreenTrapTest : public ::testing::Test {
 protected:
  static constexpr uint8_t kRomByte = 0xE7;
  static constexpr int kModeOneUpperRomOn = 0x85;

  void SetUp() override {
    savedRom.assign(upperRoms[0], upperRoms[0] + kBlockSize);
    powerOnForTest(*session);
    resetMachine();
  }
  // The ROM set is the process's.
  void TearDown() override { std::memcpy(upperRoms[0], savedRom.data(), kBlockSize); }

  // The machine at power-on with a recognisable upper ROM in mode 1; also between the cases
  // of a table.
  void resetMachine() {
    powerOnMachine(*session);
    std::memset(upperRoms[0], kRomByte, kBlockSize);
    gateArray.activeScreenMode = 1;
    gateArrayWrite(cpc, kModeOneUpperRomOn);
    installHostTrapTable(cpc);
    singleStepRequest = 0;
  }

  // Public: the helpers of the test files use them too.
 public:
  std::unique_ptr<Session> session = std::make_unique<Session>();
  Cpc& cpc = session->machine;
  Settings& settings = session->settings;
  Z80State& z80 = cpc.z80;
  uint8_t (&cpcRam)[sizeof cpc.ram] = cpc.ram;
  MemoryMap& memoryMap = cpc.memoryMap;
  GateArray& gateArray = cpc.gateArray;
  int& singleStepRequest = cpc.singleStepRequest;
  int& lineOrder = session->screenTraps.lineOrder;
  int& offsetHeader = session->screenTraps.offsetHeader;
  uint8_t (&referenceScreen)[kScreenMemorySize] = session->screenTraps.referenceScreen;

  // RAM as configuration 0 shows it: address = offset in the first four blocks.
  uint8_t& ram(uint16_t address) { return cpcRam[address]; }
  uint8_t& screen(int x, int y) { return cpcRam[kScreenStart + screenOffset(x, y)]; }
  uint16_t word(uint16_t address) { return uint16_t(ram(address) | ram(uint16_t(address + 1)) << 8); }
  uint32_t longWord(uint16_t address) { return word(address) | uint32_t(word(uint16_t(address + 2))) << 16; }
  void load(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) ram(address++) = b;
  }
  void load(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) ram(address++) = b;
  }
  std::vector<uint8_t> bytesAt(uint16_t address, int count) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(ram(uint16_t(address + i)));
    return bytes;
  }

  // Sets packing options through ED 0B, as a CPC program does.
  void setOptions(int order, int header) {
    load(0x8100, {0xED, 0x0B});
    z80.PC = 0x8100;
    z80.A = uint8_t(order);
    z80.B = uint8_t(header);
    executeInstruction(cpc);
  }

  // CALL 0x9000 from 0x8000 with SP = 0xC000; at 0x9000 the trap, then a RET that only the
  // traps that do not return by themselves reach. Runs until the CALL has returned; the registers are
  // set by the caller before. Returns the trap's cost.
  int callTrap(uint8_t opcode) {
    load(0x8000, {0xCD, 0x00, 0x90});
    load(0x9000, {0xED, opcode, 0xC9});
    z80.PC = 0x8000;
    z80.SP = 0xC000;
    executeInstruction(cpc);
    EXPECT_EQ(z80.PC, 0x9000);
    const int cost = executeInstruction(cpc);
    const bool returnsItself = opcode == 0x01 || opcode == 0x02 || opcode == 0x05 ||
                               opcode == 0x06 || opcode == 0x08 || opcode == 0x09;
    EXPECT_EQ(z80.PC, returnsItself ? 0x8003 : 0x9002) << "trap " << int(opcode);
    for (int i = 0; i < 2 && z80.PC != 0x8003; ++i) executeInstruction(cpc);
    EXPECT_EQ(z80.PC, 0x8003) << "trap " << int(opcode);
    EXPECT_EQ(z80.SP, 0xC000) << "trap " << int(opcode);
    EXPECT_EQ(gateArray.romConfigByte, kModeOneUpperRomOn) << "trap " << int(opcode);
    EXPECT_EQ(memoryMap.readPages[3], upperRoms[0]) << "trap " << int(opcode);
    return cost;
  }

  std::vector<uint8_t> savedRom;
};
