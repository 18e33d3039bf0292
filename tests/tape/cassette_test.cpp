// The cassette deck on its own: WAV files made by the tests in a temporary folder, the 8255's
// port C driven by hand, the input read at the cycles of the samples, the recording's steps
// called as the main loop calls them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bus/ports.h"
#include "snapshot/snapshot.h"
#include "sound/psg.h"
#include "support/recording_step.h"
#include "tape/deck_fixture.h"
#include "z80/z80.h"

namespace {

namespace fs = std::filesystem;
using tape_test::Bytes;
using tape_test::errors;
using tape_test::makeWav;
using tape_test::WavFormat;

// Bits of the 8255's port C: the tape moves only while kMotor is set, and kWrite is the level
// being recorded.
constexpr int kMotor = 0x10;
constexpr int kWrite = 0x20;

// A file that cannot be opened gives an empty vector, so the size checks of the callers catch it.
Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reads from the highest byte down, the reverse of putLe. The caller must have checked that at +
// count lies within the bytes.
uint32_t le(const Bytes& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[at + i];
  return value;
}

class Cassette : public tape_test::DeckTest {
 protected:
  void SetUp() override {
    DeckTest::SetUp();
    restart();
  }
  // The next reads start from the sample the tape stands at now.
  void restart() {
    origin = processorCycles;
    sample = 0;
  }
  // The levels of the next count samples of a tape of the given rate, each read at the first
  // cycle it stands under the head; 1 for port B bit 7 set.
  std::string read(int count) {
    std::string levels;
    for (int i = 0; i < count; ++i, ++sample) {
      processorCycles = origin + static_cast<uint32_t>((sample * 1000000 + rate - 1) / rate);
      const int bit = readTapeInput(cpc, processorCycles);
      levels += bit == 0x80 ? '1' : bit == 0 ? '0' : '?';
    }
    return levels;
  }

