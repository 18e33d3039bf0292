// The cassette deck: a WAV, CDT/TZX or CSW tape read through port B bit 7 and a recording of
// port C bit 5 while the motor (port C bit 4) turns; their files are read and written above
// the machine (media/tape_file.h). A tape plays on the machine's own cycle count, read at
// the cycle of each IN; the recording is clocked by the main loop in NOP cycles. With
// "#USE_SOUND_CAS" the signal is heard through tone B and noise B.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/cpc.h"
#include "tape/csw.h"
#include "tape/tzx.h"

// Plays a whole WAV file from its start in place of the tape being read: an 8- or 16-bit,
// mono or stereo PCM file. 0 when it is none; the tape being read is then left as it was.
int playWavTape(Cpc& c, std::vector<uint8_t> bytes);
// Plays a whole CDT/TZX image from its start in place of the tape being read. The fault
// (kind none when it plays) tells why it cannot play; the tape being read is then left as
// it was.
TzxFault playCdtTape(Cpc& c, std::vector<uint8_t> bytes);
// Plays a whole CSW file from its start in place of the tape being read. The fault (none
// when it plays) tells why it cannot play; the tape being read is then left as it was.
CswFault playCswTape(Cpc& c, const std::vector<uint8_t>& bytes);
void closeTapeInput(Cpc& c);

// Records port C bit 5 at rate samples a second, from the next step on, into the machine's
// events (recordedSamples), which the host empties into the recording's file.
void startTapeRecording(Cpc& c, int rate);
void stopTapeRecording(Cpc& c);
// One step of the recording, called by the main loop when its period has elapsed: a sample
// while the motor turns (1), none otherwise (0). A full block of samples takes no more.
int recordTapeSample(Cpc& c);

// Port B bit 7 as the tape gives it at the machine's cycle (processorCycles' count).
int readTapeInput(Cpc& c, uint32_t cycle);
// Brings the tape up to the cycle: at each frame end, for its sound and counter.
void playTapeUntil(Cpc& c, uint32_t cycle);
// The 8255 changed port C at the cycle: the tape moves with the motor's relay, starting
// and stopping 10 ms after it as a deck's capstan does.
void followTapeMotor(Cpc& c, uint32_t cycle);

// A tape is in, the motor's relay is on and the tape still has signal to give: the CPC is
// loading (or waiting for a block) from it.
bool tapePlaying(const Cpc& c);

// Whole seconds of tape played so far, -1 while no tape is read.
int getTapePosition(Cpc& c);
// Winds the tape being read to the given second (a negative one changes nothing).
void setTapePosition(Cpc& c, int seconds);

// Takes the tape sound off its two generators when "#USE_SOUND_CAS" is on.
void silenceTapeSound(Cpc& c);
