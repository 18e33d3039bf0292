// SNA snapshots as files: what a save writes where, what a load restores through the devices,
// the memory of version 1 to 3 files, and the files that are refused or cannot be written.
#include "snapshot/snapshot.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bus/memory.h"
#include "bus/ports.h"
#include "machine/cpc_config.h"
#include "hostio/platform.h"
#include "sound/psg.h"
#include "support/own_machine.h"
#include "support/paths.h"
#include "video/crtc.h"
#include "z80/z80.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr long kBank = 65536;
constexpr long kHeader = 256;
// 256 + 2 * 65536 = 131328 bytes: the header and the base 128 KiB. The expansion's RAM is not part
// of this form.
constexpr long kSavedFileSize = kHeader + 2 * kBank;

std::vector<std::string> shownErrors;
void recordError(const char* text) { shownErrors.push_back(text); }

// A file that cannot be opened gives an empty vector and no error, so a size check must come
// before bytes are indexed.
Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening truncates an existing file, so the tests can reuse one name for case after case.
void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A RAM pattern with long runs, runs and single bytes of the packing marker 0xE5, and bytes
// that change at every address; salt makes patterns that differ everywhere.
uint8_t patternByte(long address, int salt) {
  // One 4 KiB block in three is filled with the salt alone, starting with addresses 0 to 0x0FFF,
  // which gives runs far longer than one packed count can hold.
  if ((address >> 12) % 3 == 0) return static_cast<uint8_t>(salt);
  // Makes whole 256-byte pages of the marker. Address 0x1000 gives 16 % 5 = 1, so 0x1000 to 0x10FF
  // are all 0xE5, one byte more than the largest count of 255.
  if ((address >> 8) % 5 == 1) return 0xE5;
  // Scatters lone markers among the changing bytes, for example at 97 * 45 = 0x110D, to exercise
  // the two-byte form.
  if (address % 97 == 0) return 0xE5;
  return static_cast<uint8_t>(address * 31 + (address >> 9) + salt);
}

void fillRam(Cpc& c, int salt) {
  // sizeof covers the whole array, so the expansion is filled as well. Writing to the array
  // directly does not depend on which banks or ROMs are paged in.
  for (long a = 0; a < static_cast<long>(sizeof c.ram); ++a) c.ram[a] = patternByte(a, salt);
}

// The first address from start to end where the RAM differs from the pattern, -1 for none.
long firstRamDifference(const Cpc& c, long start, long end, int salt) {
  for (long a = start; a < end; ++a) {
    if (c.ram[a] != patternByte(a, salt)) return a;
  }
  return -1;
}

// Continues the pattern at the bank's own address, bank * 65536. Banks loaded in their right
// places therefore match fillRam with the same salt, across the bank boundaries too.
Bytes patternBank(int bank, int salt) {
  Bytes data(kBank);
  for (long i = 0; i < kBank; ++i) data[i] = patternByte(bank * kBank + i, salt);
  return data;
}

// A header with the signature, the version and the raw memory size in KiB; the register
// bytes hold a value of their own so that a load that applies them shows.
Bytes makeHeader(int version, int dumpKiB) {
  Bytes header(kHeader, 0);
  std::memcpy(header.data(), "MV - SNA", 8);
  header[0x10] = static_cast<uint8_t>(version);
  // Covers offsets 0x11 to 0x2D, the register block that kRegisterBytes lists. The rest of the
  // header stays zero unless it is set here or by the caller.
  for (int offset = 0x11; offset < 0x2E; ++offset) header[offset] = 0x5A;
  // The size is stored low byte first: 128 gives 0x80 0x00 and 1024 gives 0x00 0x04.
  header[0x6B] = static_cast<uint8_t>(dumpKiB & 0xFF);
  header[0x6C] = static_cast<uint8_t>(dumpKiB >> 8);
  return header;
}

void append(Bytes& file, const Bytes& data) { file.insert(file.end(), data.begin(), data.end()); }

// The id must have four characters, which are copied without a terminating zero. The length is
// written low byte first whatever the host's order: 65536 becomes 00 00 01 00.
void appendChunk(Bytes& file, const char* id, const Bytes& data) {
  file.insert(file.end(), id, id + 4);
  const uint32_t length = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(length >> (8 * i)));
  append(file, data);
}

// The published packing of memory chunks: 0xE5, count, byte for a run (0xE5 always goes this
// way, a single one as 0xE5 0x00); other bytes as themselves when they repeat less than 3
// times.
Bytes packRuns(const Bytes& data) {
  Bytes packed;
  size_t i = 0;
  while (i < data.size()) {
    const uint8_t value = data[i];
    // The run counts the current byte and stops at 255, since the count is one byte. A page of 256
    // markers thus becomes 0xE5 0xFF 0xE5 and then 0xE5 0x00 for the one left over.
    size_t run = 1;
    while (i + run < data.size() && data[i + run] == value && run < 255) ++run;
    // A count of zero cannot describe a run, so it is free to stand for one literal marker.
    if (value == 0xE5 && run == 1) {
      packed.insert(packed.end(), {0xE5, 0x00});
    } else if (value == 0xE5 || run >= 3) {
      packed.insert(packed.end(), {0xE5, static_cast<uint8_t>(run), value});
    } else {
      // Reached only for one or two equal bytes that are not the marker, where a three-byte run
      // would be longer than the bytes themselves.
      packed.insert(packed.end(), run, value);
    }
    i += run;
  }
  return packed;
}

