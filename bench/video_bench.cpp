// Cost of one emulated frame of video timing and drawing with the firmware's CRTC values.
#include <benchmark/benchmark.h>

#include <memory>

#include "bus/memory.h"
#include "machine/cpc.h"
#include "shell/settings.h"
#include "video/crtc.h"
#include "video/render.h"

namespace {

// 312 lines of 64 cycles make 19968, a multiple of 3, so the stepped loop ends exactly on a frame
// after 6656 calls.
constexpr int kFrameCycles = 312 * 64;

void prepareFirmwareScreen(Cpc& c) {
  installRenderer(c, 0, 1);  // the full picture, lines doubled
  resetVideo(c);
  const int registers[][2] = {{0, 63}, {1, 40}, {2, 46}, {3, 0x8E}, {4, 38}, {5, 0},
                              {6, 25}, {7, 30}, {9, 7},  {12, 0x30}, {13, 0}};
  for (const auto& r : registers) {
    writeCrtcPort(c, 0xBC00, static_cast<uint8_t>(r[0]));
    writeCrtcPort(c, 0xBD00, static_cast<uint8_t>(r[1]));
  }
  c.gateArray.requestedScreenMode = 1;
  for (int i = 0; i < 0x4000; i++) c.ram[0xC000 + i] = static_cast<uint8_t>(i * 37);
  for (int pen = 0; pen < 32; pen++) c.gateArray.penColours[pen] = 0x00010101u * (pen * 8);
  advanceVideo(c, 2 * kFrameCycles);
}

// One call per emulated instruction of about 3 cycles, as the main loop does.
void BM_AdvanceVideoFrame(benchmark::State& state) {
  const auto machine = std::make_unique<Cpc>();
  Cpc& c = *machine;
  prepareFirmwareScreen(c);
  for (auto _ : state) {
    for (int cycles = 0; cycles < kFrameCycles; cycles += 3) advanceVideo(c, 3);
    benchmark::DoNotOptimize(c.frameBuffer[0]);
  }
  state.SetLabel("ns per frame");
}
BENCHMARK(BM_AdvanceVideoFrame)->Unit(benchmark::kNanosecond);

void BM_AdvanceVideoFrameOneCall(benchmark::State& state) {
  const auto machine = std::make_unique<Cpc>();
  Cpc& c = *machine;
  prepareFirmwareScreen(c);
  for (auto _ : state) {
    advanceVideo(c, kFrameCycles);
    benchmark::DoNotOptimize(c.frameBuffer[0]);
  }
  state.SetLabel("ns per frame");
}
BENCHMARK(BM_AdvanceVideoFrameOneCall)->Unit(benchmark::kNanosecond);

}  // namespace
