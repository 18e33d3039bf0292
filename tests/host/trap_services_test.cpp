// The host traps that reach the host: files named by CPC programs, the frame stream, the
// inverted frame, the PC drive and the captures, each called from Z80 code in the machine's
// own memory (the ROM-off traps page the machine's RAM in).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "capture/avi.h"
#include "capture/ym.h"
#include "disc/disc.h"
#include "disc/dsk_file.h"
#include "host/folder_tree.h"
#include "host/pc_drive.h"
#include "host/traps.h"
#include "hostio/avi_file.h"
#include "hostio/platform.h"
#include "media/rom_files.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "support/power_on.h"
#include "ui/status_line.h"
#include "video/render.h"
#include "z80/z80.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kCode = 0x4000;
constexpr uint16_t kTrap = 0x8000;
constexpr uint16_t kStack = 0xBF00;
constexpr uint16_t kName = 0x9000;
constexpr uint8_t kZ = 0x40;

int screenAddress(int x, int y) { return 0xC000 + (y % 8) * 2048 + (y / 8) * 80 + x; }

std::vector<std::string> events;

class HostTrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    powerOnForTest(*session);
    std::string pattern = (fs::temp_directory_path() / "vireon-traps-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    outside = pattern;
    folder = outside / "cpc";
    fs::create_directory(folder);
    std::snprintf(settings.pcDriveDir, kTextSize, "%s", folder.c_str());
    gateArrayWrite(cpc, 0x8C);  // both ROMs off
    gateArrayWrite(cpc, 0xC0);
    installHostTrapTable(cpc);
    events.clear();
    platform.drawStatusArea = [] { events.push_back("status"); };
    platform.showError = [](const char* text) { events.push_back(std::string("error ") + text); };
    platform.showMessage = [](const char*, const char* text) {
      events.push_back(std::string("message ") + text);
    };
    platform.askYesNo = [](const char*, const char*) { return 0; };
  }
  void TearDown() override {
    // Closes the frame stream before its folder goes.
    trap(0x1A);
    platform = {};
    fs::remove_all(outside);
  }

  void put(uint16_t address, const std::string& bytes) {
    for (char c : bytes) writeMemoryByte(cpc, address++, uint8_t(c));
  }
  void setName(const std::string& name) {
    put(kName, name);
    z80.B = uint8_t(name.size());
    z80.HL = kName;
  }
  // CALL kTrap from kCode, where ED op is followed by RET: execution is back after the CALL
  // whether the trap returns by itself or ends normally. Gives the trap's NOP cycles.
  int trap(uint8_t op) {
    put(kCode, std::string("\xCD\x00\x80", 3));
    put(kTrap, std::string("\xED", 1) + char(op) + "\xC9");
    z80.SP = kStack;
    z80.PC = kCode;
    executeInstruction(cpc);
    const int cycles = executeInstruction(cpc);
    if (z80.PC != kCode + 3) executeInstruction(cpc);
    EXPECT_EQ(z80.PC, kCode + 3) << std::hex << int(op);
    EXPECT_EQ(z80.SP, kStack) << std::hex << int(op);
    return cycles;
  }
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(outside)) {
      names.push_back(fs::relative(entry.path(), outside).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<Session> session = std::make_unique<Session>();
  Cpc& cpc = session->machine;
  Settings& settings = session->settings;
  int& turboMode = session->turboMode;
  YmCapture& ymCapture = session->ymCapture;
  AviCapture& aviCapture = session->aviCapture;
  int& pcDriveEnabled = session->pcDrive.enabled;
  char (&statusDiscName)[kTextSize] = session->ui.statusDiscName;
  Z80State& z80 = cpc.z80;
  uint8_t (&cpcRam)[sizeof cpc.ram] = cpc.ram;
  GateArray& gateArray = cpc.gateArray;
  int& interruptPending = cpc.interruptPending;
  int& emulationStopped = cpc.emulationStopped;
  int& singleStepRequest = cpc.singleStepRequest;
  int (*&opcodeFetchHook)(Cpc&) = cpc.opcodeFetchHook;
  DiscImage& discImage = cpc.discDrives[kDriveA];
  decltype(Cpc::frameBuffer)& FrameBuffer = cpc.frameBuffer;
  fs::path outside;
  fs::path folder;
};

TEST_F(HostTrapTest, EveryTrapCostsThreeNopCycles) {
  for (int op = 0; op < 0x20; ++op) {
    if (op >= 0x01 && op <= 0x0A) continue;  // the packing traps have their own tests
    z80.B = 0;
    z80.C = z80.D = z80.E = 0;
    z80.A = 0;
    put(kTrap, std::string("\xED", 1) + char(op));
    z80.PC = kTrap;
    z80.SP = kStack - 2;
    put(kStack - 2, std::string("\x03\x40", 2));
    EXPECT_EQ(executeInstruction(cpc), 3) << std::hex << op;
    emulationStopped = singleStepRequest = 0;
  }
}

TEST_F(HostTrapTest, FileTrapsWriteOnlyInsideTheFolder) {
  struct Case {
    uint8_t op;
    const char* name;
    const char* created;  // nullptr: nothing may be created
  } cases[] = {
      {0x0C, "SHOT.BMP", "cpc/SHOT.BMP"},   {0x0C, "../SHOT.BMP", nullptr},
      {0x0C, "/tmp/SHOT.BMP", nullptr},     {0x0C, "", nullptr},
      {0x0F, "SAVED.SNA", "cpc/SAVED.SNA"}, {0x0F, "..\\SAVED.SNA", nullptr},
      {0x0F, "A/../../S.SNA", nullptr},
  };
  for (const Case& c : cases) {
    const auto before = entries();
    setName(c.name);
    EXPECT_EQ(trap(c.op), 3);
    auto expected = before;
    if (c.created) expected.push_back(c.created);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected) << c.name;
    if (c.created) fs::remove(outside / c.created);
  }
}

