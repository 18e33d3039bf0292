// The AY-3-8912's register side: six generators (tone A..C, noise A..C) and the envelope.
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
extern Psg psg;

void writePsgRegister(int n, int value);
void resetPsg();
// One instruction's cycles, with the steps it makes.
void advanceEnvelope(int cycles);
// Steps for the cycles run since envelopeReached.
void catchUpEnvelope();
void overrideGenerator(int generator, int frequency, int volume);
int takeEnvelopeWritten();
