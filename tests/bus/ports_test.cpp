/*
 * Drives the machine's port dispatcher and its 8255 with real port numbers, then checks which
 * devices reacted. The fixture builds a machine, swaps the disc controller's two handlers for
 * recorders and binds references to the device states, so a test can write a port and inspect the
 * result directly. Reads are expected to get one answer, while a write may reach several devices
 * at once. Decoding tests go through readPort and writePort; many 8255 tests call ppiWrite
 * directly to leave the address decoding out. The recorders' lists are shared by all tests, so
 * SetUp has to empty them.
 */
#include "bus/ports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "media/printer_file.h"
#include "sound/psg.h"
#include "support/own_machine.h"
#include "tape/cassette.h"
#include "video/crtc.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint16_t> fdcReads;
std::vector<std::pair<uint16_t, uint8_t>> fdcWrites;

// The answer 0x5A differs from every other value expected in the read table, so it can only have
// come from this handler.
uint8_t recordFdcRead(Cpc&, uint16_t port) {
  fdcReads.push_back(port);
  return 0x5A;
}

void recordFdcWrite(Cpc&, uint16_t port, uint8_t value) { fdcWrites.emplace_back(port, value); }

// Each test starts from a power-on machine of its own with a disc controller that records
// what reaches it.
class PortsTest : public ::testing::Test {
 protected:
  // Must stay the first member: the references below are initialised from it in declaration order.
  std::unique_ptr<Session> session = ownSession();
  Cpc& cpc = session->machine;
  GateArray& gateArray = cpc.gateArray;
  ExpansionPort& expansionPort = cpc.expansionPort;
  // Taking the type from the member itself keeps this a reference to the machine's own storage,
  // whatever that type is, so tests see later changes.
  decltype(Cpc::multifaceMemory)& multifaceMemory = cpc.multifaceMemory;
  PpiState& ppi = cpc.ppi;
  decltype(Cpc::keyboardMatrix)& KeyboardMatrix = cpc.keyboardMatrix;
  Crtc& crtc = cpc.crtc;
  Psg& psg = cpc.psg;
  Cassette& cassette = cpc.cassette;

  void SetUp() override {
    for (int& r : psg.PsgRegisters) r = 0;
    expansionPort.multifaceEnabled = 0;
    cpc.readFdcPort = recordFdcRead;
    cpc.writeFdcPort = recordFdcWrite;
    fdcReads.clear();
    fdcWrites.clear();
  }

  // Closes the printer file before it goes.
  void TearDown() override {
    closePrinterFile(cpc);
    // The path stays empty in tests that never called openPrinter, which then have nothing to
    // remove.
    if (!printerPath.empty()) fs::remove(printerPath);
  }

  // A real printer file in the temporary folder.
  void openPrinter() {
    // The process id keeps test programs running side by side from sharing one file.
    printerPath = (fs::temp_directory_path() /
                   ("vireon_ports_" + std::to_string(getpid()) + ".txt")).string();
    // Opening appends to an existing file, so text left by an earlier run would otherwise show up
    // in printed().
    fs::remove(printerPath);
    // A failed ASSERT here returns from this helper only; the calling test carries on.
    ASSERT_EQ(openPrinterFile(cpc, printerPath.c_str()), 1);
  }

