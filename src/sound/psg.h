// The AY-3-8912's register side: six generators (tone A..C, noise A..C) and the envelope.
#pragma once
#include <cstdint>

#include "machine/cpc.h"


void writePsgRegister(int n, int value);
void resetPsg();
// One instruction's cycles, with the steps it makes.
void advanceEnvelope(int cycles);
// Steps for the cycles run since envelopeReached.
void catchUpEnvelope();
void overrideGenerator(int generator, int frequency, int volume);
int takeEnvelopeWritten();
