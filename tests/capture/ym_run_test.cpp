// The music capture of a running CPC: BASIC plays a short tune with a hardware envelope,
// recorded by the headless runner and by the machine run here, where the registers are also
// sampled at every frame end to check what the files hold.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/music_files.h"
#include "capture/ym.h"
#include "platform/headless_platform.h"
#include "hostio/platform.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "sound/psg.h"
#include "support/headless_runner.h"

namespace {

namespace fs = std::filesystem;
using music::Bytes;

// The firmware writes R13 when a note with the hardware envelope starts.
const char kTune[] = "ENV 1,=9,2000:SOUND 1,478,50,15,1:SOUND 1,426,50,15,1:SOUND 2,239,100,12";
constexpr int kFrames = 600;

Bytes readBytes(const fs::path& path) {
  const std::string text = headless::readText(path);
  return Bytes(text.begin(), text.end());
}

std::string reportLine(size_t frames) {
  return "Sauvegarde YM: Sauvegarde YM terminée. Nombre de trames écrites : " +
         std::to_string(frames);
}

// The registers and the envelope flag as the frame end begins, before the capture takes them.
struct Sample {
  int registers[16];
  int envelopeWritten;
};
std::vector<Sample> samples;
// The PSG of the run being sampled: the host's message hook is handed no machine.
const Psg* sampledPsg = nullptr;

void sampleRegisters() {
  Sample sample;
  std::memcpy(sample.registers, sampledPsg->PsgRegisters, sizeof sample.registers);
  sample.envelopeWritten = sampledPsg->envelopeWritten;
  samples.push_back(sample);
}

// The frames the recording should hold: the first frame end takes the start copy, the frames
// before the first change of R0 to R13 are dropped, and R13 counts only when written.
std::vector<Bytes> expectedFrames() {
  std::vector<Bytes> frames;
  const int* previous = samples.at(0).registers;
  for (size_t k = 1; k < samples.size(); ++k) {
    const Sample& sample = samples[k];
    const bool changed = std::memcmp(previous, sample.registers, 14 * sizeof(int)) != 0;
    previous = sample.registers;
    if (frames.empty() && !changed) continue;
    Bytes frame(16, 0);
    for (int r = 0; r < 13; ++r) frame[r] = static_cast<uint8_t>(sample.registers[r]);
    frame[13] = sample.envelopeWritten ? static_cast<uint8_t>(sample.registers[13]) : 0xFF;
    frames.push_back(frame);
  }
  return frames;
}

class MusicRun : public headless::RunnerDirectory {};

TEST_F(MusicRun, HeadlessRunnerRecordsTheTuneIntoYmAndAyc) {
  const headless::ToolResult run = headless(
      {"--ym", "out.ym", "--frames", std::to_string(kFrames), "--cmd", kTune});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Bytes> frames = music::ymFrames(readBytes(directory / "out.ym"));
  ASSERT_GT(frames.size(), 300u);
  EXPECT_LT(frames.size(), static_cast<size_t>(kFrames));
  EXPECT_TRUE(headless::hasLine(run.err, reportLine(frames.size()))) << run.err;
  EXPECT_TRUE(headless::hasLine(run.err, "Sauvegarde AYC: Writing file ...")) << run.err;
  int envelopeStarts = 0;
  for (const Bytes& frame : frames) {
    if (frame[13] == 0xFF) continue;
    ++envelopeStarts;
    EXPECT_EQ(frame[13] & 0x0F, 9) << "the hardware envelope's shape";
  }
  EXPECT_GE(envelopeStarts, 1);

  const std::vector<Bytes> registers = music::aycRegisters(
      readBytes(directory / kAycFileName), static_cast<int>(frames.size()));
  for (int r = 0; r < 14; ++r) {
    EXPECT_EQ(registers[r], music::registerOf(frames, r)) << "register " << r;
  }
}

TEST_F(MusicRun, RecordedFramesAreTheRegistersAtEachFrameEnd) {
  const headless::ToolResult run = headless(
      {"--ym", "runner.ym", "--frames", std::to_string(kFrames), "--cmd", kTune});
  ASSERT_EQ(run.status, 0) << run.err;

  const fs::path previous = fs::current_path();
  fs::current_path(directory);
  const auto session = std::make_unique<Session>();
  sampledPsg = &session->machine.psg;
  YmCapture& ymCapture = session->ymCapture;
  samples.clear();
  installHeadlessPlatform(HeadlessPacing::none, [](const char*, const char*) { return 0; });
  platform.dispatchMessage = sampleRegisters;  // step 2 of the frame end, before the capture
  ASSERT_EQ(startMachine(*session, "CONFIG.CPC"), 1);
  applyProgramOptions(*session, {{OptionKind::cmd, kTune}});
  ASSERT_EQ(startYmCapture(ymCapture, "here.ym"), 1);
  ASSERT_EQ(runMainLoop(*session, kFrames), kFrames);
  stopMachine(session->machine);  // the exit sequence ends the recording
  fs::current_path(previous);
  platform = {};
  EXPECT_EQ(ymCapture.active, 0);

  const std::vector<Bytes> frames = music::ymFrames(readBytes(directory / "here.ym"));
  EXPECT_EQ(frames, expectedFrames());
  EXPECT_EQ(readBytes(directory / "here.ym"), readBytes(directory / "runner.ym"))
      << "the runner records the same frames";
  const int count = static_cast<int>(frames.size());
  for (int r = 0; r < 14; ++r) {
    static uint8_t stream[kCrunchedStreamLimit];
    for (int window : {256, 1024}) {
      const int length = crunchRegisterStream(ymCapture, r, count, window, stream);
      EXPECT_EQ(music::decodeStream(stream, static_cast<size_t>(length), count, window),
                music::registerOf(frames, r))
          << "register " << r << ", W=" << window;
    }
  }
}

TEST_F(MusicRun, YmFileThatCannotBeCreatedEndsTheRunWithStatusOne) {
  const headless::ToolResult run = headless({"--ym", "no/such/folder/out.ym"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(headless::hasLine(run.err, "Impossible de créer le fichier no/such/folder/out.ym"))
      << run.err;
  EXPECT_FALSE(fs::exists(directory / kAycFileName));
}

TEST_F(MusicRun, HelpListsTheYmOption) {
  const headless::ToolResult help = headless({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("  --ym FILE "), std::string::npos) << help.out;
  const headless::ToolResult missing = headless({"--ym"});
  EXPECT_EQ(missing.status, 2);
}

}  // namespace
