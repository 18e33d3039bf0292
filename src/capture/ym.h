// Music capture: the PSG registers sampled at every frame end into a YM5 file (50 frames per
// second, PSG clock 1 MHz), and the same music crunched register by register into
// "Crunched_tune.ayc", a form that a player running on the CPC itself can decode.
#pragma once
#include <cstdint>

#include "hostio/user_file.h"
#include "machine/cpc.h"

constexpr int kYmFrameLimit = 65536;
constexpr int kYmFrameBytes = 16;
constexpr int kYmRecordedRegisters = 14;  // R0 to R13; the ports R14 and R15 play no music
// The longest crunched stream: the first value, one byte per further frame at most (a
// reference never costs more bytes than the values it stands for) and a flag byte per 8.
constexpr int kCrunchedStreamLimit = kYmFrameLimit + kYmFrameLimit / 8 + 2;
constexpr char kAycFileName[] = "Crunched_tune.ayc";

struct YmCapture {
  // Bytes 0 to 12 are R0 to R12; byte 13 is R13 when it was written since the previous
  // frame, else 0xFF (the envelope was not restarted); bytes 14 and 15 are 0. Kept after the
  // end; a new recording overwrites it from frame 0.
  uint8_t frames[kYmFrameLimit][kYmFrameBytes];
  int frameCount;
  int startCopy[16];  // the registers when recording began, until the music starts
  int startPending;   // take the start copy at the next frame
  ReplacedFile ymFile;  // created at the start, filled and put in place at the end
  // The AYC export: per register the chosen stream, its length and its type (1 for the
  // 256-value window, 4 for the 1024-value one), and room for the other window's result.
  uint8_t streams[kYmRecordedRegisters][kCrunchedStreamLimit];
  int streamLength[kYmRecordedRegisters];
  int streamType[kYmRecordedRegisters];
  uint8_t otherStream[kCrunchedStreamLimit];
};
extern YmCapture ymCapture;
extern int ymCaptureActive;  // 1 while recording

// Starts recording into a YM file at path, after finishing a recording that runs. The file
// is checked at once and written when the recording stops. 1 when recording; otherwise
// "Impossible de créer le fichier %s" has been shown.
int startYmCapture(const char* path);
// Records the registers as the frame ends: leading silence is dropped, and the recording
// stops by itself once the store is full. 0 when no recording runs, else 1.
int recordYmFrame(Cpc& c);
// Writes the YM file and reports the number of frames, then writes the AYC file in the
// current folder. 1 when the YM file holds the recording; 0 when it could not be written
// (reported) or no recording was running.
int stopYmCapture();
// Crunches the recorded values of register reg in frames 0 to frameCount - 1 with a window
// of 256 or 1024 values into out (kCrunchedStreamLimit bytes); returns the stream's length.
int crunchRegisterStream(int reg, int frameCount, int window, uint8_t* out);
