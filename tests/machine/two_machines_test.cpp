// Two machines are two values: each runs in a thread of its own, on its own workload, and
// reproduces frame by frame the hashes that the headless runner recorded for that workload
// alone. The ROMs are read once and shared.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "machine/cpc_config.h"
#include "machine/fingerprint.h"
#include "machine/run.h"
#include "shell/autotype.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "support/headless_runner.h"
#include "support/paths.h"
#include "support/workloads.h"

namespace {

std::vector<std::string> recordedHashes(const std::string& name) {
  return headless::splitLines(headless::readText(
      std::filesystem::path(sourceDir()) / "tests" / "shell" / "frame_hashes" / (name + ".txt")));
}

// The typed text as the runner's --file gives it: each line, then RETURN.
std::string typedLines(const std::string& text) {
  std::string typed;
  for (char c : text) typed += c == '\n' ? std::string("\n\r") : std::string(1, c);
  return typed;
}

// The frame hashes of a machine powered on from config, typing text from the start on the
// keyboard of keys, over frames frame ends: the machine's own run, then the frame-end typing
// step, as the main loop does them.
std::vector<std::string> runMachine(const CpcConfig& config, const Typing& keys,
                                    const std::string& text, int frames) {
  auto machine = std::make_unique<Cpc>();
  Cpc& c = *machine;
  powerOn(c, config);
  auto typing = std::make_unique<Typing>();
  typing->cpcKeyboard = keys.cpcKeyboard;
  typing->keyTable = keys.keyTable;
  appendTyping(*typing, text.c_str());
  std::vector<std::string> lines;
  for (int frame = 1; frame <= frames; ++frame) {
    while (!c.monitor.frameComplete) runToVideoEvent(c);
    typeStep(*typing, c, frame - 1);
    startNextFrame(c);
    char line[64];
    std::snprintf(line, sizeof line, "%d %016llx %016llx", frame,
                  static_cast<unsigned long long>(pictureHash(c)),
                  static_cast<unsigned long long>(machineHash(c)));
    lines.push_back(line);
  }
  return lines;
}

void expectRecorded(const std::vector<std::string>& actual, const std::string& name) {
  const std::vector<std::string> expected = recordedHashes(name);
  ASSERT_FALSE(expected.empty()) << name << ".txt is missing or empty";
  ASSERT_EQ(actual.size(), expected.size()) << name;
  for (size_t k = 0; k < expected.size(); ++k) {
    ASSERT_EQ(actual[k], expected[k]) << name << ": first difference at frame " << k + 1;
  }
}

TEST(TwoMachines, RunInTwoThreadsAndEachGivesItsRecordedFrames) {
  Settings settings;
  std::snprintf(settings.lowerRomPath, kTextSize, "%s", romPath("os6128fr.rom").c_str());
  std::snprintf(settings.upperRomPaths[0], kTextSize, "%s", romPath("basic11fr.rom").c_str());
  std::snprintf(settings.upperRomPaths[7], kTextSize, "%s", romPath("amsdos.rom").c_str());
  ASSERT_EQ(loadRoms(*std::make_unique<Cpc>(), settings).loaded, 1);  // the ROM set, shared by both machines
  const auto keys = std::make_unique<Typing>();
  chooseCpcKeyboard(*keys, settings);
  const CpcConfig config = machineConfig(settings);

  std::vector<std::string> boot, basic;
  std::thread first([&] { boot = runMachine(config, *keys, "", 150); });
  std::thread second([&] { basic = runMachine(config, *keys, typedLines(kBasicProgram), 1300); });
  first.join();
  second.join();
  expectRecorded(boot, "boot");
  expectRecorded(basic, "basic");
}

}  // namespace
