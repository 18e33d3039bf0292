// What decodeAccesses tells of an instruction before it runs: every byte that the instruction
// then changes is among its writes, for every opcode; and the reads, writes, step-over lengths
// and returns of the forms the debugger relies on.
#include "z80/accesses.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "z80_fixture.h"

namespace {

// Setup shared by the exhaustive test and the table test below. Both call decodeAccesses while PC
// still points at the instruction, because the prediction is made from the registers and memory as
// they are before it runs.
class AccessesTest : public Z80Test {
 protected:
  // Random registers and memory, the bytes at PC = 0x8000.
  void randomise(std::mt19937& random, const std::vector<uint8_t>& bytes) {
    // Forms run in earlier trials include port outputs, which can change the memory map, so it is
    // set up again before memory is filled.
    mapMemory();
    for (int a = 0; a < 0x10000; ++a) mem(uint16_t(a)) = uint8_t(random());
    for (uint16_t* pair : {&z80.AF, &z80.BC, &z80.DE, &z80.HL, &z80.IX, &z80.IY, &z80.SP}) {
      *pair = uint16_t(random());
    }
    // With interrupts off, step() cannot push a return address, a write that does not belong to
    // the instruction being decoded.
    z80.IFF1 = z80.IFF2 = 0;
    // Loaded after the random fill, which would otherwise overwrite the instruction.
    memory.load(0x8000, bytes);
    z80.PC = 0x8000;
  }
};

// Each opcode unprefixed and behind each prefix, with operand bytes where the form may take them.
// Prefix bytes are skipped as plain opcodes because they start the longer forms built here.
std::vector<std::vector<uint8_t>> everyForm() {
  std::vector<std::vector<uint8_t>> forms;
  for (int op = 0; op < 256; ++op) {
    const uint8_t o = uint8_t(op);
    if (o != 0xCB && o != 0xDD && o != 0xED && o != 0xFD) forms.push_back({o, 0x12, 0x34, 0x56});
    forms.push_back({0xCB, o});
    forms.push_back({0xED, o, 0x12, 0x34});
    for (uint8_t prefix : {uint8_t(0xDD), uint8_t(0xFD)}) {
      // 0x85 as an index displacement is negative, -123, so a decoder that took it as unsigned
      // would predict the wrong address.
      if (o != 0xCB && o != 0xDD && o != 0xFD) forms.push_back({prefix, o, 0x85, 0x3C});
      forms.push_back({prefix, 0xCB, 0x85, o});
    }
  }
  return forms;
}

TEST_F(AccessesTest, EveryByteChangedIsAPredictedWrite) {
  std::mt19937 random(1234);
  int checked = 0;
  for (const auto& bytes : everyForm()) {
    for (int trial = 0; trial < 3; ++trial) {
      randomise(random, bytes);
      // Must come before step(): a PUSH, for one, moves SP, and the addresses would then be worked
      // out from the new value.
      const InstructionAccesses predicted = decodeAccesses(cpc);
      std::vector<uint8_t> before(0x10000);
      for (int a = 0; a < 0x10000; ++a) before[a] = mem(uint16_t(a));
      step();
      for (int a = 0; a < 0x10000; ++a) {
        // Only a changed value shows. A write that stores the byte already there goes unnoticed,
        // which is why each form gets several trials with fresh random data. A predicted write
        // that changes nothing is not reported either.
        if (mem(uint16_t(a)) == before[a]) continue;
        bool listed = false;
        for (int k = 0; k < predicted.count; ++k) {
          // A read listed at the same address does not count; the entry itself has to be a write.
          listed |= predicted.write[k] && predicted.address[k] == a;
        }
        EXPECT_TRUE(listed) << "opcode " << std::hex << int(bytes[0]) << " " << int(bytes[1])
                            << " " << int(bytes[2]) << " " << int(bytes[3]) << " changed " << a;
        ++checked;
      }
    }
  }
  // Guards against passing with nothing compared, as would happen if the instructions did not run.
  // The fixed seed keeps the count the same from run to run.
  EXPECT_GT(checked, 900) << "some 970 bytes changed over the whole set";
}

// One instruction and its expected decoding. The accesses are compared as a list, so order and
// repeats matter: INC (HL) is a read and then a write of 0x6000.
struct FormCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint16_t, int>> accesses;  // address, 1 for a write
  // The length is 0 for forms that are not stepped over. It does not depend on the condition: CALL
  // Z with Z clear still gives 3. By contrast, returns is 1 only if the return will be taken, so
  // RET Z gives 0 here. Prefixes count towards the length, hence 5 for DD FD CD nn nn.
  int stepOverLength, returns;
};

