/*
 * Feeds bytes to the emulated printer and compares the host file with the text expected. A byte
 * passes through printerWrite, which filters and collects it, and reaches the file when
 * writePrinterOutput runs or the file is closed. Each test works in a temporary folder of its own
 * process, emptied before and removed after.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bus/ports.h"
#include "media/printer_file.h"
#include "support/own_machine.h"

namespace fs = std::filesystem;

namespace {

class PrinterTest : public ::testing::Test {
 protected:
  std::unique_ptr<Session> session = ownSession();
  Cpc& cpc = session->machine;

  void SetUp() override {
    folder = fs::temp_directory_path() / ("vireon_printer_" + std::to_string(getpid()));
    // Opening appends, so files left by an earlier run must go first.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }

  // Closes the printer file before its folder goes.
  void TearDown() override {
    closePrinterFile(cpc);
    fs::remove_all(folder);
  }

  std::string path(const char* name) const { return (folder / name).string(); }

  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Sends all the bytes as one frame's worth, then has them written out; tests that need
  // characters still pending call printerWrite themselves.
  void print(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) printerWrite(cpc, b);
    writePrinterOutput(cpc);  // as the main loop does at the end of each frame
  }

  fs::path folder;
};

struct PrintCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string text;
};

class PrinterTextTest : public PrinterTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrinterTextTest, AppendsSevenBitCharacters) {
  const std::string file = path("print.txt");
  // The temporary stream closes at the end of this statement, so the old line is on disc before
  // the printer opens the file.
  std::ofstream(file) << "old\n";
  ASSERT_EQ(openPrinterFile(cpc, file.c_str()), 1);
  print(GetParam().bytes);
  // Flushed each time the characters are taken: complete before the file is closed.
  EXPECT_EQ(contents(file), "old\n" + GetParam().text);
}

// A byte counts only with bit 7 set, and the low seven bits are the character: 0xC1 gives "A",
// 0x41 is ignored. 0x9B is Esc, which is dropped together with the next accepted character. The
// literal "\x01" "A" is split because the A would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Bytes, PrinterTextTest,
    ::testing::Values(PrintCase{"StrobeBitRequired", {0x81, 0x01, 0xC1}, "\x01" "A"},
                      PrintCase{"EscSwallowsOneCharacter", {0x9B, 0xB0, 0xC1}, "A"},
                      PrintCase{"EscAfterEscRearms", {0x9B, 0x9B, 0xC1, 0xC2}, "B"},
                      PrintCase{"IgnoredByteDoesNotEndEsc", {0x9B, 0x41, 0xC1, 0xC2}, "B"},
                      PrintCase{"Line", {0xC8, 0xE9, 0x8A}, "Hi\n"}),
    [](const auto& info) { return info.param.name; });

TEST_F(PrinterTest, ReopeningClosesThePreviousFile) {
  const std::string first = path("first.txt");
  const std::string second = path("second.txt");
  ASSERT_EQ(openPrinterFile(cpc, first.c_str()), 1);
  print({0xC1});
  // Opened without closing the first file, whose text must still be complete and receive nothing
  // more.
  ASSERT_EQ(openPrinterFile(cpc, second.c_str()), 1);
  print({0xC2});
  closePrinterFile(cpc);
  print({0xC3});  // no file: dropped
  closePrinterFile(cpc);
  EXPECT_EQ(contents(first), "A");
  EXPECT_EQ(contents(second), "B");
}

TEST_F(PrinterTest, ClosingWritesWhatWasNotYetTaken) {
  const std::string file = path("print.txt");
  ASSERT_EQ(openPrinterFile(cpc, file.c_str()), 1);
  print({0xC1});
  // Still collected, not written: only the close can bring them to the file. Esc and the 0xB0
  // after it vanish, leaving "BC" to follow the "A".
  for (uint8_t b : {0xC2, 0x9B, 0xB0, 0xC3}) printerWrite(cpc, b);  // the run ends mid-frame
  closePrinterFile(cpc);
  EXPECT_EQ(contents(file), "ABC");
}

TEST_F(PrinterTest, FailedOpenDropsTheText) {
  const std::string missing = path("no/such/folder/print.txt");
  // The parent folders do not exist and are not created, so opening returns 0 and later printing
  // has no file to go to.
  EXPECT_EQ(openPrinterFile(cpc, missing.c_str()), 0);
  print({0xC1});
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
