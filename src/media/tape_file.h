// The cassette's files: a WAV, CDT/TZX or CSW file read whole into the deck, and the recording's
// WAV file, which replaces the one named when the recording ends. Also the tape's place in
// the user's words.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/cpc.h"

// Plays the file from its start in place of the tape being read: a CDT/TZX image or a CSW
// file (by its signature or its extension) or an 8- or 16-bit, mono or stereo PCM WAV file.
// 1 when it plays; otherwise the reason has been shown and the tape being read is left as
// it was. A ZIP archive at path gives its tape (media/zip_file.h).
int openTapeInput(Cpc& c, const char* path);
// Finishes any recording, then records into a file beside path that replaces it when the
// recording is closed. 1 when recording; otherwise the reason has been shown.
int openTapeOutput(Cpc& c, const char* path);
// Writes the sizes into the header and puts the recording in place. 1 when it is there (or
// nothing was being recorded); otherwise the reason has been shown and an earlier file of
// that name is left as it was.
int closeTapeOutput(Cpc& c);
// Takes the machine's recorded samples to the file once a block is full, and finishes the
// recording when the machine stopped it at the largest WAV; the main loop calls it after
// each run while a recording is open.
void takeTapeRecording(Cpc& c);
// Whether takeTapeRecording has anything to do.
inline bool tapeRecordingWaits(const Cpc& c) {
  return c.events.recordedCount >= kRecordedSampleBlock || c.events.recordingFull;
}

// Checks a CDT/TZX image as playing it does. True when it plays; otherwise the reason, in
// the user's language, written into error.
bool checkCdtImage(const std::vector<uint8_t>& image, char* error, int errorSize);

// Where a CDT tape stands, for the user to see where a load stopped: "bande 12 s, bloc 5/40
// (0x11), impulsion 1234" (the block counted from 1, its type and the pulses played in it),
// or "bande 12 s" for a WAV or CSW file; empty while no tape is read.
void describeTapePlace(Cpc& c, char* out, int size);
// The same in short for the status line: "K7 12 s, bloc 5/40", or "K7 12 s" for a WAV or
// CSW file or a CDT tape that has ended; empty while no tape is read.
void describeTapeCounter(Cpc& c, char* out, int size);
