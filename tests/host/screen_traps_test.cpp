// ED 01 to ED 09 through Z80 code: screens, windows, changes and blocks packed into CPC
// memory and unpacked from it.
#include <random>

#include "host/packed_format.h"
#include "host/packed_stream.h"
#include "host/screen_trap_fixture.h"
#include "host/screen_traps.h"
#include "media/rom_files.h"

namespace {

using packed_format::Bytes;

// A screen with runs, a gradient and noise: compressible but not trivially.
void fillScreen(ScreenTrapTest& test, unsigned seed) {
  std::mt19937 generator(seed);
  for (int y = 0; y < kScreenLines; ++y) {
    for (int x = 0; x < kScreenColumns; ++x) {
      test.screen(x, y) = generator() % 4 == 0 ? uint8_t(generator()) : uint8_t(x / 10 + y / 25 * 16);
    }
  }
}

// The window's bytes column by column, or line by line.
Bytes windowBytes(ScreenTrapTest& test, int left, int top, int right, int bottom, int order) {
  Bytes bytes;
  if (order) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) bytes.push_back(test.screen(x, y));
  } else {
    for (int x = left; x <= right; ++x)
      for (int y = top; y <= bottom; ++y) bytes.push_back(test.screen(x, y));
  }
  return bytes;
}

// The stream at address, read by the format's description.
packed_format::Reading streamAt(ScreenTrapTest& test, uint16_t address, int length) {
  return packed_format::read(test.bytesAt(address, length));
}

using Traps = ScreenTrapTest;

TEST_F(Traps, PackAndUnpackScreenInBothOrders) {
  for (int order : {0, 1}) {
    SCOPED_TRACE(order);
    resetMachine();
    setOptions(order, 0);
    fillScreen(*this, 3);
    const Bytes screenBefore = bytesAt(kScreenStart, kScreenMemorySize);
    const Bytes expected = windowBytes(*this, 0, 0, 79, 199, order);
    z80.HL = 0x1000;
    z80.IX = 0x0F00;
    z80.DE = 0x1234;
    EXPECT_EQ(callTrap(0x01), 3);
    const int length = word(0x0F00);
    EXPECT_EQ(ram(0x0F02), 0);  // a 16-bit result
    const packed_format::Reading reading = streamAt(*this, 0x1000, length);
    EXPECT_EQ(reading.fault, "");
    EXPECT_EQ(reading.output, expected);  // the screen's RAM, not the ROM above it
    EXPECT_EQ(z80.HL, 0x1000);
    EXPECT_EQ(z80.DE, 0x1234);

    for (int i = 0; i < kScreenMemorySize; ++i) ram(uint16_t(kScreenStart + i)) = 0x55;
    z80.HL = 0x1000;
    callTrap(0x03);
    for (int y = 0; y < kScreenLines; ++y)
      for (int x = 0; x < kScreenColumns; ++x)
        ASSERT_EQ(screen(x, y), screenBefore[screenOffset(x, y)]) << x << "," << y;
    EXPECT_EQ(ram(kScreenStart + 2000), 0x55);  // the bytes between the lines stay
  }
}