  // Printed characters are held back until writePrinterOutput takes them, so that call must come
  // before the file is read. Binary mode keeps the bytes exactly as written.
  std::string printed() const {
    writePrinterOutput(cpc);
    std::ifstream in(printerPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Selects a sound generator register the way the firmware does.
  void selectPsgRegister(int n) {
    // The control write must come first because it clears the latches and would wipe n. With port
    // A as output, n is put on it, 0xC0 on port C makes the sound generator take it as the
    // register number, and 0x00 returns the bus to inactive so later port A writes change nothing
    // there.
    writePort(cpc, 0xF700, 0x82);
    writePort(cpc, 0xF400, n);
    writePort(cpc, 0xF600, 0xC0);
    writePort(cpc, 0xF600, 0x00);
  }

  std::string printerPath;
};

struct ReadCase {
  uint16_t port;
  uint8_t expected;
  bool reachesFdc;
};

class PortReadTest : public PortsTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PortReadTest, FirstMatchingDeviceAnswers) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(readPort(cpc, c.port), c.expected);
  EXPECT_EQ(fdcReads.size(), c.reachesFdc ? 1u : 0u);
  // EXPECT_EQ does not stop the test, so the list is checked again before it is indexed.
  if (c.reachesFdc && !fdcReads.empty()) {
    EXPECT_EQ(fdcReads[0], c.port);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Decoding, PortReadTest,
    ::testing::Values(ReadCase{0x7F00, 0xFF, false},  // gate array: write-only
                      ReadCase{0xDF00, 0xFF, false},  // upper ROM select: write-only
                      ReadCase{0xEF00, 0xFF, false},  // printer: write-only
                      ReadCase{0xF700, 0xFF, false},  // 8255 control register
                      ReadCase{0xF500, 0x1E, false},  // 8255 port B
                      ReadCase{0xFB7F, 0x5A, true},   // FDC wins over the 8255 (A11 = 0 too)
                      ReadCase{0x0000, 0x5A, true},
                      ReadCase{0xBE00, 0x00, false},  // CRTC status
                      ReadCase{0xFE00, 0xFF, false}),
    [](const auto& info) {
      // The test name may hold only letters, digits and underscores and must be unique in the
      // suite. "Port" and four hex digits need 9 bytes with the terminator.
      char name[16];
      std::snprintf(name, sizeof name, "Port%04X", info.param.port);
      return std::string(name);
    });

// One flag for each device that should react when 0xC1 is written to the port; a false flag means
// its state must still be at the power-on value.
struct WriteCase {
  uint16_t port;
  bool gateArray;  // 0xC1 selects RAM configuration 1
  bool crtc;       // selects CRTC register 1 (only 0xBCxx acts on it)
  bool romSelect;
  bool printer;
  bool ppiPortA;
  bool fdc;
};

class PortWriteTest : public PortsTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(PortWriteTest, EveryMatchingDeviceReceivesTheByte) {
  const WriteCase& c = GetParam();
  expansionPort.printerEnabled = 1;
  openPrinter();
  // One byte gives each device a visible effect: RAM configuration 1 in the gate array, register 1
  // in the CRTC, ROM number 0xC1, and for the printer the strobe in bit 7 with 0x41, "A", below
  // it.
  writePort(cpc, c.port, 0xC1);
  EXPECT_EQ(gateArray.ramConfig, c.gateArray ? 1 : 0);
  EXPECT_EQ(crtc.crtcSelectedRegister, c.crtc ? 1 : 0);
  EXPECT_EQ(gateArray.upperRomNumber, c.romSelect ? 0xC1 : 0);
  EXPECT_EQ(printed(), c.printer ? "A" : "");
  EXPECT_EQ(ppi.portALatch, c.ppiPortA ? 0xC1 : 0);
  // Fatal on purpose: the element is indexed next.
  ASSERT_EQ(fdcWrites.size(), c.fdc ? 1u : 0u);
  if (c.fdc) {
    EXPECT_EQ(fdcWrites[0], std::make_pair(c.port, uint8_t{0xC1}));
  }
}

// Address lines select devices when low, so 0x0000 reaches four of them together. 0x4000 differs
// only in A14 and adds the gate array. The remaining rows each address a single device.
INSTANTIATE_TEST_SUITE_P(
    Decoding, PortWriteTest,
    ::testing::Values(WriteCase{0x0000, false, false, true, true, true, true},
                      WriteCase{0x4000, true, false, true, true, true, true},
                      WriteCase{0x7F00, true, false, false, false, false, false},
                      WriteCase{0xBC00, false, true, false, false, false, false},
                      WriteCase{0xDF00, false, false, true, false, false, false},
                      WriteCase{0xEF00, false, false, false, true, false, false},
                      WriteCase{0xF400, false, false, false, false, true, false},
                      WriteCase{0xFA7E, false, false, false, false, false, true}),
    [](const auto& info) {
      char name[16];
      std::snprintf(name, sizeof name, "Port%04X", info.param.port);
      return std::string(name);
    });

// The first byte arrives while the setting is still off and is lost, not kept for later, so only
// the 0x42 of the second one is printed.
TEST_F(PortsTest, PrinterPortNeedsThePrinterSetting) {
  openPrinter();
  writePort(cpc, 0xEF00, 0xC1);
  expansionPort.printerEnabled = 1;
  writePort(cpc, 0xEF00, 0xC2);
  EXPECT_EQ(printed(), "B");
}

// With the Multiface enabled, the last byte sent to each of these devices is also mirrored in its
// memory: 0x3CFF for the CRTC selection, 0x3FEF for the gate array, 0x37FF for the 8255 control
// port. The second round uses different values, so a match cannot come from the first.
TEST_F(PortsTest, MultifaceSeesWritesOnlyWhenEnabled) {
  writePort(cpc, 0xBC00, 0x05);
  writePort(cpc, 0x7F00, 0x8D);
  writePort(cpc, 0xF700, 0x82);
  EXPECT_EQ(multifaceMemory[0x3CFF], 0);
  EXPECT_EQ(multifaceMemory[0x3FEF], 0);
  EXPECT_EQ(multifaceMemory[0x37FF], 0);

  expansionPort.multifaceEnabled = 1;
  writePort(cpc, 0xBC00, 0x06);
  writePort(cpc, 0x7F00, 0x8C);
  writePort(cpc, 0xF700, 0x92);
  EXPECT_EQ(multifaceMemory[0x3CFF], 0x06);
  EXPECT_EQ(multifaceMemory[0x3FEF], 0x8C);
  EXPECT_EQ(multifaceMemory[0x37FF], 0x92);
  // The devices themselves still received the bytes.
  EXPECT_EQ(crtc.crtcSelectedRegister, 6);
  EXPECT_EQ(gateArray.romConfigByte, 0x8C);
  EXPECT_EQ(ppi.portAInputMask, 0xFF);
}

// A mask has a 1 for each bit of the port that the control word makes an input. Port C's two
// halves are set separately, hence 0xF0 and 0x0F.
struct ModeCase {
  uint8_t control;
  int portAInputMask;
  int portCInputMask;
};

class PpiModeTest : public PortsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PpiModeTest, ModeDefinitionClearsLatchesAndSetsDirections) {
  const ModeCase& c = GetParam();
  // Non-zero bytes go in first so that the clearing done by the control write can be seen.
  ppiWrite(cpc, 0xF400, 0x33);
  ppiWrite(cpc, 0xF600, 0x05);
  ppiWrite(cpc, 0xF700, c.control);
  EXPECT_EQ(ppi.controlWord, c.control);
  EXPECT_EQ(ppi.portALatch, 0);
  EXPECT_EQ(ppi.portCLatch, 0);
  EXPECT_EQ(ppi.portAInputMask, c.portAInputMask);
  EXPECT_EQ(ppi.portCInputMask, c.portCInputMask);
  // With the latches at 0, output bits are low and input bits float high, so the port value equals
  // the mask.
  EXPECT_EQ(ppi.portAValue, c.portAInputMask);
  EXPECT_EQ(ppi.portCValue, c.portCInputMask);
  // A control write does not move the bus function or the keyboard line.
  EXPECT_EQ(ppi.keyboardLine, 5);
  EXPECT_EQ(ppi.psgFunction, 0);

