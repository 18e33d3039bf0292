// The AY-3-8912's register side: six generators (tone A..C, noise A..C) and the envelope.
#pragma once

extern int PsgRegisters[16];
extern int generatorFrequency[6];  // Hz, 0 = silent
extern int generatorVolume[6];     // 0..255

void writePsgRegister(int n, int value);
void resetPsg();
void advanceEnvelope(int cycles);
void overrideGenerator(int generator, int frequency, int volume);
int takeEnvelopeWritten();
