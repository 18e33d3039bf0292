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

// Where the tape being read stands, as an exact snapshot keeps it: which tape it is (its
// kind, its size and a hash of its bytes) and the place in it, from which the tape's own
// playback state follows.
struct TapePlace {
  int32_t kind;     // TapeKind
  uint64_t size;
  uint64_t hash;
  int64_t offset;   // WAV: file offset of the next frame to buffer; CSW: of the next run
  int32_t count;    // WAV: the frames buffered before offset
  int32_t index;    // WAV: the next buffered sample; CSW: the next pulse's level
  uint64_t pulses;  // CDT: pulses played since its start
  int32_t stopped;  // CDT: a stop block holds it
};
TapePlace tapePlace(const Cpc& c);
// The place was taken on the tape being read, or both have none.
bool sameTape(const Cpc& c, const TapePlace& place);
// The place of the same tape lies on it. A CDT place is found by playing a copy of the tape
// from its start.
bool placeOnTape(const Cpc& c, const TapePlace& place);
// Winds the tape being read to a place on it; the deck is left to the caller.
void windTapeTo(Cpc& c, const TapePlace& place);

// Takes the tape sound off its two generators when "#USE_SOUND_CAS" is on.
void silenceTapeSound(Cpc& c);
