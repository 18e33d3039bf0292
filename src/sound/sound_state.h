// The state of the sound side of the machine: the PSG and the synthesiser of its output,
// apart from their operations so that the machine can hold them.
#pragma once
#include <cstdint>

// The AY-3-8912.
struct Psg {
  int PsgRegisters[16];  // bytes as written, unmasked
  // Read by the audio thread without a lock: the emulation thread stores each slot with one
  // relaxed atomic store, so readers should load them through std::atomic_ref<int>.
  int generatorFrequency[6];  // Hz, 0 = silent
  int generatorVolume[6];     // 0..255
  int envelopeState[3];  // 0 still, 1 or 2 moving (the direction of the triangles)
  int envelopeShape;     // R13 & 0x0F as last written
  int envelopePeriod;    // R11 + 256 * R12 in NOP cycles per step; 0 freezes
  // 64 bits: with periods shorter than the instructions the remainder keeps growing.
  int64_t envelopeAccumulator;
  int envelopeWritten;   // R13 written since the last takeEnvelopeWritten
  // processorCycles up to which the envelope has stepped. The main loop lets cycles pile up
  // behind it only while the envelope is frozen, or while every instruction is shorter than
  // a step and the accumulator is below one period, where a run steps as its instructions
  // one by one.
  uint32_t envelopeReached;
};

constexpr int kAudioRate = 44100;
constexpr int kAudioBufferSamples = 512;
constexpr int kAudioBufferCount = 12;

struct AudioSynth {
  uint32_t phases[6];  // 16-bit phases of tone A..C, noise A..C
  uint32_t noiseShiftRegister;  // one register shared by the three noise generators
  int32_t mix[kAudioBufferSamples];
};
