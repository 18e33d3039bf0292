// AVI files of 32-bit CPC pictures and 8-bit mono sound at 44,100 Hz, written through FFmpeg.
// The file is written beside its target and renamed over it when closed, so an earlier file
// of that name stays whole until the new one is complete.
#pragma once
#include <cstdint>

// The video encoders offered for an AVI: the name FFmpeg knows and what the user reads.
struct AviCodec {
  const char* name;
  const char* label;
};

// The encoders of this FFmpeg that an AVI can hold, lossless first; returns how many.
int listAviCodecs(AviCodec* codecs, int capacity);

// Where opening stopped: each step has its own message for the user.
enum class AviStep {
  opened,
  fileNotCreated,     // the file (or its temporary companion) cannot be created
  videoStream,        // no video stream could be added
  codecNotOpened,     // the encoder would not start
  formatRefused,      // the encoder takes no 32-bit picture of this size
  audioStream,        // no audio stream could be added
  audioFormat,        // the sound's format was refused
};

struct AviFile;

// Creates the file and its two streams: width x height at 25 frames a second with the named
// encoder, and 8-bit mono PCM at 44,100 Hz. Null with the failed step in *failed.
AviFile* openAviFile(const char* path, int width, int height, const char* codec, AviStep* failed);

// Appends a picture given from its top row down, rowStride pixels apart (negative for a
// picture stored bottom row first). 0 when it could not be written.
int writeAviVideo(AviFile* file, const uint32_t* topRow, int rowStride, int keyFrame);

// Appends sound samples (unsigned 8-bit). 0 when they could not be written.
int writeAviAudio(AviFile* file, const uint8_t* samples, int count);

// Finishes the file and puts it in place of the target. With keep 0, or when finishing fails,
// the temporary file is removed and any earlier target stays. 1 when the target is complete.
int closeAviFile(AviFile* file, int keep);

// Why the last open, write or close of an AVI file failed, in a few words.
const char* aviFailureReason();