  ppiWrite(cpc, 0xF400, 0x5A);
  ppiWrite(cpc, 0xF600, 0x1A);
  EXPECT_EQ(ppi.portAValue, (0x5A & ~c.portAInputMask) | c.portAInputMask);
  EXPECT_EQ(ppi.portCValue, (0x1A & ~c.portCInputMask) | c.portCInputMask);
  EXPECT_EQ(ppi.keyboardLine, ppi.portCValue & 0x0F);
  EXPECT_EQ(ppiRead(cpc, 0xF600), 0x1A & ~c.portCInputMask);  // input bits read 0
}

INSTANTIATE_TEST_SUITE_P(Control, PpiModeTest,
                         ::testing::Values(ModeCase{0x82, 0x00, 0x00}, ModeCase{0x92, 0xFF, 0x00},
                                           ModeCase{0x88, 0x00, 0xF0}, ModeCase{0x81, 0x00, 0x0F},
                                           ModeCase{0xFF, 0xFF, 0xFF}),
                         [](const auto& info) {
                           return "Control" + std::to_string(info.param.control);
                         });

// Once port A is an input, its lines are all high, so the write function stores 0xFF and not the
// 0x0A written before. The register selection survives the control write.
TEST_F(PortsTest, InputPortAWritesFFToTheSoundGenerator) {
  selectPsgRegister(8);
  ASSERT_EQ(ppi.psgSelectedRegister, 8);
  writePort(cpc, 0xF400, 0x0A);
  writePort(cpc, 0xF700, 0x92);
  EXPECT_EQ(ppi.portAValue, 0xFF);
  writePort(cpc, 0xF600, 0x80);  // write register
  EXPECT_EQ(psg.PsgRegisters[8], 0xFF);
}

