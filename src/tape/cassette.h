// The cassette deck: a WAV or CDT/TZX tape read through port B bit 7 and a WAV recording of
// port C bit 5 while the motor (port C bit 4) turns. A tape plays on the machine's own cycle
// count, read at the cycle of each IN; the recording is clocked by the main loop in NOP
// cycles. With "#USE_SOUND_CAS" the signal is heard through tone B and noise B.
#pragma once
#include <cstdint>

#include "machine/cpc.h"

// Plays the file from its start in place of the tape being read: a CDT/TZX image (by its
// signature or its extension) or an 8- or 16-bit, mono or stereo PCM WAV file. 1 when it
// plays; otherwise the reason has been shown and no tape is read.
int openTapeInput(Cpc& c, const char* path);
void closeTapeInput(Cpc& c);
// Finishes any recording, then records into a file beside path that replaces it when the
// recording is closed. 1 when recording; otherwise the reason has been shown.
int openTapeOutput(Cpc& c, const char* path);
// Writes the sizes into the header and puts the recording in place. 1 when it is there (or
// nothing was being recorded); otherwise the reason has been shown and an earlier file of
// that name is left as it was.
int closeTapeOutput(Cpc& c);

// One step of the recording, called by the main loop when its period has elapsed.
void tapeOutputStep(Cpc& c);

// Port B bit 7 as the tape gives it at the machine's cycle (processorCycles' count).
int readTapeInput(Cpc& c, uint32_t cycle);
// Brings the tape up to the cycle: at each frame end, for its sound and counter.
void playTapeUntil(Cpc& c, uint32_t cycle);
// The 8255 changed port C at the cycle: the tape moves with the motor's relay, starting
// and stopping 10 ms after it as a deck's capstan does.
void followTapeMotor(Cpc& c, uint32_t cycle);

// Whole seconds of tape played so far, -1 while no tape is read.
int getTapePosition(Cpc& c);
// Where a CDT tape stands, for the user to see where a load stopped: "bande 12 s, bloc 5/40
// (0x11), impulsion 1234" (the block counted from 1, its type and the pulses played in it),
// or "bande 12 s" for a WAV file; empty while no tape is read.
void describeTapePlace(Cpc& c, char* out, int size);
// The same in short for the status line: "K7 12 s, bloc 5/40", or "K7 12 s" for a WAV file
// or a CDT tape that has ended; empty while no tape is read.
void describeTapeCounter(Cpc& c, char* out, int size);
// Winds the tape being read to the given second (a negative one changes nothing).
void setTapePosition(Cpc& c, int seconds);

// Takes the tape sound off its two generators when "#USE_SOUND_CAS" is on.
void silenceTapeSound(Cpc& c);
