// A processor with 64 KiB of its own RAM and no interrupt source, on a machine of the test's
// own unless a fixture hands it another.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "bus/memory.h"
#include "shell/settings.h"
#include "support/own_machine.h"
#include "support/reversed_memory.h"
#include "video/crtc.h"
#include "z80/z80.h"

class Z80Test : public ::testing::Test {
 protected:
  Z80Test() : session(ownSession()), cpc(session->machine) {}

  void SetUp() override {
    memory.clear();
    memory.map(cpc);
    singleStepRequest = 0;
    expansionPort.multifaceEnabled = 0;
    cpc.hostTraps = nullptr;  // a plain Z80 unless a test gives it the traps
    cpc.stopOnUnknownOpcodes = 0;
  }
  // Also after an OUT that reached the ROM select, which rebuilds the machine's own map.
  void mapMemory() { memory.map(cpc); }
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

  std::unique_ptr<Session> session;
  Cpc& cpc;
  // What the host traps read and write, the session's.
  Settings& settings = session->settings;
  int& turboMode = session->turboMode;
  Z80State& z80 = cpc.z80;
  int& interruptPending = cpc.interruptPending;
  int& emulationStopped = cpc.emulationStopped;
  int& singleStepRequest = cpc.singleStepRequest;
  int& debuggerPresent = cpc.debuggerPresent;
  uint32_t& processorCycles = cpc.processorCycles;
  uint8_t (&cpcRam)[sizeof cpc.ram] = cpc.ram;
  MemoryMap& memoryMap = cpc.memoryMap;
  GateArray& gateArray = cpc.gateArray;
  ExpansionPort& expansionPort = cpc.expansionPort;
  uint8_t (*&readFdcPort)(Cpc& c, uint16_t port) = cpc.readFdcPort;
  PpiState& ppi = cpc.ppi;
  uint32_t (&KeyboardMatrix)[16] = cpc.keyboardMatrix;
  Crtc& crtc = cpc.crtc;
  Monitor& monitor = cpc.monitor;

  ReversedMemory memory;
};