// Every saved field, through the devices' own writes, with values no case below saves.
void scrambleMachine(Cpc& c) {
  // Pens 0 to 15 and the border, number 16. The first write selects the pen and the second gives
  // it its ink, so the pair must stay in this order.
  for (int pen = 0; pen <= 16; ++pen) {
    gateArrayWrite(c, static_cast<uint8_t>(pen));
    gateArrayWrite(c, 0x40 | 0x14);
  }
  // The loop ends with the border selected, so the selection is brought back to pen 0.
  gateArrayWrite(c, 0x00);
  selectUpperRom(c, 0);
  // Mode 1 with both ROM disable bits clear, so a restored ROM or mode setting differs from this
  // one.
  gateArrayWrite(c, 0x81);
  // Selects RAM configuration 0 with expansion bank field 1. The shift binds tighter than the or,
  // so the byte is 0xC8.
  gateArrayWrite(c, 0xC0 | 1 << 3);
  for (int r = 0; r < 18; ++r) {
    writeCrtcPort(c, 0xBC00, static_cast<uint8_t>(r));
    writeCrtcPort(c, 0xBD00, 0);
  }
  writeCrtcPort(c, 0xBC00, 0);
  // Goes through the register write, not the array, so that the generators' frequencies and
  // volumes follow the zeros too.
  for (int r = 0; r < 16; ++r) writePsgRegister(c, r, 0);
  // The control word comes before port C because on an 8255 a mode write resets the output ports.
  // The Z80 registers and the RAM are not set here; tests that need known values there set them
  // themselves.
  ppiWrite(c, 0xF700, 0x82);
  ppiWrite(c, 0xF600, 0x00);
  c.ppi.psgSelectedRegister = 0;
}

// What a refused load must leave as it was.
struct MachineCopy {
  uint8_t registers[sizeof(Z80State)];  // with the alignment byte, which nothing may touch
  int interrupt;
  GateArray gate;
  MemoryMap map;
  int crtc[32];
  int crtcSelected;
  // Kept beside the CRTC registers because it is derived from them: a refused load could change it
  // without leaving a trace in the registers.
  uint32_t startAddress;
  int psg[16];
  // Like the volumes below, these are values worked out from the PSG registers, so they are
  // compared in their own right.
  int frequencies[6];
  int volumes[6];
  PpiState ports;
  Bytes ram;
};

MachineCopy copyMachine(const Cpc& c) {
  MachineCopy copy;
  // A byte copy takes the padding along, which the memcmp in expectSameMachine then compares.
  std::memcpy(copy.registers, &c.z80, sizeof copy.registers);
  copy.interrupt = c.interruptPending;
  copy.gate = c.gateArray;
  copy.map = c.memoryMap;
  std::memcpy(copy.crtc, c.crtc.CrtcRegisters, sizeof copy.crtc);
  copy.crtcSelected = c.crtc.crtcSelectedRegister;
  copy.startAddress = c.crtc.startAddressBase;
  std::memcpy(copy.psg, c.psg.PsgRegisters, sizeof copy.psg);
  std::memcpy(copy.frequencies, c.psg.generatorFrequency, sizeof copy.frequencies);
  std::memcpy(copy.volumes, c.psg.generatorVolume, sizeof copy.volumes);
  copy.ports = c.ppi;
  copy.ram.assign(c.ram, c.ram + sizeof c.ram);
  return copy;
}

void expectSameMachine(const MachineCopy& a, const MachineCopy& b) {
  EXPECT_EQ(std::memcmp(a.registers, b.registers, sizeof a.registers), 0) << "registers";
  EXPECT_EQ(a.interrupt, b.interrupt);
  EXPECT_EQ(std::memcmp(&a.gate, &b.gate, sizeof a.gate), 0) << "gate array";
  // The map holds pointers into the machine's RAM and ROMs, so this comparison has meaning only
  // for two copies of the same machine.
  EXPECT_EQ(std::memcmp(&a.map, &b.map, sizeof a.map), 0) << "memory map";
  EXPECT_EQ(std::memcmp(a.crtc, b.crtc, sizeof a.crtc), 0) << "CRTC registers";
  EXPECT_EQ(a.crtcSelected, b.crtcSelected);
  EXPECT_EQ(a.startAddress, b.startAddress);
  EXPECT_EQ(std::memcmp(a.psg, b.psg, sizeof a.psg), 0) << "PSG registers";
  EXPECT_EQ(std::memcmp(a.frequencies, b.frequencies, sizeof a.frequencies), 0);
  EXPECT_EQ(std::memcmp(a.volumes, b.volumes, sizeof a.volumes), 0);
  EXPECT_EQ(std::memcmp(&a.ports, &b.ports, sizeof a.ports), 0) << "8255";
  // Comparing outside the macro makes a failure name the RAM without printing its bytes.
  EXPECT_TRUE(a.ram == b.ram) << "RAM";
}

class Snapshot : public ::testing::Test {
 protected:
  // Clearing the platform leaves showError as its only callback. Every test then starts from the
  // scrambled devices, so a test that sets nothing itself still saves known values, such as the
  // 8255 control word 0x82.
  void SetUp() override {
    directory = makeShortTempDirectory();
    savedPlatform = platform;
    platform = {};
    platform.showError = recordError;
    shownErrors.clear();
    scrambleMachine(cpc);
  }
  // The messages go through the process's one platform.
  void TearDown() override {
    platform = savedPlatform;
    fs::remove_all(directory);
  }

  std::string path(const std::string& name) const { return (directory / name).string(); }

  // Lists everything in the folder, so a temporary file left behind by a save shows as an extra
  // name. The iteration order is unspecified, which does not matter while the expected lists hold
  // one name.
  std::vector<std::string> filesInDirectory(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory / sub)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // The expansion is fitted so that the tests can see whether a load touches RAM above the base
  // 128 KiB. The session must be declared before the references below, which are bound through it.
  std::unique_ptr<Session> session = ownSession({.ramExpansion = 1});
  Cpc& cpc = session->machine;
  Z80State& z80 = cpc.z80;
  int& interruptPending = cpc.interruptPending;
  // A reference to the array, not a pointer, so that sizeof cpcRam gives the size of the whole
  // RAM.
  decltype(Cpc::ram)& cpcRam = cpc.ram;
  Psg& psg = cpc.psg;
  fs::path directory;
  Platform savedPlatform;
};

