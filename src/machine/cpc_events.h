// What the machine leaves for the host to act on between runs: the machine only records, the
// host reads the record after a run and shows or writes what it says.
#pragma once
#include <cstdint>

// More than a frame's worth of the printer port at its fastest (an OUT every 4 microseconds),
// as the host takes the characters once a frame.
constexpr int kPrinterOutputSize = 8192;
// Samples of a tape recording handed up at a time.
constexpr int kRecordedSampleBlock = 2048;

struct CpcEvents {
  // ---- bus, video and sound ----
  // The characters printed since the host last took them; a full record drops the next ones.
  uint8_t printerOutput[kPrinterOutputSize]{};
  int printerOutputCount = 0;

  // ---- disc and tape ----
  // The disc light as the controller's last port access left it: 1 while a command is in
  // progress, 0 otherwise, -1 while the controller has not been accessed since power-on.
  int discLight = -1;
  // The tape recording's 8-bit samples since the host last took them to the file.
  uint8_t recordedSamples[kRecordedSampleBlock]{};
  int recordedCount = 0;
  int recordingFull = 0;  // 1 once the recording reached the largest WAV and stopped

  // ---- the run ----
  // Ends the host's loop after the run under way: set by the user, a signal or a program's
  // host call (which also ends the run of instructions), cleared at power-on.
  int quitRequested = 0;
  int exitStatus = -1;  // -1, or the exit status a CPC program asked for
};
