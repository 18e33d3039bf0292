// Tapes built from the format's description, and WAV files, read by a Z80 routine in the
// machine that counts its loop turns between edges of the cassette input, as loaders do. The
// turns it stores must be those that the pulses of the format's table, or the samples of the
// WAV file, give at the cycles of its INs.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/main_loop.h"
#include "shell/session.h"
#include "support/power_on.h"
#include "tape/deck_fixture.h"
#include "tape/tzx.h"
#include "video/crtc.h"
#include "z80/z80.h"

namespace {

using tape_test::Bytes;

constexpr uint16_t kRoutine = 0x4000;
constexpr uint16_t kCounts = 0x5000;

// DI, B = &F5 (port B), E = the level now; then for each edge: D counts the turns of a
// 9-cycle loop whose IN A,(C) reads in its last cycle, and is stored at (HL).
const Bytes kEdgeCounter = {
    0xF3,              // DI
    0x01, 0x00, 0xF5,  // LD BC,&F500
    0x21, 0x00, 0x50,  // LD HL,&5000
    0xED, 0x78,        // IN A,(C)
    0x5F,              // LD E,A
    0x16, 0x00,        // next: LD D,0
    0x14,              // wait: INC D
    0xED, 0x78,        // IN A,(C)
    0xAB,              // XOR E
    0xF2, 0x0C, 0x40,  // JP P,wait
    0xAB,              // XOR E
    0x5F,              // LD E,A
    0x72,              // LD (HL),D
    0x23,              // INC HL
    0xC3, 0x0A, 0x40,  // JP next
};
// Cycles from the routine's start to its first read, from there to the first read of the
// loop, from a read to the next one in the loop, and from a read that saw an edge to the
// first read of the next count.
constexpr uint32_t kFirstRead = 1 + 3 + 3 + 3;
constexpr uint32_t kStartRead = 8;
constexpr uint32_t kLoopRead = 9;
constexpr uint32_t kEdgeRead = 20;

struct Pulse {
  uint32_t length;  // T-states at 3.5 MHz
  int level;
};

// The level under the head at a cycle after the tape started, from the pulse table.
int levelAt(const std::vector<Pulse>& pulses, uint64_t cycle) {
  uint64_t end = 0;
  for (const Pulse& pulse : pulses) {
    end += 2 * uint64_t{pulse.length};
    if (7 * cycle < end) return pulse.level;
  }
  return 0;
}

// The counts the routine must store, given the level at each cycle after the tape started:
// its reads follow the same cycles.
std::vector<int> expectedCounts(const std::function<int(uint64_t)>& levelAt, uint64_t last) {
  std::vector<int> counts;
  uint64_t read = kFirstRead;
  int level = levelAt(read);
  read += kStartRead;
  while (read < last) {
    int turns = 1;
    for (; levelAt(read) == level && read < last; read += kLoopRead) ++turns;
    if (read >= last) break;
    counts.push_back(turns & 0xFF);
    level ^= 1;
    read += kEdgeRead;
  }
  return counts;
}

struct TimedTape {
  const char* name;
  Bytes blocks;
  std::vector<Pulse> pulses;  // as the format's description gives them
};

// Made before the deck, which works on the session's machine.
struct OwnSession {
  std::unique_ptr<Session> session = std::make_unique<Session>();
};

// The routine runs turn by turn through the program's main loop, whose frame ends and
// pacing work on the session.
class CountingLoader : protected OwnSession, public tape_test::DeckTest {
 protected:
  CountingLoader() : DeckTest(session->machine) {}
  void SetUp() override {
    powerOnForTest(*session);
    DeckTest::SetUp();
  }
  // Opens the tape, runs the routine from its first cycle, on which the tape starts, until
  // cycles have passed, and compares what it stored with the counts of levelAt.
  void countEdges(const std::string& path, uint64_t cycles,
                  const std::function<int(uint64_t)>& levelAt) {
    ASSERT_EQ(openTapeInput(cpc, path.c_str()), 1)
        << (tape_test::errors.empty() ? "" : tape_test::errors[0]);
    for (size_t i = 0; i < kEdgeCounter.size(); ++i) {
      writeMemoryByte(cpc, uint16_t(kRoutine + i), kEdgeCounter[i]);
    }
    for (uint16_t a = kCounts; a < kCounts + 0x1000; ++a) writeMemoryByte(cpc, a, 0);
    z80.PC = kRoutine;
    const uint32_t start = processorCycles;
    while (processorCycles - start < cycles) runTurn(*session);
    const std::vector<int> expected = expectedCounts(levelAt, processorCycles - start);
    ASSERT_FALSE(expected.empty());
    std::vector<int> counted;
    for (size_t i = 0; i < expected.size(); ++i) {
      counted.push_back(readMemoryByte(cpc, uint16_t(kCounts + i)));
    }
    EXPECT_EQ(counted, expected);
    EXPECT_EQ(readMemoryByte(cpc, uint16_t(kCounts + expected.size())), 0);
  }

