// The function keys and the file dialog, with a host whose dialogs, window and sound are
// answered and recorded here.
#include "media/rom_files.h"
#include "ui/function_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "bus/ports.h"
#include "capture/ym.h"
#include "disc/disc.h"
#include "disc/dsk_file.h"
#include "disc/fdc.h"
#include "host/pc_drive.h"
#include "hostio/platform.h"
#include "shell/command_line.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "support/power_on.h"
#include "sound/psg.h"
#include "tape/cassette.h"
#include "ui/keymap.h"
#include "ui/status_line.h"
#include "video/crtc.h"
#include "video/render.h"
#include "z80/z80.h"

namespace {

namespace fs = std::filesystem;

// One chooseFile request as the fake host received it. The defaulted equality compares all five
// fields, so a test can check a whole request with a single EXPECT_EQ instead of one line per
// field.
struct DialogCall {
  std::string description;
  std::string pattern;
  std::string directory;
  std::string initialName;
  int save;
  bool operator==(const DialogCall&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// DialogCall. Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const DialogCall& call, std::ostream* out) {
  *out << call.description << ", " << call.pattern << ", " << call.directory << ", "
       << call.initialName << ", save " << call.save;
}

// The host: every call is logged in order; the dialog answers with chosenPath when confirm is set.
struct FakeHost {
  std::vector<std::string> events;
  std::vector<DialogCall> dialogs;
  // Returned unchanged as the result of both dialogs. At 0, a cancel, the caller's path buffer is
  // left as it was; otherwise chosenPath is copied into it.
  int confirm = 0;
  std::string chosenPath;
  std::vector<std::string> folderStarts;  // the folder each folder dialog started in
  // Questions are kept here only and never appear in events, so a test that compares events
  // exactly has to check this list as well to notice a question.
  std::vector<std::string> questions;
};
// The functions put into platform capture nothing, so they reach their record through this global.
// It outlives each test and must be reset before the next one.
FakeHost host;

// Starts from an empty record and an empty platform, so neither answers nor functions left by an
// earlier test survive. Entries of platform that are not assigned below keep their empty default.
void installFakeHost() {
  host = FakeHost{};
  platform = {};
  platform.closeAudio = [] { host.events.push_back("audio off"); };
  platform.openAudio = [](Cpc&) {
    host.events.push_back("audio on");
    return 1;
  };
  platform.showHelpWindow = [] { host.events.push_back("help"); };
  platform.minimiseWindow = [] { host.events.push_back("minimise"); };
  platform.drawStatusArea = [] { host.events.push_back("status"); };
  platform.resizeWindow = [](int width, int height) {
    host.events.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
  };
  platform.chooseFile = [](const char* description, const char* pattern, const char* directory,
                           char* path, int save) {
    host.events.push_back("dialog");
    // The path buffer carries the suggested name in and the answer out. It must be recorded before
    // the next line overwrites it, or initialName would show the chosen file.
    host.dialogs.push_back({description, pattern, directory, path, save});
    // The copy is bounded by kTextSize, not by the real size of the buffer, so every caller has to
    // pass at least that many characters.
    if (host.confirm) std::snprintf(path, kTextSize, "%s", host.chosenPath.c_str());
    return host.confirm;
  };
  platform.chooseFolder = [](char* path) {
    host.events.push_back("folder dialog");
    host.folderStarts.push_back(path);
    if (host.confirm) std::snprintf(path, kTextSize, "%s", host.chosenPath.c_str());
    return host.confirm;
  };
  platform.showError = [](const char* text) {
    host.events.push_back(std::string("error ") + text);
  };
  // The answer is fixed at 0, so the tests can show that a question was asked and with which text,
  // but not what another answer leads to.
  platform.askYesNo = [](const char* text, const char*) {
    host.questions.push_back(text);
    return 0;
  };
}

// Restarting the sound closes it before opening it. A key that already closed it for a dialog
// therefore logs "audio off" twice: F1 gives audio off, help, audio off, audio on.
const std::vector<std::string> kAudioRestart = {"audio off", "audio on"};

// The first list is taken by value and extended, so constants such as kAudioRestart can be passed
// in either place without being changed.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives each test its own Session, a fake host and an empty scratch directory. The reference
// members are short names for parts of that Session: a test sets state through them, calls
// handleFunctionKey, then reads the result through the same names.
class FunctionKeys : public ::testing::Test {
 protected:
  // The order matters: the fake host is installed after power-on, so it replaces whatever platform
  // held by then, and the renderer is installed once the machine is powered on. The step request
  // is cleared last of the machine state, so that a 1 seen later comes from the key under test.
  void SetUp() override {
    powerOnForTest(*session);
    installFakeHost();
    settings.resolutionX = kFrameWidth;
    settings.resolutionY = kFrameHeight;
    installRenderer(cpc, settings.smallScreen, settings.doubleLines);
    gateArrayWrite(cpc, 0x8C);  // both ROMs off: RAM everywhere
    // Top bits 11 select a RAM configuration, here number 0. With the ROMs off as well, tests can
    // place a stack or a file name anywhere and read back what was written.
    gateArrayWrite(cpc, 0xC0);
    singleStepRequest = 0;
    // The process id and the test name keep tests that run at the same time apart. The part added
    // here must stay free of dots: cleanDirectoryField cuts a path in front of a dotted directory,
    // which would break the directories the dialog tests expect.
    directory = fs::temp_directory_path() /
                ("vireon-keys-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory);
    fs::create_directories(directory);
    savedDirectory = fs::current_path();
  }

  // The current directory is restored first, because some tests move into the scratch directory,
  // and deleting it from under the process would leave later tests without a valid current
  // directory. The platform is emptied while the Session still exists; the Session goes with the
  // fixture afterwards.
  void TearDown() override {
    fs::current_path(savedDirectory);
    fs::remove_all(directory);
    platform = {};
  }

  // Must stay the first data member. Members are initialised in the order they are declared, and
  // the references below bind to parts of this object.
  std::unique_ptr<Session> session = std::make_unique<Session>();
  Cpc& cpc = session->machine;
  Settings& settings = session->settings;
  int& turboMode = session->turboMode;
  YmCapture& ymCapture = session->ymCapture;
  int& pcDriveEnabled = session->pcDrive.enabled;
  char (&statusDiscName)[kTextSize] = session->ui.statusDiscName;
  char (&statusDiscNameB)[kTextSize] = session->ui.statusDiscNameB;
  Z80State& z80 = cpc.z80;
  int& emulationStopped = cpc.emulationStopped;
  int& singleStepRequest = cpc.singleStepRequest;
  int (*&opcodeFetchHook)(Cpc&) = cpc.opcodeFetchHook;
  // A reference to the array keeps its type, so sizeof and range loops still see the full extent.
  // Using sizeof as the element count works only because each element is one byte.
  uint8_t (&cpcRam)[sizeof cpc.ram] = cpc.ram;
  uint8_t (&multifaceMemory)[sizeof cpc.multifaceMemory] = cpc.multifaceMemory;
  MemoryMap& memoryMap = cpc.memoryMap;
  GateArray& gateArray = cpc.gateArray;
  uint32_t (&KeyboardMatrix)[16] = cpc.keyboardMatrix;
  Crtc& crtc = cpc.crtc;
  Monitor& monitor = cpc.monitor;
  decltype(Cpc::frameBuffer)& FrameBuffer = cpc.frameBuffer;
  CellRenderer& drawCrtcCell = cpc.drawCrtcCell;
  Psg& psg = cpc.psg;
  Cassette& cassette = cpc.cassette;
  FdcState& fdc = cpc.fdc;
  decltype(Cpc::discDrives)& discDrives = cpc.discDrives;
  // Another name for drive A's entry in discDrives, not a copy; drive B is reached through
  // discDrives itself.
  DiscImage& discImage = cpc.discDrives[kDriveA];
  fs::path directory;
  fs::path savedDirectory;
};

// The program counter, stack pointer and a pen colour get recognisable values first, so a reset or
// a reload would show. The test works in the scratch directory so that a screenshot taken by
// mistake would be found there and removed.
TEST_F(FunctionKeys, KeysWithoutAnActionChangeNothing) {
  struct Case {
    int shift;
    int key;
  };
  const Case cases[] = {{1, kVkF7},     {1, kVkF8},     {0, kVkF10},
                        {0, kVkReturn}, {1, kVkShift}, {0, 'A'}};
  fs::current_path(directory);
  gateArray.penColours[3] = 0x123456;
  const GateArray gateBefore = gateArray;
  z80.PC = 0x1234;
  z80.SP = 0xB000;
  for (const Case& c : cases) {
    handleFunctionKey(cpc, c.shift, c.key);
    EXPECT_TRUE(host.events.empty()) << c.shift << " " << c.key;
    EXPECT_EQ(std::memcmp(&gateArray, &gateBefore, sizeof gateArray), 0) << c.key;
    EXPECT_EQ(z80.PC, 0x1234) << c.key;
    EXPECT_EQ(z80.SP, 0xB000) << c.key;
    EXPECT_EQ(turboMode, 0);
    EXPECT_EQ(emulationStopped, 0);
    EXPECT_EQ(singleStepRequest, 0);
    EXPECT_EQ(settings.smallScreen, 0);
    EXPECT_FALSE(fs::exists(directory / "CPC_0000.BMP")) << c.key;
  }
}

TEST_F(FunctionKeys, SpaceRequestsAStepWithOrWithoutShift) {
  for (int shift : {0, 1}) {
    // Cleared on every pass; otherwise the request left by the first press would make the second
    // check pass by itself.
    singleStepRequest = 0;
    handleFunctionKey(cpc, shift, kVkSpace);
    EXPECT_EQ(singleStepRequest, 1) << shift;
  }
}

TEST_F(FunctionKeys, F1ShowsHelpWithTheSoundStopped) {
  handleFunctionKey(cpc, 0, kVkF1);
  EXPECT_EQ(host.events, concat({"audio off", "help"}, kAudioRestart));
}

// SHIFT+F1 steps the speed down, SHIFT+F12 up, each redrawing the status line; the turbo
// and the rest of the machine stay as they were.
TEST_F(FunctionKeys, ShiftF1AndShiftF12StepTheSpeed) {
  z80.PC = 0x1234;
  // The steps down from 100. The repeated 10 shows the lower limit: a further press leaves the
  // speed there. The list for the way up starts from that 10 and repeats 1000 in the same way for
  // the upper limit.
  const int down[] = {75, 50, 25, 10, 10};
  for (int speed : down) {
    handleFunctionKey(cpc, 1, kVkF1);
    EXPECT_EQ(settings.speed, speed);
  }
  const int up[] = {25, 50, 75, 100, 150, 200, 300, 500, 1000, 1000};
  for (int speed : up) {
    handleFunctionKey(cpc, 1, kVkF12);
    EXPECT_EQ(settings.speed, speed);
  }
  // Five presses down and ten up make 15 redraws, so the two presses that could not change the
  // speed redraw the status line too.
  EXPECT_EQ(host.events, std::vector<std::string>(15, "status"));
  EXPECT_EQ(turboMode, 0);
  EXPECT_EQ(z80.PC, 0x1234);
}

TEST_F(FunctionKeys, F2TogglesTurbo) {
  handleFunctionKey(cpc, 0, kVkF2);
  EXPECT_EQ(turboMode, 1);
  handleFunctionKey(cpc, 0, kVkF2);
  EXPECT_EQ(turboMode, 0);
}

TEST_F(FunctionKeys, ShiftF2SavesNumberedScreenshotsInTheCurrentDirectory) {
  fs::current_path(directory);
  FrameBuffer[0] = 0x00ABCDEF;
  handleFunctionKey(cpc, 1, kVkF2);
  handleFunctionKey(cpc, 1, kVkF2);
  // A BMP file starts with a 14-byte file header and a 40-byte info header, 54 bytes in all. The
  // rest is the whole frame buffer, whatever the window size.
  const auto expectedSize = static_cast<std::uintmax_t>(54 + sizeof FrameBuffer);
  for (const char* name : {"CPC_0000.BMP", "CPC_0001.BMP"}) {
    ASSERT_TRUE(fs::exists(directory / name)) << name;
    EXPECT_EQ(fs::file_size(directory / name), expectedSize) << name;
  }
  EXPECT_FALSE(fs::exists(directory / "CPC_0002.BMP"));
  EXPECT_EQ(turboMode, 0);
  // The status line names the last one.
  char line[kDiscLineSize];
  formatDiscLine(*session, line);
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" test that ignores whatever follows the message on the line.
  EXPECT_EQ(std::string(line).rfind("Copie d'ecran CPC_0001.BMP enregistree", 0), 0u) << line;

  // Pictures already there, of this run or an earlier one, are never overwritten: each
  // shot takes the first free number.
  fs::resize_file(directory / "CPC_0000.BMP", 10);
  // Leaves a gap: 0000 and 0002 are taken, 0001 and 0003 are free. The two shots must land in 0001
  // and then 0003, and the odd sizes of 10 and 4 bytes prove that the taken files were not
  // rewritten.
  fs::remove(directory / "CPC_0001.BMP");
  std::ofstream(directory / "CPC_0002.BMP") << "kept";
  handleFunctionKey(cpc, 1, kVkF2);
  handleFunctionKey(cpc, 1, kVkF2);
  EXPECT_EQ(fs::file_size(directory / "CPC_0000.BMP"), 10u);
  EXPECT_EQ(fs::file_size(directory / "CPC_0001.BMP"), expectedSize);
  EXPECT_EQ(fs::file_size(directory / "CPC_0002.BMP"), 4u);
  EXPECT_EQ(fs::file_size(directory / "CPC_0003.BMP"), expectedSize);
}

// The button acts like a Z80 non-maskable interrupt: the program counter is pushed, interrupts are
// disabled and execution goes to 0x0066. With SP at 0xC000 the push ends at 0xBFFE, holding the
// low byte 0x34, with the high byte 0x12 at 0xBFFF.
TEST_F(FunctionKeys, F3PressesTheMultifaceButtonOnceUntilItIsPagedOut) {
  z80.PC = 0x1234;
  z80.SP = 0xC000;
  z80.IFF1 = 1;
  handleFunctionKey(cpc, 0, kVkF3);
  EXPECT_EQ(gateArray.multifacePaged, 1);
  EXPECT_EQ(z80.PC, 0x0066);
  EXPECT_EQ(z80.SP, 0xBFFE);
  EXPECT_EQ(readMemoryByte(cpc, 0xBFFE), 0x34);
  EXPECT_EQ(readMemoryByte(cpc, 0xBFFF), 0x12);
  EXPECT_EQ(z80.IFF1, 0);
  // Compared with the 0x8C from SetUp, bit 2 is now clear, which switches the lower ROM area on,
  // while bit 3 still keeps the upper ROM off. The Multiface memory is what then appears in page
  // 0.
  EXPECT_EQ(gateArray.romConfigByte, 0x89);
  EXPECT_EQ(memoryMap.readPages[0], multifaceMemory);

  // Pressed again while the Multiface is in: nothing.
  z80.PC = 0x4000;
  handleFunctionKey(cpc, 0, kVkF3);
  EXPECT_EQ(z80.PC, 0x4000);
  EXPECT_EQ(z80.SP, 0xBFFE);

  // Its software pages it out through port FEEA; the button works again.
  writePort(cpc, 0xFEEA, 0);
  EXPECT_EQ(gateArray.multifacePaged, 0);
  handleFunctionKey(cpc, 0, kVkF3);
  EXPECT_EQ(z80.PC, 0x0066);
  // Two bytes below 0xBFFE: this accepted press pushed a return address again, while the ignored
  // press in between pushed nothing.
  EXPECT_EQ(z80.SP, 0xBFFC);
  EXPECT_TRUE(host.events.empty());
}

TEST_F(FunctionKeys, F3WithoutMultifaceDoesNothing) {
  settings.multifaceEnabled = 0;
  z80.PC = 0x1234;
  handleFunctionKey(cpc, 0, kVkF3);
  EXPECT_EQ(gateArray.multifacePaged, 0);
  EXPECT_EQ(z80.PC, 0x1234);
  // Still the value written in SetUp, so the press did not page anything in.
  EXPECT_EQ(gateArray.romConfigByte, 0x8C);
}

// Each press flips between the two sizes, so the steps depend on their order: the fixture starts
// in normal size, the first press goes to small and the second comes back.
TEST_F(FunctionKeys, ShiftF3TogglesTheWindowSize) {
  struct Step {
    int smallScreen;
    int resolutionX, resolutionY;
    CellRenderer renderer;
    std::vector<std::string> events;
  };
  // The small picture is half the normal one each way, and its window is exactly as large as the
  // picture. The normal window is 568 high for a picture of 544; the extra 24 lines go with a
  // status redraw, which the small window does not get.
  const Step steps[] = {
      {1, 384, 272, drawSmallCell, {"resize 384x272"}},
      {0, 768, 544, drawNormalCell, {"resize 768x568", "status"}},
  };
  for (const Step& step : steps) {
    host.events.clear();
    emulationStopped = 1;
    singleStepRequest = 0;
    // Filled with a non-zero value so that the count of zeros below, which must equal the buffer's
    // size, proves that the key cleared every pixel.
    std::fill(std::begin(FrameBuffer), std::end(FrameBuffer), 0x00FFFFFFu);
    handleFunctionKey(cpc, 1, kVkF3);
    EXPECT_EQ(settings.smallScreen, step.smallScreen);
    EXPECT_EQ(settings.resolutionX, step.resolutionX);
    EXPECT_EQ(settings.resolutionY, step.resolutionY);
    EXPECT_EQ(drawCrtcCell, step.renderer);
    EXPECT_EQ(host.events, step.events);
    EXPECT_EQ(std::count(std::begin(FrameBuffer), std::end(FrameBuffer), 0u),
              static_cast<long>(std::size(FrameBuffer)));
    EXPECT_EQ(emulationStopped, 0);
    EXPECT_EQ(singleStepRequest, 1);
  }
}

// Without a border the window size is not the key's to change, so size, renderer and picture stay;
// the single white pixel would be lost if the buffer were cleared. The key still ends a stop and
// requests a step, as it does in a window.
TEST_F(FunctionKeys, ShiftF3WhenBorderlessOnlyLeavesTheStop) {
  settings.borderless = 1;
  settings.resolutionX = 1024;
  settings.resolutionY = 768;
  emulationStopped = 1;
  FrameBuffer[100] = 0x00FFFFFF;
  handleFunctionKey(cpc, 1, kVkF3);
  EXPECT_EQ(emulationStopped, 0);
  EXPECT_EQ(singleStepRequest, 1);
  EXPECT_EQ(settings.smallScreen, 0);
  EXPECT_EQ(settings.resolutionX, 1024);
  EXPECT_EQ(settings.resolutionY, 768);
  EXPECT_EQ(drawCrtcCell, drawNormalCell);
  EXPECT_EQ(FrameBuffer[100], 0x00FFFFFFu);
  EXPECT_TRUE(host.events.empty());
}

TEST_F(FunctionKeys, ShiftF4CyclesTheMonitorWithoutRepaintingPens) {
  // Top bits 00 select a pen and 01 give the selected pen a colour, so these two writes set pen 3
  // to hardware colour 11. The pen stays selected for the write at the end of the test.
  gateArrayWrite(cpc, 0x03);  // pen 3
  gateArrayWrite(cpc, 0x40 | 11);
  const uint32_t colourPen3 = gateArray.penColours[3];
  ASSERT_EQ(colourPen3, HardwareColourTable[11]);
  // Four presses run through the types and wrap from 3 to 0. The stored pen colour is looked up
  // when an ink is written, so switching the monitor alone leaves it as it was.
  for (int expected : {1, 2, 3, 0}) {
    handleFunctionKey(cpc, 1, kVkF4);
    EXPECT_EQ(gateArray.monitorType, expected);
    EXPECT_EQ(gateArray.penColours[3], colourPen3);
  }
  // Inks written afterwards take the monitor's colours.
  handleFunctionKey(cpc, 1, kVkF4);
  // The fifth press made the type 1 again. Writing the same ink now takes entry 11 of the grey
  // table, where the first write took it from the colour table.
  gateArrayWrite(cpc, 0x40 | 11);
  EXPECT_EQ(gateArray.penColours[3], GreyLevelTable[11]);
}

TEST_F(FunctionKeys, F5SavesAndF4LoadsTheSnapshotChosenInTheDialog) {
  std::snprintf(settings.snapshotDir, kTextSize, "%s/", directory.c_str());
  const fs::path file = directory / "GAME.SNA";
  z80.PC = 0x4321;
  host.confirm = 1;
  host.chosenPath = file.string();
  handleFunctionKey(cpc, 0, kVkF5);
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0],
            (DialogCall{"Snapshot files (*.SNA)", "*.SNA", directory.string() + "/", "", 1}));
  ASSERT_TRUE(fs::exists(file));
  // A 256-byte header followed by 128 KB of memory, 131328 bytes together.
  EXPECT_EQ(fs::file_size(file), 256u + 128u * 1024u);

