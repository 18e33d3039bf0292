// The state of one run's music and video captures; the session holds one of each.
#pragma once
#include <cstdint>

#include "hostio/user_file.h"
#include "sound/sound_state.h"

struct AviFile;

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
  int active;  // 1 while recording
};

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
  int active;            // 1 while recording
};