TEST_F(PortsTest, WriteFunctionStoresPortAInTheSelectedRegister) {
  selectPsgRegister(7);
  writePort(cpc, 0xF400, 0x38);
  writePort(cpc, 0xF600, 0x80);
  EXPECT_EQ(psg.PsgRegisters[7], 0x38);
  // No new port C write is needed: as long as the function stays active, each port A write goes
  // straight to the selected register.
  writePort(cpc, 0xF400, 0x3E);  // port A changes while the write function is active
  EXPECT_EQ(psg.PsgRegisters[7], 0x3E);
}

TEST_F(PortsTest, FirmwareKeyboardScanReadsEachMatrixLine) {
  // Distinct lines; bit 8 is outside the line and must not show.
  for (int n = 0; n < 16; n++) KeyboardMatrix[n] = 0x100 | (n * 17 ^ 0xFF);
  // No line has the value 0x12, so reading the stored register in place of the matrix would fail
  // on every line.
  psg.PsgRegisters[14] = 0x12;
  for (int n = 0; n < 16; n++) {
    writePort(cpc, 0xF400, 0x0E);
    writePort(cpc, 0xF600, 0xC0);
    writePort(cpc, 0xF600, 0x00);
    writePort(cpc, 0xF700, 0x92);
    // Bits 7 and 6 hold the read function and the low four bits the line, so one write sets both.
    writePort(cpc, 0xF600, 0x40 + n);
    EXPECT_EQ(readPort(cpc, 0xF400), n * 17 ^ 0xFF) << "line " << n;
    // Port A goes back to output so that the next pass can send the register number.
    writePort(cpc, 0xF700, 0x82);
  }
}

TEST_F(PortsTest, PortAReadsOtherRegistersOnlyInReadFunction) {
  psg.PsgRegisters[7] = 0x38;
  selectPsgRegister(7);
  EXPECT_EQ(readPort(cpc, 0xF400), 0xFF);  // function 0: inactive
  writePort(cpc, 0xF600, 0x40);
  EXPECT_EQ(readPort(cpc, 0xF400), 0x38);
  // Sixteen is the first number past the registers 0 to 15; reading it must give 0xFF.
  selectPsgRegister(16);
  writePort(cpc, 0xF600, 0x40);
  EXPECT_EQ(readPort(cpc, 0xF400), 0xFF);  // no such register
}

TEST_F(PortsTest, BitSetResetMovesOnlyTheLatch) {
  writePort(cpc, 0xF400, 0x0A);
  ppiWrite(cpc, 0xF600, 0x05);
  // With bit 7 clear, bits 3 to 1 name a port C bit and bit 0 is its new value. 0x09 sets bit 4,
  // turning 0x05 into 0x15; 0x0F and 0x0D then set bits 7 and 6, giving 0xD5.
  ppiWrite(cpc, 0xF700, 0x09);  // cassette motor on
  EXPECT_EQ(ppi.portCLatch, 0x15);
  EXPECT_EQ(ppi.portCValue, 0x15);
  ppiWrite(cpc, 0xF700, 0x0F);
  ppiWrite(cpc, 0xF700, 0x0D);  // bits 7 and 6: "select register" in the latch only
  EXPECT_EQ(ppi.portCValue, 0xD5);
  EXPECT_EQ(ppi.psgFunction, 0);
  EXPECT_EQ(ppi.keyboardLine, 5);
  EXPECT_EQ(ppi.psgSelectedRegister, 0);
  ppiWrite(cpc, 0xF700, 0x08);  // motor off
  EXPECT_EQ(ppi.portCLatch, 0xC5);
  EXPECT_EQ(ppiRead(cpc, 0xF700), 0xFF);
  // The latch is 0xC5, so its top bits now act as "select register" and take the 0x0A waiting on
  // port A.
  ppiWrite(cpc, 0xF600, ppi.portCLatch);  // a port C write acts on the bus
  EXPECT_EQ(ppi.psgSelectedRegister, 0x0A);
}