// ---- What a save writes and a load restores.

struct RegisterByte {
  const char* name;
  int offset;
  size_t field;  // in Z80State
};

uint8_t& registerByte(Z80State& registers, const RegisterByte& r) {
  // Byte access through uint8_t works for every field. For SP and PC the table adds 1 to reach the
  // high byte, which relies on a little-endian host.
  return reinterpret_cast<uint8_t*>(&registers)[r.field];
}

const RegisterByte kRegisterBytes[] = {
    {"F", 0x11, offsetof(Z80State, F)}, {"A", 0x12, offsetof(Z80State, A)},
    {"C", 0x13, offsetof(Z80State, C)}, {"B", 0x14, offsetof(Z80State, B)},
    {"E", 0x15, offsetof(Z80State, E)}, {"D", 0x16, offsetof(Z80State, D)},
    {"L", 0x17, offsetof(Z80State, L)}, {"H", 0x18, offsetof(Z80State, H)},
    {"R", 0x19, offsetof(Z80State, R)}, {"I", 0x1A, offsetof(Z80State, I)},
    {"IFF1", 0x1B, offsetof(Z80State, IFF1)}, {"IFF2", 0x1C, offsetof(Z80State, IFF2)},
    {"IX low", 0x1D, offsetof(Z80State, IXl)}, {"IX high", 0x1E, offsetof(Z80State, IXh)},
    {"IY low", 0x1F, offsetof(Z80State, IYl)}, {"IY high", 0x20, offsetof(Z80State, IYh)},
    {"SP low", 0x21, offsetof(Z80State, SP)}, {"SP high", 0x22, offsetof(Z80State, SP) + 1},
    {"PC low", 0x23, offsetof(Z80State, PC)}, {"PC high", 0x24, offsetof(Z80State, PC) + 1},
    {"IM", 0x25, offsetof(Z80State, IM)}, {"F'", 0x26, offsetof(Z80State, F2)},
    {"A'", 0x27, offsetof(Z80State, A2)}, {"C'", 0x28, offsetof(Z80State, C2)},
    {"B'", 0x29, offsetof(Z80State, B2)}, {"E'", 0x2A, offsetof(Z80State, E2)},
    {"D'", 0x2B, offsetof(Z80State, D2)}, {"L'", 0x2C, offsetof(Z80State, L2)},
    {"H'", 0x2D, offsetof(Z80State, H2)},
};

TEST_F(Snapshot, RegistersAreSavedInTheirHeaderPlacesAndComeBack) {
  uint8_t value = 0x21;
  // Steps of 7 give the 29 entries different values even when the byte wraps: F gets 0x28, A gets
  // 0x2F. Two swapped registers would therefore show.
  for (const RegisterByte& r : kRegisterBytes) registerByte(z80, r) = value += 7;
  ASSERT_EQ(saveSnapshot(cpc, path("regs.sna").c_str()), 1);
  const Bytes file = readBytes(directory / "regs.sna");
  ASSERT_EQ(file.size(), static_cast<size_t>(kSavedFileSize));

  // Clears the registers so that the values found after the load can only come from the file.
  std::memset(&z80, 0, sizeof z80);
  // The pending interrupt has no place in this form of the file. Set to 1 here, it must still be 1
  // after the load.
  interruptPending = 1;
  ASSERT_EQ(loadSnapshot(cpc, path("regs.sna").c_str()), 1);
  // Restarts the same sequence as the save, so that each entry is checked against the value it was
  // given.
  value = 0x21;
  for (const RegisterByte& r : kRegisterBytes) {
    value += 7;
    EXPECT_EQ(file[r.offset], value) << r.name << " in the file";
    EXPECT_EQ(registerByte(z80, r), value) << r.name << " after the load";
  }
  EXPECT_EQ(interruptPending, 1) << "only the register block is restored";
}

TEST_F(Snapshot, SavedFileIsVersionOneWithItsSizeAndSignature) {
  ppiWrite(cpc, 0xF400, 0x3C);
  // The top two bits of port C are the PSG's control lines. They are zero in 0x0A, so the value
  // left on port A is not taken as a PSG command.
  ppiWrite(cpc, 0xF600, 0x0A);
  ASSERT_EQ(saveSnapshot(cpc, path("v1.sna").c_str()), 1);
  const Bytes file = readBytes(directory / "v1.sna");
  ASSERT_EQ(file.size(), static_cast<size_t>(kSavedFileSize));
  // The explicit length of 9 keeps the zero byte after the signature in the comparison; without it
  // the string would end before that byte.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 9), std::string("MV - SNA\0", 9));
  EXPECT_EQ(file[0x10], 1) << "version";
  EXPECT_EQ(file[0x6B] | file[0x6C] << 8, 128) << "memory size in KiB";
  EXPECT_EQ(file[0x56], 0x3C) << "8255 port A";
  EXPECT_EQ(file[0x57], 0) << "8255 port B";
  EXPECT_EQ(file[0x58], 0x0A) << "8255 port C";
  EXPECT_EQ(file[0x59], 0x82) << "8255 control";
}

struct DeviceCase {
  const char* name;
  void (*set)(Cpc& c);  // the state to save, on top of the scrambled machine
  int offset;        // where the header holds it
  // This can differ from the expected value below, since some state is narrowed on its way through
  // the file and the devices.
  int savedByte;
  int (*restored)(Cpc& c);  // what the machine shows after it is scrambled and the load
  int expected;
};

// Leaves the register selected, so the selected-register byte of a later save holds r.
void selectCrtc(Cpc& c, int r, int value) {
  writeCrtcPort(c, 0xBC00, static_cast<uint8_t>(r));
  writeCrtcPort(c, 0xBD00, static_cast<uint8_t>(value));
}