  Z80State& z80 = cpc.z80;
};

class EdgeTiming : public CountingLoader, public ::testing::WithParamInterface<TimedTape> {};

TEST_P(EdgeTiming, LoaderCountsMatchThePulseTable) {
  Bytes image = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
  image.insert(image.end(), GetParam().blocks.begin(), GetParam().blocks.end());
  // The tape runs until the table is long past.
  uint64_t total = 0;
  for (const Pulse& pulse : GetParam().pulses) total += pulse.length;
  const std::vector<Pulse>& pulses = GetParam().pulses;
  countEdges(write("timed.cdt", image), total * 2 / 7 + 2000,
             [&pulses](uint64_t cycle) { return levelAt(pulses, cycle); });
}

Bytes zlibCompressed(const Bytes& data) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  compress(out.data(), &size, data.data(), data.size());
  out.resize(size);
  return out;
}

// A CSW block at 44100 Hz of the given run lengths.
Bytes cswBlock(int compression, const Bytes& runs) {
  const Bytes stored = compression == 2 ? zlibCompressed(runs) : runs;
  const uint32_t length = 10 + stored.size();
  Bytes block = {0x18, uint8_t(length), uint8_t(length >> 8), 0, 0, 0, 0, 0x44, 0xAC, 0,
                 uint8_t(compression), 3, 0, 0, 0};
  block.insert(block.end(), stored.begin(), stored.end());
  return block;
}

// 100, 200 and 300 samples at 44100 Hz end at 7936.5, 23809.5 and 47619 T-states.
const std::vector<Pulse> kCswPulses = {{7936, 1}, {15873, 0}, {23810, 1}};

