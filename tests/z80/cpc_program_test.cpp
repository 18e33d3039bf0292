// Small CPC programs run on the machine's own memory, ports and video timing: a CRTC set-up
// through OTIR, and a program in interrupt mode 0 fed by the gate array.
#include <vector>

#include "bus/ports.h"
#include "z80_fixture.h"

namespace {

// The firmware's screen: R0-R13 as it programs them.
constexpr int kCrtcValues[14] = {63, 40, 46, 0x8E, 38, 0, 25, 30, 0, 7, 0, 0, 0x30, 0x00};
constexpr uint16_t kTable = 0x5000;
constexpr int kPassLength = 190;  // OTIR from B = &BE runs down to B = 0

// Each OTIR pass starts with B = &BE. OTIR takes B down before each OUT, so a pass sends its
// first byte to &BDxx (the value of the selected register), its second to &BCxx (selects the
// next register) and the rest, zeros, to every port below, where a zero is harmless: pen 0
// on the gate array, upper ROM 0 while the upper ROM is off, a bit reset on the 8255.
std::vector<uint8_t> crtcTable() {
  std::vector<uint8_t> table;
  for (int r = 0; r < 14; ++r) {
    std::vector<uint8_t> pass(kPassLength, 0);
    pass[0] = kCrtcValues[r];
    pass[1] = r + 1;
    table.insert(table.end(), pass.begin(), pass.end());
  }
  return table;
}

// At 0x4000: select R0, then 14 OTIR passes; the code after them starts at 0x4013.
const std::vector<uint8_t> kCrtcSetUp = {
    0x21, 0x00, 0x50,  // LD HL,&5000
    0x01, 0x00, 0xBC,  // LD BC,&BC00
    0xED, 0x49,        // OUT (C),C      select R0
    0x0E, 0xFF,        // LD C,&FF       no floppy controller or Multiface address below
    0x16, 0x0E,        // LD D,14
    0x06, 0xBE,        // loop: LD B,&BE
    0xED, 0xB3,        // OTIR
    0x15,              // DEC D
    0x20, 0xF9,        // JR NZ,loop
};
constexpr uint16_t kAfterSetUp = 0x4013;

class CpcProgramTest : public Z80Test {
 protected:
  void SetUp() override {
    Z80Test::SetUp();
    // RAM configuration 0 with both ROMs off: the program and its interrupt handler live in
    // the machine's RAM, whatever the upper ROM select is given.
    gateArrayWrite(cpc, 0xC0);
    gateArrayWrite(cpc, 0x8C);
    for (uint16_t a = 0; a < 0x6000; ++a) writeMemoryByte(cpc, a, 0);
    const std::vector<uint8_t> table = crtcTable();
    for (size_t i = 0; i < table.size(); ++i) writeMemoryByte(cpc, uint16_t(kTable + i), table[i]);
    for (size_t i = 0; i < kCrtcSetUp.size(); ++i) writeMemoryByte(cpc, uint16_t(0x4000 + i), kCrtcSetUp[i]);
    z80.PC = 0x4000;
    z80.SP = 0xC000;
  }
  void place(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) writeMemoryByte(cpc, address++, b);
  }
  uint16_t machineWord(uint16_t address) {
    return readMemoryByte(cpc, address) | readMemoryByte(cpc, uint16_t(address + 1)) << 8;
  }
};

TEST_F(CpcProgramTest, OtirLoopProgramsTheCrtc) {
  place(kAfterSetUp, {0x76});  // HALT
  int steps = 0;
  while (z80.PC != kAfterSetUp && ++steps < 10000) step();
  ASSERT_EQ(z80.PC, kAfterSetUp);
  for (int r = 0; r < 14; ++r) EXPECT_EQ(crtc.CrtcRegisters[r], kCrtcValues[r]) << "R" << r;
  EXPECT_EQ(crtc.CrtcRegisters[14], -1);
  EXPECT_EQ(crtc.crtcSelectedRegister, 14);
  EXPECT_EQ(z80.B, 0);
  EXPECT_EQ(z80.D, 0);
  EXPECT_EQ(z80.HL, kTable + 14 * kPassLength);
  EXPECT_EQ(gateArray.romConfigByte, 0x8C);  // nothing below the CRTC turned the ROMs on
  EXPECT_EQ(emulationStopped, 0);
  // One OTIR iteration per call: 4 instructions before the loop, 189 repeats and the last
  // iteration of each pass, plus LD B, DEC D and JR NZ around it.
  EXPECT_EQ(steps, 5 + 14 * (kPassLength + 3));
}

// IM 0 on the CPC: the data bus reads 0xFF during the acknowledge, which the processor runs
// as RST 38, so the firmware's 300 Hz interrupt arrives at 0x0038.
TEST_F(CpcProgramTest, InterruptMode0TakesGateArrayInterruptsThrough0038) {
  place(kAfterSetUp, {
                         0xED, 0x46,  // IM 0
                         0xFB,        // EI
                         0x76,        // loop: HALT
                         0x18, 0xFD,  // JR loop
                     });
  place(0x0038, {
                    0xE5,              // PUSH HL
                    0x2A, 0x00, 0x30,  // LD HL,(&3000)
                    0x23,              // INC HL
                    0x22, 0x00, 0x30,  // LD (&3000),HL
                    0xE1,              // POP HL
                    0xFB,              // EI
                    0xC9,              // RET
                });
  z80.IM = 1;
  int frames = 0, accepted = 0, countAtFrame2 = -1, acceptedAtFrame2 = -1;
  for (int steps = 0; frames < 52 && steps < 52 * 40000; ++steps) {
    const int cycles = step();
    if (z80.PC == 0x0038) {
      ++accepted;
      EXPECT_EQ(cycles, 1 + 5) << "HALT, then the acknowledge with RST 38";
      EXPECT_EQ(machineWord(z80.SP), kAfterSetUp + 4) << "returns after the HALT";
    }
    advanceVideo(cpc, cycles);
    if (monitor.frameComplete) {
      monitor.frameComplete = 0;
      if (++frames == 2) {
        countAtFrame2 = machineWord(0x3000);
        acceptedAtFrame2 = accepted;
      }
    }
  }
  ASSERT_EQ(frames, 52);
  const int count = machineWord(0x3000);
  EXPECT_EQ(z80.IM, 0);
  EXPECT_EQ(emulationStopped, 0);
  EXPECT_GE(accepted - count, 0);  // the handler of the last interrupt may still be running
  EXPECT_LE(accepted - count, 1);
  EXPECT_NEAR(count - countAtFrame2, 50 * 6, 1) << "six interrupts a frame for 50 frames";
  EXPECT_NEAR(accepted - acceptedAtFrame2, 50 * 6, 1);
}

}  // namespace