// Some cases check an effect instead of the stored byte. For R12 it is the derived start address,
// which a load that only copied the register would leave wrong. The RAM configuration is written
// as 0xC0 | 3 << 3 | 2 = 0xDA but saved as 2, so page 1 comes back as block 5 of the base RAM. An
// unwritten R9 is -1, saved as 0xFF and read back as 0x1F, because only five bits are kept.
const DeviceCase kDeviceCases[] = {
    {"ink of pen 3", [](Cpc& c) { gateArrayWrite(c, 3); gateArrayWrite(c, 0x40 | 0x0B); },
     0x2F + 3, 0x0B, [](Cpc& c) { return static_cast<int>(c.gateArray.penColours[3]); },
     static_cast<int>(HardwareColourTable[0x0B])},
    {"border ink", [](Cpc& c) { gateArrayWrite(c, 16); gateArrayWrite(c, 0x40 | 0x06); },
     0x2F + 16, 0x06, [](Cpc& c) { return c.gateArray.penInks[16]; }, 0x06},
    {"selected pen", [](Cpc& c) { gateArrayWrite(c, 5); }, 0x2E, 5,
     [](Cpc& c) { return c.gateArray.selectedPen; }, 5},
    {"screen mode", [](Cpc& c) { gateArrayWrite(c, 0x8E); }, 0x40, 0x8E,
     [](Cpc& c) { return c.gateArray.requestedScreenMode; }, 2},
    {"upper ROM disabled", [](Cpc& c) { gateArrayWrite(c, 0x89); }, 0x40, 0x89,
     [](Cpc& c) { return static_cast<int>(c.memoryMap.readPages[3] == c.ram + 3 * kBlockSize); },
     1},
    {"lower ROM disabled", [](Cpc& c) { gateArrayWrite(c, 0x85); }, 0x40, 0x85,
     [](Cpc& c) { return static_cast<int>(c.memoryMap.readPages[0] == c.ram); }, 1},
    {"upper ROM number", [](Cpc& c) { selectUpperRom(c, 7); }, 0x55, 7,
     [](Cpc& c) { return static_cast<int>(c.memoryMap.readPages[3] == c.roms->upper[7]); }, 1},
    {"RAM configuration, expansion bank back to 0",
     [](Cpc& c) { gateArrayWrite(c, 0xC0 | 3 << 3 | 2); }, 0x41, 2,
     [](Cpc& c) { return static_cast<int>(c.memoryMap.readPages[1] == c.ram + 5 * kBlockSize); },
     1},
    {"CRTC R1", [](Cpc& c) { selectCrtc(c, 1, 40); }, 0x43 + 1, 40,
     [](Cpc& c) { return c.crtc.CrtcRegisters[1]; }, 40},
    {"CRTC R12 and the start address", [](Cpc& c) { selectCrtc(c, 12, 0x2C); }, 0x43 + 12, 0x2C,
     [](Cpc& c) { return static_cast<int>(c.crtc.startAddressBase); }, 0x4C00},
    {"CRTC R8 never written", [](Cpc& c) { c.crtc.CrtcRegisters[8] = -1; }, 0x43 + 8, 0xFF,
     [](Cpc& c) { return c.crtc.CrtcRegisters[8]; }, 0xFF},
    {"CRTC R9 never written", [](Cpc& c) { c.crtc.CrtcRegisters[9] = -1; }, 0x43 + 9, 0xFF,
     [](Cpc& c) { return c.crtc.CrtcRegisters[9]; }, 0x1F},
    {"CRTC selected register", [](Cpc& c) { writeCrtcPort(c, 0xBC00, 13); }, 0x42, 13,
     [](Cpc& c) { return c.crtc.crtcSelectedRegister; }, 13},
    {"PSG tone period A", [](Cpc& c) { writePsgRegister(c, 0, 0x55); }, 0x5B + 0, 0x55,
     [](Cpc& c) { return c.psg.PsgRegisters[0]; }, 0x55},
    {"PSG mixer", [](Cpc& c) { writePsgRegister(c, 7, 0x38); }, 0x5B + 7, 0x38,
     [](Cpc& c) { return c.psg.PsgRegisters[7]; }, 0x38},
    {"PSG volume C", [](Cpc& c) { writePsgRegister(c, 10, 0x1F); }, 0x5B + 10, 0x1F,
     [](Cpc& c) { return c.psg.PsgRegisters[10]; }, 0x1F},
    {"PSG selected register",
     [](Cpc& c) {
       // The register number must be on port A before port C raises both PSG control lines with
       // 0xC0, which latches it. The last write makes the lines inactive again.
       ppiWrite(c, 0xF400, 11);
       ppiWrite(c, 0xF600, 0xC0);
       ppiWrite(c, 0xF600, 0x00);
     },
     0x5A, 11, [](Cpc& c) { return c.ppi.psgSelectedRegister; }, 11},
    {"8255 control word", [](Cpc& c) { ppiWrite(c, 0xF700, 0x92); }, 0x59, 0x92,
     [](Cpc& c) { return c.ppi.portAInputMask; }, 0xFF},
};

TEST_F(Snapshot, DeviceStateIsSavedInItsHeaderPlaceAndComesBack) {
  for (const DeviceCase& c : kDeviceCases) {
    SCOPED_TRACE(c.name);
    scrambleMachine(cpc);
    // Must follow the scramble, which writes zeros to R0 to R17, and come before the case's own
    // setting, which it would otherwise wipe out.
    resetVideo(cpc);  // every CRTC register unwritten
    c.set(cpc);
    ASSERT_EQ(saveSnapshot(cpc, path("device.sna").c_str()), 1);
    EXPECT_EQ(readBytes(directory / "device.sna")[c.offset], c.savedByte);
    // Scrambles again between save and load; without this the machine would still hold the state
    // and the load would prove nothing.
    scrambleMachine(cpc);
    ASSERT_EQ(loadSnapshot(cpc, path("device.sna").c_str()), 1);
    EXPECT_EQ(c.restored(cpc), c.expected);
  }
  EXPECT_TRUE(shownErrors.empty());
}

