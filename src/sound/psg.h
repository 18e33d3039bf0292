// The AY-3-8912's register side: six generators (tone A..C, noise A..C) and the envelope.
#pragma once
#include <cstdint>

#include "machine/cpc.h"

void writePsgRegister(Cpc& c, int n, int value);
void resetPsg(Cpc& c);
// One instruction's cycles, with the steps it makes.
void advanceEnvelope(Cpc& c, int cycles);
// Steps for the cycles run since envelopeReached.
void catchUpEnvelope(Cpc& c);
void overrideGenerator(Cpc& c, int generator, int frequency, int volume);
int takeEnvelopeWritten(Cpc& c);
