// Video capture: the CPC's picture at 25 frames a second (every second frame of its 50) with
// its sound, in an AVI file through the host's video library.
#pragma once
#include <cstdint>

#include "machine/cpc.h"
#include "sound/audio.h"

struct AviFile;

constexpr int kAviPathSize = 256;
constexpr int kAviCodecNameSize = 32;

struct AviCapture {
  AviFile* file;
  int frameCounter;      // pictures written since the capture started
  int frameToggle;       // frame ends alternate: the picture is taken on every second one
  int width;             // 768 x 544, or 384 x 272 for the small picture
  int height;
  uint64_t emulatedCycles;  // NOP cycles since the start: the sound follows emulated time
  int64_t samplesWritten;
  AudioSynth synth;      // the sound track's own synthesiser, as the audio output's
  uint8_t sound[kAudioBufferSamples];
  int soundUsed;         // samples of sound already written to the file
  int writeFailed;       // a write error has been reported: one message is enough
  char path[kAviPathSize];
  char codec[kAviCodecNameSize];  // the last encoder chosen, offered first next time
};
extern AviCapture aviCapture;
extern int aviCaptureActive;

// Asks for the encoder (platform.chooseAviCodec) and opens the file. 1 when recording; a
// cancelled choice returns 0 silently, any other failure after its message.
int startAviCapture(const char* path, int width, int height);
// Called at every frame end while recording, with the frame's NOP cycles: the sound of those
// cycles, and the picture at every second call.
void recordAviFrame(Cpc& c, int64_t frameCycles);
// Appends the current picture; every 16th is a key frame.
void writeAviFrame(const Cpc& c);
// Finishes the file and reports how many pictures it holds. 1 when the file is complete.
int stopAviCapture();