TEST_F(Snapshot, SoundGeneratorsFollowTheRestoredRegisters) {
  writePsgRegister(cpc, 0, 0x55);
  writePsgRegister(cpc, 1, 0x01);
  // The PSG's mixer bits are active low: 0x3E leaves only bit 0 clear, so only the tone of channel
  // A sounds. Its period is 0x155, from registers 0 and 1.
  writePsgRegister(cpc, 7, 0x3E);
  writePsgRegister(cpc, 8, 0x0F);
  int frequencies[6];
  int volumes[6];
  std::memcpy(frequencies, psg.generatorFrequency, sizeof frequencies);
  std::memcpy(volumes, psg.generatorVolume, sizeof volumes);
  // The scrambled machine has period and volume zero, so nonzero values are needed here for the
  // comparison after the load to tell the two states apart.
  ASSERT_NE(frequencies[0], 0);
  ASSERT_NE(volumes[0], 0);
  ASSERT_EQ(saveSnapshot(cpc, path("sound.sna").c_str()), 1);
  scrambleMachine(cpc);
  ASSERT_EQ(loadSnapshot(cpc, path("sound.sna").c_str()), 1);
  for (int g = 0; g < 6; ++g) {
    // A load that filled in only the register array would leave the generators at their scrambled
    // values and fail here.
    EXPECT_EQ(psg.generatorFrequency[g], frequencies[g]) << "generator " << g;
    EXPECT_EQ(psg.generatorVolume[g], volumes[g]) << "generator " << g;
  }
}

TEST_F(Snapshot, SavedRamComesBackAndTheExpansionKeepsItsContents) {
  fillRam(cpc, 1);
  ASSERT_EQ(saveSnapshot(cpc, path("ram.sna").c_str()), 1);
  const Bytes file = readBytes(directory / "ram.sna");
  ASSERT_EQ(file.size(), static_cast<size_t>(kSavedFileSize));
  // The range comes from the file, so only the first 128 KiB of the RAM is compared. The size
  // check above makes sure that it is neither shorter nor longer.
  EXPECT_TRUE(std::equal(file.begin() + kHeader, file.end(), cpcRam));
  // A second pattern replaces the first everywhere, expansion included. After the load the base
  // RAM must show salt 1 and the expansion must still show salt 2.
  fillRam(cpc, 2);
  ASSERT_EQ(loadSnapshot(cpc, path("ram.sna").c_str()), 1);
  EXPECT_EQ(firstRamDifference(cpc, 0, 2 * kBank, 1), -1);
  EXPECT_EQ(firstRamDifference(cpc, 2 * kBank, sizeof cpcRam, 2), -1);
}

// ---- The model.

std::vector<CpcModel> askedModels;
// Reports success without changing the machine, so the load goes on with the present configuration
// and the test sees only what was asked.
int recordModelSwitch(Cpc&, CpcModel model) {
  askedModels.push_back(model);
  return 1;
}
int refuseModelSwitch(Cpc&, CpcModel) { return 0; }

struct ModelCase {
  int version;
  int type;
  // Empty means that the load must not ask for a switch.
  std::vector<CpcModel> asked;
};

TEST_F(Snapshot, AVersionTwoFileOfAnotherModelAsksForIt) {
  const ModelCase cases[] = {
      {1, 0, {}},  // version 1 names no model
      {2, 0, {CpcModel::cpc464}},
      {3, 1, {CpcModel::cpc664}},
      {2, 2, {}},  // the machine's own
      {3, 4, {}},  // a 6128 Plus: none of these
  };
  cpc.switchModel = recordModelSwitch;
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << ", type " << c.type);
    Bytes file = makeHeader(c.version, 64);
    // In the version 1 case this byte is 0, which would mean a 464 from version 2 on. The empty
    // list for that case shows that the version is looked at first.
    file[0x6D] = static_cast<uint8_t>(c.type);
    append(file, patternBank(0, 5));
    writeBytes(directory / "typed.sna", file);
    askedModels.clear();
    ASSERT_EQ(loadSnapshot(cpc, path("typed.sna").c_str()), 1);
    EXPECT_EQ(askedModels, c.asked);
    EXPECT_EQ(firstRamDifference(cpc, 0, kBank, 5), -1);
  }
  // A switch that fails (it has said why) leaves the machine and its RAM alone.
  cpc.switchModel = refuseModelSwitch;
  Bytes file = makeHeader(2, 64);
  // The last loop case left salt 5 in the RAM, so salt 9 here would show if any of the refused
  // file were copied.
  append(file, patternBank(0, 9));
  writeBytes(directory / "refused.sna", file);
  EXPECT_EQ(loadSnapshot(cpc, path("refused.sna").c_str()), 0);
  EXPECT_EQ(firstRamDifference(cpc, 0, kBank, 5), -1);
  cpc.switchModel = nullptr;
  // The loader adds no message of its own when the switch fails, since reporting is left to the
  // function that refused.
  EXPECT_TRUE(shownErrors.empty());
}

TEST_F(Snapshot, A464IsSavedAsVersionTwoWithItsTypeAndItsRam) {
  const std::pair<CpcModel, int> models[] = {{CpcModel::cpc464, 0}, {CpcModel::cpc664, 1}};
  for (const auto& [model, type] : models) {
    SCOPED_TRACE(type);
    configure(cpc, {.roms = &romSet, .model = model});
    // Fills the whole array, although these models save only the first 64 KiB: 256 + 65536 = 65792
    // bytes of file.
    fillRam(cpc, 3);
    ASSERT_EQ(saveSnapshot(cpc, path("64k.sna").c_str()), 1);
    const Bytes file = readBytes(directory / "64k.sna");
    ASSERT_EQ(file.size(), static_cast<size_t>(kHeader + kBank));
    EXPECT_EQ(file[0x10], 2) << "version";
    EXPECT_EQ(file[0x6D], type) << "machine type";
    EXPECT_EQ(file[0x6B] | file[0x6C] << 8, 64) << "memory size in KiB";
    EXPECT_TRUE(std::equal(file.begin() + kHeader, file.end(), cpcRam));
  }
}

