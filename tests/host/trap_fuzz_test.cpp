// Every host trap and every PC drive entry with random registers and random names in CPC
// memory: nothing faults (the sanitizer builds run this too) and no file appears outside the
// folder the names are confined to.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "capture/avi.h"
#include "capture/ym.h"
#include "host/pc_drive.h"
#include "host/screen_traps.h"
#include "host/traps.h"
#include "hostio/platform.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "support/power_on.h"
#include "z80/z80.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCases = 4000;
constexpr uint16_t kFirstEntry = 0xBC77;

// Pieces names are made of: separators, climbs, dots, names the tests create, bytes of all kinds.
const char* const kPieces[] = {"A", "SUB", "..", "/", "\\", ".", "X.BMP", "S.SNA", "F.BIN",
                               "T.YM", "V.AVI", "D.DSK", "~", "*", " ", "/tmp", "PROG"};

class TrapFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    powerOnForTest(*session);
    savedDirectory = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "vireon-fuzz-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    top = pattern;
    allowed = top / "outer" / "allowed";
    fs::create_directories(allowed);
    fs::current_path(allowed);  // the music capture's crunched tune goes to the current folder
    gateArrayWrite(cpc, 0x8C);
    gateArrayWrite(cpc, 0xC0);
    installHostTrapTable(cpc);
    platform.showError = [](const char*) {};
    platform.showWarning = [](const char*) {};
    platform.showMessage = [](const char*, const char*) {};
    platform.askYesNo = [](const char*, const char*) { return 0; };
  }
  void TearDown() override {
    fs::current_path(savedDirectory);
    platform = {};
    fs::remove_all(top);
  }

  // A random name of up to 255 bytes at a random address; B and HL name it, or a length
  // that does not match it.
  void randomName(std::mt19937& random) {
    std::string name;
    const int pieces = int(random() % 6);
    for (int i = 0; i < pieces; ++i) {
      if (random() % 8 == 0) {
        name += char(random() % 256);
      } else {
        name += kPieces[random() % std::size(kPieces)];
      }
    }
    if (random() % 16 == 0) name.assign(size_t(random() % 256), char('A' + random() % 26));
    if (name.size() > 255) name.resize(255);
    const uint16_t address = uint16_t(random());
    for (size_t i = 0; i < name.size(); ++i) writeMemoryByte(cpc, uint16_t(address + i), uint8_t(name[i]));
    z80.HL = address;
    z80.B = random() % 8 == 0 ? uint8_t(random()) : uint8_t(name.size());
  }

  // Every entry below the temporary folder that is not inside the allowed one.
  std::vector<std::string> outsideEntries() {
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
         ++it) {
      if (it->path() == allowed) {
        it.disable_recursion_pending();
        continue;
      }
      names.push_back(fs::relative(it->path(), top).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<Session> session = std::make_unique<Session>();
  Cpc& cpc = session->machine;
  Settings& settings = session->settings;
  YmCapture& ymCapture = session->ymCapture;
  int& pcDriveEnabled = session->pcDrive.enabled;
  Z80State& z80 = cpc.z80;
  int& emulationStopped = cpc.emulationStopped;
  int& singleStepRequest = cpc.singleStepRequest;
  fs::path savedDirectory;
  fs::path top;
  fs::path allowed;
};

TEST_F(TrapFuzz, RandomArgumentsStayInsideTheFolder) {
  const std::vector<std::string> before = outsideEntries();
  ASSERT_EQ(before, (std::vector<std::string>{"outer"}));
  std::mt19937 random(20240601);
  for (int n = 0; n < kCases; ++n) {
    // Half the cases name the folder as the PC drive's, the others leave the current one.
    if (n % 500 == 0) {
      std::snprintf(settings.pcDriveDir, kTextSize, "%s", n % 1000 ? allowed.c_str() : "");
    }
    z80.AF = uint16_t(random());
    z80.DE = uint16_t(random());
    z80.IX = uint16_t(random());
    z80.SP = uint16_t(0x4000 + random() % 0x8000);
    randomName(random);
    if (random() % 4 == 0) z80.C = uint8_t(random());
    const int which = int(random() % (32 + 13));
    if (which < 32) {
      const uint16_t at = uint16_t(0x100 + random() % 0x3E00);
      writeMemoryByte(cpc, at, 0xED);
      writeMemoryByte(cpc, uint16_t(at + 1), uint8_t(which));
      z80.PC = at;
      ASSERT_EQ(executeInstruction(cpc), 3) << "ED " << std::hex << which;
    } else {
      if (!pcDriveEnabled) setPcDriveEnabled(cpc, 1);
      z80.PC = uint16_t(kFirstEntry + 3 * (which - 32));
      pcDriveHook(cpc);
    }
    emulationStopped = singleStepRequest = 0;
    // A snapshot loaded by ED 0E may page the ROMs in; the traps' own reads must cope.
    if (n % 97 == 0) {
      gateArrayWrite(cpc, 0x8C);
      gateArrayWrite(cpc, 0xC0);
    }
  }
  closePcDriveFiles(cpc);
  if (ymCapture.active) stopYmCapture(ymCapture);
  EXPECT_EQ(outsideEntries(), before);
  // The names were good often enough for files to be written where they belong.
  int written = 0;
  for (const auto& entry : fs::directory_iterator(allowed)) written += entry.is_regular_file();
  EXPECT_GT(written, 5);
}

}  // namespace
