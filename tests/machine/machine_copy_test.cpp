// A machine copied into another is the same machine: both run on to the same frames, each in
// its own memory, and the original is left as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/fingerprint.h"
#include "machine/machine_copy.h"
#include "machine/run.h"
#include "shell/autotype.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "support/paths.h"
#include "support/workloads.h"

namespace {

std::string typedLines(const std::string& text) {
  std::string typed;
  for (char c : text) typed += c == '\n' ? std::string("\n\r") : std::string(1, c);
  return typed;
}

struct Hashes {
  uint64_t picture;
  uint64_t machine;
  bool operator==(const Hashes&) const = default;
};

// Frames of the machine with its typing, as the main loop runs them.
std::vector<Hashes> runFrames(Cpc& c, Typing& typing, int first, int frames) {
  std::vector<Hashes> hashes;
  for (int frame = first; frame < first + frames; ++frame) {
    while (!c.monitor.frameComplete) runToVideoEvent(c);
    typeStep(typing, c, frame);
    startNextFrame(c);
    hashes.push_back({pictureHash(c), machineHash(c)});
  }
  return hashes;
}

class MachineCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = Settings{};
    std::snprintf(settings.lowerRomPath, kTextSize, "%s", romPath("os6128fr.rom").c_str());
    std::snprintf(settings.upperRomPaths[0], kTextSize, "%s", romPath("basic11fr.rom").c_str());
    std::snprintf(settings.upperRomPaths[7], kTextSize, "%s", romPath("amsdos.rom").c_str());
    ASSERT_EQ(loadRoms(*std::make_unique<Cpc>(), settings).loaded, 1);
  }
  Settings settings;
};

// The copy is taken in the middle of the BASIC workload's typing and drawing, with the
// original's typing copied alongside: both give the same frames, and the original's frames
// are those of a run that was never copied.
TEST_F(MachineCopy, ACopyRunsOnToTheFramesOfTheOriginal) {
  const std::string text = typedLines(kBasicProgram);
  auto straight = std::make_unique<Cpc>();
  powerOn(*straight, machineConfig(settings));
  auto straightTyping = std::make_unique<Typing>();
  chooseCpcKeyboard(*straightTyping, settings);
  appendTyping(*straightTyping, text.c_str());
  const std::vector<Hashes> expected = runFrames(*straight, *straightTyping, 0, 900);

  auto original = std::make_unique<Cpc>();
  powerOn(*original, machineConfig(settings));
  auto typing = std::make_unique<Typing>();
  chooseCpcKeyboard(*typing, settings);
  appendTyping(*typing, text.c_str());
  runFrames(*original, *typing, 0, 300);
  auto copy = std::make_unique<Cpc>();
  copyMachine(*copy, *original);
  auto copyTyping = std::make_unique<Typing>(*typing);
  EXPECT_EQ(machineHash(*copy), machineHash(*original));
  EXPECT_EQ(pictureHash(*copy), pictureHash(*original));
  for (int page = 0; page < 4; ++page) {
    const auto* at = reinterpret_cast<const uint8_t*>(copy->memoryMap.writePages[page]);
    EXPECT_TRUE(at >= copy->ram && at < copy->ram + sizeof copy->ram) << page;
  }
  EXPECT_TRUE(copy->lineSchedule >= copy->lineSchedules &&
              copy->lineSchedule < copy->lineSchedules + kLineKinds);

  const std::vector<Hashes> fromCopy = runFrames(*copy, *copyTyping, 300, 600);
  const std::vector<Hashes> fromOriginal = runFrames(*original, *typing, 300, 600);
  ASSERT_EQ(fromCopy.size(), 600u);
  for (size_t k = 0; k < fromCopy.size(); ++k) {
    ASSERT_EQ(fromCopy[k], fromOriginal[k]) << "frame " << 300 + k;
    ASSERT_EQ(fromOriginal[k], expected[300 + k]) << "frame " << 300 + k;
  }
}

// The machine's bytes load into another machine as a copy would, its tape left alone.
TEST_F(MachineCopy, TheMachinesBytesLoadIntoAnotherMachine) {
  auto original = std::make_unique<Cpc>();
  powerOn(*original, machineConfig(settings));
  auto typing = std::make_unique<Typing>();
  chooseCpcKeyboard(*typing, settings);
  appendTyping(*typing, typedLines(kBasicProgram).c_str());
  runFrames(*original, *typing, 0, 400);
  std::vector<uint8_t> bytes(kMachineBytes);
  saveMachineBytes(*original, bytes.data());
  auto loaded = std::make_unique<Cpc>();
  loadMachineBytes(*loaded, bytes.data());
  auto loadedTyping = std::make_unique<Typing>(*typing);
  const std::vector<Hashes> fromLoaded = runFrames(*loaded, *loadedTyping, 400, 300);
  const std::vector<Hashes> fromOriginal = runFrames(*original, *typing, 400, 300);
  EXPECT_EQ(fromLoaded, fromOriginal);
}

}  // namespace