// ---- The kept header.

Bytes fileWithExtraHeaderBytes(int salt) {
  Bytes file = makeHeader(1, 128);
  // The formula gives neighbouring offsets different values, so bytes written back at the wrong
  // place are noticed. With salt 3, offset 0x09 holds 66 and offset 0x6D holds 766 modulo 256 =
  // 254.
  for (int i = 0x09; i <= 0x0F; ++i) file[i] = static_cast<uint8_t>(i * 7 + salt);
  // Starts at the machine type byte, which names no model in a version 1 file and so is carried
  // along like the others.
  for (int i = 0x6D; i < kHeader; ++i) file[i] = static_cast<uint8_t>(i * 7 + salt);
  file.resize(kSavedFileSize, 0x33);
  return file;
}

void expectExtraHeaderBytes(const Bytes& saved, int salt) {
  for (int i = 0x09; i <= 0x0F; ++i) {
    EXPECT_EQ(saved[i], static_cast<uint8_t>(i * 7 + salt)) << "offset " << i;
  }
  for (int i = 0x6D; i < kHeader; ++i) {
    EXPECT_EQ(saved[i], static_cast<uint8_t>(i * 7 + salt)) << "offset " << i;
  }
}

TEST_F(Snapshot, ExtraHeaderBytesOfALoadedFileAreWrittenBackBySaves) {
  writeBytes(directory / "extras.sna", fileWithExtraHeaderBytes(3));
  ASSERT_EQ(loadSnapshot(cpc, path("extras.sna").c_str()), 1);
  ASSERT_EQ(saveSnapshot(cpc, path("again.sna").c_str()), 1);
  expectExtraHeaderBytes(readBytes(directory / "again.sna"), 3);

  // A refused file leaves the kept header alone.
  Bytes refused = fileWithExtraHeaderBytes(9);
  // The header promises 128 KiB but only 1000 bytes follow. The header itself is complete, so a
  // load that kept it before checking the memory would make the next save write salt 9.
  refused.resize(kHeader + 1000);
  writeBytes(directory / "refused.sna", refused);
  EXPECT_EQ(loadSnapshot(cpc, path("refused.sna").c_str()), 0);
  ASSERT_EQ(saveSnapshot(cpc, path("third.sna").c_str()), 1);
  expectExtraHeaderBytes(readBytes(directory / "third.sna"), 3);
}

// ---- Memory of older and newer files.

TEST_F(Snapshot, SixtyFourKilobyteFileLoadsTheBaseRamAndLeavesTheRest) {
  Bytes file = makeHeader(1, 64);
  append(file, patternBank(0, 5));
  writeBytes(directory / "64k.sna", file);
  fillRam(cpc, 6);
  ASSERT_EQ(loadSnapshot(cpc, path("64k.sna").c_str()), 1);
  EXPECT_EQ(firstRamDifference(cpc, 0, kBank, 5), -1);
  EXPECT_EQ(firstRamDifference(cpc, kBank, sizeof cpcRam, 6), -1);
  // Shows that the header was applied along with the memory: makeHeader puts 0x5A in the whole
  // register block.
  EXPECT_EQ(z80.A, 0x5A);
}

enum class ChunkStorage { packed, raw };

// A version 3 file from the published layout: no raw memory, MEM0, an unused chunk, MEM1
// and MEM2 (the first expansion bank).
Bytes versionThreeFile(ChunkStorage storage, int salt) {
  Bytes file = makeHeader(3, 0);
  const char* ids[] = {"MEM0", "MEM1", "MEM2"};
  for (int bank = 0; bank < 3; ++bank) {
    const Bytes data = patternBank(bank, salt);
    const Bytes packed = packRuns(data);
    // Nothing but the length tells a packed chunk from a raw one, and a raw bank is exactly 65536
    // bytes. A packed bank must therefore come out shorter.
    EXPECT_LT(packed.size(), data.size()) << "the pattern must pack";
    appendChunk(file, ids[bank], storage == ChunkStorage::packed ? packed : data);
    // Stands between two memory chunks, so the loader has to step over it by its length to find
    // MEM1. Its content is the packing marker, which must not be expanded into the RAM.
    if (bank == 0) appendChunk(file, "CPC+", Bytes(2296, 0xE5));
  }
  return file;
}

TEST_F(Snapshot, VersionThreeMemoryChunksLoadPackedOrRaw) {
  for (ChunkStorage storage : {ChunkStorage::packed, ChunkStorage::raw}) {
    SCOPED_TRACE(storage == ChunkStorage::packed ? "packed" : "raw");
    writeBytes(directory / "v3.sna", versionThreeFile(storage, 7));
    fillRam(cpc, 8);
    ASSERT_EQ(loadSnapshot(cpc, path("v3.sna").c_str()), 1);
    EXPECT_EQ(firstRamDifference(cpc, 0, 3 * kBank, 7), -1);
    // The three chunks cover the first 192 KiB; everything above must keep the earlier pattern.
    EXPECT_EQ(firstRamDifference(cpc, 3 * kBank, sizeof cpcRam, 8), -1);
  }
  EXPECT_TRUE(shownErrors.empty());
}