// A stream file: the header's line bytes (times four), lines and block size, then blocks.
std::string streamFile(int lineBytes, int lines, int blockSize, const std::string& blocks) {
  std::string header(512, '\0');
  header[0x0E] = char((lineBytes * 4) & 0xFF);
  header[0x0F] = char((lineBytes * 4) >> 8);
  header[0x10] = char(lines & 0xFF);
  header[0x11] = char(lines >> 8);
  header[0x33] = char(blockSize & 0xFF);
  header[0x34] = char(blockSize >> 8);
  return header + blocks;
}


std::vector<std::string> bitmapsAsked;

// Each file trap against links planted in its folder: links out of the folder (to a file, to a
// folder, dangling, looping) leave everything as it was and read nothing; a link to a file
// inside the folder is followed, and stays a link.
TEST_F(HostTrapTest, FileTrapsDoNotFollowLinksOutOfTheFolder) {
  platform.chooseAviCodec = [](const AviCodec*, int, int* chosen) {
    *chosen = 0;
    return 1;
  };
  platform.loadBitmap = [](const char* path, std::vector<uint32_t>*, int*, int*) {
    bitmapsAsked.push_back(path);
    return 0;
  };
  // Contents a reading trap would take: a snapshot and a disc made here, a frame stream.
  put(0x6000, "MEMORY");
  setName("MADE.SNA");
  trap(0x0F);
  std::ifstream madeSnapshot(folder / "MADE.SNA", std::ios::binary);
  const std::string snapshot(std::istreambuf_iterator<char>(madeSnapshot), {});
  fs::remove(folder / "MADE.SNA");
  const std::vector<uint8_t> image = writeDsk(blankDataDisc(false));
  const std::string disc(image.begin(), image.end());
  const std::string stream = streamFile(1, 1, 1, "s");

  struct Trap {
    uint8_t op;
    uint8_t stop;  // the trap that ends a capture, 0 for none
    const char* extension;
    const std::string* readable;  // nullptr for a trap that writes
    bool (*read)(Cpc&);           // whether a reading trap took the file
  } traps[] = {
      {0x0C, 0, "BMP", nullptr, nullptr},
      {0x0F, 0, "SNA", nullptr, nullptr},
      {0x12, 0x13, "AVI", nullptr, nullptr},
      {0x14, 0x15, "YM", nullptr, nullptr},
      {0x0E, 0, "SNA", &snapshot, [](Cpc& c) { return readMemoryByte(c, 0x6000) == 'M'; }},
      {0x11, 0, "DSK", &disc, [](Cpc& c) { return c.discDrives[kDriveA].discLoaded != 0; }},
      {0x17, 0, "BIN", &stream, [](Cpc& c) { return (c.z80.F & kZ) == 0; }},
      {0x0A, 0, "BMP", &stream, [](Cpc&) { return !bitmapsAsked.empty(); }},
  };
  struct Link {
    const char* name;    // handed by the CPC program, ending with the extension
    const char* target;  // the link's target, from the folder
    const char* file;    // the file the trap would reach through it, from the test's root
    bool inside;
  } links[] = {
      {"LFILE.", "../TARGET.", "TARGET.", false},
      {"LDIR/NAME.", "../ELSEWHERE", "ELSEWHERE/NAME.", false},
      {"LGONE.", "../GONE.", nullptr, false},
      {"LLOOP.", "LLOOP.", nullptr, false},
      {"LIN.", "INNER.", "cpc/INNER.", true},
  };
  for (const Trap& t : traps) {
    for (const Link& l : links) {
      const std::string name = l.name + std::string(t.extension);
      const std::string where = std::to_string(t.op) + " " + name;
      fs::remove_all(folder);
      fs::remove_all(outside / "ELSEWHERE");
      fs::create_directories(outside / "ELSEWHERE");
      fs::create_directory(folder);
      fs::current_path(folder);  // where the YM capture leaves its crunched tune
      const std::string linkName = name.substr(0, name.find('/') == std::string::npos
                                                      ? name.size()
                                                      : name.find('/'));
      const std::string target = l.target + std::string(name.find('/') == std::string::npos
                                                             ? t.extension
                                                             : "");
      fs::create_symlink(target, folder / linkName);
      if (l.file) {
        std::ofstream(outside / (l.file + std::string(t.extension)), std::ios::binary)
            << (t.readable ? *t.readable : std::string("old"));
      }
      const auto before = folderTree(outside);
      put(0x6000, "CHANGE");
      discImage.discLoaded = 0;
      bitmapsAsked.clear();
      z80.F = 0;
      setName(name);
      trap(t.op);
      if (t.stop) trap(t.stop);
      if (t.read) {
        EXPECT_EQ(t.read(cpc), l.inside) << where;
        if (t.op == 0x17) trap(0x1A);
      }
      auto after = folderTree(outside);
      if (!l.inside) {
        EXPECT_EQ(after, before) << where;
        continue;
      }
      EXPECT_EQ(after["cpc/" + linkName], before.at("cpc/" + linkName)) << where;  // still the link
      if (!t.read) {
        const std::string inner = "cpc/INNER." + std::string(t.extension);
        if (t.op == 0x12 && after[inner] == "old") continue;  // no video encoder here
        EXPECT_NE(after[inner], "old") << where;
      }
    }
  }
  fs::current_path(outside.parent_path());
}

