// Music capture: the PSG registers sampled at every frame end into a YM5 file (50 frames per
// second, PSG clock 1 MHz), and the same music crunched register by register into
// "Crunched_tune.ayc", a form that a player running on the CPC itself can decode.
#pragma once
#include <cstdint>

#include "capture/capture_state.h"
#include "machine/cpc.h"

// Starts recording into a YM file at path, after finishing a recording that runs. The file
// is checked at once and written when the recording stops. 1 when recording; otherwise
// "Impossible de créer le fichier %s" has been shown.
int startYmCapture(YmCapture& ymCapture, const char* path);
// Records the registers as the frame ends: leading silence is dropped, and the recording
// stops by itself once the store is full. 0 when no recording runs, else 1.
int recordYmFrame(YmCapture& ymCapture, Cpc& c);
// Writes the YM file and reports the number of frames, then writes the AYC file in the
// current folder. 1 when the YM file holds the recording; 0 when it could not be written
// (reported) or no recording was running.
int stopYmCapture(YmCapture& ymCapture);
// Crunches the recorded values of register reg in frames 0 to frameCount - 1 with a window
// of 256 or 1024 values into out (kCrunchedStreamLimit bytes); returns the stream's length.
int crunchRegisterStream(const YmCapture& ymCapture, int reg, int frameCount, int window, uint8_t* out);
