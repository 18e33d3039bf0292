/*
 * Records the emulated machine's picture and sound into an AVI file, with all progress kept in the
 * caller's AviCapture. Starting resets that state, asks for an encoder and opens the file; each
 * frame end then adds the sound due and, at alternate calls, a picture. A failed write stops the
 * capture from inside the writing helpers, so code that goes on after a write must test active
 * again before it touches the file.
 */
#include "capture/avi.h"

#include <cstdio>
#include <cstring>

#include "hostio/avi_file.h"
#include "hostio/platform.h"
#include "video/render.h"

namespace {

constexpr int kMaxCodecs = 8;
constexpr int kKeyFrameInterval = 16;
constexpr uint64_t kCyclesPerSecond = 1000000;

void showPathError(TextId format, const char* path) {
  showFileFailure(format, path, aviFailureReason());
}

void showStepError(AviStep step, const char* path) {
  switch (step) {
    case AviStep::fileNotCreated: showPathError(TextId::createErrorNoStop, path); break;
    case AviStep::videoStream: showError(TextId::aviVideoStream); break;
    case AviStep::codecNotOpened: showError(TextId::aviCodecNotOpened); break;
    case AviStep::formatRefused: showError(TextId::aviFormatRefused); break;
    case AviStep::audioStream: showError(TextId::aviAudioStream); break;
    case AviStep::audioFormat: showError(TextId::aviAudioFormat); break;
    case AviStep::opened: break;
  }
}

// The encoder the user picks, the last one chosen offered first; 0 when cancelled.
int chooseCodec(AviCapture& aviCapture) {
  AviCodec codecs[kMaxCodecs];
  const int count = listAviCodecs(codecs, kMaxCodecs);
  // Entry 0 is offered when the remembered name matches no listed encoder.
  int chosen = 0;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(codecs[i].name, aviCapture.codec) == 0) chosen = i;
  }
  if (count == 0 || !platform.chooseAviCodec ||
      !platform.chooseAviCodec(codecs, count, &chosen) || chosen < 0 || chosen >= count) {
    return 0;
  }
  std::snprintf(aviCapture.codec, sizeof aviCapture.codec, "%s", codecs[chosen].name);
  return 1;
}

// A write that fails (a full disc) ends the capture once, with what was written so far.
void checkWritten(AviCapture& aviCapture, int written) {
  if (written || !aviCapture.active) return;
  showPathError(TextId::writeError, aviCapture.path);
  // Set before stopping, so that stopAviCapture returns 0 and shows no second error message.
  aviCapture.writeFailed = 1;
  stopAviCapture(aviCapture);
}

// The samples that the emulated time since the start calls for, in buffers of the audio
// output's size so that the generators are read as often as it reads them.
void writeSound(AviCapture& aviCapture, Cpc& c, int64_t frameCycles) {
  aviCapture.emulatedCycles += static_cast<uint64_t>(frameCycles);
  // Worked out from the running totals, so rounding never builds up. At a rate of 44100, for
  // example, frames of 19968 cycles would call for 880 samples, then 881.
  int64_t due = static_cast<int64_t>(aviCapture.emulatedCycles * kAudioRate / kCyclesPerSecond) -
                aviCapture.samplesWritten;
  // A failed write clears active and the file pointer, which ends the loop.
  while (due > 0 && aviCapture.active) {
    if (aviCapture.soundUsed == kAudioBufferSamples) {
      refillAudioBuffer(c, aviCapture.synth, aviCapture.sound);
      aviCapture.soundUsed = 0;
    }
    // Takes what is due or what is left in the buffer, whichever is smaller; the rest waits for
    // the next frame.
    const int count = static_cast<int>(
        due < kAudioBufferSamples - aviCapture.soundUsed ? due : kAudioBufferSamples - aviCapture.soundUsed);
    checkWritten(aviCapture, writeAviAudio(aviCapture.file, aviCapture.sound + aviCapture.soundUsed, count));
    aviCapture.soundUsed += count;
    aviCapture.samplesWritten += count;
    due -= count;
  }
}

}  // namespace

int startAviCapture(AviCapture& aviCapture, const char* path, int width, int height) {
  if (aviCapture.active) stopAviCapture(aviCapture);
  aviCapture.frameCounter = 0;
  aviCapture.frameToggle = 0;
  aviCapture.width = width;
  aviCapture.height = height;
  aviCapture.emulatedCycles = 0;
  aviCapture.samplesWritten = 0;
  // Marks the buffer as used up, so the first sound written refills it.
  aviCapture.soundUsed = kAudioBufferSamples;
  aviCapture.writeFailed = 0;
  resetAudioSynth(aviCapture.synth);
  std::snprintf(aviCapture.path, sizeof aviCapture.path, "%s", path);
  if (!chooseCodec(aviCapture)) return 0;
  AviStep failed = AviStep::opened;
  aviCapture.file = openAviFile(path, width, height, aviCapture.codec, &failed);
  if (!aviCapture.file) {
    showStepError(failed, path);
    return 0;
  }
  // Set only once the file is open: a cancelled choice or a failed opening leaves the capture
  // inactive.
  aviCapture.active = 1;
  return 1;
}

void recordAviFrame(AviCapture& aviCapture, Cpc& c, int64_t frameCycles) {
  writeSound(aviCapture, c, frameCycles);
  if (!aviCapture.active) return;
  // The toggle starts at 0, so the first call adds sound alone and the second brings the first
  // picture.
  if (aviCapture.frameToggle) {
    writeAviFrame(aviCapture, c);
    aviCapture.frameToggle = 0;
  } else {
    aviCapture.frameToggle = 1;
  }
}

void writeAviFrame(AviCapture& aviCapture, const Cpc& c) {
  // The frame buffer holds its bottom row first; the small picture is its top-left quarter.
  const uint32_t* topRow = c.frameBuffer + (kFrameHeight - 1) * kFrameWidth;
  // The counter still excludes this picture: values 15 and 31 mark the 16th and 32nd as key
  // frames.
  const int keyFrame = (aviCapture.frameCounter + 1) % kKeyFrameInterval == 0;
  // The negative stride walks down the picture, each lower row lying kFrameWidth pixels earlier in
  // memory.
  const int written = writeAviVideo(aviCapture.file, topRow, -kFrameWidth, keyFrame);
  ++aviCapture.frameCounter;
  checkWritten(aviCapture, written);
}

int stopAviCapture(AviCapture& aviCapture) {
  if (!aviCapture.active) return 0;
  aviCapture.active = 0;
  // The close comes first in the condition, so the file is closed even after a failed write.
  const int complete = closeAviFile(aviCapture.file, 1) && !aviCapture.writeFailed;
  if (!complete && !aviCapture.writeFailed) {
    showPathError(TextId::writeError, aviCapture.path);
  }
  aviCapture.file = nullptr;
  if (aviCapture.frameCounter > 0 && platform.showMessage) {
    showReport(TextId::aviSaveTitle, TextId::aviSaved, aviCapture.frameCounter);
  }
  return complete;
}