  // Wiped so that 0x4321 can only come back from the file.
  z80.PC = 0;
  handleFunctionKey(cpc, 0, kVkF4);
  ASSERT_EQ(host.dialogs.size(), 2u);
  EXPECT_EQ(host.dialogs[1].save, 0);
  EXPECT_EQ(host.dialogs[1].directory, directory.string() + "/");  // the name was cleaned off
  EXPECT_EQ(z80.PC, 0x4321);

  // Cancelled: nothing is loaded or written.
  host.confirm = 0;
  z80.PC = 7;
  handleFunctionKey(cpc, 0, kVkF4);
  handleFunctionKey(cpc, 0, kVkF5);
  EXPECT_EQ(z80.PC, 7);
  // One entry, GAME.SNA: the cancelled save created no second file.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
}

// Both presses request a step, but only the one that restarts the machine redraws the status line.
// The request is cleared in between so that the second one can be seen.
TEST_F(FunctionKeys, F6StopsAndRestartsTheMachine) {
  handleFunctionKey(cpc, 0, kVkF6);
  EXPECT_EQ(emulationStopped, 1);
  EXPECT_EQ(singleStepRequest, 1);
  EXPECT_TRUE(host.events.empty());
  singleStepRequest = 0;
  handleFunctionKey(cpc, 0, kVkF6);
  EXPECT_EQ(emulationStopped, 0);
  EXPECT_EQ(singleStepRequest, 1);
  EXPECT_EQ(host.events, std::vector<std::string>{"status"});
}

TEST_F(FunctionKeys, F6InSmallScreenModeDoesNothing) {
  settings.smallScreen = 1;
  handleFunctionKey(cpc, 0, kVkF6);
  EXPECT_EQ(emulationStopped, 0);
  EXPECT_EQ(singleStepRequest, 0);
  EXPECT_TRUE(host.events.empty());
}

TEST_F(FunctionKeys, ShiftF6MinimisesTheWindow) {
  handleFunctionKey(cpc, 1, kVkF6);
  EXPECT_EQ(host.events, std::vector<std::string>{"minimise"});
  EXPECT_EQ(emulationStopped, 0);
}

// The stored disc directory holds a full path: the dialog gets only its "/discs/" part, while the
// suggested name is the full status-line name. The PC drive stays on, since only inserting a disc
// switches it off, but sound and status line are refreshed even after a cancel.
TEST_F(FunctionKeys, F7CancelledLoadsNothingAndRedrawsTheStatus) {
  std::snprintf(statusDiscName, kTextSize, "/discs/old.dsk");
  std::snprintf(settings.discDir, kTextSize, "/discs/old.dsk");
  std::snprintf(discImage.path, kDiscPathSize, "/discs/old.dsk");
  pcDriveEnabled = 1;
  handleFunctionKey(cpc, 0, kVkF7);

  ASSERT_EQ(host.dialogs.size(), 1u);
  const DialogCall& dialog = host.dialogs[0];
  EXPECT_EQ(dialog.description, "DSK files (*.DSK, *.ZIP)");
  EXPECT_EQ(dialog.pattern, "*.DSK;*.ZIP");
  EXPECT_EQ(dialog.directory, "/discs/");
  EXPECT_EQ(dialog.initialName, "/discs/old.dsk");
  EXPECT_EQ(dialog.save, 0);
  EXPECT_EQ(host.events, concat(concat({"audio off", "dialog"}, kAudioRestart), {"status"}));
  EXPECT_STREQ(statusDiscName, "/discs/old.dsk");
  EXPECT_STREQ(discImage.path, "/discs/old.dsk");
  EXPECT_EQ(pcDriveEnabled, 1);
}

TEST_F(FunctionKeys, F7ChosenInsertsTheDisc) {
  const fs::path image = directory / "GAME.DSK";
  const std::vector<uint8_t> bytes = writeDsk(blankDataDisc(false));
  std::ofstream(image, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // The disc in the drive was written to: its save is offered once, before the new one loads.
  discImage.discModified = 1;
  pcDriveEnabled = 1;
  host.confirm = 1;
  host.chosenPath = image.string();
  handleFunctionKey(cpc, 0, kVkF7);

  EXPECT_EQ(host.questions, std::vector<std::string>{"Sauvegarde fichier disquette ?"});
  EXPECT_EQ(discImage.discLoaded, 1);
  EXPECT_STREQ(discImage.path, image.c_str());
  // The header is kept apart from the track data, so the length counts the file without its first
  // kDiscHeaderSize bytes.
  EXPECT_EQ(discImage.dataLength, static_cast<int>(bytes.size()) - kDiscHeaderSize);
  EXPECT_EQ(std::memcmp(discImage.header, bytes.data(), kDiscHeaderSize), 0);
  EXPECT_STREQ(statusDiscName, image.c_str());
  EXPECT_STREQ(settings.discDir, image.c_str());
  EXPECT_EQ(pcDriveEnabled, 0);
  EXPECT_EQ(host.events, concat(concat({"audio off", "dialog"}, kAudioRestart), {"status"}));

  // The next dialog starts in the disc's directory with the disc's name.
  host.confirm = 0;
  handleFunctionKey(cpc, 0, kVkF7);
  ASSERT_EQ(host.dialogs.size(), 2u);
  EXPECT_EQ(host.dialogs[1].directory, directory.string() + "/");
  EXPECT_EQ(host.dialogs[1].initialName, image.string());
}

// F7 and -disk are two ways to the same verb: the machine ends up the same.
TEST_F(FunctionKeys, F7AndTheCommandLineInsertTheSameDisc) {
  const fs::path image = directory / "SAME.DSK";
  const std::vector<uint8_t> bytes = writeDsk(blankDataDisc(false));
  std::ofstream(image, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Holds copies, not references, so the state saved after the key press survives when the drive
  // is emptied for the second route.
  struct Machine {
    int loaded, modified, length, track, pcDrive;
    std::string path, status, header;
    bool operator==(const Machine&) const = default;
  };
  auto machine = [this] {
    return Machine{discImage.discLoaded, discImage.discModified, discImage.dataLength,
                   currentTrack(cpc), pcDriveEnabled, discImage.path, statusDiscName,
                   std::string(reinterpret_cast<const char*>(discImage.header), kDiscHeaderSize)};
  };
  // Puts both routes at the same start: no disc and the PC drive on. Each route then has to load
  // the disc and switch the PC drive off by itself.
  auto emptyDrive = [this] {
    discImage.discLoaded = 0;
    discImage.dataLength = 0;
    discImage.path[0] = '\0';
    setPcDriveEnabled(cpc, 1);
  };

  emptyDrive();
  host.confirm = 1;
  host.chosenPath = image.string();
  handleFunctionKey(cpc, 0, kVkF7);
  const Machine byKey = machine();

  emptyDrive();
  applyProgramOptions(*session, {{OptionKind::disk, image.string()}});
  EXPECT_EQ(machine(), byKey);
  // Two routes that both did nothing would also compare equal; these checks make sure the disc
  // really went in.
  EXPECT_EQ(byKey.loaded, 1);
  EXPECT_EQ(byKey.pcDrive, 0);
}

TEST_F(FunctionKeys, F12ChosenServesTheFolderAndTheStatusLineNamesIt) {
  std::snprintf(settings.pcDriveDir, kTextSize, "/earlier/folder");
  host.confirm = 1;
  host.chosenPath = directory.string();
  handleFunctionKey(cpc, 0, kVkF12);
  EXPECT_EQ(host.folderStarts, std::vector<std::string>{"/earlier/folder"});
  EXPECT_EQ(host.events, concat(concat({"audio off", "folder dialog"}, kAudioRestart), {"status"}));
  EXPECT_EQ(pcDriveEnabled, 1);
  EXPECT_NE(opcodeFetchHook, nullptr);
  EXPECT_STREQ(settings.pcDriveDir, directory.c_str());
  char line[kDiscLineSize];
  formatDiscLine(*session, line);
  char expected[kDiscLineSize];
  // The folder is left-aligned and padded to 80 columns, so the comparison covers the trailing
  // spaces too.
  std::snprintf(expected, sizeof expected, "Repertoire=%-80s", directory.c_str());
  EXPECT_STREQ(line, expected);
}

// Cancel here means "no PC drive", unlike F7, where it changes nothing. The fetch hook goes and
// the status line names the disc again, but the folder is remembered, so the next dialog can start
// there.
TEST_F(FunctionKeys, F12CancelledSwitchesTheDriveOff) {
  std::snprintf(settings.pcDriveDir, kTextSize, "%s", directory.c_str());
  std::snprintf(statusDiscName, kTextSize, "/discs/game.dsk");
  setPcDriveEnabled(cpc, 1);
  handleFunctionKey(cpc, 0, kVkF12);
  EXPECT_EQ(host.events, concat(concat({"audio off", "folder dialog"}, kAudioRestart), {"status"}));
  EXPECT_EQ(pcDriveEnabled, 0);
  EXPECT_EQ(opcodeFetchHook, nullptr);
  EXPECT_STREQ(settings.pcDriveDir, directory.c_str());
  char line[kDiscLineSize];
  formatDiscLine(*session, line);
  EXPECT_EQ(std::string(line).rfind("Disquette=/discs/game.dsk ", 0), 0u) << line;
}

TEST_F(FunctionKeys, F12WithAFolderThatIsGoneReportsItAndSwitchesOff) {
  setPcDriveEnabled(cpc, 1);
  host.confirm = 1;
  host.chosenPath = (directory / "gone").string();
  handleFunctionKey(cpc, 0, kVkF12);
  EXPECT_EQ(pcDriveEnabled, 0);
  ASSERT_GE(host.events.size(), 1u);
  EXPECT_NE(std::find(host.events.begin(), host.events.end(),
                      "error Impossible d'ouvrir le répertoire " + host.chosenPath + "."),
            host.events.end());
}

// A program writing to the PC drive has its characters in the file before the dialog opens.
TEST_F(FunctionKeys, F12ClosesTheDrivesFilesBeforeTheDialog) {
  std::snprintf(settings.pcDriveDir, kTextSize, "%s", directory.c_str());
  setPcDriveEnabled(cpc, 1);
  const uint8_t name[] = {'L', 'O', 'G'};
  for (int i = 0; i < 3; ++i) writeMemoryByte(cpc, uint16_t(0x9000 + i), name[i]);
  // The firmware's file-opening call takes the length of the name in B and its address in HL,
  // which is the "LOG" just written at 0x9000.
  z80.B = 3;
  z80.HL = 0x9000;
  z80.SP = 0xBF00;
  // Plays two firmware calls: 0xBC8C opens the output file and 0xBC95 writes the character in A.
  // Each pass pushes the return address 0x4000, low byte first, as a CALL would, then runs the
  // hook, whose 1 says that it handled the call.
  for (const auto& [entry, character] : {std::pair{0xBC8C, 0}, std::pair{0xBC95, int('x')}}) {
    z80.SP = uint16_t(z80.SP - 2);
    writeMemoryByte(cpc, z80.SP, 0x00);
    writeMemoryByte(cpc, uint16_t(z80.SP + 1), 0x40);
    z80.PC = uint16_t(entry);
    z80.A = uint8_t(character);
    ASSERT_EQ(pcDriveHook(cpc), 1);
  }
  // Static because the replacement dialog captures nothing. The three outcomes differ: "?" stays
  // if the dialog never ran or the file could not be opened, an empty string means the file had no
  // characters yet, and "x" means it was complete in time.
  static std::string seen;
  static const char* driveFolder;
  seen = "?";
  driveFolder = settings.pcDriveDir;
  platform.chooseFolder = [](char*) {
    std::ifstream in(driveFolder + std::string("/LOG"));
    std::getline(in, seen);
    return 0;
  };
  handleFunctionKey(cpc, 0, kVkF12);
  EXPECT_EQ(seen, "x");
}

// Insert does for drive B what F7 does for A, with B's own name and question.
TEST_F(FunctionKeys, InsertPutsTheChosenDiscInDriveB) {
  const fs::path image = directory / "SIDE.DSK";
  const std::vector<uint8_t> bytes = writeDsk(blankDataDisc(true));
  std::ofstream(image, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::snprintf(statusDiscName, kTextSize, "/discs/a.dsk");
  std::snprintf(statusDiscNameB, kTextSize, "/discs/old-b.dsk");
  std::snprintf(discImage.path, kDiscPathSize, "/discs/a.dsk");
  discDrives[kDriveB].discModified = 1;
  pcDriveEnabled = 1;
  host.confirm = 1;
  host.chosenPath = image.string();
  handleFunctionKey(cpc, 0, kVkInsert);

  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0], (DialogCall{"DSK files (*.DSK, *.ZIP)", "*.DSK;*.ZIP", "", "/discs/old-b.dsk", 0}));
  EXPECT_EQ(host.questions, std::vector<std::string>{"Sauvegarde fichier disquette du lecteur B ?"});
  EXPECT_EQ(discDrives[kDriveB].discLoaded, 1);
  EXPECT_STREQ(discDrives[kDriveB].path, image.c_str());
  EXPECT_EQ(std::memcmp(discDrives[kDriveB].header, bytes.data(), kDiscHeaderSize), 0);
  EXPECT_STREQ(statusDiscNameB, image.c_str());
  // Drive A's name and path must stay as set above, since both drives share the same dialog and
  // loading steps.
  EXPECT_STREQ(statusDiscName, "/discs/a.dsk");
  EXPECT_STREQ(discImage.path, "/discs/a.dsk");
  EXPECT_EQ(pcDriveEnabled, 0);
  EXPECT_EQ(host.events, concat(concat({"audio off", "dialog"}, kAudioRestart), {"status"}));

  // Cancelled: drive B keeps its disc; SHIFT+Insert is the same key.
  host.confirm = 0;
  handleFunctionKey(cpc, 1, kVkInsert);
  ASSERT_EQ(host.dialogs.size(), 2u);
  EXPECT_EQ(host.dialogs[1].initialName, image.string());
  EXPECT_EQ(discDrives[kDriveB].discLoaded, 1);
  statusDiscNameB[0] = '\0';
  discDrives[kDriveB].discModified = 0;
}

// The state is first moved away from its reset values, so each check can tell a part that was
// reset from one left alone. Memory, the RAM configuration and the held keys must survive.
TEST_F(FunctionKeys, F8ResetsProcessorSoundVideoAndControllerOnly) {
  gateArrayWrite(cpc, 0xC2);  // RAM configuration 2
  gateArray.multifacePaged = 1;
  gateArrayWrite(cpc, 0x89);
  cpcRam[0x100] = 0x5A;
  z80.PC = 0x1234;
  z80.SP = 0x8000;
  writePsgRegister(cpc, 7, 0x38);
  monitor.rasterY = 100;
  fdc.mainStatus = 0x10;
  KeyboardMatrix[4] = 0xFB;

  handleFunctionKey(cpc, 0, kVkF8);

  EXPECT_EQ(gateArray.multifacePaged, 0);
  // Only the low two bits, the screen mode, differ from the 0x89 written above: 1 becomes 0. The
  // lower ROM is on and the upper ROM off in both.
  EXPECT_EQ(gateArray.romConfigByte, 0x88);
  EXPECT_EQ(memoryMap.readPages[0], lowerRom);
  // Writes go to RAM, so equal read and write pages mean that RAM is also what is read there.
  EXPECT_EQ(memoryMap.readPages[3], memoryMap.writePages[3]);  // upper ROM off
  EXPECT_EQ(gateArray.ramConfig, 2);
  EXPECT_EQ(z80.PC, 0);
  EXPECT_EQ(z80.SP, 0);
  EXPECT_EQ(psg.PsgRegisters[7], 0xFD);
  EXPECT_EQ(monitor.rasterY, 0);
  // In the controller's main status, bit 7 means ready for a transfer and bit 4, set above, means
  // busy with a command; the reset drops the command.
  EXPECT_EQ(fdc.mainStatus, 0x80);
  EXPECT_EQ(cpcRam[0x100], 0x5A);
  EXPECT_EQ(KeyboardMatrix[4], 0xFBu);
  EXPECT_EQ(host.events, concat({"audio off"}, kAudioRestart));
  KeyboardMatrix[4] = 0xFF;
}

// The field may hold a directory or the last file chosen, and a dot is the only sign of a file.
// The text is cut after the last slash before the first dot, not counting the first character:
// "/home/cpc/my.discs/game.dsk" has its first dot inside "my.discs", so "/home/cpc/" remains.
// Without a dot nothing changes; with a dot but no slash before it, nothing is left.
TEST(DirectoryField, AFullPathIsTurnedBackIntoItsDirectory) {
  struct Case {
    const char* field;
    const char* cleaned;
  };
  const Case cases[] = {
      {"/home/cpc/discs/game.dsk", "/home/cpc/discs/"},
      {"/home/cpc/my.discs/game.dsk", "/home/cpc/"},  // a dotted directory is cut before it
      {"/home/cpc/discs", "/home/cpc/discs"},
      {"/home/cpc/discs/", "/home/cpc/discs/"},
      {"game.dsk", ""},
      {".discs", ".discs"},  // the first character is not looked at
      {"./discs/game.dsk", "./discs/"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char field[kTextSize];
    std::snprintf(field, sizeof field, "%s", c.field);
    cleanDirectoryField(field);
    EXPECT_STREQ(field, c.cleaned) << c.field;
  }
}

// The field goes in as the last file used, reaches the dialog as a directory and comes out as the
// new full path. The path buffer needs no initial value, because the suggested name is copied into
// it before the dialog opens.
TEST_F(FunctionKeys, ChooseFilePassesItsFilterAndKeepsTheChoice) {
  char field[kTextSize] = "/home/cpc/tapes/old.wav";
  char path[kTextSize];
  host.confirm = 1;
  host.chosenPath = "/home/cpc/tapes/new.wav";
  EXPECT_EQ(chooseFile(cpc, "WAV files (*.WAV)", "*.WAV", field, "start.wav", 1, path), 1);
  EXPECT_STREQ(path, "/home/cpc/tapes/new.wav");
  EXPECT_STREQ(field, "/home/cpc/tapes/new.wav");
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0],
            (DialogCall{"WAV files (*.WAV)", "*.WAV", "/home/cpc/tapes/", "start.wav", 1}));
  EXPECT_EQ(host.events, concat({"audio off", "dialog"}, kAudioRestart));
}

// A missing dialog counts as a cancel: the result is 0 and the old text in the path is emptied.
// The field has already been cut to its directory by then, and the sound is restarted all the
// same.
TEST_F(FunctionKeys, ChooseFileWithoutAHostDialogIsCancelled) {
  platform.chooseFile = nullptr;
  char field[kTextSize] = "/home/cpc/tapes/old.wav";
  char path[kTextSize] = "junk";
  EXPECT_EQ(chooseFile(cpc, "WAV files (*.WAV)", "*.WAV", field, "start.wav", 0, path), 0);
  EXPECT_STREQ(path, "");
  EXPECT_STREQ(field, "/home/cpc/tapes/");
  EXPECT_EQ(host.events, concat({"audio off"}, kAudioRestart));
}

TEST_F(FunctionKeys, ShiftF5StartsTheMusicCaptureInTheChosenFileAndStopsIt) {
  fs::current_path(directory);  // where the AYC file goes
  std::snprintf(settings.ymDir, kTextSize, "%s/", directory.c_str());
  host.chosenPath = (directory / "TUNE.YM").string();
  handleFunctionKey(cpc, 1, kVkF5);  // cancelled
  EXPECT_EQ(ymCapture.active, 0);

  host.confirm = 1;
  handleFunctionKey(cpc, 1, kVkF5);
  ASSERT_EQ(host.dialogs.size(), 2u);
  EXPECT_EQ(host.dialogs[1],
            (DialogCall{"YM files (*.YM)", "*.YM", directory.string() + "/", "", 1}));
  EXPECT_EQ(ymCapture.active, 1);
  recordYmFrame(ymCapture, cpc);
  // Flipping the lowest bit guarantees that the register differs from the previous frame, whatever
  // it held.
  writePsgRegister(cpc, 0, psg.PsgRegisters[0] ^ 1);
  recordYmFrame(ymCapture, cpc);

  // The fake would still confirm a dialog, so the unchanged count of two shows that stopping does
  // not open one.
  handleFunctionKey(cpc, 1, kVkF5);
  EXPECT_EQ(host.dialogs.size(), 2u) << "stopping asks nothing";
  EXPECT_EQ(ymCapture.active, 0);
  // Header, the three strings, one frame and "End!".
  EXPECT_EQ(fs::file_size(directory / "TUNE.YM"), 34u + 59u + 16u + 4u);
  EXPECT_TRUE(fs::exists(directory / "Crunched_tune.ayc"));
}

}  // namespace

