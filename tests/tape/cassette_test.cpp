// The cassette deck on its own: WAV files made by the tests in a temporary folder, the 8255's
// port C driven by hand, the steps called as the main loop calls them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sound/psg.h"
#include "tape/deck_fixture.h"

namespace {

namespace fs = std::filesystem;
using tape_test::Bytes;
using tape_test::errors;

// Bits of the 8255's port C: the tape moves only while kMotor is set, and kWrite is the level
// being recorded.
constexpr int kMotor = 0x10;
constexpr int kWrite = 0x20;

// Appends the low count bytes, lowest first: 5036 (0x13AC) in four bytes becomes AC 13 00 00.
void putLe(Bytes& bytes, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putText(Bytes& bytes, const char* text) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(text[i]));
}

// The defaults describe 8-bit mono PCM at 22050 Hz, so makeWav({}, ...) gives a plain tape with
// one byte per sample.
struct WavFormat {
  int encoding = 1;
  int channels = 1;
  int rate = 22050;
  int bits = 8;
};

// A RIFF file with the given format, an optional chunk before "data", and the frames.
Bytes makeWav(const WavFormat& format, const Bytes& frames, const Bytes& extraChunk = {}) {
  Bytes file;
  const int frameBytes = format.channels * format.bits / 8;
  putText(file, "RIFF");
  // The RIFF size leaves out its own 8-byte header: 36 is "WAVE" (4), the whole fmt chunk (24) and
  // the header of "data" (8).
  putLe(file, static_cast<uint32_t>(36 + extraChunk.size() + frames.size()), 4);
  putText(file, "WAVE");
  putText(file, "fmt ");
  putLe(file, 16, 4);
  putLe(file, static_cast<uint32_t>(format.encoding), 2);
  putLe(file, static_cast<uint32_t>(format.channels), 2);
  putLe(file, static_cast<uint32_t>(format.rate), 4);
  putLe(file, static_cast<uint32_t>(format.rate * frameBytes), 4);
  putLe(file, static_cast<uint32_t>(frameBytes), 2);
  putLe(file, static_cast<uint32_t>(format.bits), 2);
  file.insert(file.end(), extraChunk.begin(), extraChunk.end());
  putText(file, "data");
  putLe(file, static_cast<uint32_t>(frames.size()), 4);
  file.insert(file.end(), frames.begin(), frames.end());
  return file;
}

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
  // The levels the next count steps read, 1 for port B bit 7 set.
  std::string read(int count) {
    std::string levels;
    for (int i = 0; i < count; ++i) {
      tapeInputStep();
      // A value other than 0 or 0x80 becomes '?', which matches no expected string, so stray bits
      // in tapeInputBit fail the test too.
      levels += cassette.tapeInputBit == 0x80 ? '1' : cassette.tapeInputBit == 0 ? '0' : '?';
    }
    return levels;
  }
};

