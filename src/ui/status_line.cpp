/*
 * Builds the fixed-width texts of the status area and asks the host to redraw it when the banner,
 * the speed or a message calls for it. The banner row and the speed are formatted afresh and
 * compared with the copy in UiState, so an unchanged frame costs no drawing. A message borrows the
 * disc line by a frame count, which formatDiscLine reads and advanceStatusMessage runs down.
 */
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

namespace {

constexpr int kBannerTextLength = 46;  // the banner's text before its blank tail

void redrawStatusArea() {
  if (platform.drawStatusArea) platform.drawStatusArea();
}

}  // namespace

void formatBannerLine(Cpc& c, char* out) {
  UiState& ui = sessionOf(c).ui;
  // The fixed-size copy brings the terminating zero too, so the banner of both languages must be
  // exactly 74 characters long.
  std::memcpy(out, text(TextId::statusBanner), kBannerLineSize);
  const int tail = kBannerLineSize - 1 - kBannerTextLength;
  char counter[kBannerLineSize];
  describeTapeCounter(c, counter, sizeof counter);
  if (!counter[0] && !ui.statusDiscNameB[0]) return;
  const char* slash = std::strrchr(ui.statusDiscNameB, '/');
  const char* name = slash ? slash + 1 : ui.statusDiscNameB;
  // Two blanks, then the counter or "B=" and the name, cut to what the tail holds.
  char part[kBannerLineSize];
  if (counter[0]) {
    // Two blanks and 26 characters fill the 28 of the tail; the precision cuts a longer counter
    // and the width pads a shorter one.
    std::snprintf(part, sizeof part, "  %-*.*s", tail - 2, tail - 2, counter);
  } else {
    std::snprintf(part, sizeof part, "  B=%-*.*s", tail - 4, tail - 4, name);
  }
  std::memcpy(out + kBannerTextLength, part, tail);
}

void refreshBannerLine(Cpc& c) {
  UiState& ui = sessionOf(c).ui;
  char line[kBannerLineSize + kSpeedIndicatorSize];
  formatBannerLine(c, line);
  // The indicator fills its 10 bytes, padding and zero included, so the memcmp below never meets
  // uninitialised ones.
  formatSpeedIndicator(c, line + kBannerLineSize);
  if (std::memcmp(line, ui.shown, sizeof line) == 0) return;
  std::memcpy(ui.shown, line, sizeof line);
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

void showStatusMessage(UiState& ui, const char* text) {
  std::snprintf(ui.statusMessage.text, sizeof ui.statusMessage.text, "%s", text);
  ui.statusMessage.framesLeft = kStatusMessageFrames;
  redrawStatusArea();
}

void clearStatusMessage(UiState& ui) { ui.statusMessage = {}; }

void advanceStatusMessage(UiState& ui) {
  // An idle count stays at 0; only the step from 1 to 0 redraws, when formatDiscLine has the disc
  // or folder back.
  if (ui.statusMessage.framesLeft == 0 || --ui.statusMessage.framesLeft != 0) return;
  redrawStatusArea();
}

void formatDiscLine(const Session& s, char* out) {
  const UiState& ui = s.ui;
  if (ui.statusMessage.framesLeft) {
    std::snprintf(out, kDiscLineSize, "%-80s", ui.statusMessage.text);
  } else if (s.pcDrive.enabled) {
    // The table supplies the format, so each translation needs exactly one %s here.
    std::snprintf(out, kDiscLineSize, text(TextId::folderLine), s.settings.pcDriveDir);
  } else {
    std::snprintf(out, kDiscLineSize, text(TextId::discLine), ui.statusDiscName);
  }
}

// Track 5 gives "05" after the label.
void formatTrack(int track, char* out) { std::snprintf(out, kTrackTextSize, text(TextId::trackLine), track); }
