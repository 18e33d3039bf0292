// The audio refill: square waves, the shared noise register and the 8-bit conversion.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sound/audio.h"
#include "sound/psg.h"
#include "support/own_machine.h"

namespace {

class AudioRefill : public ::testing::Test {
 protected:
  std::unique_ptr<Cpc> machine = ownMachine();
  Cpc& cpc = *machine;
  Psg& psg = cpc.psg;
  AudioSynth& audioSynth = cpc.audioSynth;

  void SetUp() override { resetAudioSynth(cpc); }
  // The machine switched on again, as each case of a table needs.
  void startAgain() {
    powerOn(cpc, CpcConfig{.roms = &romSet});
    SetUp();
  }
  std::vector<uint8_t> refill() {
    std::vector<uint8_t> samples(kAudioBufferSamples);
    refillAudioBuffer(cpc, samples.data());
    return samples;
  }
};

TEST_F(AudioRefill, SilentGeneratorsGiveTheMidLevel) {
  psg.generatorFrequency[0] = 1000;  // a frequency without volume stays silent
  psg.generatorVolume[1] = 255;      // and a volume without frequency
  for (uint8_t s : refill()) ASSERT_EQ(s, 128);
}

TEST_F(AudioRefill, ThousandHertzToneSwingsBetween103And152) {
  psg.generatorFrequency[0] = 1000;
  psg.generatorVolume[0] = 255;
  const auto samples = refill();
  // step 1486: the phase crosses bit 15 every 22 or 23 samples, starting low.
  std::vector<int> runs;
  int run = 1;
  for (size_t i = 1; i < samples.size(); ++i) {
    ASSERT_TRUE(samples[i] == 103 || samples[i] == 152) << i;
    if (samples[i] == samples[i - 1]) {
      ++run;
    } else {
      runs.push_back(run);
      run = 1;
    }
  }
  EXPECT_EQ(samples[0], 103);
  ASSERT_GT(runs.size(), 10u);
  for (int r : runs) EXPECT_TRUE(r == 22 || r == 23) << r;
  EXPECT_EQ(audioSynth.phases[0], (512u * 1486u) & 0xFFFF);
}

TEST_F(AudioRefill, ToneAtHalfTheSampleRateIsSilent) {
  struct Case { int frequency; bool plays; };
  for (const Case c : {Case{22050, false}, Case{62500, false}, Case{22049, true}}) {
    startAgain();
    psg.generatorFrequency[2] = c.frequency;
    psg.generatorVolume[2] = 255;
    bool varied = false;
    for (uint8_t s : refill()) varied |= s != 128;
    EXPECT_EQ(varied, c.plays) << c.frequency;
  }
}

TEST_F(AudioRefill, NoiseFasterThanTheSampleRateShiftsEverySampleAtReducedVolume) {
  psg.generatorFrequency[3] = 62500;
  psg.generatorVolume[3] = 255;
  const auto samples = refill();
  // Volume 255 * 44100 / 62500 = 179: levels (179 * 127 * 50) >> 16 and (179 * -128 * 50) >> 16.
  const int high = ((179 * 127 * 50) >> 16) + 128;
  const int low = ((179 * -128 * 50) >> 16) + 128;
  for (uint8_t s : samples) ASSERT_TRUE(s == high || s == low) << int(s);
  // 512 shifts from 1: replay the register to find where it ends.
  uint32_t expected = 1;
  for (int i = 0; i < 512; ++i) {
    expected <<= 1;
    if (expected & 0x80000000u) expected ^= 0x08000001u;
  }
  EXPECT_EQ(audioSynth.noiseShiftRegister, expected);
  EXPECT_EQ(samples[0], low);  // the first shift leaves 2: bit 0 clear
}

TEST_F(AudioRefill, NoiseRegisterSequenceAroundBit31) {
  // Noise at 44,100 Hz shifts exactly once per sample; read the register after n samples.
  psg.generatorFrequency[4] = 44100;
  psg.generatorVolume[4] = 17;
  audioSynth.noiseShiftRegister = 1u << 29;
  std::vector<uint8_t> samples(kAudioBufferSamples);
  refillAudioBuffer(cpc, samples.data());
  // Samples 1 and 2 follow bit 0 of the register: set after the exclusive-or, clear after.
  const int high = ((17 * 127 * 50) >> 16) + 128;
  const int low = ((17 * -128 * 50) >> 16) + 128;
  EXPECT_EQ(samples[0], low);
  EXPECT_EQ(samples[1], high);
  EXPECT_EQ(samples[2], low);
}

TEST_F(AudioRefill, TwoNoiseChannelsConsumeOneSequence) {
  psg.generatorFrequency[3] = psg.generatorFrequency[5] = 44100;
  psg.generatorVolume[3] = psg.generatorVolume[5] = 100;
  refill();
  uint32_t r = 1;
  for (int i = 0; i < 2 * kAudioBufferSamples; ++i) {
    r <<= 1;
    if (r & 0x80000000u) r ^= 0x08000001u;
  }
  EXPECT_EQ(audioSynth.noiseShiftRegister, r);
}

}  // namespace