TEST_F(Traps, PackWindowHeadersAndOrders) {
  const struct {
    int order, header;
    uint8_t left, top, right, bottom;  // E, D, C, B
    Bytes headerBytes;
    int gotLeft, gotTop, gotRight, gotBottom;
  } cases[] = {
      {1, 1, 10, 20, 19, 29, {0xAA, 0x20, 0x0A, 0x0A}, 10, 20, 19, 29},
      {1, 0, 10, 20, 19, 29, {0x0A, 0x14, 0x13, 0x1D}, 10, 20, 19, 29},
      {0, 1, 10, 20, 19, 29, {0xAA, 0x20, 0x0A, 0x0A}, 10, 20, 19, 29},
      {0, 0, 0, 0, 79, 199, {0, 0, 79, 199}, 0, 0, 79, 199},
      {0, 1, 0, 0, 79, 199, {0, 0, 80, 200}, 0, 0, 79, 199},
      {1, 0, 70, 190, 255, 255, {70, 190, 79, 199}, 70, 190, 79, 199},  // held to the screen
      {1, 0, 5, 5, 4, 9, {5, 5, 4, 9}, 5, 5, 4, 9},                       // empty
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "order " << c.order << " header " << c.header << " "
                                    << int(c.left) << "," << int(c.top));
    resetMachine();
    setOptions(c.order, c.header);
    fillScreen(*this, 4);
    z80.E = c.left;
    z80.D = c.top;
    z80.C = c.right;
    z80.B = c.bottom;
    z80.HL = 0x2000;
    z80.IX = 0x1F00;
    EXPECT_EQ(callTrap(0x02), 3);
    EXPECT_EQ(bytesAt(0x2000, 4), c.headerBytes);
    const int length = word(0x1F00);
    const packed_format::Reading reading = streamAt(*this, 0x2004, length - 4);
    EXPECT_EQ(reading.fault, "");
    const Bytes expected = c.gotLeft <= c.gotRight && c.gotTop <= c.gotBottom
                               ? windowBytes(*this, c.gotLeft, c.gotTop, c.gotRight, c.gotBottom, c.order)
                               : Bytes{};
    EXPECT_EQ(reading.output, expected);
  }
}

TEST_F(Traps, UnpackWindowReadsCornersWhateverTheHeaderOption) {
  for (int order : {0, 1}) {
    SCOPED_TRACE(order);
    resetMachine();
    setOptions(order, 1);  // ED 04 reads corners even so
    fillScreen(*this, 5);
    const Bytes window = windowBytes(*this, 30, 100, 41, 130, order);
    Bytes stream(packedSizeBound(int(window.size())));
    stream.resize(packBlock(window.data(), int(window.size()), stream.data()));
    const Bytes before = bytesAt(0, 65535);
    for (int y = 0; y < kScreenLines; ++y)
      for (int x = 0; x < kScreenColumns; ++x) screen(x, y) = 0;
    load(0x3000, {30, 100, 41, 130});
    load(0x3004, stream);
    z80.HL = 0x3000;
    callTrap(0x04);
    for (int y = 0; y < kScreenLines; ++y) {
      for (int x = 0; x < kScreenColumns; ++x) {
        const bool inside = x >= 30 && x <= 41 && y >= 100 && y <= 130;
        ASSERT_EQ(screen(x, y), inside ? before[kScreenStart + screenOffset(x, y)] : 0) << x << "," << y;
      }
    }
  }
}

TEST_F(Traps, UnpackersStayInsideScreenAndMemory) {
  // Corners beyond the screen, a stream longer than the window and one that ends early.
  const Bytes lots(20000, 0x77);
  Bytes stream(packedSizeBound(int(lots.size())));
  stream.resize(packBlock(lots.data(), int(lots.size()), stream.data()));
  load(0x3000, {75, 195, 255, 255});
  load(0x3004, stream);
  z80.HL = 0x3000;
  callTrap(0x04);
  for (int y = 0; y < kScreenLines; ++y) {
    for (int x = 0; x < kScreenColumns; ++x) {
      ASSERT_EQ(screen(x, y), x >= 75 && y >= 195 ? 0x77 : 0) << x << "," << y;
    }
  }
  for (int i = 0; i < 0x3000; ++i) ASSERT_EQ(ram(uint16_t(i)), 0) << i;

  // ED 03 with a stream of 10 bytes changes the first 10 bytes of the order only.
  const Bytes ten(10, 0x99);
  stream.assign(packedSizeBound(10), 0);
  stream.resize(packBlock(ten.data(), 10, stream.data()));
  load(0x4000, stream);
  z80.HL = 0x4000;
  callTrap(0x03);
  for (int y = 0; y < 12; ++y) EXPECT_EQ(screen(0, y), y < 10 ? 0x99 : 0) << y;
  EXPECT_EQ(screen(1, 0), 0);
}

