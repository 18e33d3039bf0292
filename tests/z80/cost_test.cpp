// NOP-cycle cost of every opcode, as executeInstruction reports it with its prefixes.
#include <sstream>
#include <string>
#include <vector>

#include "host/traps.h"
#include "hostio/platform.h"
#include "z80_fixture.h"

namespace {

// "a/b": a when the jump, call or return is taken (or the block instruction repeats), b when
// not; "-" a prefix slot; "U" the unassigned-ED handler (1).
struct Cost {
  int taken = 0, notTaken = 0;
  bool prefix = false;
};

std::vector<Cost> parseRow(const char* row) {
  std::vector<Cost> costs;
  std::istringstream words(row);
  std::string w;
  while (words >> w) {
    Cost c;
    if (w == "-") c.prefix = true;
    else if (w == "U") c.taken = c.notTaken = 1;
    else if (w.find('/') != std::string::npos) {
      c.taken = std::stoi(w.substr(0, w.find('/')));
      c.notTaken = std::stoi(w.substr(w.find('/') + 1));
    } else {
      c.taken = c.notTaken = std::stoi(w);
    }
    costs.push_back(c);
  }
  return costs;
}

std::vector<Cost> parseGrid(std::initializer_list<const char*> rows) {
  std::vector<Cost> all;
  for (const char* row : rows) {
    std::vector<Cost> r = parseRow(row);
    EXPECT_EQ(r.size(), 16u) << row;
    all.insert(all.end(), r.begin(), r.end());
  }
  return all;
}

const std::vector<Cost> MainCosts = parseGrid({
    "1 3 2 2 1 1 2 1 1 3 2 2 1 1 2 1",
    "4/3 3 2 2 1 1 2 1 3 3 2 2 1 1 2 1",
    "3/2 3 5 2 1 1 2 1 3/2 3 5 2 1 1 2 1",
    "3/2 3 4 2 3 3 3 1 3/2 3 4 2 1 1 2 1",
    "1 1 1 1 1 1 2 1 1 1 1 1 1 1 2 1",
    "1 1 1 1 1 1 2 1 1 1 1 1 1 1 2 1",
    "1 1 1 1 1 1 2 1 1 1 1 1 1 1 2 1",
    "2 2 2 2 2 2 1 2 1 1 1 1 1 1 2 1",
    "1 1 1 1 1 1 2 1 1 1 1 1 1 1 2 1",
    "1 1 1 1 1 1 2 1 1 1 1 1 1 1 2 1",
    "1 1 1 1 1 1 2 1 1 1 1 1 1 1 2 1",
    "1 1 1 1 1 1 2 1 1 1 1 1 1 1 2 1",
    "4/2 3 3 3 5/3 4 2 4 4/2 3 3 - 5/3 5 2 4",
    "4/2 3 3 3 5/3 4 2 4 4/2 1 3 3 5/3 - 2 4",
    "4/2 3 3 6 5/3 4 2 4 4/2 1 3 1 5/3 - 2 4",
    "4/2 3 3 1 5/3 4 2 4 4/2 2 3 1 5/3 - 2 4",
});

// ED rows 40 to BF (rows 80 and 90 unassigned).
const std::vector<Cost> EdCosts = parseGrid({
    "3 3 3 5 1 3 1 2 3 3 3 5 1 3 1 2",
    "3 3 3 5 1 3 1 2 3 3 3 5 1 3 1 2",
    "3 3 3 5 1 3 1 4 3 3 3 5 1 3 1 4",
    "3 3 3 5 1 3 1 U 3 3 3 5 1 3 1 U",
    "U U U U U U U U U U U U U U U U",
    "U U U U U U U U U U U U U U U U",
    "4 3 4 4 U U U U 4 3 4 4 U U U U",
    "5/4 5/3 5/4 5/4 U U U U 5/4 5/3 5/4 5/4 U U U U",
});

// Values of the DD and FD index handlers; every other slot runs the main handler.
int indexValue(int op) {
  struct Group {
    int value;
    std::vector<int> opcodes;
  };
  static const Group groups[] = {
      {1, {0x24, 0x25, 0x2C, 0x2D, 0x44, 0x45, 0x4C, 0x4D, 0x54, 0x55, 0x5C, 0x5D, 0x7C, 0x7D,
           0x60, 0x61, 0x62, 0x63, 0x65, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6F,
           0x84, 0x85, 0x8C, 0x8D, 0x94, 0x95, 0x9C, 0x9D, 0xA4, 0xA5, 0xAC, 0xAD,
           0xB4, 0xB5, 0xBC, 0xBD, 0xE9}},
      {2, {0x26, 0x2E, 0x23, 0x2B, 0xF9}},
      {3, {0x09, 0x19, 0x29, 0x39, 0x21}},
      {4, {0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77,
           0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE, 0xE1, 0xE5}},
      {5, {0x22, 0x2A, 0x34, 0x35, 0x36}},
      {6, {0xE3}},
  };
  for (const Group& g : groups)
    for (int o : g.opcodes)
      if (o == op) return g.value;
  return 0;
}

// The ED grid includes the host traps, as the running machine has them.
class CostTest : public Z80Test {
 protected:
  void SetUp() override {
    Z80Test::SetUp();
    installHostTrapTable(cpc);
  }
  // Flags all clear or all set decide the conditions; B decides DJNZ the same way. A and B
  // of 0xFF keep every port access away from the devices.
  void prepare(bool flagsSet) {
    // The host traps that switch the upper ROM off, and a block OUT that ends on port 0x00xx
    // (the ROM select among others), rebuild the machine's map.
    mapMemory();
    resetProcessor(cpc);
    z80.F = flagsSet ? 0xFF : 0x00;
    z80.A = 0xFF;
    z80.BC = 0xFF10;
    z80.HL = 0x9000;
    mem(0x9000) = 0x00;  // differs from A, so CPIR and CPDR repeat
    z80.DE = 0x9100;
    z80.IX = 0x9200;
    z80.IY = 0x9300;
  }
  int run(std::initializer_list<uint8_t> bytes) {
    program(bytes);
    return step();
  }
  static int expected(const Cost& c, int op, bool flagsSet) {
    // Conditions with an even number (NZ, NC, PO, P) hold on clear flags; DJNZ jumps on B = 2.
    const bool taken = op == 0x10 ? !flagsSet : ((op >> 3) & 1) == flagsSet;
    return taken ? c.taken : c.notTaken;
  }
};

TEST_F(CostTest, MainTableMatchesGrid) {
  for (int op = 0; op < 256; ++op) {
    if (MainCosts[op].prefix) continue;
    for (bool flagsSet : {false, true}) {
      prepare(flagsSet);
      if (op == 0x10) z80.B = flagsSet ? 1 : 2;
      EXPECT_EQ(run({uint8_t(op), 0x00, 0x40}), expected(MainCosts[op], op, flagsSet))
          << std::hex << "opcode " << op << " flags " << flagsSet;
    }
  }
}

TEST_F(CostTest, CbTableAndIndexedCb) {
  const int memoryForm[4] = {4, 3, 4, 3};  // rotate, BIT, RES, SET on (HL)
  for (int op = 0; op < 256; ++op) {
    const int cb = (op & 7) == 6 ? memoryForm[op >> 6] : 2;
    prepare(false);
    EXPECT_EQ(run({0xCB, uint8_t(op)}), cb) << std::hex << "CB " << op;
    prepare(false);
    // Under DD CB and FD CB every form works on the indexed byte and costs as the (HL) form.
    const int indexed = memoryForm[op >> 6];
    EXPECT_EQ(run({0xDD, 0xCB, 0x05, uint8_t(op)}), indexed + 4) << std::hex << "DD CB " << op;
    prepare(false);
    EXPECT_EQ(run({0xFD, 0xCB, 0x05, uint8_t(op)}), indexed + 5) << std::hex << "FD CB " << op;
  }
}

// The file traps of the grid reach the host: one without any operations.
class EdCostTest : public CostTest {
 protected:
  void SetUp() override {
    platform = {};
    CostTest::SetUp();
  }
};

TEST_F(EdCostTest, EdTableMatchesGrid) {
  for (int op = 0; op < 256; ++op) {
    int value = 1;  // unassigned: rows 22-3F, C0-FF
    if (op < kHostTrapCount) value = 2;  // host traps
    if (op >= 0x40 && op < 0xC0) {
      const Cost& c = EdCosts[op - 0x40];
      if (c.taken != c.notTaken) {  // block repeat: BC = 1 ends it, B = 1 for block I/O
        prepare(false);
        z80.BC = (op & 0x02) ? 0x01FF : 0x0001;
        EXPECT_EQ(run({0xED, uint8_t(op)}), c.notTaken + 1) << std::hex << "ED " << op;
      }
      value = c.taken;
    }
    prepare(false);
    EXPECT_EQ(run({0xED, uint8_t(op)}), value + 1) << std::hex << "ED " << op;
  }
}

TEST_F(CostTest, IndexTablesMatchIndexValuesOrMainGrid) {
  for (uint8_t prefix : {0xDD, 0xFD}) {
    for (int op = 0; op < 256; ++op) {
      if (op == 0xCB) continue;  // DD CB
      for (bool flagsSet : {false, true}) {
        prepare(flagsSet);
        if (op == 0x10) z80.B = flagsSet ? 1 : 2;
        int value;
        if (op == 0xDD || op == 0xFD) value = 1 + 1;  // one more prefix, then NOP (DD 00)
        else if (op == 0xED) value = 1 + 2;  // ED 00, the identify trap; DD adds only 1
        else if (indexValue(op)) value = indexValue(op);
        else value = expected(MainCosts[op], op, flagsSet);
        EXPECT_EQ(run({prefix, uint8_t(op), 0x00, 0x40}), value + 1)
            << std::hex << "prefix " << int(prefix) << " opcode " << op << " flags " << flagsSet;
      }
    }
  }
}

// Each call runs one iteration; BC = 0x03FF gives two repeats and a last one. A prefix before
// the ED is run only with the first iteration, as the repeat moves PC back onto the ED.
TEST_F(CostTest, BlockIoRepeatAndLastIteration) {
  const struct {
    const char* name;
    std::initializer_list<uint8_t> bytes;
    std::vector<int> costs;
  } cases[] = {
      {"INIR", {0xED, 0xB2}, {6, 6, 5}},
      {"OTIR", {0xED, 0xB3}, {6, 6, 5}},
      {"INDR", {0xED, 0xBA}, {6, 6, 5}},
      {"OTDR", {0xED, 0xBB}, {6, 6, 5}},
      {"INI", {0xED, 0xA2}, {5}},
      {"OUTI", {0xED, 0xA3}, {5}},
      {"DD OTIR", {0xDD, 0xED, 0xB3}, {7, 6, 5}},
      {"FD DD INDR", {0xFD, 0xDD, 0xED, 0xBA}, {8, 6, 5}},
  };
  for (const auto& c : cases) {
    prepare(false);
    program(c.bytes);
    z80.BC = 0x03FF;
    const uint16_t edAt = uint16_t(0x8000 + c.bytes.size() - 2);
    for (size_t i = 0; i < c.costs.size(); ++i) {
      const uint8_t r = z80.R;
      EXPECT_EQ(step(), c.costs[i]) << c.name << " call " << i;
      mapMemory();
      const bool last = i + 1 == c.costs.size();
      EXPECT_EQ(z80.PC, last ? edAt + 2 : edAt) << c.name << " call " << i;
      EXPECT_EQ((z80.R - r) & 0x7F, i == 0 ? int(c.bytes.size()) : 2) << c.name << " call " << i;
    }
    EXPECT_EQ(z80.B, 0x03 - c.costs.size()) << c.name;
  }
}

// A chain of index prefixes costs one NOP cycle for each prefix before the last, whose table
// then runs the opcode at its usual cost; before ED an index prefix only adds its cycle.
TEST_F(CostTest, PrefixChains) {
  const struct {
    const char* name;
    std::initializer_list<uint8_t> bytes;
    int cost;
  } cases[] = {
      {"DD DD NOP", {0xDD, 0xDD, 0x00}, 3},
      {"DD FD DD FD NOP", {0xDD, 0xFD, 0xDD, 0xFD, 0x00}, 5},
      {"FD FD LD IY,nn", {0xFD, 0xFD, 0x21, 0x00, 0x00}, 5},
      {"DD FD LD A,(IY+d)", {0xDD, 0xFD, 0x7E, 0x00}, 6},
      {"FD DD EX (SP),IX", {0xFD, 0xDD, 0xE3}, 8},
      {"DD DD RLC (IX+d)", {0xDD, 0xDD, 0xCB, 0x05, 0x06}, 9},
      {"FD DD BIT 0,(IX+d)", {0xFD, 0xDD, 0xCB, 0x05, 0x46}, 8},
      {"DD FD BIT 0,(IY+d)", {0xDD, 0xFD, 0xCB, 0x05, 0x46}, 9},
      {"DD ED NEG", {0xDD, 0xED, 0x44}, 3},
      {"FD ED LD (nn),BC", {0xFD, 0xED, 0x43, 0x00, 0x90}, 7},
      {"DD FD ED RETN", {0xDD, 0xFD, 0xED, 0x45}, 6},
      {"DD ED LDIR, last iteration", {0xDD, 0xED, 0xB0}, 6},
  };
  for (const auto& c : cases) {
    prepare(false);
    z80.BC = 0x0001;
    EXPECT_EQ(run(c.bytes), c.cost) << c.name;
  }
}

TEST_F(CostTest, InterruptAcceptanceAddsByMode) {
  const struct {
    int im, extra;
  } cases[] = {{0, 5}, {1, 5}, {2, 7}};
  for (const auto& c : cases) {
    prepare(false);
    z80.IM = c.im;
    z80.IFF1 = 1;
    interruptPending = 1;
    EXPECT_EQ(run({0x00}), 1 + c.extra) << "IM " << c.im;
    interruptPending = 1;
    z80.IFF1 = 1;
    z80.PC = 0x8000;
    EXPECT_EQ(run({0xDD, 0x21, 0x00, 0x00}), 4 + c.extra) << "IM " << c.im;
  }
}

}  // namespace
