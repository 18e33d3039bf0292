/*
 * Checks how ROM files are loaded, how RAM, ROM and the Multiface are mapped into the four 16 KiB
 * pages, and what gate array writes do to pens, inks and the interrupt counter. The ROM tests
 * write files to a temporary directory, enter their paths in the fixture and load them into the
 * shared ROM set. The paging tests drive the machine through gateArrayWrite, selectUpperRom and
 * multifaceSnoop, then compare the page pointers with the blocks they should point at. State that
 * a case depends on is set before the write that uses it.
 */
#include "bus/memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "media/rom_files.h"
#include "support/own_machine.h"
#include "support/paths.h"
#include "video/crtc.h"
#include "z80/z80.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, so a comparison with a ROM area fails on
// size.
Bytes readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Copies the bytes, so that EXPECT_EQ compares contents and not addresses.
Bytes area(const uint8_t* start, size_t size) { return Bytes(start, start + size); }

void setPath(char* field, const std::string& path) {
  // The comparison is strict because the field also holds the terminating zero. A failure returns
  // from this function only: the calling test goes on with the field unchanged.
  ASSERT_LT(path.size(), static_cast<size_t>(kRomPathSize));
  std::snprintf(field, kRomPathSize, "%s", path.c_str());
}

// Bytes 0..size-1 of a recognisable pattern that differs by seed.
Bytes pattern(size_t size, int seed) {
  Bytes bytes(size);
  // i * 7 alone repeats every 256 bytes; adding i >> 8 tells the blocks apart. With seed 1, byte 0
  // is 1 and byte 256 is 2, so an image loaded at a shifted offset does not match.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
  return bytes;
}