// A FIFO in the folder, named to a trap that reads or writes a file: the trap returns at
// once, takes nothing and leaves the FIFO in place.
TEST_F(HostTrapTest, FileTrapsLeaveAFifoAlone) {
  fs::current_path(folder);
  ASSERT_EQ(mkfifo((folder / "PIPE").c_str(), 0644), 0);
  platform.loadBitmap = [](const char* path, std::vector<uint32_t>*, int*, int*) {
    bitmapsAsked.push_back(path);
    return 0;
  };
  bitmapsAsked.clear();
  for (uint8_t op : {0x0A, 0x0C, 0x0E, 0x0F, 0x11, 0x12, 0x14, 0x17}) {
    discImage.discLoaded = 0;
    z80.F = 0;
    setName("PIPE");
    trap(op);
    EXPECT_EQ(discImage.discLoaded, 0) << int(op);
    EXPECT_EQ(aviCapture.active + ymCapture.active, 0) << int(op);
    if (op == 0x17) {
      EXPECT_EQ(z80.F & kZ, kZ);
    }
    EXPECT_TRUE(fs::is_fifo(folder / "PIPE")) << int(op);
  }
  EXPECT_TRUE(bitmapsAsked.empty());
  EXPECT_EQ(entries(), (std::vector<std::string>{"cpc", "cpc/PIPE"}));
  fs::current_path(outside.parent_path());
}

TEST_F(HostTrapTest, ScreenshotAndSnapshotTrapsRoundTrip) {
  FrameBuffer[0] = 0x00123456;
  setName("PIC.BMP");
  trap(0x0C);
  EXPECT_EQ(fs::file_size(folder / "PIC.BMP"), 54u + sizeof FrameBuffer);

  put(0x6000, "MEMORY");
  setName("STATE.SNA");
  trap(0x0F);
  ASSERT_TRUE(fs::exists(folder / "STATE.SNA"));
  put(0x6000, "CHANGE");
  setName("STATE.SNA");
  trap(0x0E);
  EXPECT_EQ(readMemoryByte(cpc, 0x6000), 'M');
  // The snapshot was taken inside the trap: the machine goes on after it, as it did then.
  EXPECT_EQ(z80.PC, kCode + 3);
}

