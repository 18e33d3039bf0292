/*
 * Turns writes to the PSG's registers into a frequency and a volume for each of six generators,
 * kept in slots that the audio thread reads. The envelope moves the volumes of channels in
 * envelope mode, either one instruction at a time (advanceEnvelope) or for a whole run of cycles
 * (catchUpEnvelope), both through the same table of ramps. A register write first catches the
 * envelope up, so that cycles already run are counted under the old period, shape and modes.
 */
#include "sound/psg.h"

#include <atomic>

#include "video/video_clock.h"

namespace {

// The audio thread reads these slots while we write them.
void storeSlot(int& slot, int value) {
  // Relaxed order keeps each slot whole but does not tie slots together: a reader may see a new
  // frequency with the old volume.
  std::atomic_ref<int>(slot).store(value, std::memory_order_relaxed);
}

void setChannelVolume(Cpc& c, int channel, int volume) {
  storeSlot(c.psg.generatorVolume[channel], volume);
  storeSlot(c.psg.generatorVolume[channel + 3], volume);
}

// The PSG divides its 1 MHz clock by 16 per period unit; period 0 behaves like 1.
int periodFrequency(int period) { return 62500 / (period + 1); }

// The registers hold bytes as written, so the high one is masked to 4 bits here: 0x1C and 0xF1
// give 28 + 256 = 284.
int tonePeriod(Cpc& c, int channel) {
  return c.psg.PsgRegisters[2 * channel] + 256 * (c.psg.PsgRegisters[2 * channel + 1] & 0x0F);
}

int noisePeriod(Cpc& c) { return c.psg.PsgRegisters[6] & 0x1F; }

// Frequency of generator g (tone A..C, noise A..C) from the current periods.
int generatorPeriodFrequency(Cpc& c, int g) {
  return periodFrequency(g < 3 ? tonePeriod(c, g) : noisePeriod(c));
}

// Start volume of a channel entering envelope mode: attack shapes start silent.
int envelopeStartVolume(int shape) { return (shape & 4) ? 0 : 255; }

void writeTonePeriod(Cpc& c, int n) {
  int channel = n / 2;
  // A set mixer bit means the tone is off. Its frequency stays as it is, and writeMixer works it
  // out from the registers when the tone is switched on.
  if (c.psg.PsgRegisters[7] & (1 << channel)) return;
  storeSlot(c.psg.generatorFrequency[channel], periodFrequency(tonePeriod(c, channel)));
}

void writeNoisePeriod(Cpc& c, int value) {
  int mixer = c.psg.PsgRegisters[7];
  if ((mixer & 0x38) == 0x38) return;
  int frequency = periodFrequency(value & 0x1F);
  for (int channel = 0; channel < 3; channel++) {
    if (!(mixer & (8 << channel))) storeSlot(c.psg.generatorFrequency[3 + channel], frequency);
  }
}

void writeMixer(Cpc& c, int oldMixer, int mixer) {
  int changed = oldMixer ^ mixer;
  for (int g = 0; g < 6; g++) {
    // Generators whose bit did not change keep their slot. Going from 0x3F to 0x3E touches
    // generator 0 alone and starts it.
    if (!(changed & (1 << g))) continue;
    storeSlot(c.psg.generatorFrequency[g], (mixer & (1 << g)) ? 0 : generatorPeriodFrequency(c, g));
  }
}

void writeVolume(Cpc& c, int channel, int value) {
  c.psg.envelopeState[channel] = (value >> 4) & 1;
  if (value & 0x10) {
    setChannelVolume(c, channel, envelopeStartVolume(c.psg.envelopeShape));
  } else {
    // Multiplying by 17 spreads 0..15 over 0..255: 10 gives 170 and 15 gives 255.
    setChannelVolume(c, channel, (value & 0x0F) * 17);
  }
}

void writeEnvelopeShape(Cpc& c, int value) {
  c.psg.envelopeWritten = 1;
  c.psg.envelopeShape = value & 0x0F;
  for (int channel = 0; channel < 3; channel++) {
    if (c.psg.envelopeState[channel]) setChannelVolume(c, channel, envelopeStartVolume(value));
  }
}

// One envelope step of each shape: moves volume v by step, may change the channel's state.
using EnvelopeRamp = void (*)(int& v, int& state, int step);

void decayOnce(int& v, int& state, int step) {
  v -= step;
  if (v <= 0) {
    v = 0;
    state = 0;
  }
}

// Climbs to 255, then the next step wraps to 0 and ends the ramp, so the channel finishes silent.
void attackOnce(int& v, int& state, int step) {
  v += step;
  if (v >= 256) v = 0;
  if (v == 0) state = 0;
}

void decayRepeat(int& v, int&, int step) {
  v -= step;
  if (v < 0) v = 255;
}

void attackRepeat(int& v, int&, int step) {
  v += step;
  if (v >= 256) v = 0;
}

// State 1 falls and state 2 rises. The ends are clamped, so with steps of 1 each leg takes 255
// steps.
void triangleFalling(int& v, int& state, int step) {
  if (state == 1) {
    v -= step;
    if (v <= 0) {
      v = 0;
      state = 2;
    }
  } else {
    v += step;
    if (v >= 255) {
      v = 255;
      state = 1;
    }
  }
}

// Zero is still held for one step; the step below it jumps to 255 and stops there.
void decayThenHoldHigh(int& v, int& state, int step) {
  v -= step;
  if (v < 0) {
    v = 255;
    state = 0;
  }
}

// Only an exact landing on 255 ends the ramp; an overshoot is clamped but keeps moving.
void attackThenHold(int& v, int& state, int step) {
  if (v + step == 255) state = 0;
  v += step;
  if (v > 255) v = 255;
}

// The states mean the reverse of those in triangleFalling: 1 rises, 2 falls. Both shapes can thus
// start from state 1, which writeVolume sets.
void triangleRising(int& v, int& state, int step) {
  if (state == 1) {
    v += step;
    if (v >= 255) {
      v = 255;
      state = 2;
    }
  } else {
    v -= step;
    if (v <= 0) {
      v = 0;
      state = 1;
    }
  }
}

const EnvelopeRamp EnvelopeRamps[16] = {
    decayOnce,    decayOnce,      decayOnce,       decayOnce,          // 0-3
    attackOnce,   attackOnce,     attackOnce,      attackOnce,         // 4-7
    decayRepeat,  decayOnce,      triangleFalling, decayThenHoldHigh,  // 8-11
    attackRepeat, attackThenHold, triangleRising,  attackOnce,         // 12-15
};

}  // namespace

