// The public Z80 instruction exercisers, run as CP/M programs by vireon-cpm.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/paths.h"

namespace {

std::string runCpm(const std::string& program) {
  const std::string command = std::string(VIREON_BIN_DIR) + "/vireon-cpm " + program;
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

// Each group prints "<name>.....  OK" or "<name>.....  ERROR **** crc expected:... found:...".
std::map<std::string, bool> groupResults(const std::string& output) {
  std::map<std::string, bool> results;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    start = end + 1;
    std::erase(line, '\r');  // the exercisers end their lines with LF CR
    const size_t ok = line.find("  OK");
    const size_t marker = ok != std::string::npos ? ok : line.find("  ERROR");
    if (marker == std::string::npos) continue;
    // The name is padded with dots up to its result; a long name keeps only two.
    const size_t nameEnd = line.find_last_not_of('.', marker - 1);
    results[line.substr(0, nameEnd + 1)] = ok != std::string::npos;
  }
  return results;
}

// Every group zexdoc and zexall run, in their order of appearance.
const char* const kGroups[] = {
    "<adc,sbc> hl,<bc,de,hl,sp>", "add hl,<bc,de,hl,sp>", "add ix,<bc,de,ix,sp>",
    "add iy,<bc,de,iy,sp>", "aluop a,nn", "aluop a,<b,c,d,e,h,l,(hl),a>",
    "aluop a,<ixh,ixl,iyh,iyl>", "aluop a,(<ix,iy>+1)", "bit n,(<ix,iy>+1)",
    "bit n,<b,c,d,e,h,l,(hl),a>", "cpd<r>", "cpi<r>", "<daa,cpl,scf,ccf>", "<inc,dec> a",
    "<inc,dec> b", "<inc,dec> bc", "<inc,dec> c", "<inc,dec> d", "<inc,dec> de", "<inc,dec> e",
    "<inc,dec> h", "<inc,dec> hl", "<inc,dec> ix", "<inc,dec> iy", "<inc,dec> l",
    "<inc,dec> (hl)", "<inc,dec> sp", "<inc,dec> (<ix,iy>+1)", "<inc,dec> ixh",
    "<inc,dec> ixl", "<inc,dec> iyh", "<inc,dec> iyl", "ld <bc,de>,(nnnn)", "ld hl,(nnnn)",
    "ld sp,(nnnn)", "ld <ix,iy>,(nnnn)", "ld (nnnn),<bc,de>", "ld (nnnn),hl", "ld (nnnn),sp",
    "ld (nnnn),<ix,iy>", "ld <bc,de,hl,sp>,nnnn", "ld <ix,iy>,nnnn", "ld a,<(bc),(de)>",
    "ld <b,c,d,e,h,l,(hl),a>,nn", "ld (<ix,iy>+1),nn", "ld <b,c,d,e>,(<ix,iy>+1)",
    "ld <h,l>,(<ix,iy>+1)", "ld a,(<ix,iy>+1)", "ld <ixh,ixl,iyh,iyl>,nn",
    "ld <bcdehla>,<bcdehla>", "ld <bcdexya>,<bcdexya>", "ld a,(nnnn) / ld (nnnn),a",
    "ldd<r> (1)", "ldd<r> (2)", "ldi<r> (1)", "ldi<r> (2)", "neg", "<rrd,rld>",
    "<rlca,rrca,rla,rra>", "shf/rot (<ix,iy>+1)", "shf/rot <b,c,d,e,h,l,(hl),a>",
    "<set,res> n,<bcdehl(hl)a>", "<set,res> n,(<ix,iy>+1)", "ld (<ix,iy>+1),<b,c,d,e>",
    "ld (<ix,iy>+1),<h,l>", "ld (<ix,iy>+1),a", "ld (<bc,de>),a",
};

constexpr int kGroupCount = static_cast<int>(std::size(kGroups));

// VIREON_ZEX_GROUPS=N, set by the slower sanitizer pass, runs only the first N groups; unset
// or 0, all of them.
int groupLimit() {
  const char* value = std::getenv("VIREON_ZEX_GROUPS");
  const int limit = value ? std::atoi(value) : 0;
  return limit > 0 && limit < kGroupCount ? limit : kGroupCount;
}

// The exerciser to run: the program itself, or with fewer groups a copy in a temporary file
// whose table of groups ends after them. The program loads at 0100 and starts with
// JP start; LD HL,(6); LD SP,HL; LD DE,msg; LD C,9; CALL bdos; LD HL,tests.
std::string exerciser(const std::string& name) {
  const std::string path = testDataPath("z80/" + name);
  if (groupLimit() == kGroupCount) return path;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  constexpr size_t kLoadTable = 0x1F;
  EXPECT_GT(bytes.size(), kLoadTable + 2);
  if (bytes.size() <= kLoadTable + 2 || static_cast<uint8_t>(bytes[kLoadTable]) != 0x21) {
    ADD_FAILURE() << name << " does not load its table of groups where expected";
    return path;
  }
  const size_t table = (static_cast<uint8_t>(bytes[kLoadTable + 1]) |
                        static_cast<uint8_t>(bytes[kLoadTable + 2]) << 8) - 0x100;
  const size_t end = table + 2 * static_cast<size_t>(groupLimit());
  if (end + 1 >= bytes.size()) return path;
  bytes[end] = bytes[end + 1] = 0;
  const std::string copy = (std::filesystem::temp_directory_path() /
                            ("vireon-" + std::to_string(getpid()) + "-" + name)).string();
  std::ofstream(copy, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return copy;
}

// The groups the run goes through.
std::vector<std::string> groupsRun() { return {kGroups, kGroups + groupLimit()}; }

TEST(Exercisers, PrelimPasses) {
  const std::string output = runCpm(testDataPath("z80/prelim.com"));
  EXPECT_NE(output.find("Preliminary tests complete"), std::string::npos) << output;
}

// Every documented behaviour must match the real processor.
TEST(Exercisers, ZexdocGroupByGroup) {
  const std::string program = exerciser("zexdoc.com");
  const std::string output = runCpm(program);
  if (groupLimit() < kGroupCount) std::filesystem::remove(program);
  ASSERT_NE(output.find("Tests complete"), std::string::npos) << output;
  const auto results = groupResults(output);
  for (const std::string& group : groupsRun()) {
    SCOPED_TRACE(group);
    const auto found = results.find(group);
    ASSERT_NE(found, results.end()) << output;
    EXPECT_TRUE(found->second);
  }
}

// zexall also checks flag bits 5 and 3, which most instructions leave 0 here; it must run
// through every group, and the groups whose instructions set them as the chip does (the
// block transfers and compares, DAA, CPL, SCF, CCF) pass. The per-group outcome is printed
// for the record.
TEST(Exercisers, ZexallRunsToCompletion) {
  const std::string program = exerciser("zexall.com");
  const std::string output = runCpm(program);
  if (groupLimit() < kGroupCount) std::filesystem::remove(program);
  ASSERT_NE(output.find("Tests complete"), std::string::npos) << output;
  const auto results = groupResults(output);
  for (const std::string& group : groupsRun()) EXPECT_TRUE(results.count(group)) << group;
  for (const char* group : {"<daa,cpl,scf,ccf>", "cpd<r>", "cpi<r>", "ldd<r> (1)", "ldd<r> (2)",
                            "ldi<r> (1)", "ldi<r> (2)"}) {
    const auto found = results.find(group);
    if (found != results.end()) {
      EXPECT_TRUE(found->second) << group;
    }
  }
  std::printf("%s", output.c_str());
}

}  // namespace
