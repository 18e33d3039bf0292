// The symbol files of the common Z80 assemblers: each form gives its label, lines of another
// shape are reported with their number, and the labels are found by name and by address.
#include "media/symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One spelling of a label definition with the name and address it must give; name becomes the
// suffix of the generated test's name, so it must be unique and hold only letters and digits.
struct FormCase {
  const char* name;
  const char* line;
  const char* label;
  uint16_t address;
};

// Each line must parse on its own. Leading zeros don't count against the 16-bit range: 0x0000BC1A
// is 0xBC1A. The bank after the RASM address, B0, is accepted and dropped.
const FormCase kForms[] = {
    {"EquAmpersand", "start equ &C000", "start", 0xC000},
    {"EquDollarInCapitals", "Start EQU $8F0A", "Start", 0x8F0A},
    {"EquZeroX", "draw_sprite equ 0x4a2f", "draw_sprite", 0x4A2F},
    {"EquDecimal", "count equ 1234", "count", 1234},
    {"ColonThenValue", "loop: &0038", "loop", 0x0038},
    {"ColonThenEqu", "loop: equ &0038", "loop", 0x0038},
    {"ColonApart", "loop : equ #0038", "loop", 0x0038},
    {"ColonAgainstValue", "loop:&0038", "loop", 0x0038},
    {"Equals", "screen = &C000", "screen", 0xC000},
    {"RasmHash", "MAIN.LOOP #4000", "MAIN.LOOP", 0x4000},
    {"RasmAmpersand", "MAIN &4000", "MAIN", 0x4000},
    {"RasmWithBank", "TABLE #6200 B0", "TABLE", 0x6200},
    {"SjasmplusExport", "main.draw: EQU 0x0000BC1A", "main.draw", 0xBC1A},
    {"PasmoHexSuffix", "print EQU 0BB5AH", "print", 0xBB5A},
    {"PasmoSmallHex", "one EQU 01h", "one", 1},
    {"LocalAndQuestion", "@loop? equ 3", "@loop?", 3},
    {"TabsAndComment", "\tvalue\tequ\t&FF\t; the top", "value", 0xFF},
    {"WindowsLineEnd", "last equ &FFFF\r", "last", 0xFFFF},
};

class SymbolForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(SymbolForms, GiveTheirLabel) {
  const FormCase& t = GetParam();
  const SymbolFile file = parseSymbols(t.line);
  // The message is evaluated only when the check fails, that is when problems has an element, so
  // problems[0] is never read from an empty list.
  EXPECT_TRUE(file.problems.empty()) << file.problems[0].message;
  // Fatal on purpose: the two checks below index the first symbol.
  ASSERT_EQ(file.table.symbols.size(), 1u);
  EXPECT_EQ(file.table.symbols[0].name, t.label);
  EXPECT_EQ(file.table.symbols[0].address, t.address);
}

INSTANTIATE_TEST_SUITE_P(Symbols, SymbolForms, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Symbols, MalformedLinesAreReportedByNumberAndLeftOut) {
  const SymbolFile file = parseSymbols(
      "; made by hand\n"
      "first equ &4000\n"
      "\n"
      "lonely\n"
      "9lives equ 9\n"
      "bad equ &XYZ\n"
      "big equ &10000\n"
      "extra equ 5 6\n"
      "first equ &4001\n"
      "first equ &4000\n"
      "noval equ\n"
      ": equ 3\n"
      "second: &4010");
  std::vector<int> lines;
  for (const SymbolProblem& p : file.problems) {
    lines.push_back(p.line);
    EXPECT_FALSE(p.message.empty());
  }
  EXPECT_EQ(lines, (std::vector<int>{4, 5, 6, 7, 8, 9, 11, 12}));
  ASSERT_EQ(file.table.symbols.size(), 2u);
  EXPECT_EQ(file.table.symbols[0].address, 0x4000) << "the first value stays";
  EXPECT_EQ(file.table.symbols[1].name, "second");
  EXPECT_NE(file.problems[0].message.find("lonely"), std::string::npos);
  EXPECT_NE(file.problems[2].message.find("&XYZ"), std::string::npos);
}

