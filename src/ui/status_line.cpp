#include "ui/status_line.h"

#include <cstdio>

#include "host/pc_drive.h"
#include "shell/flags.h"

char statusDiscName[kTextSize] = {};

const char* keyboardModeIndicator() {
  return settings.keyboardMode ? kCharacterModeText : kPositionModeText;
}

const char* turboIndicator() { return turboMode ? kTurboText : kNoTurboText; }

void formatDiscLine(char* out) {
  if (pcDriveEnabled) {
    std::snprintf(out, kDiscLineSize, "Repertoire=%-80s", settings.pcDriveDir);
  } else {
    std::snprintf(out, kDiscLineSize, "Disquette=%-80s", statusDiscName);
  }
}

void formatTrack(int track, char* out) { std::snprintf(out, kTrackTextSize, "Piste:%02d", track); }