// When the motor bit is low and the setting is on, generators 1 and 4 are cleared and
// tapeSoundSilenced is set. That flag holds back further clearing, so sound started afterwards
// survives port C writes until the flag is 0 again.
TEST_F(PortsTest, MotorOffSilencesTheTapeSoundOnce) {
  cassette.tapeSoundEnabled = 1;
  ppiWrite(cpc, 0xF700, 0x09);
  overrideGenerator(cpc, 1, 600, 32);
  overrideGenerator(cpc, 4, 600, 8);
  EXPECT_EQ(cassette.tapeSoundSilenced, 0);

  ppiWrite(cpc, 0xF700, 0x08);
  EXPECT_EQ(cassette.tapeSoundSilenced, 1);
  EXPECT_EQ(psg.generatorFrequency[1], 0);
  EXPECT_EQ(psg.generatorVolume[1], 0);
  EXPECT_EQ(psg.generatorFrequency[4], 0);
  EXPECT_EQ(psg.generatorVolume[4], 0);

  overrideGenerator(cpc, 1, 600, 32);  // the tape plays again while the motor stays off
  ppiWrite(cpc, 0xF600, 0x00);
  EXPECT_EQ(psg.generatorVolume[1], 32);

  cassette.tapeSoundSilenced = 0;
  ppiWrite(cpc, 0xF600, 0x00);  // a port C write checks too
  EXPECT_EQ(cassette.tapeSoundSilenced, 1);
  EXPECT_EQ(psg.generatorVolume[1], 0);
}

TEST_F(PortsTest, TapeSoundStaysWithMotorOnOrSettingOff) {
  overrideGenerator(cpc, 1, 600, 32);
  ppiWrite(cpc, 0xF700, 0x08);  // setting off
  EXPECT_EQ(cassette.tapeSoundSilenced, 0);
  cassette.tapeSoundEnabled = 1;
  ppiWrite(cpc, 0xF600, 0x10);  // motor on
  ppiWrite(cpc, 0xF700, 0x09);
  EXPECT_EQ(cassette.tapeSoundSilenced, 0);
  EXPECT_EQ(psg.generatorVolume[1], 32);
  // The value is forced directly, since a port C or control write would run the check itself.
  ppi.portCValue = 0;  // port A writes do not check, even with the motor bit low
  ppiWrite(cpc, 0xF400, 0x01);
  EXPECT_EQ(cassette.tapeSoundSilenced, 0);
}

struct PortBCase {
  int tapeInput;
  int vsync;
  uint8_t expected;
};

class PortBTest : public PortsTest, public ::testing::WithParamInterface<PortBCase> {};

TEST_P(PortBTest, CassetteAndVerticalSync) {
  cassette.tapeInputBit = GetParam().tapeInput;
  crtc.vsyncActive = GetParam().vsync;
  EXPECT_EQ(readPort(cpc, 0xF500), GetParam().expected);
  ppiWrite(cpc, 0xF500, 0x00);  // port B ignores writes
  EXPECT_EQ(readPort(cpc, 0xF500), GetParam().expected);
}

// Tape input appears in bit 7 and vertical sync in bit 0, over a fixed 0x1E: 0x80 | 0x1E | 1 =
// 0x9F.
INSTANTIATE_TEST_SUITE_P(Lines, PortBTest,
                         ::testing::Values(PortBCase{0, 0, 0x1E}, PortBCase{0, 1, 0x1F},
                                           PortBCase{0x80, 0, 0x9E}, PortBCase{0x80, 1, 0x9F}));

}  // namespace