TEST(Symbols, BinaryGarbageIsOnlyProblems) {
  std::string text;
  // 7919 is odd, so its multiples run through all 256 byte values every 256 steps: the text holds
  // NULs, line feeds and bytes above 0x7F.
  for (int k = 0; k < 2000; ++k) text += char((k * 7919) & 0xFF);
  const SymbolFile file = parseSymbols(text);
  EXPECT_FALSE(file.problems.empty());
  for (const SymbolProblem& p : file.problems) EXPECT_GE(p.line, 1);
}

// An exact match wins, so loop gives 2 although Loop comes first. Another case is accepted only
// when a single label matches, as draw does with DRAW.
TEST(Symbols, FoundByNameAsWrittenThenInAnyCase) {
  const SymbolFile file = parseSymbols("Loop equ 1\nloop equ 2\nDRAW equ 3\n");
  const SymbolTable& t = file.table;
  ASSERT_NE(findSymbol(t, "loop"), nullptr);
  EXPECT_EQ(findSymbol(t, "loop")->address, 2);
  EXPECT_EQ(findSymbol(t, "Loop")->address, 1);
  EXPECT_EQ(findSymbol(t, "LOOP"), nullptr) << "two labels match it in another case";
  ASSERT_NE(findSymbol(t, "draw"), nullptr);
  EXPECT_EQ(findSymbol(t, "draw")->name, "DRAW");
  EXPECT_EQ(findSymbol(t, "nothing"), nullptr);
}

// The labels are deliberately out of address order. At &4000 the earlier of two labels, start, is
// shown. Offsets are decimal and unlimited: 0xFFFF - 0x4100 = 48895. Below the lowest label the
// name is empty.
TEST(Symbols, AddressesShowTheNearestLabelBelow) {
  const SymbolFile file = parseSymbols(
      "tail equ &4100\nstart equ &4000\nalias equ &4000\nvector equ &0038\n");
  const SymbolTable& t = file.table;
  struct {
    uint16_t address;
    const char* shown;
  } const cases[] = {
      {0x0000, ""},       {0x0038, "vector"},  {0x0039, "vector+1"}, {0x4000, "start"},
      {0x4003, "start+3"}, {0x40FF, "start+255"}, {0x4100, "tail"},  {0xFFFF, "tail+48895"},
  };
  for (const auto& k : cases) EXPECT_EQ(addressName(t, k.address), k.shown) << k.address;
  EXPECT_EQ(symbolAtOrBelow(t, 0x0037), nullptr);
  EXPECT_EQ(addressName(SymbolTable{}, 0x4000), "");
}

// The H suffix needs a leading digit, so 0C000H is a number and C000H is not. &100000000 is 2^32,
// one more than value can hold.
TEST(Symbols, NumbersAsTheAssemblersWriteThem) {
  struct {
    const char* text;
    bool valid;
    uint32_t value;
  } const cases[] = {
      {"&c000", true, 0xC000}, {"$FF", true, 0xFF}, {"#10", true, 0x10}, {"0x1f", true, 0x1F},
      {"0C000H", true, 0xC000}, {"10", true, 10}, {"0", true, 0}, {"C000H", false, 0},
      {"&", false, 0}, {"0x", false, 0}, {"12a", false, 0}, {"&G0", false, 0}, {"", false, 0},
      {"&100000000", false, 0},
  };
  for (const auto& k : cases) {
    uint32_t value = 0;
    EXPECT_EQ(parseNumber(k.text, value), k.valid) << k.text;
    // For refused text only the return value is checked; the table's 0 is a filler.
    if (k.valid) {
      EXPECT_EQ(value, k.value) << k.text;
    }
  }
}

}  // namespace
