// The AY-3-8912's register side: six generators (tone A..C, noise A..C) and the envelope.
#pragma once
#include <cstdint>

extern int PsgRegisters[16];  // bytes as written, unmasked
// Read by the audio thread without a lock: the emulation thread stores each slot with one
// relaxed atomic store, so readers should load them through std::atomic_ref<int>.
extern int generatorFrequency[6];  // Hz, 0 = silent
extern int generatorVolume[6];     // 0..255

extern int envelopeState[3];  // 0 still, 1 or 2 moving (the direction of the triangles)
extern int envelopeShape;     // R13 & 0x0F as last written
extern int envelopePeriod;    // R11 + 256 * R12 in NOP cycles per step; 0 freezes
// 64 bits: with periods shorter than the instructions the remainder keeps growing.
extern int64_t envelopeAccumulator;
extern int envelopeWritten;   // R13 written since the last takeEnvelopeWritten

void writePsgRegister(int n, int value);
void resetPsg();
void advanceEnvelope(int cycles);
void overrideGenerator(int generator, int frequency, int volume);
int takeEnvelopeWritten();