TEST_F(HostTrapTest, DiscTrapSwitchesThePcDriveOffAndNamesTheDisc) {
  const std::vector<uint8_t> image = writeDsk(blankDataDisc(false));
  std::ofstream(folder / "GAME.DSK", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  setPcDriveEnabled(cpc, 1);
  setName("GAME.DSK");
  trap(0x11);
  EXPECT_EQ(pcDriveEnabled, 0);
  EXPECT_EQ(discImage.discLoaded, 1);
  EXPECT_EQ(std::string(statusDiscName), (folder / "GAME.DSK").string());
  EXPECT_EQ(events, std::vector<std::string>{"status"});

  // An empty or refused name only redraws the status line.
  for (const char* name : {"", "../GAME.DSK"}) {
    events.clear();
    setPcDriveEnabled(cpc, 1);
    setName(name);
    trap(0x11);
    EXPECT_EQ(pcDriveEnabled, 1) << name;
    EXPECT_EQ(events, std::vector<std::string>{"status"}) << name;
  }
}

TEST_F(HostTrapTest, PcDriveFolderTrapStaysInsideTheFolder) {
  fs::create_directories(folder / "SUB" / "DEEPER");
  fs::create_directory(outside / "ELSEWHERE");
  fs::create_directory_symlink(outside / "ELSEWHERE", folder / "LINK");
  std::ofstream(folder / "FILE") << "x";
  for (const char* name : {"..", "../ELSEWHERE", "LINK", "FILE", "NONE", "", "/tmp"}) {
    setName(name);
    trap(0x16);
    EXPECT_EQ(pcDriveEnabled, 0) << name;
    EXPECT_EQ(std::string(settings.pcDriveDir), folder.string()) << name;
  }
  const std::string real = fs::canonical(folder).string();
  setName("SUB");
  trap(0x16);
  EXPECT_EQ(pcDriveEnabled, 1);
  EXPECT_EQ(std::string(settings.pcDriveDir), real + "/SUB");
  EXPECT_EQ(events.back(), "status");
  // Further in from there, never back out.
  setName("DEEPER");
  trap(0x16);
  EXPECT_EQ(std::string(settings.pcDriveDir), real + "/SUB/DEEPER");
  setName("..");
  trap(0x16);
  EXPECT_EQ(std::string(settings.pcDriveDir), real + "/SUB/DEEPER");
}

TEST_F(HostTrapTest, PcDriveSwitchTrapClosesFilesAndRedraws) {
  z80.A = 1;
  trap(0x1D);
  EXPECT_EQ(pcDriveEnabled, 1);
  EXPECT_NE(opcodeFetchHook, nullptr);
  z80.A = 0;
  trap(0x1D);
  EXPECT_EQ(pcDriveEnabled, 0);
  EXPECT_EQ(opcodeFetchHook, nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"status", "status"}));
}

TEST_F(HostTrapTest, MusicCaptureTrapsStartOnceAndStop) {
  fs::current_path(folder);  // the crunched tune goes to the current folder
  setName("TUNE.YM");
  trap(0x14);
  EXPECT_EQ(ymCapture.active, 1);
  setName("OTHER.YM");
  trap(0x14);  // one runs already
  trap(0x15);
  EXPECT_EQ(ymCapture.active, 0);
  EXPECT_TRUE(fs::exists(folder / "TUNE.YM"));
  EXPECT_FALSE(fs::exists(folder / "OTHER.YM"));
  trap(0x15);  // none runs: nothing
  fs::current_path(outside.parent_path());
}

TEST_F(HostTrapTest, VideoCaptureTrapsTakeThePicturesSize) {
  platform.chooseAviCodec = [](const AviCodec*, int, int* chosen) {
    *chosen = 0;
    return 1;
  };
  for (int small : {0, 1}) {
    settings.smallScreen = small;
    setName("FILM.AVI");
    trap(0x12);
    if (!aviCapture.active) GTEST_SKIP() << "no video encoder here";
    EXPECT_EQ(aviCapture.width, small ? 384 : 768);
    EXPECT_EQ(aviCapture.height, small ? 272 : 544);
    setName("OTHER.AVI");
    trap(0x12);
    EXPECT_EQ(std::string(aviCapture.path), (folder / "FILM.AVI").string());
    trap(0x13);
    EXPECT_EQ(aviCapture.active, 0);
  }
  EXPECT_FALSE(fs::exists(folder / "OTHER.AVI"));
}

