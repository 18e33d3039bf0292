/*
 * Sums up to six generators, three square waves and three noises, into synth.mix and scales the
 * sums to unsigned 8-bit samples. Phases and the noise register carry over between buffers, so a
 * wave goes on where it stopped. The mix must be zero on entry: each refill clears it while
 * reading it, and resetAudioSynth leaves it alone.
 */
#include "sound/audio.h"

#include <atomic>

#include "sound/psg.h"

void resetAudioSynth(AudioSynth& synth) {
  for (uint32_t& phase : synth.phases) phase = 0;
  // A register of zero would stay zero through every shift, leaving the noise stuck at one level.
  synth.noiseShiftRegister = 1;
}

void resetAudioSynth(Cpc& c) { resetAudioSynth(c.audioSynth); }

namespace {

constexpr int32_t kHigh = 127;
constexpr int32_t kLow = -128;

// Phase advance per sample, where 65536 is one period: 1000 Hz gives 1486. The product is taken in
// 64 bits because 44100 * 65536 overflows a signed int.
uint32_t phaseStep(int frequency) {
  return static_cast<uint32_t>(static_cast<uint64_t>(frequency) * 65536 / kAudioRate);
}

void mixTone(AudioSynth& synth, int g, int frequency, int32_t volume) {
  // At or above half the sample rate a square wave would only alias: PSG periods 0 and 1.
  if (frequency >= kAudioRate / 2) return;
  const uint32_t step = phaseStep(frequency);
  uint32_t phase = synth.phases[g];
  for (int32_t& sum : synth.mix) {
    sum += volume * ((phase & 0x8000) ? kHigh : kLow);
    phase = (phase + step) & 0xFFFF;
  }
  synth.phases[g] = phase;
}

void mixNoise(AudioSynth& synth, int g, int frequency, int32_t volume) {
  uint32_t step = 65536;
  if (frequency <= kAudioRate) {
    step = phaseStep(frequency);
  } else {
    volume = volume * kAudioRate / frequency;  // faster than one shift per sample: scale down
  }
  uint32_t phase = synth.phases[g];
  uint32_t noise = synth.noiseShiftRegister;
  for (int32_t& sum : synth.mix) {
    phase += step;
    if (phase > 0xFFFF) {
      phase &= 0xFFFF;
      noise <<= 1;
      if (noise & 0x80000000u) noise ^= 0x08000001u;
    }
    sum += volume * ((noise & 1) ? kHigh : kLow);
  }
  synth.phases[g] = phase;
  synth.noiseShiftRegister = noise;
}

}  // namespace

void refillAudioBuffer(Cpc& c, AudioSynth& synth, uint8_t* samples) {
  for (int g = 0; g < 6; ++g) {
    // One read of each slot per buffer: the emulation thread may change them meanwhile.
    const int frequency =
        std::atomic_ref<int>(c.psg.generatorFrequency[g]).load(std::memory_order_relaxed);
    const int volume =
        std::atomic_ref<int>(c.psg.generatorVolume[g]).load(std::memory_order_relaxed);
    if (frequency == 0 || volume == 0) continue;
    if (g < 3) {
      mixTone(synth, g, frequency, volume);
    } else {
      mixNoise(synth, g, frequency, volume);
    }
  }
  for (int s = 0; s < kAudioBufferSamples; ++s) {
    // One generator at volume 255 adds 255 * 127 = 32385, which scales to 24 and gives sample 152;
    // its low half gives 103.
    samples[s] = static_cast<uint8_t>(((synth.mix[s] * 50) >> 16) + 128);
    synth.mix[s] = 0;
  }
}

void refillAudioBuffer(Cpc& c, uint8_t* samples) { refillAudioBuffer(c, c.audioSynth, samples); }
