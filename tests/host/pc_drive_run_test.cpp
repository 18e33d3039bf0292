// The PC drive under the real firmware, BASIC and AMSDOS: what BASIC's file commands leave in
// the folder and read back from it, typed into the headless runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <map>
#include <string>

#include "support/headless_runner.h"

namespace {

namespace fs = std::filesystem;
using headless::hasLine;

std::string screenOf(const headless::ToolResult& result) {
  return "status " + std::to_string(result.status) + "\nstdout:\n" + result.out +
         "stderr:\n" + result.err;
}

int word(const std::string& bytes, int offset) {
  return uint8_t(bytes[offset]) | uint8_t(bytes[offset + 1]) << 8;
}

// The file's disc-system header: its checksum and the fields a save fills.
void expectHeader(const std::string& file, int type, int load, int length) {
  ASSERT_EQ(file.size(), size_t(128 + length));
  int sum = 0;
  for (int i = 0; i < 0x43; ++i) sum += uint8_t(file[i]);
  EXPECT_EQ(word(file, 0x43), sum & 0xFFFF);
  EXPECT_EQ(uint8_t(file[0x12]), type);
  EXPECT_EQ(word(file, 0x13), length);
  EXPECT_EQ(word(file, 0x15), load);
  EXPECT_EQ(word(file, 0x18), length);
  EXPECT_EQ(word(file, 0x40), length);
  EXPECT_EQ(uint8_t(file[0x42]), 0);
}

class PcDriveRun : public headless::RunnerDirectory {
 protected:
  void SetUp() override {
    RunnerDirectory::SetUp();
    fs::create_directory(directory / "drive");
  }
  // Types the lines into BASIC with the PC drive serving the folder "drive".
  headless::ToolResult type(const std::string& lines, int frames) {
    writeFile("typed.txt", lines);
    return headless({"--pc-drive", "drive", "--file", "typed.txt", "--frames",
                     std::to_string(frames), "--screen-text"});
  }
  std::string drive(const std::string& name) { return read("drive/" + name); }

  std::map<std::string, std::string> entries() {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
      const std::string name = fs::relative(entry.path(), directory).string();
      if (name == "stdout.txt" || name == "stderr.txt") continue;
      all[name] = entry.is_directory() || entry.is_symlink() ? "" : read(name);
    }
    return all;
  }
};

TEST_F(PcDriveRun, SaveWritesHeadedFilesThatLoadAndCatalogueLists) {
  const headless::ToolResult result =
      type("10 PRINT \"BON\"+\"JOUR\"\n"
           "SAVE\"PROG\"\n"
           "MEMORY &3FFF:POKE &4000,42:SAVE\"DATA\",B,&4000,&100:POKE &4000,0\n"
           "SAVE\"PROG\"\n"
           "NEW\n"
           "RUN\"PROG\"\n"
           "LOAD\"DATA\",&5000:PRINT PEEK(&5000)+1000\n"
           "CAT\n",
           1800);
  ASSERT_EQ(result.status, 0) << screenOf(result);
  const std::string program = drive("PROG.BAS");
  ASSERT_GT(program.size(), 128u);
  expectHeader(program, 0, 0x170, int(program.size()) - 128);
  EXPECT_EQ(program.substr(1, 4), "PROG");
  EXPECT_EQ(drive("PROG.BAK"), program);  // the same program saved twice
  expectHeader(drive("DATA.BIN"), 2, 0x4000, 0x100);
  EXPECT_EQ(uint8_t(drive("DATA.BIN")[128]), 42);
  EXPECT_FALSE(fs::exists(directory / "drive" / "DATA.BAK"));

  EXPECT_TRUE(hasLine(result.out, "BONJOUR")) << screenOf(result);
  EXPECT_TRUE(hasLine(result.out, " 1042")) << screenOf(result);
  // Two entries of 20 characters fill a line of the 40-column screen.
  EXPECT_TRUE(hasLine(result.out, "DATA    .BIN   1K   PROG    .BAK   1K")) << screenOf(result);
  EXPECT_TRUE(hasLine(result.out, "PROG    .BAS   1K")) << screenOf(result);
}