TEST_F(HostTrapTest, FrameStreamShowsBlocksUntilTheFileEnds) {
  // Two frames of 2 lines of 3 bytes.
  std::ofstream(folder / "ANIM.BIN", std::ios::binary)
      << streamFile(3, 2, 6, "abcdefABCDEF");
  z80.A = 0x55;
  z80.F = 0x81;
  setName("");
  trap(0x17);  // no stream, no name
  EXPECT_EQ(z80.F, 0x81 | kZ);
  EXPECT_EQ(z80.A, 0x55);

  setName("ANIM.BIN");
  trap(0x17);
  EXPECT_EQ(z80.F & kZ, 0);
  const uint8_t expectedA[] = {1, 1, 0};
  const char* expectedLine0[] = {"abc", "ABC", "ABC"};
  for (int call = 0; call < 3; ++call) {
    z80.F = kZ;
    trap(0x19);
    EXPECT_EQ(z80.F & kZ, 0) << call;
    EXPECT_EQ(z80.A, expectedA[call]) << call;
    std::string line0, line1;
    for (int x = 0; x < 3; ++x) {
      line0 += char(readMemoryByte(cpc, uint16_t(screenAddress(x, 0))));
      line1 += char(readMemoryByte(cpc, uint16_t(screenAddress(x, 1))));
    }
    EXPECT_EQ(line0, expectedLine0[call]) << call;
  }
  trap(0x1A);
  EXPECT_EQ(z80.F & kZ, 0);
  trap(0x1A);
  EXPECT_EQ(z80.F & kZ, kZ);
  trap(0x19);
  EXPECT_EQ(z80.F & kZ, kZ);
}

TEST_F(HostTrapTest, FrameBlockIsCopiedToMemory) {
  std::ofstream(folder / "DATA.BIN", std::ios::binary) << streamFile(2, 2, 4, "wxyz");
  setName("DATA.BIN");
  trap(0x17);
  z80.HL = 0x5000;
  trap(0x18);
  EXPECT_EQ(z80.F & kZ, 0);
  EXPECT_EQ(z80.A, 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(readMemoryByte(cpc, uint16_t(0x5000 + i)), "wxyz"[i]);
  trap(0x18);
  EXPECT_EQ(z80.A, 0);
}

TEST_F(HostTrapTest, OpenWithAStreamShowsItsNextFrameFirst) {
  std::ofstream(folder / "ONE.BIN", std::ios::binary) << streamFile(1, 1, 1, "pq");
  std::ofstream(folder / "TWO.BIN", std::ios::binary) << streamFile(1, 1, 1, "r");
  setName("ONE.BIN");
  trap(0x17);
  setName("TWO.BIN");
  trap(0x17);
  EXPECT_EQ(readMemoryByte(cpc, 0xC000), 'p');
  trap(0x19);
  EXPECT_EQ(readMemoryByte(cpc, 0xC000), 'r');
  // A name that does not open keeps the stream, after showing its next frame.
  setName("NONE.BIN");
  trap(0x17);
  EXPECT_EQ(z80.F & kZ, 0);
  EXPECT_EQ(z80.A, 0);
}

TEST_F(HostTrapTest, FrameStreamHeadersBeyondTheScreenAreBounded) {
  // 400 bytes a line, 1000 lines, blocks of 60000 bytes: only the 80 x 200 screen is written.
  std::ofstream(folder / "HUGE.BIN", std::ios::binary)
      << streamFile(400, 1000, 60000, std::string(70000, '\x5A'));
  for (int i = 0; i < 16384; ++i) writeMemoryByte(cpc, uint16_t(0xC000 + i), 0x11);
  for (int i = 0; i < 0x4000; ++i) writeMemoryByte(cpc, uint16_t(0x8000 + i), 0x22);
  setName("HUGE.BIN");
  trap(0x17);
  trap(0x19);
  EXPECT_EQ(z80.A, 1);
  int shown = 0;
  for (int i = 0; i < 16384; ++i) {
    const uint8_t value = readMemoryByte(cpc, uint16_t(0xC000 + i));
    const int row = i % 2048;
    if (row >= 2000) {
      EXPECT_EQ(value, 0x11) << std::hex << i;  // the gap after each 25 character rows
    }
    shown += value == 0x5A;
  }
  EXPECT_EQ(shown, 80 * 200);
  EXPECT_EQ(readMemoryByte(cpc, 0xBFFF), 0x22);
  // A block is at most the 32 KiB buffer.
  z80.HL = 0x0000;
  trap(0x18);
  EXPECT_EQ(readMemoryByte(cpc, 0x7FFF), 0x5A);
  EXPECT_EQ(readMemoryByte(cpc, 0x8000 + 0x10), 0x22);
}

class InvertFrame : public HostTrapTest {
 protected:
  std::vector<int> changed() {
    std::vector<int> addresses;
    for (int i = 0; i < 16384; ++i) {
      const uint8_t value = cpcRam[3 * kBlockSize + i];
      if (value != 0x0F) {
        EXPECT_EQ(value, 0xF0) << std::hex << i;
        addresses.push_back(0xC000 + i);
      }
    }
    return addresses;
  }
  std::vector<int> run(int left, int right, int top, int bottom) {
    for (int i = 0; i < 16384; ++i) cpcRam[3 * kBlockSize + i] = 0x0F;
    z80.B = uint8_t(left);
    z80.D = uint8_t(right);
    z80.C = uint8_t(top);
    z80.E = uint8_t(bottom);
    EXPECT_EQ(trap(0x1E), 3);
    return changed();
  }
};

TEST_F(InvertFrame, OutlinesInvertEachByteOnce) {
  auto outline = [](int left, int right, int top, int bottom) {
    std::vector<int> addresses;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 80; ++x) {
        const bool onSide = (x == left || x == right) && y >= top && y <= bottom;
        const bool onEdge = (y == top || y == bottom) && x >= left && x <= right;
        if (onSide || onEdge) addresses.push_back(screenAddress(x, y));
      }
    }
    std::sort(addresses.begin(), addresses.end());
    return addresses;
  };
  struct Case {
    int left, right, top, bottom;
    size_t count;
  } cases[] = {
      {10, 10, 50, 50, 1},          // one byte
      {0, 79, 0, 199, 2 * 80 + 2 * 198},  // the screen's border, corners once
      {5, 9, 7, 7, 5},              // one line
      {5, 5, 7, 11, 5},             // one column
      {5, 6, 7, 8, 4},              // a 2 x 2 block
      {9, 5, 7, 9, 2},              // left after right: the sides only, between the lines
      {5, 9, 9, 7, 10},             // top below bottom: the two lines only
  };
  for (const Case& c : cases) {
    std::vector<int> got = run(c.left, c.right, c.top, c.bottom);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got.size(), c.count) << c.left << "," << c.right << "," << c.top << "," << c.bottom;
    if (c.left <= c.right && c.top <= c.bottom) {
      EXPECT_EQ(got, outline(c.left, c.right, c.top, c.bottom)) << c.left << " " << c.top;
    }
  }
}