INSTANTIATE_TEST_SUITE_P(
    Tape, EdgeTiming,
    ::testing::Values(
        TimedTape{"pure_tone", {0x12, 0xD0, 0x07, 4, 0},
                  // the tape's end ends the last pulse: 1 ms at the other level
                  {{2000, 1}, {2000, 0}, {2000, 1}, {2000, 0}, {3500, 1}}},
        TimedTape{"pulse_sequence", {0x13, 3, 0xE8, 0x03, 0xB8, 0x0B, 0xD0, 0x07},
                  {{1000, 1}, {3000, 0}, {2000, 1}}},
        TimedTape{"turbo_data_and_its_pause",
                  {0x11, 0xB8, 0x0B, 0xE8, 0x03, 0xD0, 0x07, 0xDC, 0x05, 0xB8, 0x0B, 2, 0, 2,
                   1, 0, 1, 0, 0, 0x80},
                  {{3000, 1}, {3000, 0}, {1000, 1}, {2000, 0}, {3000, 1}, {3000, 0},
                   {1500, 1}, {1500, 0}, {3500, 1}}},
        TimedTape{"pure_data_then_tone_after_pause",
                  {0x14, 0xDC, 0x05, 0xB8, 0x0B, 2, 2, 0, 1, 0, 0, 0x40,
                   0x12, 0xD0, 0x07, 2, 0},
                  {{1500, 1}, {1500, 0}, {3000, 1}, {3000, 0}, {3500, 1}, {3500, 0},
                   {2000, 1}, {2000, 0}, {3500, 1}}},
        TimedTape{"direct_recording", {0x15, 0xE8, 0x03, 0, 0, 8, 1, 0, 0, 0xC6},
                  {{1000, 1}, {1000, 1}, {1000, 0}, {1000, 0}, {1000, 0}, {1000, 1},
                   {1000, 1}, {1000, 0}, {3500, 1}}},
        TimedTape{"csw_runs", cswBlock(1, {100, 200, 0, 0x2C, 1, 0, 0}), kCswPulses},
        TimedTape{"csw_deflated_runs", cswBlock(2, {100, 200, 0, 0x2C, 1, 0, 0}), kCswPulses},
        TimedTape{"generalized_data",
                  // pilot: symbol 0 (edge, 3000) twice, symbol 1 (force high, 1000, 1500)
                  // once; data: two-pulse symbols 0 (800 800) and 1 (1600 1600), bits 1 0.
                  {0x19, 41, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 2, 2, 0, 0, 0, 2, 2,
                   0, 0xB8, 0x0B, 0, 0, 3, 0xE8, 0x03, 0xDC, 0x05,
                   0, 2, 0, 1, 1, 0,
                   0, 0x20, 0x03, 0x20, 0x03, 0, 0x40, 0x06, 0x40, 0x06, 0x80},
                  {{3000, 1}, {3000, 0}, {1000, 1}, {1500, 0}, {1600, 1}, {1600, 0},
                   {800, 1}, {800, 0}, {3500, 1}}},
        TimedTape{"loop_of_two_passes",
                  {0x24, 2, 0, 0x13, 2, 0xE8, 0x03, 0xD0, 0x07, 0x25, 0x12, 0xB8, 0x0B, 1, 0},
                  {{1000, 1}, {2000, 0}, {1000, 1}, {2000, 0}, {3000, 1}}},
        TimedTape{"jump_over_a_block",
                  {0x23, 2, 0, 0x12, 0xE8, 0x03, 5, 0, 0x12, 0xD0, 0x07, 3, 0},
                  {{2000, 1}, {2000, 0}, {2000, 1}}},
        TimedTape{"calls_in_order",
                  // call block 4 then block 2; block 1 jumps past them at the end.
                  {0x26, 2, 0, 4, 0, 2, 0, 0x23, 5, 0, 0x12, 0xD0, 0x07, 1, 0, 0x27,
                   0x12, 0xE8, 0x03, 2, 0, 0x27, 0x12, 0xB8, 0x0B, 1, 0},
                  {{1000, 1}, {1000, 0}, {2000, 1}, {3000, 0}, {3500, 1}}},
        TimedTape{"polarity_across_pauses",
                  // low before a pause: the pause's edge goes high for 1 ms, then low; the
                  // next tone starts with an edge up again.
                  {0x13, 2, 0xD0, 0x07, 0xD0, 0x07, 0x20, 2, 0, 0x13, 1, 0xD0, 0x07,
                   0x20, 2, 0, 0x12, 0xD0, 0x07, 2, 0},
                  {{2000, 1}, {2000, 0}, {3500, 1}, {3500, 0}, {2000, 1}, {7000, 0},
                   {2000, 1}, {2000, 0}, {3500, 1}}},
        TimedTape{"set_level_high", {0x2B, 1, 0, 0, 0, 1, 0x12, 0xD0, 0x07, 3, 0},
                  {{2000, 0}, {2000, 1}, {2000, 0}, {3500, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The desktop's turbo only stops waiting for the host clock: the tape's time is the
// machine's, so a loader counts the same turns whether the frames are paced or not.
uint32_t fakeMilliseconds;
int fakeSleeps;

TEST_F(CountingLoader, TheTurboLeavesWhatTheLoaderReads) {
  const std::vector<Pulse> pulses(200, Pulse{2000, 0});
  std::vector<Pulse> levels = pulses;
  for (size_t i = 0; i < levels.size(); ++i) levels[i].level = i % 2 == 0;
  levels.push_back({3500, 1});
  Bytes image = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20, 0x12, 0xD0, 0x07, 200, 0};
  const std::string path = write("tone.cdt", image);
  // The firmware's screen, so that frames end every 19,968 cycles.
  const uint8_t crtc[16] = {63, 40, 46, 0x8E, 38, 0, 25, 30, 0, 7, 0, 0, 0x30, 0, 0, 0};
  for (int turbo : {0, 1}) {
    for (int r = 0; r < 16; ++r) {
      writeCrtcPort(cpc, 0xBC00, static_cast<uint8_t>(r));
      writeCrtcPort(cpc, 0xBD00, crtc[r]);
    }
    SCOPED_TRACE(turbo);
    fakeMilliseconds = 0;
    session->loop.lastFrameTime = 0;
    fakeSleeps = 0;
    platform.milliseconds = [] { return fakeMilliseconds; };
    platform.sleepMilliseconds = [](int ms) {
      ++fakeSleeps;
      fakeMilliseconds += ms > 0 ? ms : 1;
    };
    session->turboMode = turbo;
    countEdges(path, 200 * 2000 * 2 / 7 + 2000,
               [&levels](uint64_t cycle) { return levelAt(levels, cycle); });
    closeTapeInput(cpc);
    EXPECT_EQ(fakeSleeps > 0, turbo == 0);
  }
}

// A WAV file of runs of samples, high first; a sample above 133 reads high.
struct TimedWav {
  const char* name;
  tape_test::WavFormat format;
  std::vector<int> runs;
};

class WavEdgeTiming : public CountingLoader, public ::testing::WithParamInterface<TimedWav> {};

// The samples stand on the machine's cycles: sample n from cycle n * 1000000 / rate on.
TEST_P(WavEdgeTiming, LoaderCountsMatchTheSamples) {
  const TimedWav& wav = GetParam();
  Bytes frames;
  std::vector<int> levels;
  for (size_t run = 0; run < wav.runs.size(); ++run) {
    const bool high = run % 2 == 0;
    for (int i = 0; i < wav.runs[run]; ++i) {
      for (int channel = 0; channel < wav.format.channels; ++channel) {
        // 192 or 64 on the 8-bit scale; a 16-bit sample is signed, low byte first.
        if (wav.format.bits == 8) frames.push_back(high ? 0xC0 : 0x40);
        if (wav.format.bits == 16) frames.insert(frames.end(), {0, uint8_t(high ? 0x40 : 0xC0)});
      }
      levels.push_back(high);
    }
  }
  const uint64_t rate = static_cast<uint64_t>(wav.format.rate);
  countEdges(write("timed.wav", tape_test::makeWav(wav.format, frames)),
             levels.size() * 1000000 / rate + 2000, [&levels, rate](uint64_t cycle) {
               const uint64_t sample = cycle * rate / 1000000;
               return sample < levels.size() ? levels[sample] : 0;
             });
}

INSTANTIATE_TEST_SUITE_P(
    Tape, WavEdgeTiming,
    ::testing::Values(
        // 44100 Hz: a sample lasts 22.7 cycles, so the edges fall between the loop's reads
        // differently each time.
        TimedWav{"mono8_44100", {1, 1, 44100, 8}, {40, 41, 13, 27, 90, 7, 33, 34, 3, 50}},
        TimedWav{"mono8_22050", {1, 1, 22050, 8}, {20, 21, 7, 13, 45, 4, 17, 16, 2, 25}},
        TimedWav{"mono8_11025", {1, 1, 11025, 8}, {10, 11, 4, 7, 22, 2, 9, 8, 1, 12}},
        TimedWav{"stereo16_48000", {1, 2, 48000, 16}, {44, 45, 14, 29, 98, 8, 36, 37, 4, 54}},
        TimedWav{"mono16_8000", {1, 1, 8000, 16}, {8, 9, 3, 5, 18, 2, 7, 6, 1, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
