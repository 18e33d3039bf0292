// The desktop's saved states: rewinding replays the machine's own frames, undoes disc writes
// and keeps to its memory budget; a quick slot is a snapshot.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "disc/dsk_file.h"
#include "hostio/platform.h"
#include "machine/fingerprint.h"
#include "machine/machine_copy.h"
#include "machine/run.h"
#include "shell/autotype.h"
#include "shell/machine.h"
#include "shell/main_loop.h"
#include "shell/quick_slots.h"
#include "shell/rewind.h"
#include "shell/run_ahead.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "snapshot/snapshot.h"
#include "support/headless_runner.h"
#include "support/paths.h"
#include "ui/status_line.h"

namespace fs = std::filesystem;

namespace {

std::string typedLines(const std::string& text) {
  std::string typed;
  for (char c : text) typed += c == '\n' ? std::string("\n\r") : std::string(1, c);
  return typed;
}

std::string hashes(const Cpc& c) {
  char line[64];
  std::snprintf(line, sizeof line, "%016llx %016llx",
                static_cast<unsigned long long>(pictureHash(c)),
                static_cast<unsigned long long>(machineHash(c)));
  return line;
}

// A program that writes the whole screen over and over, as a busy game redraws it.
constexpr char kBusyProgram[] =
    "10 MODE 1:i=0\n"
    "20 i=i+1:LOCATE 1,1+(i MOD 25):PRINT STRING$(39,CHR$(33+i MOD 90));:GOTO 20\n"
    "RUN\n";
constexpr char kCounterProgram[] = "10 i=i+1:PRINT i:GOTO 10\nRUN\n";

class SavedStates : public headless::RunnerDirectory {
 protected:
  void SetUp() override {
    headless::RunnerDirectory::SetUp();
    platform = {};
    prepare(s);
  }
  // A session switched on as the desktop program starts it.
  static void prepare(Session& session) {
    session.settings = Settings{};
    std::snprintf(session.settings.lowerRomPath, kTextSize, "%s", romPath("os6128fr.rom").c_str());
    std::snprintf(session.settings.upperRomPaths[0], kTextSize, "%s",
                  romPath("basic11fr.rom").c_str());
    std::snprintf(session.settings.upperRomPaths[7], kTextSize, "%s", romPath("amsdos.rom").c_str());
    ASSERT_EQ(loadRoms(session.machine, session.settings).loaded, 1);
    chooseCpcKeyboard(session.typing, session.settings);
    powerOnMachine(session);
  }
  void type(const char* program) { appendAutotype(s, typedLines(program).c_str()); }
  // The frames through the main loop, whose frame ends keep the states.
  void runFrames(int frames) { ASSERT_EQ(runMainLoop(s, frames), frames); }

