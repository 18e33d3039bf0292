// Cost of one emulated frame of video timing and drawing with the firmware's CRTC values.
#include <benchmark/benchmark.h>

#include "bus/memory.h"
#include "shell/program_machine.h"
#include "shell/settings.h"
#include "video/crtc.h"
#include "video/render.h"

namespace {

constexpr int kFrameCycles = 312 * 64;

void prepareFirmwareScreen() {
  settings.smallScreen = 0;
  settings.doubleLines = 1;
  installRenderer(cpc, settings.smallScreen, settings.doubleLines);
  resetVideo(cpc);
  const int registers[][2] = {{0, 63}, {1, 40}, {2, 46}, {3, 0x8E}, {4, 38}, {5, 0},
                              {6, 25}, {7, 30}, {9, 7},  {12, 0x30}, {13, 0}};
  for (const auto& r : registers) {
    writeCrtcPort(cpc, 0xBC00, static_cast<uint8_t>(r[0]));
    writeCrtcPort(cpc, 0xBD00, static_cast<uint8_t>(r[1]));
  }
  gateArray.requestedScreenMode = 1;
  for (int i = 0; i < 0x4000; i++) cpcRam[0xC000 + i] = static_cast<uint8_t>(i * 37);
  for (int pen = 0; pen < 32; pen++) gateArray.penColours[pen] = 0x00010101u * (pen * 8);
  advanceVideo(cpc, 2 * kFrameCycles);
}

// One call per emulated instruction of about 3 cycles, as the main loop does.
void BM_AdvanceVideoFrame(benchmark::State& state) {
  prepareFirmwareScreen();
  for (auto _ : state) {
    for (int cycles = 0; cycles < kFrameCycles; cycles += 3) advanceVideo(cpc, 3);
    benchmark::DoNotOptimize(FrameBuffer[0]);
  }
  state.SetLabel("ns per frame");
}
BENCHMARK(BM_AdvanceVideoFrame)->Unit(benchmark::kNanosecond);

void BM_AdvanceVideoFrameOneCall(benchmark::State& state) {
  prepareFirmwareScreen();
  for (auto _ : state) {
    advanceVideo(cpc, kFrameCycles);
    benchmark::DoNotOptimize(FrameBuffer[0]);
  }
  state.SetLabel("ns per frame");
}
BENCHMARK(BM_AdvanceVideoFrameOneCall)->Unit(benchmark::kNanosecond);

}  // namespace