TEST_F(PcDriveRun, TextRoundTripsAndHostNamesAreFoundInAnyCase) {
  writeFile("drive/greet.txt", "10 PRINT \"LOW\"+\"ER\"\r\n");
  const headless::ToolResult result =
      type("OPENOUT\"NOTES\":PRINT #9,\"SALUT VIREON\":CLOSEOUT\n"
           "OPENIN\"NOTES\":LINE INPUT #9,A$:CLOSEIN:PRINT A$+\"!\"\n"
           "RUN\"GREET.TXT\"\n",
           1500);
  ASSERT_EQ(result.status, 0) << screenOf(result);
  EXPECT_EQ(drive("NOTES"), "SALUT VIREON\r\n");
  EXPECT_TRUE(hasLine(result.out, "SALUT VIREON!")) << screenOf(result);
  EXPECT_TRUE(hasLine(result.out, "LOWER")) << screenOf(result);
}

TEST_F(PcDriveRun, NamesLeavingTheFolderAreRefused) {
  writeFile("SECRET.BAS", "10 PRINT \"FUI\"+\"TE\"\r\n");
  writeFile("X", "kept");
  fs::create_directory(directory / "drive" / "SUB");
  const auto before = entries();
  const headless::ToolResult result =
      type("10 PRINT 1\n"
           "RUN\"../SECRET.BAS\"\n"
           "SAVE\"../X\"\n"
           "SAVE\"../Y\",B,&4000,16\n"
           "SAVE\"SUB/Z\"\n"
           "OPENOUT\"../T\":PRINT #9,\"T\":CLOSEOUT\n",
           1500);
  ASSERT_EQ(result.status, 0) << screenOf(result);
  EXPECT_FALSE(hasLine(result.out, "FUITE")) << screenOf(result);
  auto after = entries();
  after.erase("typed.txt");
  auto expected = before;
  expected.erase("typed.txt");
  EXPECT_EQ(after, expected);
}

// Text as a Linux user writes it, LF line ends, ^Z or not at the end: BASIC loads, runs and
// merges it, and reads it line by line, as it does the CPC's own CR LF text. A listing saved
// with ,A is the CPC's text, CR LF, as it is on a disc.
TEST_F(PcDriveRun, LfTextLoadsRunsMergesAndReads) {
  writeFile("drive/lfprog.bas", "10 PRINT \"LF\"+\"PROG\"\n20 PRINT 6*7\n");
  writeFile("drive/extra.txt", "30 PRINT \"MER\"+\"GED\"\n");
  writeFile("drive/lines.txt", "UN\nDEUX\n\x1A\x1A");
  const headless::ToolResult result =
      type("RUN\"LFPROG\"\n"
           "LOAD\"LFPROG\"\n"
           "MERGE\"EXTRA.TXT\"\n"
           "SAVE\"COPY\",A\n"
           "NEW\n"
           "RUN\"COPY\"\n"
           "OPENIN\"LINES.TXT\":LINE INPUT #9,A$:LINE INPUT #9,B$:PRINT A$+\"/\"+B$\n"
           "PRINT EOF*-5:CLOSEIN\n",
           2000);
  ASSERT_EQ(result.status, 0) << screenOf(result);
  EXPECT_TRUE(hasLine(result.out, "LFPROG")) << screenOf(result);
  EXPECT_TRUE(hasLine(result.out, " 42")) << screenOf(result);
  EXPECT_TRUE(hasLine(result.out, "MERGED")) << screenOf(result);
  EXPECT_EQ(drive("COPY"), "10 PRINT \"LF\"+\"PROG\"\r\n20 PRINT 6*7\r\n30 PRINT \"MER\"+\"GED\"\r\n");
  EXPECT_TRUE(hasLine(result.out, "UN/DEUX")) << screenOf(result);
  EXPECT_TRUE(hasLine(result.out, " 5")) << screenOf(result);
}

// A save the host cannot hold (the file-size limit stands for a full disc) is reported to the
// CPC, which shows it and leaves the earlier file and its backup as they were, with nothing beside.
TEST_F(PcDriveRun, SaveThatDoesNotFitKeepsTheFileAndItsBackup) {
  writeFile("drive/BIG.BIN", "old");
  writeFile("drive/BIG.BAK", "older");
  shellPrefix = "trap '' XFSZ; ulimit -f 4; ";
  const headless::ToolResult result =
      type("SAVE\"BIG\",B,&4000,&2000\nPRINT \"AFTER\"\n", 600);
  shellPrefix = "";
  EXPECT_EQ(drive("BIG.BIN"), "old");
  EXPECT_EQ(drive("BIG.BAK"), "older");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory / "drive")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"BIG.BAK", "BIG.BIN"}));
  // BASIC's report of a disc system error, and the machine goes on.
  EXPECT_TRUE(hasLine(result.out, "Broken in")) << screenOf(result);
  EXPECT_TRUE(hasLine(result.out, "AFTER")) << screenOf(result);
}

}  // namespace