  uint64_t rate = 22050;
  uint32_t origin = 0;
  uint64_t sample = 0;
};

TEST_F(Cassette, RecordingOf5000SamplesHasItsSizesInTheHeader) {
  cassette.wavOutputRate = 11025;
  const std::string path = (folder / "out.wav").string();
  ASSERT_EQ(openTapeOutput(cpc, path.c_str()), 1);
  EXPECT_EQ(cassette.tapeOutputPeriod, 90);
  for (int i = 0; i < 5000; ++i) {
    ppi.portCValue = kMotor | (i % 3 == 0 ? kWrite : 0);
    recordingStep(cpc);
  }
  ppi.portCValue = 0;  // the motor off: recording pauses
  for (int i = 0; i < 100; ++i) recordingStep(cpc);
  ASSERT_EQ(closeTapeOutput(cpc), 1);
  EXPECT_EQ(cassette.tapeOutputPeriod, 0);
  const Bytes file = readBytes(path);
  ASSERT_EQ(file.size(), 44u + 5000u);
  EXPECT_EQ(le(file, 40, 4), 5000u);
  EXPECT_EQ(le(file, 4, 4), 5036u);
  EXPECT_EQ(le(file, 24, 4), 11025u);
  EXPECT_EQ(le(file, 22, 2), 1u);
  EXPECT_EQ(le(file, 34, 2), 8u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(file[44 + i], i % 3 == 0 ? 0xC0 : 0x40) << i;
}

TEST_F(Cassette, RecordingReplacesTheEarlierFileOnlyWhenClosed) {
  const std::string path = write("tape.wav", Bytes{'o', 'l', 'd'});
  ASSERT_EQ(openTapeOutput(cpc, path.c_str()), 1);
  for (int i = 0; i < 3000; ++i) recordingStep(cpc);
  EXPECT_EQ(readBytes(path), (Bytes{'o', 'l', 'd'}));
  ASSERT_EQ(closeTapeOutput(cpc), 1);
  EXPECT_EQ(readBytes(path).size(), 44u + 3000u);
  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(Cassette, RecordingIntoAMissingFolderSaysSo) {
  const std::string path = (folder / "none" / "tape.wav").string();
  EXPECT_EQ(openTapeOutput(cpc, path.c_str()), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Impossible de créer le fichier " + path + ".\nNo such file or directory");
  EXPECT_EQ(cassette.tapeOutputPeriod, 0);
}

TEST_F(Cassette, A22050HzTapeReadsHighAbove133) {
  const std::string path = write("t.wav", makeWav({}, {134, 133, 255, 0, 128, 200}));
  ASSERT_EQ(openTapeInput(cpc, path.c_str()), 1);
  EXPECT_EQ(read(6), "101001");
  // Past the end the tape is silent, whatever the buffer held.
  EXPECT_EQ(read(5000), std::string(5000, '0'));
}

// The samples come from the "data" chunk wherever it is, 16-bit and stereo mixed to one.
struct LayoutCase {
  // One WAV layout and the levels it must give. A levels string longer than the frames also checks
  // the silence after the last one.
  const char* name;
  WavFormat format;
  Bytes frames;
  Bytes extraChunk;
  const char* levels;
};

class WavLayouts : public Cassette, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(WavLayouts, PlayTheirSamples) {
  const LayoutCase& c = GetParam();
  const std::string path = write("t.wav", makeWav(c.format, c.frames, c.extraChunk));
  ASSERT_EQ(openTapeInput(cpc, path.c_str()), 1) << (errors.empty() ? "" : errors[0]);
  rate = static_cast<uint64_t>(c.format.rate);
  EXPECT_EQ(read(static_cast<int>(std::string(c.levels).size())), c.levels);
  EXPECT_TRUE(errors.empty());
}

// A LIST chunk of odd length (padded) whose bytes would read as high samples.
const Bytes kListChunk = {'L', 'I', 'S', 'T', 5, 0, 0, 0, 255, 255, 255, 255, 255, 0};

// Stereo channels are averaged before the threshold: the 8-bit pair 255 and 0 gives about 127,
// below 134, so it reads 0. In stereo16 the pair 0x4000 and 0xC000 (-16384) cancels out to the
// middle, also 0, and the third level lies past the two frames.
INSTANTIATE_TEST_SUITE_P(
    Cassette, WavLayouts,
    ::testing::Values(
        LayoutCase{"mono8", {}, {200, 10, 200}, {}, "1010"},
        LayoutCase{"list_chunk_before_data", {}, {10, 200, 10}, kListChunk, "0100"},
        LayoutCase{"stereo8_mixed", {1, 2, 22050, 8}, {255, 255, 255, 0, 0, 0}, {}, "100"},
        // 16-bit: 0x0600 is 134 on the 8-bit scale, 0x0500 is 133, negative values low.
        LayoutCase{"mono16", {1, 1, 22050, 16}, {0x00, 0x06, 0x00, 0x05, 0x00, 0x80, 0xFF, 0x7F},
                   {}, "10010"},
        LayoutCase{"stereo16", {1, 2, 44100, 16}, {0, 0x40, 0, 0x40, 0, 0x40, 0, 0xC0}, {}, "100"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  WavFormat format;
};

class RefusedWavs : public Cassette, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedWavs, SayTheFormatIsNotSupported) {
  const std::string path = write("t.wav", makeWav(GetParam().format, Bytes(64, 200)));
  EXPECT_EQ(openTapeInput(cpc, path.c_str()), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Format de fichier .WAV non supporté.");
  EXPECT_EQ(getTapePosition(cpc), -1);
}

// The cases cover the encoding, the sample width, the channel count and a rate of 0, from which no
// sampling period can be derived.
INSTANTIATE_TEST_SUITE_P(Cassette, RefusedWavs,
                         ::testing::Values(RefusedCase{"float", {3, 1, 22050, 32}},
                                           RefusedCase{"bits24", {1, 1, 22050, 24}},
                                           RefusedCase{"channels3", {1, 3, 22050, 8}},
                                           RefusedCase{"rate0", {1, 1, 0, 8}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cassette, AFileThatIsNoWavIsRefusedAndAMissingOneNamed) {
  const std::string text = write("t.wav", Bytes{'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(openTapeInput(cpc, text.c_str()), 0);
  const std::string missing = (folder / "missing.wav").string();
  EXPECT_EQ(openTapeInput(cpc, missing.c_str()), 0);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Format de fichier .WAV non supporté.");
  EXPECT_EQ(errors[1], "Erreur lecture fichier le fichier " + missing + ".\nNo such file or directory");
}

TEST_F(Cassette, PositionIsCountedAndSetInSecondsOfTape) {
  Bytes frames(11025 * 12, 0);
  frames[110250] = 255;  // the first sample of second 10
  const std::string path = write("t.wav", makeWav({1, 1, 11025, 8}, frames));
  ASSERT_EQ(openTapeInput(cpc, path.c_str()), 1);
  rate = 11025;
  EXPECT_EQ(getTapePosition(cpc), 0);
  setTapePosition(cpc, 10);
  restart();
  EXPECT_EQ(read(2), "10");
  EXPECT_EQ(getTapePosition(cpc), 10);
  setTapePosition(cpc, -1);  // changes nothing
  EXPECT_EQ(read(1), "0");
  setTapePosition(cpc, 1000);  // past the end: silence
  restart();
  EXPECT_EQ(read(3), "000");
  closeTapeInput(cpc);
  EXPECT_EQ(getTapePosition(cpc), -1);
}

// Reading and recording at once: each direction keeps its own samples.
TEST_F(Cassette, ReadingWhileRecordingKeepsBothApart) {
  Bytes frames(5000);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = i % 7 < 3 ? 255 : 0;
  const std::string input = write("in.wav", makeWav({}, frames));
  const std::string output = (folder / "out.wav").string();
  ASSERT_EQ(openTapeInput(cpc, input.c_str()), 1);
  ASSERT_EQ(openTapeOutput(cpc, output.c_str()), 1);
  std::string levels;
  for (size_t i = 0; i < frames.size(); ++i) {
    levels += read(1);
    ppi.portCValue = kMotor | (levels.back() == '1' ? kWrite : 0);  // the CPC copies the tape
    recordingStep(cpc);
  }
  ASSERT_EQ(closeTapeOutput(cpc), 1);
  const Bytes recorded = readBytes(output);
  ASSERT_EQ(recorded.size(), 44 + frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(levels[i], i % 7 < 3 ? '1' : '0') << i;
    ASSERT_EQ(recorded[44 + i], i % 7 < 3 ? 0xC0 : 0x40) << i;
  }
}

// A signal of 1000 level changes per second sounds at about 500 Hz on tone B.
TEST_F(Cassette, TapeSoundFollowsTheSignal) {
  cassette.tapeSoundEnabled = 1;
  resetPsg(cpc);
  Bytes frames(44100);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = (i * 1000 / 44100) % 2 ? 255 : 0;
  const std::string path = write("t.wav", makeWav({1, 1, 44100, 8}, frames));
  ASSERT_EQ(openTapeInput(cpc, path.c_str()), 1);
  rate = 44100;
  read(44100);
  EXPECT_NEAR(psg.generatorFrequency[1], 500, 32);
  EXPECT_EQ(psg.generatorVolume[1], 32);
  EXPECT_EQ(psg.generatorFrequency[4], psg.generatorFrequency[1]);
  EXPECT_EQ(psg.generatorVolume[4], 8);
  EXPECT_EQ(cassette.tapeSoundSilenced, 0);
  closeTapeInput(cpc);
  EXPECT_EQ(psg.generatorFrequency[1], 0);
  EXPECT_EQ(cassette.tapeSoundSilenced, 1);
}

// Every cut of a WAV file either plays what it holds and then silence, or is refused.
TEST_F(Cassette, CutWavFilesNeverReadPastTheirEnd) {
  // Stereo 16-bit frames, high and low in turn.
  Bytes frames;
  for (int i = 0; i < 75; ++i) {
    const uint8_t high = i % 2 ? 0x40 : 0xC0;
    frames.insert(frames.end(), {0, high, 0, high});
  }
  const Bytes whole = makeWav({1, 2, 22050, 16}, frames);
  for (size_t length = 0; length < whole.size(); ++length) {
    errors.clear();
    const std::string path = write("cut.wav", Bytes(whole.begin(), whole.begin() + length));
    if (openTapeInput(cpc, path.c_str())) {
      restart();
      const size_t held = length > 44 ? (length - 44) / 4 : 0;
      const std::string levels = read(200);
      EXPECT_EQ(levels.find('1', held), std::string::npos) << length;
    } else {
      EXPECT_EQ(errors, std::vector<std::string>{"Format de fichier .WAV non supporté."}) << length;
    }
  }
}


// The motor's relay and the capstan: the tape, 0.1 s low then 0.2 s high, as a WAV file and
// as a CDT image of 1 ms samples; the relay switched at the given cycles, the input read at
// every cycle. The capstan follows the relay 10 ms late both ways.
struct RelaySwitch {
  uint32_t cycle;
  bool on;
};

struct MotorCase {
  const char* name;
  bool onAtStart;
  std::vector<RelaySwitch> switches;
  std::vector<uint32_t> changes;  // the cycles at which the input changes, low first
};

class TapeMotor : public Cassette, public ::testing::WithParamInterface<MotorCase> {
 protected:
  std::vector<uint32_t> inputChanges(const std::string& path) {
    ppi.portCValue = GetParam().onAtStart ? kMotor : 0;
    const uint32_t start = processorCycles;
    EXPECT_EQ(openTapeInput(cpc, path.c_str()), 1) << (errors.empty() ? "" : errors[0]);
    std::vector<uint32_t> changes;
    size_t next = 0;
    int level = 0;
    for (uint32_t cycle = 0; cycle < 500000; ++cycle) {
      processorCycles = start + cycle;
      const std::vector<RelaySwitch>& switches = GetParam().switches;
      if (next < switches.size() && switches[next].cycle == cycle) {
        ppiWrite(cpc, 0xF600, switches[next++].on ? kMotor : 0);
      }
      const int read = readTapeInput(cpc, processorCycles) != 0;
      if (read != level) changes.push_back(cycle);
      level = read;
    }
    closeTapeInput(cpc);
    return changes;
  }
};

TEST_P(TapeMotor, TheCapstanFollowsTheRelayLate) {
  Bytes samples(3000, 0);
  for (size_t i = 1000; i < samples.size(); ++i) samples[i] = 255;
  const std::string wav = write("t.wav", makeWav({1, 1, 10000, 8}, samples));
  // Direct recording of 3500 T-states a sample: 100 low, then 200 high.
  Bytes cdt = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20,
               0x15, 0xAC, 0x0D, 0, 0, 4, 38, 0, 0};
  cdt.insert(cdt.end(), 12, 0x00);
  cdt.push_back(0x0F);
  cdt.insert(cdt.end(), 24, 0xFF);
  cdt.push_back(0xF0);
  const std::string image = write("t.cdt", cdt);
  EXPECT_EQ(inputChanges(wav), GetParam().changes);
  EXPECT_EQ(inputChanges(image), GetParam().changes);
}

INSTANTIATE_TEST_SUITE_P(
    Cassette, TapeMotor,
    ::testing::Values(
        MotorCase{"turning_throughout", true, {}, {100000, 300000}},
        MotorCase{"started_after_loading", false, {{50000, true}}, {160000, 360000}},
        // the tape runs on until 160000, stands, and plays on 10 ms after the relay
        MotorCase{"stopped_on_the_high_part", true, {{150000, false}, {250000, true}},
                  {100000, 160000, 260000, 400000}},
        MotorCase{"stopped_on_the_low_part", true, {{20000, false}, {100000, true}},
                  {180000, 380000}},
        MotorCase{"a_stop_shorter_than_the_lag", true, {{150000, false}, {155000, true}},
                  {100000, 300000}},
        MotorCase{"stopped_for_good", true, {{250000, false}}, {100000, 260000}}),
    [](const auto& info) { return std::string(info.param.name); });

// The tape stays in the deck while the machine is saved and restored: a snapshot moves it
// neither back nor on, and its motor bit switches the relay.
TEST_F(Cassette, SnapshotsLeaveTheTapeWhereItStands) {
  Bytes samples(5 * 10000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = i % 2 ? 255 : 0;
  const std::string path = write("t.wav", makeWav({1, 1, 10000, 8}, samples));
  ASSERT_EQ(openTapeInput(cpc, path.c_str()), 1);
  const std::string snapshot = (folder / "s.sna").string();
  processorCycles += 1500000;
  ppiWrite(cpc, 0xF600, 0);
  ASSERT_EQ(saveSnapshot(cpc, snapshot.c_str()), 1);
  ppiWrite(cpc, 0xF600, kMotor);
  processorCycles += 1500000;
  EXPECT_EQ(getTapePosition(cpc), 3);
  ASSERT_EQ(loadSnapshot(cpc, snapshot.c_str()), 1);
  EXPECT_EQ(getTapePosition(cpc), 3);
  processorCycles += 2000000;  // the snapshot's motor is off: the tape stands
  EXPECT_EQ(getTapePosition(cpc), 3);
  ppiWrite(cpc, 0xF600, kMotor);
  processorCycles += 1200000;
  EXPECT_EQ(getTapePosition(cpc), 4);
}

}  // namespace