  std::unique_ptr<Session> session = std::make_unique<Session>();
  Session& s = *session;
};

// Ten seconds back (20 states), the machine runs on to the very frames it ran the first time.
TEST_F(SavedStates, RewindingTenSecondsThenRunningOnGivesTheFramesOfAStraightRun) {
  startRewind(s, 60, 64);
  type(kCounterProgram);
  std::vector<std::string> straight(1, "");
  for (int frame = 1; frame <= 1500; ++frame) {
    runFrames(1);
    ASSERT_EQ(s.states.rewind.frame, static_cast<uint64_t>(frame));
    straight.push_back(hashes(s.machine));
  }
  // States every kRewindInterval frames from the first: the first step goes back to the
  // newest, which the machine has run past, each further one by the interval.
  int steps = 0;
  while (s.states.rewind.frame > 1000) {
    ASSERT_EQ(stepBack(s), 1) << steps;
    ++steps;
  }
  const int from = static_cast<int>(s.states.rewind.frame);
  EXPECT_GT(from, 1000 - kRewindInterval);
  const int newest = 1 + (1500 - 1) / kRewindInterval * kRewindInterval;
  EXPECT_EQ(steps, 1 + (newest - from) / kRewindInterval);
  EXPECT_EQ(hashes(s.machine), straight[from]);
  EXPECT_NE(straight[from], straight[1500]);
  for (int frame = from + 1; frame <= 1500; ++frame) {
    runFrames(1);
    ASSERT_EQ(hashes(s.machine), straight[frame]) << "frame " << frame;
  }
}

// A file saved on the disc is written into the drive's image in memory; rewinding to before
// the save gives the image its bytes back, and the disc is no longer one to save.
TEST_F(SavedStates, RewindingAcrossADiscWriteRestoresTheImage) {
  const fs::path disc = directory / "blank.dsk";
  const std::vector<uint8_t> image = writeDsk(blankDataDisc(false));
  std::FILE* file = std::fopen(disc.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(image.data(), 1, image.size(), file);
  std::fclose(file);
  ASSERT_EQ(insertDisc(s.machine, disc.c_str()), 1);
  startRewind(s, 60, 64);
  runFrames(150);
  const DiscImage& drive = s.machine.discDrives[kDriveA];
  const std::vector<uint8_t> before(drive.data, drive.data + drive.dataLength);
  ASSERT_EQ(drive.discModified, 0);
  type("10 PRINT 1\nSAVE\"T\"\n");
  int frames = 0;
  while (!drive.discModified && frames < 3000) {
    runFrames(1);
    ++frames;
  }
  ASSERT_EQ(drive.discModified, 1);
  runFrames(100);
  ASSERT_NE(std::vector<uint8_t>(drive.data, drive.data + drive.dataLength), before);
  while (s.states.rewind.frame > 150) ASSERT_EQ(stepBack(s), 1);
  EXPECT_GT(s.states.rewind.frame, 150u - kRewindInterval);
  EXPECT_EQ(drive.discModified, 0);
  EXPECT_EQ(std::vector<uint8_t>(drive.data, drive.data + drive.dataLength), before);
}

// Five minutes of a program that redraws the screen: the store stays within its budget, the
// oldest states going first once it is reached, and holds the seconds it can.
TEST_F(SavedStates, FiveMinutesOfABusyProgramStayWithinTheBudget) {
  struct Case {
    int megabytes;
    bool fullSeconds;  // the budget holds the whole minute
  };
  // The store's own buffers (the newest state whole, a state's changed blocks and their
  // compressed difference) take their part of any budget; a small one holds seconds beside
  // them.
  const int smallest = static_cast<int>((2 * kMachineBytes) >> 20) + 3;
  for (const Case& test : {Case{kDefaultRewindMegabytes, true}, Case{smallest, false}}) {
    powerOnMachine(s);
    startRewind(s, 60, test.megabytes);
    type(kBusyProgram);
    size_t largest = 0;
    for (int second = 0; second < 300; ++second) {
      runFrames(kFramesPerSecond);
      largest = std::max(largest, rewindStoreBytes(s.states.rewind));
    }
    const RewindStore& store = s.states.rewind;
    const uint64_t held = store.newestFrame - store.older.front().frame;
    std::printf("budget %d MiB: largest store %.1f MiB, %zu states, %.1f s held\n",
                test.megabytes, largest / 1048576.0, store.older.size() + 1,
                static_cast<double>(held) / kFramesPerSecond);
    EXPECT_LE(largest, static_cast<size_t>(test.megabytes) << 20);
    if (test.fullSeconds) {
      EXPECT_GE(held, 59u * kFramesPerSecond);
    } else {
      EXPECT_LT(held, 59u * kFramesPerSecond);
      EXPECT_GT(store.older.size(), 10u);
    }
  }
}

// A snapshot of another model switches the machine to it: the states of the model before,
// which ran on other ROMs, go, and rewinding stops at the switch.
TEST_F(SavedStates, ASnapshotOfAnotherModelDropsTheStatesTakenBeforeIt) {
  startRewind(s, 60, 64);
  runFrames(300);
  ASSERT_GE(s.states.rewind.older.size(), 29u);
  const std::string file = (directory / "464.sna").string();
  ASSERT_EQ(saveSnapshot(s.machine, file.c_str()), 1);
  // A version 2 header (at 0x10) naming the 464 (machine type 0, at 0x6D).
  std::FILE* sna = std::fopen(file.c_str(), "r+b");
  ASSERT_NE(sna, nullptr);
  std::fseek(sna, 0x10, SEEK_SET);
  std::fputc(2, sna);
  std::fseek(sna, 0x6D, SEEK_SET);
  std::fputc(0, sna);
  std::fclose(sna);
  // As the program does, less the ROMs and the settings of the model.
  s.machine.switchModel = [](Cpc& c, CpcModel model) {
    c.model = model;
    return 1;
  };
  ASSERT_EQ(loadSnapshot(s.machine, file.c_str()), 1);
  ASSERT_EQ(s.machine.model, CpcModel::cpc464);
  runFrames(50);
  int steps = 0;
  while (stepBack(s)) ++steps;
  EXPECT_EQ(s.machine.model, CpcModel::cpc464);
  EXPECT_GE(s.states.rewind.frame, 301u) << "back to the first frame end after the switch";
  EXPECT_LE(steps, 1 + 50 / kRewindInterval);
  EXPECT_GE(steps, 50 / kRewindInterval);
}

// With one frame of run-ahead, while a tape loads, the window shows at each frame end the
// picture the machine itself gives at the next, and the machine gives the frames of a run
// without run-ahead: the copy plays the machine's tape without taking it from it.
TEST_F(SavedStates, RunAheadShowsTheNextFrameAndLeavesTheMachinesFramesAsTheyWere) {
  // JR $ at &4000, then bytes to load.
  const std::string code = "\x18\xFE" + std::string(2046, '\x55');
  writeFile("code.bin", code);
  ASSERT_EQ(runTool("tape", {"--baud", "2000", "code.cdt", "--name", "CODE", "--type", "binary",
                             "--load", "4000", "--exec", "&4000", "code.bin"})
                .status,
            0);
  const std::string tape = (directory / "code.cdt").string();
  constexpr int kFrames = 1200;
  std::vector<std::string> machineFrames[2];
  std::vector<uint64_t> shown;
  for (const int ahead : {0, 1}) {
    // Each run in a session of its own: a machine switched on again keeps the picture it drew.
    const auto run = std::make_unique<Session>();
    Session& r = *run;
    prepare(r);
    ASSERT_EQ(insertTape(r.machine, tape.c_str()), 1);
    const size_t imageBytes = r.machine.tapeInput.cdt.image.size();
    r.settings.runAhead = ahead;
    // The empty lines press the key the firmware asks for once it has started the motor.
    appendAutotype(r, typedLines("|tape\nrun\"\"\n\n\n").c_str());
    for (int frame = 0; frame < kFrames; ++frame) {
      ASSERT_EQ(runMainLoop(r, 1), 1);
      machineFrames[ahead].push_back(hashes(r.machine));
      if (ahead) {
        ASSERT_EQ(r.states.aheadShown, 1) << "frame " << frame;
        ASSERT_EQ(shownPicture(r), r.states.ahead->frameBuffer);
        shown.push_back(pictureHash(*r.states.ahead));
      }
    }
    EXPECT_EQ(r.machine.tapeInput.cdt.image.size(), imageBytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.machine.ram + 0x4000), code.size()), code)
        << "the file loaded";
  }
  ASSERT_EQ(machineFrames[1], machineFrames[0]);
  int changes = 0;
  for (int frame = 0; frame + 1 < kFrames; ++frame) {
    char picture[17];
    std::snprintf(picture, sizeof picture, "%016llx", static_cast<unsigned long long>(shown[frame]));
    ASSERT_EQ(machineFrames[1][frame + 1].substr(0, 16), picture) << "frame " << frame;
    changes += shown[frame] != shown[frame + 1];
  }
  EXPECT_GT(changes, 10) << "the picture moved";
}