TEST_F(Traps, ChangeBoxesAgainstTheReferenceScreen) {
  setOptions(1, 0);
  fillScreen(*this, 6);
  z80.HL = 0x1000;
  z80.IX = 0x0F00;
  callTrap(0x05);  // against a cleared reference: the whole screen, as the fill has no zero line
  EXPECT_EQ(bytesAt(0x1000, 4), (Bytes{0, 0, 79, 199}));
  uint32_t length = longWord(0x0F00);
  EXPECT_EQ(streamAt(*this, 0x1004, int(length) - 4).output, windowBytes(*this, 0, 0, 79, 199, 1));

  // Nothing changed: an empty box, its start values, and an empty stream.
  ram(0x0F03) = 0xEE;
  z80.HL = 0x1000;
  callTrap(0x08);
  EXPECT_EQ(bytesAt(0x1000, 6), (Bytes{79, 199, 0, 0, 0x01, 0x00}));
  EXPECT_EQ(longWord(0x0F00), 6u);  // 32 bits

  screen(12, 40) ^= 0xFF;
  screen(50, 33) ^= 0xFF;
  screen(20, 150) ^= 0xFF;
  z80.HL = 0x1000;
  callTrap(0x08);
  EXPECT_EQ(bytesAt(0x1000, 4), (Bytes{12, 33, 50, 150}));
  length = longWord(0x0F00);
  EXPECT_EQ(streamAt(*this, 0x1004, int(length) - 4).output, windowBytes(*this, 12, 33, 50, 150, 1));

  // ED 09 takes the reference from memory (with the ROM off): the screen copied to 0x4000
  // and changed in one byte there gives a box of that byte alone.
  for (int i = 0; i < kScreenMemorySize; ++i) ram(uint16_t(0x4000 + i)) = ram(uint16_t(kScreenStart + i));
  ram(uint16_t(0x4000 + screenOffset(7, 77))) ^= 1;
  z80.HL = 0x4000;
  callTrap(0x09);
  EXPECT_EQ(referenceScreen[screenOffset(7, 77)], screen(7, 77) ^ 1);
  setOptions(0, 1);
  z80.HL = 0x1000;
  callTrap(0x08);
  const int offset = screenOffset(7, 77);
  EXPECT_EQ(bytesAt(0x1000, 4), (Bytes{uint8_t(offset), uint8_t(offset >> 8), 1, 1}));
  EXPECT_EQ(streamAt(*this, 0x1004, int(longWord(0x0F00)) - 4).output, Bytes{screen(7, 77)});

  // ED 09 with the reference set to the screen at 0xC000 reads RAM, not the ROM.
  z80.HL = 0xC000;
  callTrap(0x09);
  EXPECT_EQ(referenceScreen[screenOffset(7, 77)], screen(7, 77));
}

TEST_F(Traps, PackAndUnpackBlocks) {
  // An empty block.
  z80.HL = 0x5000;
  z80.DE = 0;
  z80.BC = 0x6000;
  z80.IX = 0x4F00;
  EXPECT_EQ(callTrap(0x06), 3);
  EXPECT_EQ(word(0x4F00), 2);
  EXPECT_EQ(bytesAt(0x6000, 2), (Bytes{0x01, 0x00}));
  z80.HL = 0x6000;
  z80.DE = 0x7000;
  ram(0x7000) = 0x42;
  EXPECT_EQ(callTrap(0x07), 3);
  EXPECT_EQ(word(0x4F00), 0);
  EXPECT_EQ(ram(0x7000), 0x42);

  // 3000 bytes from the screen area, which the trap reads with the ROM off.
  std::mt19937 generator(9);
  Bytes block(3000);
  for (uint8_t& b : block) b = uint8_t(generator() % 3 == 0 ? generator() : 0x20);
  load(0xD000, block);
  z80.HL = 0xD000;
  z80.DE = 3000;
  z80.BC = 0x6000;
  callTrap(0x06);
  const int length = word(0x4F00);
  EXPECT_EQ(streamAt(*this, 0x6000, length).output, block);
  z80.HL = 0x6000;
  z80.DE = 0x1000;
  callTrap(0x07);
  EXPECT_EQ(word(0x4F00), 3000);
  EXPECT_EQ(bytesAt(0x1000, 3000), block);
  EXPECT_EQ(ram(0x1000 + 3000), 0);
}