TEST_F(Cassette, RecordingOf5000SamplesHasItsSizesInTheHeader) {
  cassette.wavOutputRate = 11025;
  const std::string path = (folder / "out.wav").string();
  ASSERT_EQ(openTapeOutput(path.c_str()), 1);
  // 1,000,000 cycles a second / 11025 = 90.7, cut to 90 whole cycles between samples.
  EXPECT_EQ(cassette.tapeOutputPeriod, 90);
  for (int i = 0; i < 5000; ++i) {
    ppi.portCValue = kMotor | (i % 3 == 0 ? kWrite : 0);
    tapeOutputStep();
  }
  ppi.portCValue = 0;  // the motor off: recording pauses
  // These steps must add no samples: the file size below still counts 5000.
  for (int i = 0; i < 100; ++i) tapeOutputStep();
  ASSERT_EQ(closeTapeOutput(), 1);
  EXPECT_EQ(cassette.tapeOutputPeriod, 0);
  const Bytes file = readBytes(path);
  ASSERT_EQ(file.size(), 44u + 5000u);
  // Header offsets: 40 holds the data size, 4 the RIFF size (5000 + 36), 24 the rate, 22 the
  // channels and 34 the bits per sample.
  EXPECT_EQ(le(file, 40, 4), 5000u);
  EXPECT_EQ(le(file, 4, 4), 5036u);
  EXPECT_EQ(le(file, 24, 4), 11025u);
  EXPECT_EQ(le(file, 22, 2), 1u);
  EXPECT_EQ(le(file, 34, 2), 8u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(file[44 + i], i % 3 == 0 ? 0xC0 : 0x40) << i;
}

TEST_F(Cassette, RecordingReplacesTheEarlierFileOnlyWhenClosed) {
  const std::string path = write("tape.wav", Bytes{'o', 'l', 'd'});
  ASSERT_EQ(openTapeOutput(path.c_str()), 1);
  // SetUp left the motor on and the write bit low, so each step records one sample without
  // touching port C.
  for (int i = 0; i < 3000; ++i) tapeOutputStep();
  EXPECT_EQ(readBytes(path), (Bytes{'o', 'l', 'd'}));
  ASSERT_EQ(closeTapeOutput(), 1);
  EXPECT_EQ(readBytes(path).size(), 44u + 3000u);
  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(Cassette, RecordingIntoAMissingFolderSaysSo) {
  // The parent folder is never created, which makes the opening itself fail; the period must then
  // stay 0, as when nothing is being recorded.
  const std::string path = (folder / "none" / "tape.wav").string();
  EXPECT_EQ(openTapeOutput(path.c_str()), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Impossible de créer le fichier " + path + ".\nNo such file or directory");
  EXPECT_EQ(cassette.tapeOutputPeriod, 0);
}

TEST_F(Cassette, A22050HzTapeIsSampledEvery45CyclesAbove133) {
  // 134 is the lowest sample that reads as 1. The neighbours 134 and 133 pin the threshold, and
  // 128, the silent middle, must read 0.
  const std::string path = write("t.wav", makeWav({}, {134, 133, 255, 0, 128, 200}));
  ASSERT_EQ(openTapeInput(path.c_str()), 1);
  EXPECT_EQ(cassette.tapeInputPeriod, 45);
  EXPECT_EQ(read(6), "101001");
  // Past the end the tape is silent, whatever the buffer held.
  EXPECT_EQ(read(5000), std::string(5000, '0'));
}

TEST_F(Cassette, TheMotorOffStopsTheTapeAndReadsZero) {
  const std::string path = write("t.wav", makeWav({}, {255, 0, 255, 255}));
  ASSERT_EQ(openTapeInput(path.c_str()), 1);
  EXPECT_EQ(read(1), "1");
  ppi.portCValue = 0;
  EXPECT_EQ(read(10), std::string(10, '0'));
  ppi.portCValue = kMotor;
  // The ten steps with the motor off consumed nothing, so reading resumes at the second sample: 0,
  // 255, 255. Had the tape moved on, this would be "000".
  EXPECT_EQ(read(3), "011");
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
  ASSERT_EQ(openTapeInput(path.c_str()), 1) << (errors.empty() ? "" : errors[0]);
  // The length of the expected string sets the number of steps.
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
  // Samples of 200 would read as 1 in a supported format, so the refusal can come only from the
  // format fields.
  const std::string path = write("t.wav", makeWav(GetParam().format, Bytes(64, 200)));
  EXPECT_EQ(openTapeInput(path.c_str()), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Format de fichier .WAV non supporté.");
  // -1 means that no tape is loaded, unlike 0, which is the start of one.
  EXPECT_EQ(getTapePosition(), -1);
  EXPECT_EQ(cassette.tapeInputPeriod, 0);
}

// The cases cover the encoding, the sample width, the channel count and a rate of 0, from which no
// sampling period can be derived.
INSTANTIATE_TEST_SUITE_P(Cassette, RefusedWavs,
                         ::testing::Values(RefusedCase{"float", {3, 1, 22050, 32}},
                                           RefusedCase{"bits24", {1, 1, 22050, 24}},
                                           RefusedCase{"channels3", {1, 3, 22050, 8}},
                                           RefusedCase{"rate0", {1, 1, 0, 8}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both refusals append to the same list, so the order of the two calls decides which message is at
// index 0. Five bytes are too short even for a RIFF header.
TEST_F(Cassette, AFileThatIsNoWavIsRefusedAndAMissingOneNamed) {
  const std::string text = write("t.wav", Bytes{'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(openTapeInput(text.c_str()), 0);
  const std::string missing = (folder / "missing.wav").string();
  EXPECT_EQ(openTapeInput(missing.c_str()), 0);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Format de fichier .WAV non supporté.");
  EXPECT_EQ(errors[1], "Erreur lecture fichier le fichier " + missing + ".\nNo such file or directory");
}

TEST_F(Cassette, PositionIsCountedAndSetInSecondsOfTape) {
  Bytes frames(11025 * 12, 0);
  // 10 * 11025 = 110250. Only this sample is high, so reading "10" after the seek shows that it
  // landed on the exact sample, not merely within the second.
  frames[110250] = 255;  // the first sample of second 10
  const std::string path = write("t.wav", makeWav({1, 1, 11025, 8}, frames));
  ASSERT_EQ(openTapeInput(path.c_str()), 1);
  EXPECT_EQ(getTapePosition(), 0);
  setTapePosition(10);
  EXPECT_EQ(read(2), "10");
  EXPECT_EQ(getTapePosition(), 10);
  setTapePosition(-1);  // changes nothing
  EXPECT_EQ(read(1), "0");
  setTapePosition(1000);  // past the end: silence
  EXPECT_EQ(read(3), "000");
  closeTapeInput();
  EXPECT_EQ(getTapePosition(), -1);
}

// Reading and recording at once: each direction keeps its own samples.
TEST_F(Cassette, ReadingWhileRecordingKeepsBothApart) {
  Bytes frames(5000);
  // Three high samples, then four low. The uneven pattern would expose a shift, a lost sample or
  // an inversion in either direction.
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = i % 7 < 3 ? 255 : 0;
  const std::string input = write("in.wav", makeWav({}, frames));
  const std::string output = (folder / "out.wav").string();
  ASSERT_EQ(openTapeInput(input.c_str()), 1);
  ASSERT_EQ(openTapeOutput(output.c_str()), 1);
  std::string levels;
  for (size_t i = 0; i < frames.size(); ++i) {
    tapeInputStep();
    levels += cassette.tapeInputBit ? '1' : '0';
    // This must stand between the two steps, so that sample i is recorded from level i. The
    // assignment replaces the whole port, hence kMotor is set again; without it both directions
    // would stop.
    ppi.portCValue = kMotor | (cassette.tapeInputBit ? kWrite : 0);  // the CPC copies the tape
    tapeOutputStep();
  }
  ASSERT_EQ(closeTapeOutput(), 1);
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
  resetPsg();
  Bytes frames(44100);
  // The level changes every 44.1 samples, and two changes make one cycle: 1000 / 2 = 500 Hz.
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = (i * 1000 / 44100) % 2 ? 255 : 0;
  const std::string path = write("t.wav", makeWav({1, 1, 44100, 8}, frames));
  ASSERT_EQ(openTapeInput(path.c_str()), 1);
  // One second of tape, read for its effect on the PSG; the levels themselves are not checked.
  read(44100);
  EXPECT_NEAR(psg.generatorFrequency[1], 500, 32);
  EXPECT_EQ(psg.generatorVolume[1], 32);
  // Generator 4 carries the same pitch as generator 1 at a quarter of its volume, 8 against 32.
  EXPECT_EQ(psg.generatorFrequency[4], psg.generatorFrequency[1]);
  EXPECT_EQ(psg.generatorVolume[4], 8);
  EXPECT_EQ(cassette.tapeSoundSilenced, 0);
  closeTapeInput();
  // Closing the tape must also stop the tone, or the last pitch would sound on with no signal
  // behind it.
  EXPECT_EQ(psg.generatorFrequency[1], 0);
  EXPECT_EQ(cassette.tapeSoundSilenced, 1);
}

// Every cut of a WAV file either plays what it holds and then silence, or is refused.
TEST_F(Cassette, CutWavFilesNeverReadPastTheirEnd) {
  // Stereo 16-bit frames, high and low in turn.
  Bytes frames;
  for (int i = 0; i < 75; ++i) {
    // As high bytes of 16-bit samples, 0x40 is 192 on the 8-bit scale and reads 1, while 0xC0 is
    // 64 and reads 0. The 75 frames take 300 bytes, making a file of 344.
    const uint8_t high = i % 2 ? 0x40 : 0xC0;
    frames.insert(frames.end(), {0, high, 0, high});
  }
  const Bytes whole = makeWav({1, 2, 22050, 16}, frames);
  for (size_t length = 0; length < whole.size(); ++length) {
    // Messages pile up across the loop, so without this the comparison below would also see those
    // of earlier cuts.
    errors.clear();
    const std::string path = write("cut.wav", Bytes(whole.begin(), whole.begin() + length));
    if (openTapeInput(path.c_str())) {
      // Whole frames left after the 44-byte header, a partial one not counted: a cut at 50 bytes
      // holds (50 - 44) / 4 = 1 frame, and a cut within the header holds none.
      const size_t held = length > 44 ? (length - 44) / 4 : 0;
      const std::string levels = read(200);
      // 200 steps run well past the 75 frames at most. The search starts at the first frame that
      // is not held, so a 1 there means that bytes from outside the file were played.
      EXPECT_EQ(levels.find('1', held), std::string::npos) << length;
    } else {
      EXPECT_EQ(errors, std::vector<std::string>{"Format de fichier .WAV non supporté."}) << length;
    }
  }
}

}  // namespace
