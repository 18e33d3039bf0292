// The FUSE per-instruction tests (../shared/testdata/z80/fuse): registers and memory after each
// test must match, except where this processor's own rules differ from the real chip.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "support/own_machine.h"
#include "support/paths.h"
#include "z80/z80.h"

// The FUSE tests run the processor alone: a port read returns the high byte of the address,
// as their reference machine does, and writes go nowhere.
uint8_t readPort(Cpc&, uint16_t port) { return port >> 8; }
void writePort(Cpc&, uint16_t, uint8_t) {}

namespace {

struct Registers {
  std::array<unsigned, 12> pairs{};  // AF BC DE HL AF' BC' DE' HL' IX IY SP PC
  unsigned I = 0, R = 0, IFF1 = 0, IFF2 = 0, IM = 0, halted = 0, tstates = 0;
};

struct MemoryBlock {
  unsigned address = 0;
  std::vector<uint8_t> bytes;
};

struct FuseCase {
  std::string name;
  Registers before, after;
  std::vector<MemoryBlock> setup, changes;
};

bool readRegisters(std::istream& in, Registers& r) {
  for (unsigned& p : r.pairs) in >> std::hex >> p;
  in >> std::hex >> r.I >> r.R >> std::dec >> r.IFF1 >> r.IFF2 >> r.IM >> r.halted >> r.tstates;
  return static_cast<bool>(in);
}

// Lines "address byte byte ... -1" until a lone "-1" (tests.in) or a blank line (expected).
std::vector<MemoryBlock> readMemory(std::istream& in, bool untilBlank) {
  std::vector<MemoryBlock> blocks;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) {
      if (untilBlank) break;
      continue;
    }
    if (line == "-1") break;
    std::istringstream words(line);
    MemoryBlock block;
    words >> std::hex >> block.address;
    std::string word;
    while (words >> word && word != "-1") block.bytes.push_back(std::stoul(word, nullptr, 16));
    blocks.push_back(block);
  }
  return blocks;
}

std::vector<FuseCase> loadCases() {
  std::ifstream input(testDataPath("z80/fuse/tests.in"));
  std::ifstream expected(testDataPath("z80/fuse/tests.expected"));
  std::vector<FuseCase> cases;
  std::string line;
  while (std::getline(input, line)) {
    if (line.empty()) continue;
    FuseCase c;
    c.name = line;
    readRegisters(input, c.before);
    std::getline(input, line);
    c.setup = readMemory(input, false);
    cases.push_back(c);
  }
  size_t index = 0;
  while (std::getline(expected, line) && index < cases.size()) {
    if (line.empty()) continue;
    FuseCase& c = cases[index++];
    EXPECT_EQ(line, c.name) << "tests.expected out of step with tests.in";
    std::streampos mark = expected.tellg();
    while (std::getline(expected, line) && !line.empty() && line[0] == ' ') mark = expected.tellg();
    expected.seekg(mark);  // back to the register line after the events
    readRegisters(expected, c.after);
    std::getline(expected, line);
    c.changes = readMemory(expected, true);
  }
  return cases;
}

uint8_t ram[65536];

void setRegisters(Z80State& z80, const Registers& r) {
  uint16_t* words[] = {&z80.AF, &z80.BC, &z80.DE, &z80.HL, &z80.AF2, &z80.BC2,
                       &z80.DE2, &z80.HL2, &z80.IX, &z80.IY, &z80.SP, &z80.PC};
  for (int i = 0; i < 12; ++i) *words[i] = static_cast<uint16_t>(r.pairs[i]);
  z80.I = r.I;
  z80.R = r.R;
  z80.IFF1 = r.IFF1;
  z80.IFF2 = r.IFF2;
  z80.IM = r.IM;
}

// What this processor does differently from the chip by design, decided from the opcode.
struct Differences {
  bool skip = false;          // not comparable at all
  uint8_t flagMask = 0xD7;    // F bits compared (bits 5 and 3 follow our own rule)
};

Differences differencesFor(const uint8_t* code) {
  Differences d;
  const uint8_t first = code[0];
  const uint8_t second = code[1];
  if (first != 0xED) return d;
  if (second < 0x20) d.skip = true;  // host traps
  if ((second & 0xE4) == 0xA0) d.flagMask = 0xFF;  // block instructions: every flag as the chip
  return d;
}

std::string hex4(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", v);
  return text;
}

void mapRam(Cpc& c) {
  for (int page = 0; page < 4; ++page) {
    c.memoryMap.readPages[page] = ram + page * 0x4000;
    c.memoryMap.writePages[page] = ram + page * 0x4000;
  }
}