TEST_F(InvertFrame, CoordinatesOffTheScreenAreLeftOut) {
  // Columns 70 to 255, lines 190 to 255: the part on the screen, nothing else.
  std::vector<int> got = run(70, 255, 190, 255);
  std::sort(got.begin(), got.end());
  std::vector<int> expected;
  for (int x = 70; x < 80; ++x) expected.push_back(screenAddress(x, 190));
  for (int y = 191; y < 200; ++y) expected.push_back(screenAddress(70, y));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(run(80, 255, 200, 255).empty());
}

TEST_F(InvertFrame, TwiceRestoresAndTheUpperRomComesBack) {
  gateArrayWrite(cpc, 0x94);  // upper ROM on, with the interrupt counter bit
  std::memset(upperRoms[0], 0xAA, kBlockSize);
  interruptPending = 1;
  for (int i = 0; i < 16384; ++i) cpcRam[3 * kBlockSize + i] = uint8_t(i * 7);
  const std::vector<uint8_t> before(cpcRam + 3 * kBlockSize, cpcRam + 4 * kBlockSize);
  z80.B = 3;
  z80.D = 60;
  z80.C = 20;
  z80.E = 150;
  z80.F = 0xC5;
  trap(0x1E);
  EXPECT_EQ(cpcRam[3 * kBlockSize + screenAddress(3, 20) - 0xC000], uint8_t(~before[screenAddress(3, 20) - 0xC000]));
  trap(0x1E);
  EXPECT_EQ(std::vector<uint8_t>(cpcRam + 3 * kBlockSize, cpcRam + 4 * kBlockSize), before);
  EXPECT_EQ(gateArray.romConfigByte, 0x94);
  EXPECT_EQ(readMemoryByte(cpc, 0xC000), 0xAA);
  EXPECT_EQ(interruptPending, 1);
  EXPECT_EQ(z80.F, 0xC5);
  interruptPending = 0;
}

}  // namespace