TEST_F(Snapshot, PackedRunsExpandAsPublished) {
  // A single marker, a run of the marker, a run of another byte and plain bytes.
  Bytes packed = {0x01, 0xE5, 0x00, 0x02, 0xE5, 0x03, 0xE5, 0xE5, 0x04, 0x07, 0x03};
  // The length after expansion of the bytes above, part by part: 11 in all.
  const long plain = 1 + 1 + 1 + 3 + 4 + 1;
  long remaining = kBank - plain;
  while (remaining > 0) {
    // The rest of the bank is 65525 zeros, packed as 256 runs of 255 and a last one of 245. The
    // count never becomes zero, which would mean a literal marker.
    const long run = remaining < 255 ? remaining : 255;
    packed.insert(packed.end(), {0xE5, static_cast<uint8_t>(run), 0x00});
    remaining -= run;
  }
  Bytes file = makeHeader(3, 0);
  appendChunk(file, "MEM0", packed);
  writeBytes(directory / "runs.sna", file);
  fillRam(cpc, 4);
  ASSERT_EQ(loadSnapshot(cpc, path("runs.sna").c_str()), 1);
  const Bytes expected = {0x01, 0xE5, 0x02, 0xE5, 0xE5, 0xE5, 0x07, 0x07, 0x07, 0x07, 0x03};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), cpcRam));
  // This address and the bank's last one held the salt 4 before the load, so the zeros show that
  // the runs were expanded right up to the end of the bank.
  EXPECT_EQ(cpcRam[plain], 0x00);
  EXPECT_EQ(cpcRam[kBank - 1], 0x00);
  EXPECT_EQ(firstRamDifference(cpc, kBank, sizeof cpcRam, 4), -1);
}

// ---- Refused files.

struct BadFile {
  const char* name;
  Bytes (*contents)();  // null: no file at all
};

// The packed bank already expands to exactly 64 KiB, so whatever is added is the only fault.
Bytes packedBankWithExtra(const Bytes& extra) {
  Bytes data = packRuns(patternBank(1, 12));
  append(data, extra);
  return data;
}

// Each bad file has a good MEM0 (or good raw memory) before its fault, so a load that applies
// what it has read before it finds the fault shows in the RAM.
Bytes goodStart() {
  Bytes file = makeHeader(3, 0);
  appendChunk(file, "MEM0", packRuns(patternBank(0, 12)));
  return file;
}

const BadFile kBadFiles[] = {
    {"missing file", nullptr},
    {"header cut short",
     [] {
       Bytes file = makeHeader(1, 128);
       // Shorter than the 256 bytes of a header.
       file.resize(200);
       return file;
     }},
    {"raw memory cut short",
     [] {
       Bytes file = makeHeader(1, 128);
       // The header announces 128 KiB, but only the first 64 KiB follows, with good contents.
       append(file, patternBank(0, 12));
       return file;
     }},
    {"wrong signature",
     [] {
       Bytes file = makeHeader(1, 128);
       // Turns the signature into "MV - SNB" and leaves the file at its right size, so only the
       // signature can refuse it.
       file[7] = 'B';
       file.resize(kSavedFileSize, 0x44);
       return file;
     }},
    {"raw memory larger than the RAM",
     [] {
       Bytes file = makeHeader(2, 1024);
       // The file is as long as its header says, so the fault lies only in a size that the
       // machine's RAM cannot hold.
       file.resize(kHeader + 1024 * 1024, 0x44);
       return file;
     }},
    {"chunk length past the end",
     [] {
       Bytes file = goodStart();
       appendChunk(file, "MEM1", packRuns(patternBank(1, 12)));
       // The chunk's length field still gives the full size, which now reaches 10 bytes beyond the
       // end.
       file.resize(file.size() - 10);
       return file;
     }},
    {"chunk header cut short",
     [] {
       Bytes file = goodStart();
       // Five of a chunk header's eight bytes: the id is complete but the length is not.
       file.insert(file.end(), {'M', 'E', 'M', '1', 0x00});
       return file;
     }},
    {"packed chunk expanding past 64 KiB",
     [] {
       Bytes file = goodStart();
       // A well-formed run of 255 zeros after a full bank, which would write past the bank's end
       // if the output were not bounded.
       appendChunk(file, "MEM1", packedBankWithExtra({0xE5, 0xFF, 0x00}));
       return file;
     }},
    {"packed chunk short of 64 KiB",
     [] {
       Bytes file = goodStart();
       Bytes data = patternBank(1, 12);
       // Drops one byte before packing, so the chunk is well formed but expands to 65535 bytes.
       data.pop_back();
       appendChunk(file, "MEM1", packRuns(data));
       return file;
     }},
    {"file longer than any snapshot",
     [] {
       Bytes file = makeHeader(1, 128);
       file.resize(2 * 1024 * 1024, 0x44);
       return file;
     }},
    {"packed chunk ending inside a run",
     [] {
       Bytes file = goodStart();
       // A marker and a count with no value byte after them, so reading the value would go past
       // the chunk's data.
       appendChunk(file, "MEM1", packedBankWithExtra({0xE5, 0x04}));
       return file;
     }},
};

TEST_F(Snapshot, RefusedFilesShowTheReadErrorAndChangeNothing) {
  for (const BadFile& bad : kBadFiles) {
    SCOPED_TRACE(bad.name);
    const std::string file = path("bad.sna");
    // Removes the file of the case before; the case without contents needs the name to be absent.
    fs::remove(file);
    if (bad.contents) writeBytes(file, bad.contents());
    scrambleMachine(cpc);
    gateArrayWrite(cpc, 0x8D);
    selectCrtc(cpc, 1, 40);
    writePsgRegister(cpc, 8, 0x0C);
    // Differs from the 0x5A in the bad files' register block, so a header applied too early shows.
    // The RAM pattern below likewise uses salt 13 against the files' 12.
    std::memset(&z80, 0x11, sizeof z80);
    interruptPending = 1;
    fillRam(cpc, 13);
    // Taken after all the state is set and just before the load, so any difference found
    // afterwards comes from the load.
    const MachineCopy before = copyMachine(cpc);
    shownErrors.clear();
    EXPECT_EQ(loadSnapshot(cpc, file.c_str()), 0);
    // A file that could not be read says why; a bad snapshot is only named.
    const std::string reason = !bad.contents ? "\nNo such file or directory"
                               : std::string(bad.name) == "file longer than any snapshot"
                                   ? "\nToo large for a snapshot"
                                   : "";
    // Comparing the whole list also checks that exactly one message was shown.
    EXPECT_EQ(shownErrors,
              std::vector<std::string>{"Erreur lecture fichier le fichier " + file + "." + reason});
    expectSameMachine(copyMachine(cpc), before);
  }
}