TEST_F(Traps, BlocksBeyondTheAddressSpaceAreBounded) {
  // 65,535 random bytes do not pack into the address space: nothing is written, length 0.
  std::mt19937 generator(11);
  for (int i = 0; i < 65536; ++i) ram(uint16_t(i)) = uint8_t(generator());
  Bytes before = bytesAt(0, 65535);
  load(0x8000, {0xCD, 0x00, 0x90});
  load(0x9000, {0xED, 0x06});
  z80.PC = 0x8000;
  z80.SP = 0xC000;
  executeInstruction(cpc);
  z80.HL = 0x0000;
  z80.DE = 0xFFFF;
  z80.BC = 0x0000;
  z80.IX = 0x7000;
  executeInstruction(cpc);
  EXPECT_EQ(z80.PC, 0x8003);
  EXPECT_EQ(word(0x7000), 0);
  Bytes after = bytesAt(0, 65535);
  for (uint16_t a : {0x7000, 0x7001, 0x8000, 0x8001, 0x8002, 0x9000, 0x9001, 0xBFFE, 0xBFFF}) {
    after[a] = before[a] = 0;
  }
  EXPECT_EQ(after, before);

  // A stream of 327 copies of 256 bytes stops after 65,535 bytes.
  const Bytes run{0x10, 0x00, 0xFF};  // 256 bytes at distance 1
  Bytes stream{0xFE, 0x11};
  for (int i = 0; i < 7; ++i) stream.insert(stream.end(), run.begin(), run.end());
  for (int group = 0; group < 40; ++group) {
    stream.push_back(0xFF);
    for (int i = 0; i < 8; ++i) stream.insert(stream.end(), run.begin(), run.end());
  }
  stream.insert(stream.end(), {0x01, 0x00});
  for (int i = 0; i < 65536; ++i) ram(uint16_t(i)) = 0;
  load(0x0100, stream);
  ram(0x00FF) = 0xAB;
  z80.HL = 0x0100;
  z80.DE = 0x0100;
  z80.IX = 0x0080;
  load(0x9000, {0xED, 0x07});
  z80.PC = 0x9000;
  executeInstruction(cpc);
  EXPECT_EQ(word(0x0080), 0xFFFF);
  EXPECT_EQ(ram(0x00FF), 0xAB);  // the one byte the output does not reach
  EXPECT_EQ(ram(0x0100), 0x11);
}

// Random registers and memory for every trap: each returns where it should, restores the
// ROM configuration, and writes nothing into the upper ROM or beyond the screen's lines.
TEST_F(Traps, RandomRegistersAndMemory) {
  std::mt19937 generator(2024);
  settings.pcDriveDir[0] = '\0';
  Bytes image(4 * kBlockSize);
  for (int round = 0; round < 50; ++round) {
    for (uint8_t& b : image) b = uint8_t(generator() % 3 ? 0 : generator());
    for (uint8_t opcode = 0x01; opcode <= 0x0A; ++opcode) {
      resetMachine();
      std::memcpy(cpcRam, image.data(), image.size());
      lineOrder = int(generator() & 1);
      offsetHeader = int(generator() & 1);
      z80.AF = uint16_t(generator());
      z80.BC = uint16_t(generator());
      z80.DE = uint16_t(generator() % 2 ? generator() % 600 : generator());
      z80.HL = uint16_t(generator());
      z80.IX = uint16_t(generator());
      const int sp = 0xC000;
      load(0x8000, {0xCD, 0x00, 0x90});
      load(0x9000, {0xED, opcode, 0xC9});
      z80.PC = 0x8000;
      z80.SP = uint16_t(sp);
      executeInstruction(cpc);
      EXPECT_EQ(executeInstruction(cpc), 3);
      if (z80.PC != 0x8003) executeInstruction(cpc);
      ASSERT_EQ(gateArray.romConfigByte, kModeOneUpperRomOn) << int(opcode);
      for (int i = 0; i < kBlockSize; i += 997) ASSERT_EQ(upperRoms[0][i], kRomByte);
    }
  }
}

}  // namespace