namespace {

// F11 asks for a file and records; F11 again finishes the file at once without a dialog;
// Cancel in the dialog starts nothing, so the F11 after it asks again.
TEST_F(FunctionKeys, F11StartsAndStopsTheTapeRecording) {
  const fs::path wav = directory / "out.wav";
  host.confirm = 1;
  host.chosenPath = wav.string();
  handleFunctionKey(cpc, 0, kVkF11);
  EXPECT_EQ(host.dialogs.size(), 1u);
  // A non-zero output period is how the cassette shows that a recording is running; it returns to
  // 0 when the recording stops or was never started.
  EXPECT_NE(cassette.tapeOutputPeriod, 0);

  handleFunctionKey(cpc, 0, kVkF11);
  EXPECT_EQ(host.dialogs.size(), 1u) << "no dialog stops a recording";
  EXPECT_EQ(cassette.tapeOutputPeriod, 0);
  // 44 bytes is a plain WAV header without any samples, as the machine did not run between the two
  // presses.
  EXPECT_EQ(fs::file_size(wav), 44u) << "the file has its name and its header";
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);

  host.confirm = 0;
  handleFunctionKey(cpc, 0, kVkF11);
  handleFunctionKey(cpc, 0, kVkF11);
  // One dialog from the first recording and one for each of these two presses. Had the cancel
  // started a recording, the second press would have stopped it without asking, and the count
  // would be 2.
  EXPECT_EQ(host.dialogs.size(), 3u) << "a cancelled dialog starts no recording";
  EXPECT_EQ(cassette.tapeOutputPeriod, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
}

}  // namespace
