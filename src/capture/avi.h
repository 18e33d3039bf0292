// Video capture: the CPC's picture at 25 frames a second (every second frame of its 50) with
// its sound, in an AVI file through the host's video library.
#pragma once
#include <cstdint>

#include "capture/capture_state.h"
#include "machine/cpc.h"
#include "sound/audio.h"


// Asks for the encoder (platform.chooseAviCodec) and opens the file. 1 when recording; a
// cancelled choice returns 0 silently, any other failure after its message.
int startAviCapture(AviCapture& aviCapture, const char* path, int width, int height);
// Called at every frame end while recording, with the frame's NOP cycles: the sound of those
// cycles, and the picture at every second call.
void recordAviFrame(AviCapture& aviCapture, Cpc& c, int64_t frameCycles);
// Appends the current picture; every 16th is a key frame.
void writeAviFrame(AviCapture& aviCapture, const Cpc& c);
// Finishes the file and reports how many pictures it holds. 1 when the file is complete.
int stopAviCapture(AviCapture& aviCapture);
