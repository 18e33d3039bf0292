/*
 * Drives the sound chip through register writes and checks the frequencies, volumes and envelope
 * states they leave behind. Generators 0 to 2 are the tones of channels A to C and 3 to 5 their
 * noises, so a channel's volume shows up at both n and n + 3. The order of writes matters: some
 * registers act only on a changed value, and an envelope takes its starting volume from the shape
 * already in R13 when the volume register selects it. Envelopes move here only through
 * advanceEnvelope calls, so every expected volume can be counted in steps.
 */
#include "sound/psg.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "support/own_machine.h"

namespace {

// Every test starts from a machine of its own with the PSG at the power-on state, its
// registers all zero.
class PsgTest : public ::testing::Test {
 protected:
  // Declaration order matters: the two references below are bound into this machine, so it has to
  // be constructed first.
  std::unique_ptr<Cpc> machine = ownMachine();
  Cpc& cpc = *machine;
  Psg& psg = cpc.psg;

  void SetUp() override {
    // The starting contents count because an R7 write is judged against the old value: from 0,
    // writing 0x3F changes all six mixer bits, while repeating a value changes none.
    for (int& r : psg.PsgRegisters) r = 0;
  }

  void write(const std::vector<std::pair<int, int>>& writes) {
    for (auto [n, value] : writes) writePsgRegister(cpc, n, value);
  }