// HL = 0x6000, DE = 0x6100, SP = 0xC000, IX = 0x7000, F = 0 (NZ, NC, PO, P).
const FormCase kForms[] = {
    {"LdAFromAbsolute", {0x3A, 0x34, 0x12}, {{0x1234, 0}}, 0, 0},
    {"LdAbsoluteFromHl", {0x22, 0x34, 0x12}, {{0x1234, 1}, {0x1235, 1}}, 0, 0},
    {"IncHlByte", {0x34}, {{0x6000, 0}, {0x6000, 1}}, 0, 0},
    {"LdIndexedFromH", {0xDD, 0x74, 0xFE}, {{0x6FFE, 1}}, 0, 0},
    {"LdHFromIndexed", {0xFD, 0x66, 0x02}, {{0x0002, 0}}, 0, 0},  // IY = 0
    {"IndexedBit", {0xDD, 0xCB, 0x05, 0x46}, {{0x7005, 0}}, 0, 0},
    {"IndexedSet", {0xDD, 0xCB, 0x05, 0xC6}, {{0x7005, 0}, {0x7005, 1}}, 0, 0},
    {"IndexedShiftIntoB", {0xDD, 0xCB, 0x05, 0x00}, {{0x7005, 0}, {0x7005, 1}}, 0, 0},
    {"IndexedShiftIntoH", {0xDD, 0xCB, 0x05, 0x04}, {{0x7005, 0}, {0x7005, 1}}, 0, 0},
    {"IndexedSetOfARegister", {0xDD, 0xCB, 0x05, 0xC0}, {{0x7005, 0}, {0x7005, 1}}, 0, 0},
    {"IndexedBitWithARegister", {0xDD, 0xCB, 0x05, 0x40}, {{0x7005, 0}}, 0, 0},
    {"ExStackHl", {0xE3}, {{0xC000, 0}, {0xC001, 0}, {0xC000, 1}, {0xC001, 1}}, 0, 0},
    {"Push", {0xC5}, {{0xBFFE, 1}, {0xBFFF, 1}}, 0, 0},
    {"CallTaken", {0xC4, 0x00, 0x50}, {{0xBFFE, 1}, {0xBFFF, 1}}, 3, 0},
    {"CallNotTaken", {0xCC, 0x00, 0x50}, {}, 3, 0},
    {"Rst", {0xEF}, {{0xBFFE, 1}, {0xBFFF, 1}}, 1, 0},
    {"PrefixedCall", {0xDD, 0xFD, 0xCD, 0x00, 0x50}, {{0xBFFE, 1}, {0xBFFF, 1}}, 5, 0},
    {"Ret", {0xC9}, {{0xC000, 0}, {0xC001, 0}}, 0, 1},
    {"RetTaken", {0xE0}, {{0xC000, 0}, {0xC001, 0}}, 0, 1},  // PO
    {"RetNotTaken", {0xC8}, {}, 0, 0},
    {"Reti", {0xED, 0x4D}, {{0xC000, 0}, {0xC001, 0}}, 0, 1},
    {"Djnz", {0x10, 0xFE}, {}, 2, 0},
    {"Halt", {0x76}, {}, 1, 0},
    {"Ldir", {0xED, 0xB0}, {{0x6000, 0}, {0x6100, 1}}, 2, 0},
    {"Ldi", {0xED, 0xA0}, {{0x6000, 0}, {0x6100, 1}}, 0, 0},
    {"Cpdr", {0xED, 0xB9}, {{0x6000, 0}}, 2, 0},
    {"Inir", {0xED, 0xB2}, {{0x6000, 1}}, 2, 0},
    {"Otdr", {0xED, 0xBB}, {{0x6000, 0}}, 2, 0},
    {"LdAbsoluteFromSp", {0xED, 0x73, 0x34, 0x12}, {{0x1234, 1}, {0x1235, 1}}, 0, 0},
    {"Rld", {0xED, 0x6F}, {{0x6000, 0}, {0x6000, 1}}, 0, 0},
    {"JumpToHlNone", {0xE9}, {}, 0, 0},
    {"PrefixesOnly", std::vector<uint8_t>(65, 0xDD), {}, 0, 0},
};

class AccessForms : public AccessesTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(AccessForms, DecodeAsTheyRun) {
  const FormCase& t = GetParam();
  // The rows also rely on PC = 0x8000 and SP = 0xC000, which are not set below and so must already
  // hold after this call.
  program({});
  memory.load(0x8000, t.bytes);
  z80.HL = 0x6000;
  z80.DE = 0x6100;
  // The displacement is signed: DD 74 FE writes 0x7000 - 2 = 0x6FFE.
  z80.IX = 0x7000;
  z80.IY = 0;
  // All flags clear decides the conditional rows: CALL NZ and RET PO are taken, CALL Z and RET Z
  // are not.
  z80.F = 0;
  // Nothing is executed here. A repeating instruction therefore lists a single round: LDIR reads
  // 0x6000 and writes 0x6100, whatever BC holds.
  const InstructionAccesses a = decodeAccesses(cpc);
  std::vector<std::pair<uint16_t, int>> seen;
  for (int k = 0; k < a.count; ++k) seen.push_back({a.address[k], a.write[k]});
  EXPECT_EQ(seen, t.accesses);
  EXPECT_EQ(a.stepOverLength, t.stepOverLength);
  EXPECT_EQ(a.returns, t.returns);
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Accesses, AccessForms, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
