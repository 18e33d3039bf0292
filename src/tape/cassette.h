// The cassette deck: a WAV or CDT/TZX tape read through port B bit 7 and a WAV recording of
// port C bit 5 while the motor (port C bit 4) turns. A tape plays on the machine's own cycle
// count, read at the cycle of each IN; the recording is clocked by the main loop in NOP
// cycles. With "#USE_SOUND_CAS" the signal is heard through tone B and noise B.
#pragma once
#include <cstdint>

#include "tape/wav_file.h"

// The deck's lines to the 8255 and what the main loop clocks it by.
struct Cassette {
  int tapeInputBit;       // 0x80 while the input last read high
  int tapeSoundSilenced;  // 1 once the tape sound holds no generator
  // NOP cycles until the next step of the recording, 0 while nothing is recorded: the
  // recording's sample period.
  int tapeOutputPeriod;
  // Copied from "#USE_SOUND_CAS" and the recording rate when the settings are read.
  int tapeSoundEnabled;
  int wavOutputRate = 11025;
  // A recording that reaches this many sample bytes is finished and named there, as a WAV
  // file can hold no more (4 GiB); the next one starts with the next F11.
  uint32_t wavOutputLimit = kLargestWavData;
};
extern Cassette cassette;

// Plays the file from its start in place of the tape being read: a CDT/TZX image (by its
// signature or its extension) or an 8- or 16-bit, mono or stereo PCM WAV file. 1 when it
// plays; otherwise the reason has been shown and no tape is read.
int openTapeInput(const char* path);
void closeTapeInput();
// Finishes any recording, then records into a file beside path that replaces it when the
// recording is closed. 1 when recording; otherwise the reason has been shown.
int openTapeOutput(const char* path);
// Writes the sizes into the header and puts the recording in place. 1 when it is there (or
// nothing was being recorded); otherwise the reason has been shown and an earlier file of
// that name is left as it was.
int closeTapeOutput();

// One step of the recording, called by the main loop when its period has elapsed.
void tapeOutputStep();

// Port B bit 7 as the tape gives it at the machine's cycle (processorCycles' count).
int readTapeInput(uint32_t cycle);
// Brings the tape up to the cycle: at each frame end, for its sound and counter.
void playTapeUntil(uint32_t cycle);
// The 8255 changed port C at the cycle: the tape moves with the motor's relay, starting
// and stopping 10 ms after it as a deck's capstan does.
void followTapeMotor(uint32_t cycle);

// Whole seconds of tape played so far, -1 while no tape is read.
int getTapePosition();
// Where a CDT tape stands, for the user to see where a load stopped: "bande 12 s, bloc 5/40
// (0x11), impulsion 1234" (the block counted from 1, its type and the pulses played in it),
// or "bande 12 s" for a WAV file; empty while no tape is read.
void describeTapePlace(char* out, int size);
// The same in short for the status line: "K7 12 s, bloc 5/40", or "K7 12 s" for a WAV file
// or a CDT tape that has ended; empty while no tape is read.
void describeTapeCounter(char* out, int size);
// Winds the tape being read to the given second (a negative one changes nothing).
void setTapePosition(int seconds);

// Takes the tape sound off its two generators when "#USE_SOUND_CAS" is on.
void silenceTapeSound();