  // Many short calls and one long call are not interchangeable, since a big step can jump past the
  // end of a ramp; calls and cycles are therefore separate.
  void advance(int calls, int cycles) {
    for (int i = 0; i < calls; i++) advanceEnvelope(cpc, cycles);
  }
};

struct FrequencyCase {
  const char* name;
  std::vector<std::pair<int, int>> writes;  // register, value, in order
  // Indexed by generator: tones A, B, C, then noises A, B, C.
  int expected[6];
};

class PsgFrequencyTest : public PsgTest, public ::testing::WithParamInterface<FrequencyCase> {};

TEST_P(PsgFrequencyTest, GeneratorFrequencies) {
  write(GetParam().writes);
  for (int g = 0; g < 6; g++) {
    EXPECT_EQ(psg.generatorFrequency[g], GetParam().expected[g]) << "generator " << g;
  }
}

// The expected values follow 62500 / (period + 1), rounded down: R1 = 0x01 and R0 = 0x1C make
// period 284, and 62500 / 285 gives 219. Period 0 thus gives 62500. Noise uses the low five bits
// of R6, so 0x3F counts as 31 and gives 62500 / 32 = 1953. A set bit in R7 disables a generator,
// bits 0 to 2 for tones and 3 to 5 for noises: 0x2F leaves only generator 4 on.
INSTANTIATE_TEST_SUITE_P(
    Registers, PsgFrequencyTest,
    ::testing::Values(
        // From power-on, R7 = 0x38 changes only the noise bits: tones stay 0 until written.
        FrequencyCase{"ToneA219Hz", {{7, 0x38}, {0, 0x1C}, {1, 0x01}}, {219, 0, 0, 0, 0, 0}},
        FrequencyCase{"CoarseHighNibbleIgnored", {{7, 0x38}, {0, 0x1C}, {1, 0xF1}}, {219, 0, 0, 0, 0, 0}},
        FrequencyCase{"PeriodOne", {{7, 0x38}, {2, 1}}, {0, 31250, 0, 0, 0, 0}},
        FrequencyCase{"PeriodBackToZero", {{7, 0x38}, {4, 7}, {4, 0}}, {0, 0, 62500, 0, 0, 0}},
        FrequencyCase{"ChannelCUsesR4R5", {{7, 0x38}, {4, 0x1C}, {5, 0x01}}, {0, 0, 219, 0, 0, 0}},
        FrequencyCase{"DisabledToneStaysSilent", {{7, 0x3F}, {0, 0x1C}, {1, 0x01}}, {0, 0, 0, 0, 0, 0}},
        FrequencyCase{"EnablingComputesFromRegisters", {{7, 0x3F}, {0, 0x1C}, {1, 0x01}, {7, 0x3E}},
                      {219, 0, 0, 0, 0, 0}},
        FrequencyCase{"DisablingSilences", {{7, 0x38}, {0, 0x1C}, {4, 5}, {7, 0x39}},
                      {0, 0, 10416, 0, 0, 0}},
        FrequencyCase{"NoisePeriodMasked", {{7, 0x07}, {6, 0x3F}}, {0, 0, 0, 1953, 1953, 1953}},
        FrequencyCase{"NoiseOnlyEnabledChannels", {{7, 0x2F}, {6, 4}}, {0, 0, 0, 0, 12500, 0}},
        FrequencyCase{"NoiseAllDisabledChangesNothing", {{7, 0x3F}, {6, 4}}, {0, 0, 0, 0, 0, 0}},
        FrequencyCase{"EnablingNoiseUsesR6", {{7, 0x3F}, {6, 9}, {7, 0x1F}}, {0, 0, 0, 0, 0, 6250}},
        FrequencyCase{"MixerBits6And7Ignored", {{7, 0x3F}, {0, 1}, {7, 0xFF}}, {0, 0, 0, 0, 0, 0}},
        FrequencyCase{"RegisterAbove15Ignored", {{7, 0x38}, {0, 3}, {16, 5}, {-1, 5}},
                      {15625, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST_F(PsgTest, MixerRecomputesOnlyChangedBits) {
  write({{0, 0x1C}, {1, 0x01}, {7, 0x3F}});
  // These marker values could not come from the registers, so a generator that still holds its
  // marker was not recomputed.
  for (int g = 0; g < 6; g++) overrideGenerator(cpc, g, 1000 + g, 0);

  writePsgRegister(cpc, 7, 0x3F);  // same value: nothing at all
  for (int g = 0; g < 6; g++) EXPECT_EQ(psg.generatorFrequency[g], 1000 + g);

  // Only bit 0 differs from 0x3F, so tone A alone is computed again, from the period 284 written
  // at the start.
  writePsgRegister(cpc, 7, 0x3E);
  EXPECT_EQ(psg.generatorFrequency[0], 219);
  for (int g = 1; g < 6; g++) EXPECT_EQ(psg.generatorFrequency[g], 1000 + g);
}

TEST_F(PsgTest, NoiseWriteWithAllNoiseDisabledKeepsSlots) {
  writePsgRegister(cpc, 7, 0x38);
  // The noises are off, yet their slots hold 77; a write to R6 must store the register without
  // clearing them.
  for (int g = 3; g < 6; g++) overrideGenerator(cpc, g, 77, 0);
  writePsgRegister(cpc, 6, 4);
  for (int g = 3; g < 6; g++) EXPECT_EQ(psg.generatorFrequency[g], 77);
  EXPECT_EQ(psg.PsgRegisters[6], 4);
}

struct VolumeCase {
  const char* name;
  int shape;  // R13 written first
  int value;  // then R8
  int volume;
  // 0 when no envelope is moving the channel, 1 when one is.
  int state;
};

class PsgVolumeTest : public PsgTest, public ::testing::WithParamInterface<VolumeCase> {};

// R13 goes first because the write to R8 reads the shape to pick the envelope's starting volume.
// Channel B is checked to show that R8 reaches channel A alone.
TEST_P(PsgVolumeTest, VolumeRegister) {
  writePsgRegister(cpc, 13, GetParam().shape);
  writePsgRegister(cpc, 8, GetParam().value);
  EXPECT_EQ(psg.generatorVolume[0], GetParam().volume);
  EXPECT_EQ(psg.generatorVolume[3], GetParam().volume);
  EXPECT_EQ(psg.envelopeState[0], GetParam().state);
  EXPECT_EQ(psg.generatorVolume[1], 0);
}

// A fixed level is the low four bits times 17, which stretches 15 to 255: 8 gives 136, and 0xE3
// keeps 3 and gives 51. Bit 4 hands the channel to the envelope instead, and 0xE3 has that bit
// clear.
INSTANTIATE_TEST_SUITE_P(Registers, PsgVolumeTest,
                         ::testing::Values(VolumeCase{"Level8", 0x0E, 0x08, 136, 0},
                                           VolumeCase{"Level15", 0x0E, 0x0F, 255, 0},
                                           VolumeCase{"HighBitsIgnored", 0x0E, 0xE3, 51, 0},
                                           VolumeCase{"EnvelopeAttackStartsSilent", 0x0E, 0x10, 0, 1},
                                           VolumeCase{"EnvelopeDecayStartsLoud", 0x08, 0x10, 255, 1}),
                         [](const auto& info) { return info.param.name; });

// Unlike R7 and R13, a volume register is applied even when its value is unchanged, so it replaces
// an overridden volume: 8 * 17 = 136 on both the tone and the noise.
TEST_F(PsgTest, RewritingAVolumeRegisterAlwaysTakesEffect) {
  writePsgRegister(cpc, 9, 0x08);
  overrideGenerator(cpc, 1, 0, 5);
  overrideGenerator(cpc, 4, 0, 5);
  writePsgRegister(cpc, 9, 0x08);
  EXPECT_EQ(psg.generatorVolume[1], 136);
  EXPECT_EQ(psg.generatorVolume[4], 136);
}

TEST_F(PsgTest, RewritingR13WithItsValueNeitherFlagsNorRestarts) {
  write({{13, 0x0E}, {8, 0x10}, {11, 1}});
  // Taking the flag also clears it, which is why the second call returns 0.
  EXPECT_EQ(takeEnvelopeWritten(cpc), 1);
  EXPECT_EQ(takeEnvelopeWritten(cpc), 0);
  // With period 1 each one-cycle call is one step, so the attack climbs from 0 to 40.
  advance(40, 1);
  ASSERT_EQ(psg.generatorVolume[0], 40);

  writePsgRegister(cpc, 13, 0x0E);
  EXPECT_EQ(takeEnvelopeWritten(cpc), 0);
  EXPECT_EQ(psg.generatorVolume[0], 40);

  writePsgRegister(cpc, 13, 0x08);
  EXPECT_EQ(takeEnvelopeWritten(cpc), 1);
  EXPECT_EQ(psg.generatorVolume[0], 255);
  EXPECT_EQ(psg.generatorVolume[3], 255);
}

TEST_F(PsgTest, R13RestartsOnlyMovingEnvelopes) {
  // A: one-shot decay that has ended; B: moving attack; C: fixed volume.
  write({{13, 0x00}, {11, 1}, {8, 0x10}});
  // 300 steps are more than the 255 the decay needs, so A has stopped at 0 before the shape
  // changes.
  advance(300, 1);
  ASSERT_EQ(psg.envelopeState[0], 0);
  ASSERT_EQ(psg.generatorVolume[0], 0);
  write({{13, 0x0D}, {9, 0x10}, {10, 0x05}});
  advance(10, 1);
  ASSERT_EQ(psg.generatorVolume[1], 10);

  writePsgRegister(cpc, 13, 0x09);
  EXPECT_EQ(psg.generatorVolume[0], 0);    // ended: stays where it stopped
  EXPECT_EQ(psg.generatorVolume[1], 255);  // moving: restarts (decay shape)
  EXPECT_EQ(psg.generatorVolume[2], 85);

  writePsgRegister(cpc, 8, 0x10);  // only a volume write restarts an ended envelope
  EXPECT_EQ(psg.generatorVolume[0], 255);
  EXPECT_EQ(psg.envelopeState[0], 1);
}

TEST_F(PsgTest, ZeroPeriodFreezesTheEnvelope) {
  write({{13, 0x00}, {8, 0x10}});
  advance(1000, 4);
  EXPECT_EQ(psg.generatorVolume[0], 255);
  // R12 is the high byte of the period: 1 * 256 + 2 = 258. Both bytes then return to 0, which must
  // freeze the ramp again rather than leave the old period running.
  write({{11, 2}, {12, 1}});
  EXPECT_EQ(psg.envelopePeriod, 258);
  write({{11, 0}, {12, 0}});
  advance(1000, 4);
  EXPECT_EQ(psg.generatorVolume[0], 255);
}

TEST_F(PsgTest, StepFollowsTheCycleCount) {
  write({{13, 0x00}, {8, 0x10}, {11, 4}});
  advanceEnvelope(cpc, 3);  // below the period: accumulates only
  EXPECT_EQ(psg.generatorVolume[0], 255);
  advanceEnvelope(cpc, 3);  // 6 >= 4: one unit, 2 left over
  EXPECT_EQ(psg.generatorVolume[0], 254);
  advanceEnvelope(cpc, 2);
  EXPECT_EQ(psg.generatorVolume[0], 253);
  // Nothing was left over from the step before (2 + 2 = 4), so 13 cycles give three steps, 253 to
  // 250, and leave 1.
  advanceEnvelope(cpc, 13);  // a long instruction moves 13 / 4 units at once
  EXPECT_EQ(psg.generatorVolume[0], 250);
  EXPECT_EQ(psg.generatorVolume[3], 250);
}

TEST_F(PsgTest, PeriodWriteClearsTheAccumulator) {
  write({{13, 0x00}, {8, 0x10}, {11, 4}});
  advanceEnvelope(cpc, 3);
  // The 3 cycles gathered so far survive, so a single further cycle completes the period of 4.
  writePsgRegister(cpc, 12, 0);  // same value: no effect
  advanceEnvelope(cpc, 1);
  EXPECT_EQ(psg.generatorVolume[0], 254);
  advanceEnvelope(cpc, 3);
  writePsgRegister(cpc, 11, 5);
  // Had the 3 earlier cycles been kept, 3 + 4 would pass the new period of 5 and the volume would
  // drop; from zero, 4 is one short.
  advanceEnvelope(cpc, 4);
  EXPECT_EQ(psg.generatorVolume[0], 254);
  advanceEnvelope(cpc, 1);
  EXPECT_EQ(psg.generatorVolume[0], 253);
}

TEST_F(PsgTest, ShapeAbove15StopsEveryRamp) {
  write({{13, 0x00}, {11, 1}, {8, 0x10}, {9, 0x10}});
  advance(20, 1);
  // The value is not cut down to four bits: 0x18 would otherwise act as shape 8 and keep falling.
  // The channels stay in state 1, so the later write of 0x08 finds them still moving and restarts
  // them.
  writePsgRegister(cpc, 13, 0x18);  // restarts the moving channels, then holds them
  ASSERT_EQ(psg.generatorVolume[0], 255);
  advance(100, 1);
  EXPECT_EQ(psg.generatorVolume[0], 255);
  EXPECT_EQ(psg.generatorVolume[1], 255);
  EXPECT_EQ(psg.envelopeState[0], 1);
  writePsgRegister(cpc, 13, 0x08);
  advance(5, 1);
  EXPECT_EQ(psg.generatorVolume[0], 250);
}

TEST_F(PsgTest, FixedVolumeChannelIgnoresTheEnvelope) {
  write({{13, 0x00}, {11, 1}, {8, 0x10}, {9, 0x0A}});
  advance(50, 1);
  EXPECT_EQ(psg.generatorVolume[0], 205);
  EXPECT_EQ(psg.generatorVolume[1], 170);
  EXPECT_EQ(psg.generatorVolume[4], 170);
}

TEST_F(PsgTest, ResetKeepsVolumesAndOtherRegisters) {
  write({{7, 0x38}, {0, 0x1C}, {6, 3}, {8, 0x08}, {9, 0x10}, {13, 0x0E}, {14, 0x12}});
  // Set by hand to a value the writes above do not produce, so that a reset touching the envelope
  // state would show.
  psg.envelopeState[1] = 2;
  resetPsg(cpc);
  for (int g = 0; g < 6; g++) EXPECT_EQ(psg.generatorFrequency[g], 0);
  EXPECT_EQ(psg.PsgRegisters[7], 0xFD);
  EXPECT_EQ(psg.PsgRegisters[14], 0xFF);
  EXPECT_EQ(psg.PsgRegisters[0], 0x1C);
  EXPECT_EQ(psg.PsgRegisters[8], 0x08);
  EXPECT_EQ(psg.PsgRegisters[9], 0x10);
  EXPECT_EQ(psg.generatorVolume[0], 136);
  EXPECT_EQ(psg.generatorVolume[3], 136);
  EXPECT_EQ(psg.envelopeState[1], 2);
}

TEST_F(PsgTest, OverrideBypassesTheRegisters) {
  writePsgRegister(cpc, 7, 0x3F);
  // The volume is stored as given, 8 rather than 8 * 17, and only in the noise slot; tone B keeps
  // 0. The mixer's disabled bits do not hold the frequency back.
  overrideGenerator(cpc, 4, 1200, 8);
  EXPECT_EQ(psg.generatorFrequency[4], 1200);
  EXPECT_EQ(psg.generatorVolume[4], 8);
  EXPECT_EQ(psg.generatorVolume[1], 0);
}

// A ramp run with R11 = 1: each checkpoint advances `calls` instructions of `cycles` NOPs
// and then expects channel A's volume and envelope state.
struct Checkpoint {
  int calls;
  int cycles;
  int volume;
  // 1 is the first leg of a ramp, 2 the returning leg of a triangle, 0 a finished envelope.
  int state;
};

struct ShapeCase {
  const char* name;
  int shape;
  int startVolume;
  std::vector<Checkpoint> checkpoints;
};

class PsgShapeTest : public PsgTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(PsgShapeTest, Ramp) {
  // R8 comes last so that the envelope starts from the shape under test. With period 1, a
  // checkpoint moves calls * cycles steps.
  write({{13, GetParam().shape}, {11, 1}, {8, 0x10}});
  ASSERT_EQ(psg.generatorVolume[0], GetParam().startVolume);
  int elapsed = 0;
  // The checkpoints build on each other: each continues from the volume and state the previous one
  // left.
  for (const Checkpoint& c : GetParam().checkpoints) {
    advance(c.calls, c.cycles);
    elapsed += c.calls;
    EXPECT_EQ(psg.generatorVolume[0], c.volume) << "after " << elapsed << " calls";
    EXPECT_EQ(psg.generatorVolume[3], c.volume) << "after " << elapsed << " calls";
    EXPECT_EQ(psg.envelopeState[0], c.state) << "after " << elapsed << " calls";
  }
}

// One-shot shapes finish at 0 with state 0, and an attack gets there one step after 255: in
// AttackOnce15, 200 + 56 passes 255 and drops to 0. Triangles clamp at the turn and discard the
// excess, so 55 less 200 gives 0 in state 2, not a bounce upward. Shapes 8 and 12 spend a step
// jumping back to their starting volume and stay in state 1.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PsgShapeTest,
    ::testing::Values(
        ShapeCase{"DecayOnce0", 0, 255, {{254, 1, 1, 1}, {1, 1, 0, 0}, {10, 1, 0, 0}}},
        ShapeCase{"DecayOnce9", 9, 255, {{255, 1, 0, 0}, {10, 1, 0, 0}}},
        ShapeCase{"DecayOnceBigStep", 3, 255, {{1, 100, 155, 1}, {1, 200, 0, 0}}},
        ShapeCase{"AttackOnce4", 4, 0, {{255, 1, 255, 1}, {1, 1, 0, 0}, {10, 1, 0, 0}}},
        ShapeCase{"AttackOnce15", 15, 0, {{200, 1, 200, 1}, {1, 56, 0, 0}}},
        ShapeCase{"RepeatingDecay8", 8, 255, {{255, 1, 0, 1}, {1, 1, 255, 1}, {1, 1, 254, 1}}},
        ShapeCase{"TriangleFallsFirst10", 10, 255,
                  {{254, 1, 1, 1}, {1, 1, 0, 2}, {1, 1, 1, 2}, {254, 1, 255, 1}, {1, 1, 254, 1}}},
        ShapeCase{"TriangleClampsBigSteps10", 10, 255, {{1, 200, 55, 1}, {1, 200, 0, 2}, {1, 300, 255, 1}}},
        ShapeCase{"DecayThenHoldHigh11", 11, 255, {{255, 1, 0, 1}, {1, 1, 255, 0}, {50, 1, 255, 0}}},
        ShapeCase{"RepeatingAttack12", 12, 0, {{255, 1, 255, 1}, {1, 1, 0, 1}, {1, 1, 1, 1}}},
        ShapeCase{"AttackThenHold13", 13, 0, {{254, 1, 254, 1}, {1, 1, 255, 0}, {50, 1, 255, 0}}},
        // Only an exact landing on 255 ends the ramp; an overshoot holds 255 and keeps moving.
        ShapeCase{"AttackOvershoot13", 13, 0, {{2, 100, 200, 1}, {1, 100, 255, 1}, {1, 100, 255, 1}}},
        ShapeCase{"TriangleRisesFirst14", 14, 0,
                  {{254, 1, 254, 1}, {1, 1, 255, 2}, {1, 1, 254, 2}, {254, 1, 0, 1}, {1, 1, 1, 1}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
