// A processor with 64 KiB of its own RAM and no interrupt source.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "bus/memory.h"
#include "shell/flags.h"
#include "shell/program_machine.h"
#include "support/reversed_memory.h"
#include "support/power_on.h"
#include "shell/settings.h"
#include "video/crtc.h"
#include "z80/z80.h"

class Z80Test : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSettings = settings;
    powerOnForTest();
    memory.clear();
    memory.map();
    singleStepRequest = 0;
    expansionPort.multifaceEnabled = 0;
    cpc.hostTraps = nullptr;  // a plain Z80 unless a test gives it the traps
    cpc.stopOnUnknownOpcodes = 0;
    savedTurbo = turboMode;
  }
  void TearDown() override {
    settings = savedSettings;
    turboMode = savedTurbo;
    emulationStopped = 0;
    singleStepRequest = 0;
    interruptPending = 0;
  }

  // Also after an OUT that reached the ROM select, which rebuilds the machine's own map.
  void mapMemory() { memory.map(); }
  uint8_t& mem(uint16_t address) { return memory[address]; }
  uint16_t word(uint16_t address) {
    return mem(address) | mem(uint16_t(address + 1)) << 8;
  }
  void load(uint16_t address, std::initializer_list<uint8_t> bytes) { memory.load(address, bytes); }
  // Places the bytes at PC = 0x8000 with SP = 0xC000.
  void program(std::initializer_list<uint8_t> bytes) {
    load(0x8000, bytes);
    z80.PC = 0x8000;
    z80.SP = 0xC000;
  }
  int step() { return executeInstruction(cpc); }

  ReversedMemory memory;
  Settings savedSettings;
  int savedTurbo = 0;
};