void writePsgRegister(Cpc& c, int n, int value) {
  if (n < 0 || n > 15) return;
  // Rewriting the same value does nothing, except for the volume registers 8 to 10, where it
  // starts a channel in envelope mode again from its start volume.
  if (c.psg.PsgRegisters[n] == value && (n < 8 || n > 10)) return;
  catchUpEnvelope(c);
  // Read before the store below, as writeMixer compares the old and new bits.
  int oldMixer = c.psg.PsgRegisters[7];
  c.psg.PsgRegisters[n] = value;
  switch (n) {
    case 0: case 1: case 2: case 3: case 4: case 5:
      writeTonePeriod(c, n);
      break;
    case 6:
      writeNoisePeriod(c, value);
      break;
    case 7:
      writeMixer(c, oldMixer, value);
      break;
    case 8: case 9: case 10:
      writeVolume(c, n - 8, value);
      break;
    case 11: case 12:
      c.psg.envelopePeriod = c.psg.PsgRegisters[11] + 256 * c.psg.PsgRegisters[12];
      c.psg.envelopeAccumulator = 0;
      // The main loop chooses how to count the envelope's cycles for each run of instructions.
      syncVideo(c);
      break;
    case 13:
      writeEnvelopeShape(c, value);
      break;
    default:
      break;
  }
}

void resetPsg(Cpc& c) {
  for (int& frequency : c.psg.generatorFrequency) storeSlot(frequency, 0);
  // Of the six generator bits only bit 1 is clear, so a new value in R2 or R3 sets generator 1 at
  // once, while the others wait for a mixer write.
  c.psg.PsgRegisters[7] = 0xFD;
  c.psg.PsgRegisters[14] = 0xFF;
}

void advanceEnvelope(Cpc& c, int cycles) {
  if (c.psg.envelopePeriod == 0) return;
  c.psg.envelopeAccumulator += cycles;
  if (c.psg.envelopeAccumulator < c.psg.envelopePeriod) return;
  // One period is taken off even when step is larger. With period 3 and 7 cycles, step is 2 and
  // the accumulator keeps 4 more than before.
  c.psg.envelopeAccumulator -= c.psg.envelopePeriod;
  int shape = c.psg.PsgRegisters[13];
  // The register is stored unmasked, so this keeps the index inside the table of 16 ramps.
  if (shape > 15) return;
  int step = cycles < c.psg.envelopePeriod ? 1 : cycles / c.psg.envelopePeriod;
  for (int channel = 0; channel < 3; channel++) {
    if (!c.psg.envelopeState[channel] || !(c.psg.PsgRegisters[8 + channel] & 0x10)) continue;
    int v = c.psg.generatorVolume[channel];
    EnvelopeRamps[shape](v, c.psg.envelopeState[channel], step);
    setChannelVolume(c, channel, v);
  }
}

void catchUpEnvelope(Cpc& c) {
  const int cycles = static_cast<int>(c.processorCycles - c.psg.envelopeReached);
  if (cycles == 0) return;
  // Moved even while the period is 0, so cycles spent frozen are not counted once a period is set.
  c.psg.envelopeReached = c.processorCycles;
  if (c.psg.envelopePeriod == 0) return;
  c.psg.envelopeAccumulator += cycles;
  // With period 100, 30 already accumulated and 250 cycles run, this makes 2 steps and leaves 80.
  const int64_t steps = c.psg.envelopeAccumulator / c.psg.envelopePeriod;
  c.psg.envelopeAccumulator %= c.psg.envelopePeriod;
  const int shape = c.psg.PsgRegisters[13];
  if (steps == 0 || shape > 15) return;
  for (int channel = 0; channel < 3; channel++) {
    if (!c.psg.envelopeState[channel] || !(c.psg.PsgRegisters[8 + channel] & 0x10)) continue;
    int v = c.psg.generatorVolume[channel];
    // Steps are taken singly so that wraps and turns fall where they should; a ramp that sets its
    // state to 0 ends the loop and holds its volume.
    for (int64_t step = 0; step < steps && c.psg.envelopeState[channel]; ++step) {
      EnvelopeRamps[shape](v, c.psg.envelopeState[channel], 1);
    }
    setChannelVolume(c, channel, v);
  }
}

// Bypasses the registers, so the values last only until a register write or an envelope step
// stores to the same slots. The generator must be 0..5.
void overrideGenerator(Cpc& c, int generator, int frequency, int volume) {
  storeSlot(c.psg.generatorFrequency[generator], frequency);
  storeSlot(c.psg.generatorVolume[generator], volume);
}

// Reading clears the flag, so each call reports only shape writes made since the one before.
int takeEnvelopeWritten(Cpc& c) {
  int written = c.psg.envelopeWritten;
  c.psg.envelopeWritten = 0;
  return written;
}