// Saving slot 3 then loading it leaves the machine as a snapshot saved and loaded does, and
// the status line names the slot.
TEST_F(SavedStates, AQuickSlotRoundTripIsASnapshotRoundTrip) {
  placeQuickSlots(s, (directory / "CONFIG.CPC").c_str());
  type(kCounterProgram);
  runFrames(400);
  auto other = std::make_unique<Cpc>();
  copyMachine(*other, s.machine);
  auto straight = std::make_unique<Cpc>();
  copyMachine(*straight, s.machine);

  ASSERT_EQ(saveQuickSlot(s, 3), 1);
  char line[512];
  formatDiscLine(s, line);
  EXPECT_NE(std::string(line).find("Etat 3 sauvé"), std::string::npos) << line;
  EXPECT_TRUE(fs::exists(directory / "SLOT3.SNA"));
  ASSERT_EQ(loadQuickSlot(s, 3), 1);
  formatDiscLine(s, line);
  EXPECT_NE(std::string(line).find("Etat 3 chargé"), std::string::npos) << line;

  const fs::path snapshot = directory / "other.sna";
  ASSERT_EQ(saveSnapshot(*other, snapshot.c_str(), SnapshotForm::exact), 1);
  ASSERT_EQ(loadSnapshot(*other, snapshot.c_str()), 1);
  EXPECT_EQ(headless::readText(snapshot), headless::readText(directory / "SLOT3.SNA"));
  EXPECT_EQ(hashes(s.machine), hashes(*other));
  // Both run on as the machine that was never saved does.
  for (int frame = 0; frame < 200; ++frame) {
    for (Cpc* m : {&s.machine, other.get(), straight.get()}) {
      while (!m->monitor.frameComplete) runToVideoEvent(*m);
      startNextFrame(*m);
    }
    ASSERT_EQ(hashes(s.machine), hashes(*other)) << "frame " << frame;
    ASSERT_EQ(hashes(s.machine), hashes(*straight)) << "frame " << frame;
  }

  // Loaded again after the machine ran on, the slot gives back its registers and memory.
  ASSERT_EQ(saveQuickSlot(s, 5), 1);
  const uint64_t saved = machineHash(s.machine);
  runFrames(100);
  ASSERT_NE(machineHash(s.machine), saved);
  ASSERT_EQ(loadQuickSlot(s, 5), 1);
  EXPECT_EQ(machineHash(s.machine), saved);

  EXPECT_EQ(loadQuickSlot(s, 4), 0);
  formatDiscLine(s, line);
  EXPECT_NE(std::string(line).find("Etat 4 vide"), std::string::npos) << line;
}

}  // namespace
