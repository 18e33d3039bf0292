// The state of one run's PC drive: whether it serves the cassette calls, its two streams, the
// header of the file being read or written and the buffer of the direct transfers.
#pragma once
#include <climits>
#include <cstdint>
#include <cstdio>

#include "hostio/user_file.h"

constexpr int kPcDriveNameSize = 128;  // 127 characters at most
constexpr int kCharacterBufferSize = 256;
constexpr int kDirectBufferSize = 65536;
constexpr int kPcDriveHeaderSize = 128;  // the disc system's file header

// A stream's characters; position and fill are -1 from the opening to the first transfer.
struct CharacterBuffer {
  uint8_t bytes[kCharacterBufferSize];
  int position;
  int fill;
};

// Input and output each have their buffer and their name, so a program may read one file
// while it writes another. The output goes to a temporary file that replaces the named one
// when it is closed whole; the file it replaces becomes the backup only then.
struct PcDriveStreams {
  std::FILE* input;
  int inputOpen;
  int inputText;  // headerless: bare LF line ends get their CR, ^Z ends the file
  int textEnded;
  int lastWasCr;
  CharacterBuffer in;
  ReplacedFile output;  // created by the first character or the direct write
  int outputCreated;
  int outputFailed;  // a write failed: the file is not kept
  int outputReplaces;  // a file of that name exists and becomes the backup
  int outputOpen;
  char outputPath[PATH_MAX];  // as resolved inside the folder
  CharacterBuffer out;
  char outputName[kPcDriveNameSize];  // empty when the name given cannot be used
};

struct PcDrive {
  int enabled;
  PcDriveStreams streams;
  uint8_t header[kPcDriveHeaderSize];
  uint8_t directBuffer[kDirectBufferSize];
};
