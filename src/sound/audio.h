// Sample synthesis for the host's audio output: unsigned 8-bit mono at 44,100 Hz, twelve
// queued buffers of 512 samples, each refilled from the generator state read once per buffer.
#pragma once
#include <cstdint>

#include "machine/cpc.h"

// Phases to 0 and the noise register to 1, as when the output (re)starts.
void resetAudioSynth(Cpc& c);
// Synthesises one buffer from psg.generatorFrequency and psg.generatorVolume.
void refillAudioBuffer(Cpc& c, uint8_t* samples);
// The same for a synthesiser of its own, such as a video capture's sound track.
void resetAudioSynth(AudioSynth& synth);
void refillAudioBuffer(Cpc& c, AudioSynth& synth, uint8_t* samples);