// Memory as the case sets it up, over a pattern that shows stray reads and writes.
void placeCase(const FuseCase& c) {
  static const uint8_t pattern[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  for (int a = 0; a < 65536; ++a) ram[a] = pattern[a & 3];
  for (const MemoryBlock& b : c.setup)
    for (size_t i = 0; i < b.bytes.size(); ++i) ram[(b.address + i) & 0xFFFF] = b.bytes[i];
}

bool setUpCovers(const FuseCase& c, uint16_t address) {
  for (const MemoryBlock& b : c.setup)
    if (uint16_t(address - b.address) < b.bytes.size()) return true;
  return false;
}

// The current memory with the case's expected changes.
std::array<uint8_t, 65536> expectedMemory(const FuseCase& c) {
  std::array<uint8_t, 65536> expected;
  std::copy(ram, ram + 65536, expected.begin());
  for (const MemoryBlock& b : c.changes)
    for (size_t i = 0; i < b.bytes.size(); ++i) expected[(b.address + i) & 0xFFFF] = b.bytes[i];
  return expected;
}

// Runs from the given PC and returns the cost of the first call. The tests give their length
// in T-states of the chip; our costs are whole NOP cycles, so loops (DJNZ, LDIR, ...) run
// instead until they leave at the expected address.
int runCase(Cpc& cpc, const FuseCase& c, uint16_t start) {
  setRegisters(cpc.z80, c.before);
  cpc.z80.PC = start;
  cpc.interruptPending = 0;
  cpc.emulationStopped = 0;
  const uint16_t expectedPc = static_cast<uint16_t>(c.after.pairs[11]);
  const int firstCost = executeInstruction(cpc);
  int instructions = 0;
  while (cpc.z80.PC != expectedPc && ++instructions < 70000) executeInstruction(cpc);
  return firstCost;
}

void compareWithChip(const Cpc& cpc, const FuseCase& c, const Differences& d,
                     const std::array<uint8_t, 65536>& expectedRam, unsigned expectedR) {
  const Z80State& z80 = cpc.z80;
  const Registers& e = c.after;
  const unsigned actual[12] = {z80.AF, z80.BC, z80.DE, z80.HL, z80.AF2, z80.BC2,
                               z80.DE2, z80.HL2, z80.IX, z80.IY, z80.SP, z80.PC};
  const char* names[12] = {"AF", "BC", "DE", "HL", "AF'", "BC'", "DE'", "HL'", "IX", "IY", "SP", "PC"};
  for (int i = 0; i < 12; ++i) {
    unsigned want = e.pairs[i];
    unsigned got = actual[i];
    if (i == 0) {
      want &= 0xFF00 | d.flagMask;
      got &= 0xFF00 | d.flagMask;
    } else if (i == 4) {
      want &= 0xFFD7;
      got &= 0xFFD7;
    }
    EXPECT_EQ(hex4(got), hex4(want)) << names[i];
  }
  EXPECT_EQ(z80.I, e.I);
  EXPECT_EQ(z80.R, expectedR) << "R";
  EXPECT_EQ(z80.IFF1, e.IFF1);
  EXPECT_EQ(z80.IFF2, e.IFF2);
  EXPECT_EQ(z80.IM, e.IM);
  EXPECT_EQ(cpc.emulationStopped, 0);
  for (int a = 0; a < 65536; ++a)
    if (ram[a] != expectedRam[a]) ADD_FAILURE() << "memory " << hex4(a) << " is " << int(ram[a]) << ", expected " << int(expectedRam[a]);
}

Differences differencesAt(uint16_t pc) {
  const uint8_t code[4] = {ram[pc], ram[(pc + 1) & 0xFFFF], ram[(pc + 2) & 0xFFFF],
                           ram[(pc + 3) & 0xFFFF]};
  return differencesFor(code);
}

class FuseSuite : public ::testing::Test {
 protected:
  std::unique_ptr<Cpc> machine = ownMachine();
  Cpc& cpc = *machine;
};

TEST_F(FuseSuite, EveryInstructionMatchesTheChip) {
  mapRam(cpc);
  const std::vector<FuseCase> cases = loadCases();
  ASSERT_GT(cases.size(), 1000u);
  int compared = 0;
  for (const FuseCase& c : cases) {
    placeCase(c);
    const uint16_t pc = static_cast<uint16_t>(c.before.pairs[11]);
    const Differences d = differencesAt(pc);
    if (d.skip) continue;
    const std::array<uint8_t, 65536> expectedRam = expectedMemory(c);
    runCase(cpc, c, pc);
    ++compared;
    SCOPED_TRACE("test " + c.name);
    compareWithChip(cpc, c, d, expectedRam, c.after.R);
  }
  std::printf("FUSE cases compared: %d of %zu\n", compared, cases.size());
}

// The chip runs a DD or FD placed before any ED, DD or FD instruction as one more opcode
// fetch that changes nothing: the same result, R one further (which LD A,R and LD R,A see),
// one NOP cycle more.
TEST_F(FuseSuite, ExtraPrefixBeforeAPrefixedInstruction) {
  mapRam(cpc);
  const std::vector<FuseCase> cases = loadCases();
  int compared = 0;
  for (const FuseCase& c : cases) {
    placeCase(c);
    const uint16_t pc = static_cast<uint16_t>(c.before.pairs[11]);
    const uint16_t extraAt = uint16_t(pc - 1);
    const uint8_t first = ram[pc];
    const Differences d = differencesAt(pc);
    const bool seesR = first == 0xED && (ram[pc + 1] == 0x4F || ram[pc + 1] == 0x5F);
    if (d.skip || seesR || (first != 0xDD && first != 0xFD && first != 0xED) ||
        setUpCovers(c, extraAt))
      continue;
    const int plainCost = runCase(cpc, c, pc);
    for (const uint8_t extra : {uint8_t(0xDD), uint8_t(0xFD)}) {
      placeCase(c);
      ram[extraAt] = extra;
      const std::array<uint8_t, 65536> expectedRam = expectedMemory(c);
      const int cost = runCase(cpc, c, extraAt);
      ++compared;
      SCOPED_TRACE("test " + c.name + " after " + hex4(extra));
      EXPECT_EQ(cost, plainCost + 1);
      compareWithChip(cpc, c, d, expectedRam, (c.after.R & 0x80) | ((c.after.R + 1) & 0x7F));
    }
  }
  EXPECT_GT(compared, 500);
  std::printf("FUSE cases run after an extra prefix: %d\n", compared);
}

}  // namespace
