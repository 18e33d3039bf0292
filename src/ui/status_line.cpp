#include "ui/status_line.h"

#include <cstdio>
#include <cstring>

#include "host/pc_drive.h"
#include "hostio/platform.h"
#include "media/tape_file.h"
#include "shell/session.h"
#include "tape/cassette.h"
#include "ui/speed.h"
#include "ui/texts.h"

char statusDiscName[kTextSize] = {};
char statusDiscNameB[kTextSize] = {};

namespace {

constexpr int kBannerTextLength = 46;  // the banner's text before its blank tail

struct StatusMessage {
  char text[kTextSize];
  int framesLeft;
};
StatusMessage statusMessage = {};

void redrawStatusArea() {
  if (platform.drawStatusArea) platform.drawStatusArea();
}

}  // namespace

void formatBannerLine(Cpc& c, char* out) {
  std::memcpy(out, text(TextId::statusBanner), kBannerLineSize);
  const int tail = kBannerLineSize - 1 - kBannerTextLength;
  char counter[kBannerLineSize];
  describeTapeCounter(c, counter, sizeof counter);
  if (!counter[0] && !statusDiscNameB[0]) return;
  const char* slash = std::strrchr(statusDiscNameB, '/');
  const char* name = slash ? slash + 1 : statusDiscNameB;
  // Two blanks, then the counter or "B=" and the name, cut to what the tail holds.
  char part[kBannerLineSize];
  if (counter[0]) {
    std::snprintf(part, sizeof part, "  %-*.*s", tail - 2, tail - 2, counter);
  } else {
    std::snprintf(part, sizeof part, "  B=%-*.*s", tail - 4, tail - 4, name);
  }
  std::memcpy(out + kBannerTextLength, part, tail);
}

void refreshBannerLine(Cpc& c) {
  static char shown[kBannerLineSize + kSpeedIndicatorSize];
  char line[kBannerLineSize + kSpeedIndicatorSize];
  formatBannerLine(c, line);
  formatSpeedIndicator(c, line + kBannerLineSize);
  if (std::memcmp(line, shown, sizeof line) == 0) return;
  std::memcpy(shown, line, sizeof line);
  if (platform.drawStatusArea) platform.drawStatusArea();
}

const char* keyboardModeIndicator(const Session& s) {
  const Settings& settings = s.settings;
  if (settings.joystickOnKeys) return text(TextId::joystickKeys);
  return text(settings.keyboardMode ? TextId::characterMode : TextId::positionMode);
}

void formatSpeedIndicator(const Cpc& c, char* out) {
  const Session& s = sessionOf(c);
  char speed[kSpeedIndicatorSize] = "";
  if (s.turboMode) {
    std::snprintf(speed, sizeof speed, "%s", kTurboText);
  } else if (loadingTapeFast(c)) {
    std::snprintf(speed, sizeof speed, "%s", text(TextId::fastTape));
  } else if (s.settings.speed != kNormalSpeed) {
    std::snprintf(speed, sizeof speed, "%d %%", s.settings.speed);
  }
  std::snprintf(out, kSpeedIndicatorSize, "%-*s", kSpeedIndicatorSize - 1, speed);
}

void showStatusMessage(const char* text) {
  std::snprintf(statusMessage.text, sizeof statusMessage.text, "%s", text);
  statusMessage.framesLeft = kStatusMessageFrames;
  redrawStatusArea();
}

void clearStatusMessage() { statusMessage = {}; }

void advanceStatusMessage() {
  if (statusMessage.framesLeft == 0 || --statusMessage.framesLeft != 0) return;
  redrawStatusArea();
}

void formatDiscLine(const Session& s, char* out) {
  if (statusMessage.framesLeft) {
    std::snprintf(out, kDiscLineSize, "%-80s", statusMessage.text);
  } else if (s.pcDrive.enabled) {
    std::snprintf(out, kDiscLineSize, text(TextId::folderLine), s.settings.pcDriveDir);
  } else {
    std::snprintf(out, kDiscLineSize, text(TextId::discLine), statusDiscName);
  }
}

void formatTrack(int track, char* out) { std::snprintf(out, kTrackTextSize, text(TextId::trackLine), track); }