// A 128-byte AMSDOS header whose checksum is right.
Bytes amsdosHeader() {
  Bytes header(128, 0);
  const char name[] = "MAXAM   ROM";
  std::memcpy(&header[1], name, 11);
  header[18] = 2;
  int sum = 0;
  // The checksum covers bytes 0 to 66 and is stored low byte first in 67 and 68. Here the name
  // adds 706 and byte 18 adds 2: 708 is 0x02C4, stored as 0xC4, 0x02.
  for (int i = 0; i < 67; ++i) sum += header[i];
  header[67] = sum & 0xFF;
  header[68] = sum >> 8;
  return header;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each test gets a new fixture, hence its own machine and empty ROM paths, while the ROM images
// are shared. A path left empty stands for a slot without a file.
class MemoryTest : public ::testing::Test {
 protected:
  std::unique_ptr<Cpc> machine = ownMachine();
  // Members are initialised in declaration order, so the machine must stay declared above the
  // references bound to it and its parts.
  Cpc& cpc = *machine;
  MemoryMap& memoryMap = cpc.memoryMap;
  GateArray& gateArray = cpc.gateArray;
  ExpansionPort& expansionPort = cpc.expansionPort;
  decltype(Cpc::multifaceMemory)& multifaceMemory = cpc.multifaceMemory;
  int& interruptPending = cpc.interruptPending;
  // The ROM files to load, named as the settings name them.
  char lowerRomPath[kRomPathSize] = {};
  char upperRomPaths[256][kRomPathSize] = {};
  char multifaceRomPath[kRomPathSize] = {};
  RomLoad lastLoad = {};  // of the last load below

  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("vireon_memory_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  uint8_t* ramBlock(int block) { return cpc.ram + block * kBlockSize; }

  // The ROM files named above into the shared ROM set, which this machine then shows.
  int loadRomFiles() {
    // The whole result is kept so that a test can also ask which file could not be read, through
    // lastLoad.notRead.
    lastLoad = loadRomImages(cpc, lowerRomPath, upperRomPaths);
    return lastLoad.loaded;
  }
  int loadMultifaceRomFile() {
    lastLoad = loadMultifaceRomImage(cpc, multifaceRomPath);
    return lastLoad.loaded;
  }

  std::string writeFile(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir / name;
    // The stream is a temporary: it is closed at the end of this statement, so the file is
    // complete before its path is handed to a loader. Writing the same name again replaces the
    // contents.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // Lower ROM and the given upper slots from temporary files.
  int loadTestRoms(const std::vector<std::pair<int, Bytes>>& slots) {
    // Only the lower ROM and the slots passed in get new paths. Paths set earlier in the test stay
    // in force, so a slot used by a previous call must be cleared by hand to become empty.
    setPath(lowerRomPath, writeFile("os.rom", pattern(kBlockSize, 1)));
    for (const auto& [slot, bytes] : slots) {
      setPath(upperRomPaths[slot], writeFile("slot" + std::to_string(slot), bytes));
    }
    return loadRomFiles();
  }

  fs::path dir;
};

TEST_F(MemoryTest, LoadsTheRealRoms) {
  setPath(lowerRomPath, romPath("os6128fr.rom"));
  setPath(upperRomPaths[0], romPath("basic11fr.rom"));
  setPath(upperRomPaths[7], romPath("amsdos.rom"));
  ASSERT_EQ(loadRomFiles(), 1);

  EXPECT_EQ(area(lowerRom, kBlockSize), readFile(romPath("os6128fr.rom")));
  const Bytes basic = readFile(romPath("basic11fr.rom"));
  EXPECT_EQ(area(upperRoms[0], kBlockSize), basic);
  EXPECT_EQ(area(upperRoms[7], kBlockSize), readFile(romPath("amsdos.rom")));
  // Slot 200 was given no file, so it has to show the image of slot 0.
  EXPECT_EQ(area(upperRoms[200], kBlockSize), basic);

  // Reads and writes of page 0 go to different places: the lower ROM is seen, but a write lands in
  // the RAM beneath it.
  EXPECT_EQ(memoryMap.readPages[0], lowerRom);
  EXPECT_EQ(memoryMap.writePages[0], ramBlock(0));
  for (int page = 1; page < 4; ++page) {
    EXPECT_EQ(memoryMap.readPages[page], ramBlock(page)) << page;
    EXPECT_EQ(memoryMap.writePages[page], ramBlock(page)) << page;
  }
  EXPECT_EQ(gateArray.requestedScreenMode, 1);
  // 0x89 has bit 2 clear (lower ROM on), bit 3 set (upper ROM off) and mode 1 in its low two bits,
  // which agrees with the pointers above.
  EXPECT_EQ(gateArray.romConfigByte, 0x89);
  EXPECT_EQ(gateArray.ramConfig, 0);
}

TEST_F(MemoryTest, UpperRomImagesWithAndWithoutAmsdosHeader) {
  const Bytes image = pattern(kBlockSize, 5);
  Bytes zeroHeader = concat(Bytes(128, 0), image);  // sum 0 is no header
  Bytes badHeader = concat(amsdosHeader(), image);
  // One flipped bit turns the stored sum 0x02C4 into 0x02C5. The header is then taken as data: the
  // expected image is the first 16 KiB of the file, header included, with the last 128 bytes cut
  // off.
  badHeader[67] ^= 1;
  const struct {
    const char* what;
    Bytes file;
    Bytes expected;
  } cases[] = {
      {"plain 16 KiB", image, image},
      {"valid header", concat(amsdosHeader(), image), image},
      {"valid header, trailing bytes", concat(concat(amsdosHeader(), image), Bytes(50, 0xEE)),
       image},
      {"header of zeros", zeroHeader, area(zeroHeader.data(), kBlockSize)},
      {"wrong checksum", badHeader, area(badHeader.data(), kBlockSize)},
  };
  for (const auto& c : cases) {
    std::memset(upperRoms[5], 0xAA, kBlockSize);  // no stale bytes may survive
    ASSERT_EQ(loadTestRoms({{5, c.file}}), 1) << c.what;
    EXPECT_EQ(area(upperRoms[5], kBlockSize), c.expected) << c.what;
  }
}

TEST_F(MemoryTest, SlotsWithoutFileRepeatSlotZero) {
  const Bytes basic = pattern(kBlockSize, 2);
  const Bytes dos = pattern(kBlockSize, 3);
  ASSERT_EQ(loadTestRoms({{0, basic}, {7, dos}}), 1);
  EXPECT_EQ(area(upperRoms[7], kBlockSize), dos);
  for (int slot : {1, 6, 8, 200, 255}) EXPECT_EQ(area(upperRoms[slot], kBlockSize), basic) << slot;
  // 0x80 switches both ROMs on, so page 3 shows the selected slot and proves that the repeated
  // image is also the one mapped.
  selectUpperRom(cpc, 200);
  gateArrayWrite(cpc, 0x80);
  EXPECT_EQ(area(memoryMap.readPages[3], kBlockSize), basic);

  // Without this the path from the first load would still fill slot 0. With no file there, the
  // slots without one must be zeroed and not keep the earlier image.
  upperRomPaths[0][0] = '\0';
  ASSERT_EQ(loadTestRoms({{7, dos}}), 1);
  EXPECT_EQ(area(upperRoms[7], kBlockSize), dos);
  for (int slot : {0, 1, 8, 255}) {
    EXPECT_EQ(area(upperRoms[slot], kBlockSize), Bytes(kBlockSize, 0)) << slot;
  }
}

TEST_F(MemoryTest, MissingRomFileFailsTheLoad) {
  setPath(lowerRomPath, (dir / "none.rom").string());
  EXPECT_EQ(loadRomFiles(), 0);

  std::memset(upperRoms[4], 0xAA, kBlockSize);
  setPath(upperRomPaths[3], (dir / "none.rom").string());
  // Slot 3 is missing and slot 4 is good. The 0xAA left in slot 4 shows that the slots load in
  // ascending order and that loading stops at the first failure.
  EXPECT_EQ(loadTestRoms({{4, pattern(kBlockSize, 4)}}), 0);
  EXPECT_EQ(area(upperRoms[4], kBlockSize), Bytes(kBlockSize, 0xAA));  // later slots stay unloaded
}

TEST_F(MemoryTest, RomFilesShorterThanTheirRomFailTheLoad) {
  const struct {
    const char* what;
    Bytes lower;
    Bytes upper;
  } cases[] = {
      {"empty lower", Bytes(), pattern(kBlockSize, 2)},
      {"short lower", pattern(1000, 1), pattern(kBlockSize, 2)},
      {"lower one byte short", pattern(kBlockSize - 1, 1), pattern(kBlockSize, 2)},
      {"short upper", pattern(kBlockSize, 1), pattern(100, 9)},
      {"short upper after header", pattern(kBlockSize, 1),
       concat(amsdosHeader(), pattern(100, 9))},
      {"upper one byte short after header", pattern(kBlockSize, 1),
       concat(amsdosHeader(), pattern(kBlockSize - 1, 9))},
  };
  for (const auto& c : cases) {
    const std::string lower = writeFile("os.rom", c.lower);
    const std::string upper = writeFile("slot5", c.upper);
    setPath(lowerRomPath, lower);
    setPath(upperRomPaths[5], upper);
    EXPECT_EQ(loadRomFiles(), 0) << c.what;
    // The result must name the file that was too short. In each case just one of the two is at
    // fault, so a lower ROM of full size means that the upper file is expected.
    EXPECT_EQ(std::string(lastLoad.notRead), c.lower.size() < size_t{kBlockSize} ? lower : upper) << c.what;
  }
  // This path opens but yields no bytes, so a successful open alone must not count as a load.
  setPath(lowerRomPath, "/dev/null");
  EXPECT_EQ(loadRomFiles(), 0);
}

TEST_F(MemoryTest, MultifaceRomFillsTheRomHalfOnly) {
  // The first byte after the 8 KiB ROM half serves as a marker: a load that ran too far would
  // overwrite it.
  multifaceMemory[0x2000] = 0x55;
  setPath(multifaceRomPath, romPath("mf2.rom"));
  ASSERT_EQ(loadMultifaceRomFile(), 1);
  EXPECT_EQ(area(multifaceMemory, 8192), readFile(romPath("mf2.rom")));
  EXPECT_EQ(multifaceMemory[0x2000], 0x55);

  setPath(multifaceRomPath, (dir / "none.rom").string());
  EXPECT_EQ(loadMultifaceRomFile(), 0);
  // A Multiface ROM holds 8 KiB; a shorter file is refused.
  setPath(multifaceRomPath, writeFile("mf.rom", pattern(8191, 6)));
  EXPECT_EQ(loadMultifaceRomFile(), 0);
  EXPECT_EQ(std::string(lastLoad.notRead), (dir / "mf.rom").string());
}

TEST_F(MemoryTest, RamConfigurations) {
  // Bits 0-2 choose the layout and, with an expansion, bits 3-5 choose a bank of four blocks
  // starting at block 4 + 4 * bank. 0xDB is bank 3, layout 3: page 1 shows block 3 and page 3
  // shows 4 + 12 + 3 = 19. Without an expansion the bank bits are ignored, so 0xFF puts block 7 in
  // page 1 instead of 35. The rows with 2 and -1 expect the same blocks as with 1.
  const struct {
    int expansion;
    uint8_t value;
    int blocks[4];
  } cases[] = {
      {0, 0xC0, {0, 1, 2, 3}},  {0, 0xC1, {0, 1, 2, 7}},   {0, 0xC2, {4, 5, 6, 7}},
      {0, 0xC3, {0, 3, 2, 7}},  {0, 0xC4, {0, 4, 2, 3}},   {0, 0xC5, {0, 5, 2, 3}},
      {0, 0xC6, {0, 6, 2, 3}},  {0, 0xC7, {0, 7, 2, 3}},   {0, 0xCA, {4, 5, 6, 7}},
      {0, 0xFF, {0, 7, 2, 3}},  {1, 0xC2, {4, 5, 6, 7}},   {1, 0xCA, {8, 9, 10, 11}},
      {1, 0xFF, {0, 35, 2, 3}}, {1, 0xD1, {0, 1, 2, 15}},  {1, 0xDB, {0, 3, 2, 19}},
      {1, 0xF8, {0, 1, 2, 3}},  {2, 0xCA, {8, 9, 10, 11}}, {-1, 0xFF, {0, 35, 2, 3}},
  };
  for (const auto& c : cases) {
    expansionPort.ramExpansion = c.expansion;
    gateArrayWrite(cpc, 0x8C);  // both ROMs off: every page shows RAM
    gateArrayWrite(cpc, c.value);
    EXPECT_EQ(gateArray.ramConfig, c.value & 7);
    for (int page = 0; page < 4; ++page) {
      EXPECT_EQ(memoryMap.readPages[page], ramBlock(c.blocks[page]))
          << "expansion " << c.expansion << " value " << int(c.value) << " page " << page;
      EXPECT_EQ(memoryMap.writePages[page], ramBlock(c.blocks[page]))
          << "expansion " << c.expansion << " value " << int(c.value) << " page " << page;
    }
  }
}

TEST_F(MemoryTest, RomEnablesAndScreenMode) {
  selectUpperRom(cpc, 7);
  // Bit 2 switches the lower ROM off, bit 3 the upper ROM, and bits 0-1 give the mode. 0xBB has
  // bit 3 set and bit 2 clear, so page 0 shows ROM, page 3 shows RAM and the mode is 3.
  const struct {
    uint8_t value;
    uint8_t* page0;
    uint8_t* page3;
    int mode;
  } cases[] = {
      {0x80, lowerRom, upperRoms[7], 0},
      {0x84, ramBlock(0), upperRoms[7], 0},
      {0x88, lowerRom, ramBlock(3), 0},
      {0x8D, ramBlock(0), ramBlock(3), 1},
      {0xA2, lowerRom, upperRoms[7], 2},
      {0xBB, lowerRom, ramBlock(3), 3},
  };
  for (const auto& c : cases) {
    gateArrayWrite(cpc, c.value);
    EXPECT_EQ(gateArray.romConfigByte, c.value);
    EXPECT_EQ(gateArray.requestedScreenMode, c.mode) << int(c.value);
    EXPECT_EQ(memoryMap.readPages[0], c.page0) << int(c.value);
    EXPECT_EQ(memoryMap.readPages[3], c.page3) << int(c.value);
    EXPECT_EQ(memoryMap.writePages[0], ramBlock(0)) << int(c.value);
    EXPECT_EQ(memoryMap.writePages[3], ramBlock(3)) << int(c.value);
  }
  gateArrayWrite(cpc, 0x80);
  // With the upper ROM already on, selecting another one must change page 3 at once, without a
  // further gate array write.
  selectUpperRom(cpc, 0xFE);
  EXPECT_EQ(gateArray.upperRomNumber, 0xFE);
  EXPECT_EQ(memoryMap.readPages[3], upperRoms[0xFE]);
}

TEST_F(MemoryTest, InterruptResetClearsTheCounterAndTheRequest) {
  // The two values differ only in bit 4, the reset bit, so a change in the counter or the request
  // can come from nothing else.
  for (uint8_t value : {0x8C, 0x9C}) {
    gateArray.gateArrayLineCounter = 40;
    interruptPending = 1;
    gateArrayWrite(cpc, value);
    const bool reset = value & 0x10;
    EXPECT_EQ(gateArray.gateArrayLineCounter, reset ? 0 : 40) << int(value);
    EXPECT_EQ(interruptPending, reset ? 0 : 1) << int(value);
    EXPECT_EQ(memoryMap.readPages[0], ramBlock(0)) << int(value);
    EXPECT_EQ(memoryMap.readPages[3], ramBlock(3)) << int(value);
  }
}

TEST_F(MemoryTest, PensAndInks) {
  gateArrayWrite(cpc, 0x10);
  // The ink number is the low five bits: 0x54 & 0x1F is 20. It goes to the pen selected by the
  // write before it, so the order of the two writes matters.
  gateArrayWrite(cpc, 0x54);
  EXPECT_EQ(gateArray.selectedPen, 16);
  EXPECT_EQ(gateArray.penInks[16], 20);
  EXPECT_EQ(gateArray.penColours[16], 0x000000u);
  gateArrayWrite(cpc, 0x3F);
  EXPECT_EQ(gateArray.selectedPen, 31);
  gateArrayWrite(cpc, 0x6B);  // the top three bits of an ink byte are not part of the number
  EXPECT_EQ(gateArray.penInks[31], 11);
  EXPECT_EQ(gateArray.penColours[31], 0xFEFEFEu);
}

TEST_F(MemoryTest, InkColoursByMonitorType) {
  // For one ink, types 1 to 3 share a brightness and differ in the channels that carry it: ink 12
  // (0x4C) gives 0x3A in all three, in green alone, or in red and green.
  const struct {
    int monitorType;
    uint8_t ink;
    uint32_t colour;
  } cases[] = {
      {0, 0x4B, 0xFEFEFE}, {1, 0x4B, 0xFFFFFF}, {2, 0x4B, 0x00FF00}, {3, 0x4B, 0xFFFF00},
      {0, 0x4C, 0xFE0000}, {1, 0x4C, 0x3A3A3A}, {2, 0x4C, 0x003A00}, {3, 0x4C, 0x3A3A00},
      {0, 0x40, 0x666666}, {0, 0x44, 0x000066}, {0, 0x5A, 0x66FE00}, {1, 0x5F, 0x898989},
  };
  for (const auto& c : cases) {
    gateArray.monitorType = c.monitorType;
    gateArrayWrite(cpc, 0x05);
    gateArrayWrite(cpc, c.ink);
    EXPECT_EQ(gateArray.penColours[5], c.colour) << c.monitorType << " " << int(c.ink);
  }
  // The colour is worked out when the ink is written. The last case left 0x898989 under type 1,
  // and changing the type alone must not recompute it.
  gateArray.monitorType = 0;  // pens already set keep their colour
  EXPECT_EQ(gateArray.penColours[5], 0x898989u);
}

TEST_F(MemoryTest, MultifacePaging) {
  const struct {
    uint8_t romConfig;
    uint16_t port;
    int paged;
    uint8_t* read0;
    uint8_t* write0;
  } cases[] = {
      {0x89, 0xFEE8, 1, multifaceMemory, multifaceMemory},
      {0x89, 0xFEEA, 0, lowerRom, ramBlock(0)},
      {0x8D, 0xFEE8, 1, ramBlock(0), ramBlock(0)},
      {0x8D, 0xFEEA, 0, ramBlock(0), ramBlock(0)},
      {0x89, 0xFEE9, 0, lowerRom, ramBlock(0)},
      {0x89, 0xFEEC, 0, lowerRom, ramBlock(0)},
      {0x89, 0x7EE8, 0, lowerRom, ramBlock(0)},
  };
  selectUpperRom(cpc, 7);
  gateArray.multifaceVisible = 1;  // its button has been pressed once
  for (const auto& c : cases) {
    // Cleared before the gate array write, which rebuilds page 0 from it, so that a case does not
    // inherit the paging of the one before.
    gateArray.multifacePaged = 0;
    gateArrayWrite(cpc, c.romConfig);
    multifaceSnoop(cpc, c.port, 0);
    EXPECT_EQ(gateArray.multifacePaged, c.paged) << std::hex << c.port;
    EXPECT_EQ(gateArray.upperRomNumber, 7);
    EXPECT_EQ(memoryMap.readPages[0], c.read0) << std::hex << c.port << " " << int(c.romConfig);
    EXPECT_EQ(memoryMap.writePages[0], c.write0) << std::hex << c.port << " " << int(c.romConfig);
  }

  // Paged in, the lower ROM switch alone decides whether page 0 shows the Multiface.
  gateArrayWrite(cpc, 0x89);
  multifaceSnoop(cpc, 0xFEE8, 0);
  gateArrayWrite(cpc, 0x8D);
  EXPECT_EQ(memoryMap.readPages[0], ramBlock(0));
  gateArrayWrite(cpc, 0x89);
  EXPECT_EQ(memoryMap.readPages[0], multifaceMemory);
}

// Software that writes FEE8 before anyone pressed the button sees nothing of the interface.
TEST_F(MemoryTest, MultifaceHidesUntilItsButtonIsPressed) {
  gateArrayWrite(cpc, 0x89);
  gateArray.multifaceVisible = 0;
  multifaceSnoop(cpc, 0xFEE8, 0);
  EXPECT_EQ(gateArray.multifacePaged, 0);
  EXPECT_EQ(memoryMap.readPages[0], lowerRom);
  EXPECT_EQ(memoryMap.writePages[0], ramBlock(0));
  // Set directly, because the port cannot page the interface in while it is hidden.
  gateArray.multifacePaged = 1;
  multifaceSnoop(cpc, 0xFEEA, 0);
  EXPECT_EQ(gateArray.multifacePaged, 1) << "nor does FEEA page it out";
}

TEST_F(MemoryTest, PagedMultifaceTakesWritesInBothHalves) {
  gateArray.multifaceVisible = 1;
  gateArrayWrite(cpc, 0x89);
  multifaceSnoop(cpc, 0xFEE8, 0);
  // One address lies in the ROM half and two in the RAM half, the last at its very end. The three
  // fall in page 0, and a write must reach the Multiface and leave the RAM beneath alone.
  for (uint16_t address : {0x0100, 0x2005, 0x3FFF}) {
    const uint8_t ramBefore = ramBlock(0)[address];
    memoryMap.writePages[address >> 14][address & 0x3FFF] = 0xA5;
    EXPECT_EQ(multifaceMemory[address], 0xA5) << address;
    EXPECT_EQ(ramBlock(0)[address], ramBefore) << address;
    EXPECT_EQ(memoryMap.readPages[address >> 14][address & 0x3FFF], 0xA5) << address;
  }
}

TEST_F(MemoryTest, MultifaceCopiesWrittenRegisters) {
  using Write = std::pair<uint16_t, uint8_t>;
  using Stored = std::pair<int, uint8_t>;
  // Each row lists port writes and the bytes they should leave behind. A selection is stored as
  // written, and the value after it goes to a place that depends on it: pen 3 puts its ink at
  // 0x3F93, pen 16 at 0x3FD0. For the CRTC only the low four bits of the register number count
  // there, so 0x1D is kept whole at 0x3CFF but its value lands at 0x3DBD. The last row uses ports
  // that must store nothing.
  const struct {
    std::vector<Write> writes;
    std::vector<Stored> stored;
  } cases[] = {
      {{{0x7F00, 0x10}, {0x7F00, 0x4B}}, {{0x3FCF, 0x10}, {0x3FD0, 0x4B}}},
      {{{0x7F00, 0x03}, {0x7F00, 0x54}}, {{0x3FCF, 0x03}, {0x3F93, 0x54}}},
      {{{0x7FFF, 0x3F}, {0x7F00, 0x6A}}, {{0x3FCF, 0x3F}, {0x3FDF, 0x6A}}},
      {{{0x7F00, 0x8D}}, {{0x3FEF, 0x8D}}},
      {{{0x7F00, 0xC4}}, {{0x3FFF, 0xC4}}},
      {{{0xBC00, 12}, {0xBD00, 0x30}}, {{0x3CFF, 12}, {0x3DBC, 0x30}}},
      {{{0xBCFF, 0x1D}, {0xBD12, 0x44}}, {{0x3CFF, 0x1D}, {0x3DBD, 0x44}}},
      {{{0xF700, 0x82}}, {{0x37FF, 0x82}}},
      {{{0xDF00, 7}}, {{0x3AAC, 7}}},
      {{{0x7E00, 0x10}, {0x3F00, 0x4B}, {0xBE00, 1}, {0xF600, 2}, {0xDE00, 3}}, {}},
  };
  for (const auto& c : cases) {
    std::memset(multifaceMemory, 0, sizeof multifaceMemory);
    // The snapshot shows that snooping only copies: the bytes of the gate array state must be the
    // same after the writes.
    const GateArray before = gateArray;
    for (const auto& [port, value] : c.writes) multifaceSnoop(cpc, port, value);
    // The whole 16 KiB is compared against zeros plus the listed bytes, so a stray store anywhere
    // in it fails the case too.
    Bytes expected(kBlockSize, 0);
    for (const auto& [offset, value] : c.stored) expected[offset] = value;
    EXPECT_EQ(area(multifaceMemory, kBlockSize), expected) << std::hex << c.writes[0].first;
    EXPECT_EQ(std::memcmp(&gateArray, &before, sizeof before), 0) << std::hex << c.writes[0].first;
  }
}

}  // namespace