TEST_F(Snapshot, AFolderIsRefusedAsAFile) {
  fs::create_directory(directory / "folder.sna");
  fillRam(cpc, 2);
  EXPECT_EQ(loadSnapshot(cpc, path("folder.sna").c_str()), 0);
  // A folder's name exists, so this is not the missing-file case. Only the number of messages is
  // checked, not the wording.
  EXPECT_EQ(shownErrors.size(), 1u);
  EXPECT_EQ(firstRamDifference(cpc, 0, sizeof cpcRam, 2), -1);
}

// ---- Saves that fail, links and permissions.

TEST_F(Snapshot, SaveIntoAMissingOrFileFolderShowsTheWriteError) {
  // A regular file that the second case uses as if it were a folder.
  writeBytes(directory / "plain", Bytes(10, 1));
  for (const auto& [name, reason] : {std::pair{"missing/s.sna", "No such file or directory"},
                                      std::pair{"plain/s.sna", "Not a directory"}}) {
    SCOPED_TRACE(name);
    shownErrors.clear();
    EXPECT_EQ(saveSnapshot(cpc, path(name).c_str()), 0);
    EXPECT_EQ(shownErrors, std::vector<std::string>{"Erreur écriture fichier le fichier " +
                                                    path(name) + ".\n" + reason});
  }
  // Neither failure may create the missing folder or leave a temporary file.
  EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"plain"});
  EXPECT_EQ(readBytes(directory / "plain"), Bytes(10, 1));
}

// The file-size limit makes the writes fail part way, as a full disc would.
TEST_F(Snapshot, SaveCutShortLeavesTheExistingFileAndNoTemporaryFile) {
  const Bytes old = fileWithExtraHeaderBytes(1);
  writeBytes(directory / "keep.sna", old);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it again afterwards. 4096 bytes hold
  // the header but not the 131328 of the whole file.
  small.rlim_cur = 4096;
  // By default this signal ends the process when the limit is passed. Ignored, it lets the write
  // fail with the error that the message reports.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit and the handler are back, so the test's
  // own output is not held to the limit.
  const int result = saveSnapshot(cpc, path("keep.sna").c_str());
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(shownErrors, std::vector<std::string>{"Erreur écriture fichier le fichier " +
                                                  path("keep.sna") + ".\nFile too large"});
  // The old bytes are all still there, so a failed save must not have begun to overwrite the file
  // in place.
  EXPECT_TRUE(readBytes(directory / "keep.sna") == old);
  EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"keep.sna"});
}

TEST_F(Snapshot, SaveOverAFolderFailsAndLeavesIt) {
  fs::create_directory(directory / "folder.sna");
  // The file inside makes the folder non-empty, and its survival shows that the save did not clear
  // the folder away.
  writeBytes(directory / "folder.sna" / "inside", Bytes(3, 9));
  EXPECT_EQ(saveSnapshot(cpc, path("folder.sna").c_str()), 0);
  EXPECT_EQ(shownErrors.size(), 1u);
  EXPECT_TRUE(fs::is_directory(directory / "folder.sna"));
  EXPECT_EQ(readBytes(directory / "folder.sna" / "inside"), Bytes(3, 9));
  EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"folder.sna"});
}

TEST_F(Snapshot, SaveThroughALinkReplacesTheLinkedFileWithItsPermissions) {
  fs::create_directory(directory / "real");
  writeBytes(directory / "real" / "game.sna", Bytes(100, 7));
  fs::permissions(directory / "real" / "game.sna", fs::perms(0640));
  // The target is relative to the link's own folder, not to the process's current one.
  fs::create_symlink("real/game.sna", directory / "link.sna");
  fillRam(cpc, 3);
  ASSERT_EQ(saveSnapshot(cpc, path("link.sna").c_str()), 1);
  // Moving a new file onto the link's own name would replace the link, so the save has to write to
  // the file it points to.
  EXPECT_TRUE(fs::is_symlink(directory / "link.sna"));
  EXPECT_EQ(fs::read_symlink(directory / "link.sna"), fs::path("real/game.sna"));
  const Bytes saved = readBytes(directory / "real" / "game.sna");
  ASSERT_EQ(saved.size(), static_cast<size_t>(kSavedFileSize));
  EXPECT_TRUE(std::equal(saved.begin() + kHeader, saved.end(), cpcRam));
  EXPECT_EQ(fs::status(directory / "real" / "game.sna").permissions(), fs::perms(0640));
  // The linked file's folder must hold no leftover temporary file either.
  EXPECT_EQ(filesInDirectory("real"), std::vector<std::string>{"game.sna"});
}

TEST_F(Snapshot, NewFileTakesThePermissionsOfTheProcessMask) {
  // A new file starts from 0666, and 0666 with the bits of 027 removed is 0640. The mask belongs
  // to the whole process, so it is put back before any check can leave the test.
  const mode_t savedMask = umask(027);
  const int result = saveSnapshot(cpc, path("new.sna").c_str());
  umask(savedMask);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(fs::status(directory / "new.sna").permissions(), fs::perms(0640));
}

}  // namespace
