// The status area below the picture: its texts, places and colours. The host draws it
// (platform.drawStatusArea, drawTrackNumber, the disc light) with what is given here.
#pragma once
#include <cstdint>

#include "shell/settings.h"
#include "ui/ui_state.h"

struct Cpc;
struct Session;

// The client area of the main window: the picture, with the status rows below it at full size.
constexpr int kStatusAreaHeight = 24;
constexpr int kFullClientWidth = 768;
constexpr int kFullClientHeight = 544 + kStatusAreaHeight;
constexpr int kSmallClientWidth = 384;
constexpr int kSmallClientHeight = 272;

constexpr int kBannerX = 20;
constexpr int kBannerY = 544;
constexpr int kDiscLineX = 100;
constexpr int kDiscLineY = 556;
constexpr int kTrackX = 710;
constexpr int kTrackY = 544;
// How the host keyboard is read ("#KEYBOARD_MODE"), right of the banner; its texts
// (ui/texts.h) have one length, so either covers the other.
constexpr int kKeyboardModeX = 544;
constexpr int kKeyboardModeY = 544;
// The speed left of the disc line (see formatSpeedIndicator): "TURBO", the fast tape
// loading, a speed other than 100 %, or blanks.
constexpr int kTurboX = 20;
constexpr int kTurboY = 556;
constexpr char kTurboText[] = "TURBO";
constexpr char kNoTurboText[] = "     ";

// The disc light: left and top inside, right and bottom outside.
constexpr int kDiscLightLeft = 660;
constexpr int kDiscLightTop = 550;
constexpr int kDiscLightRight = 674;
constexpr int kDiscLightBottom = 556;

// 0x00RRGGBB.
constexpr uint32_t kStatusTextColour = 0x00FFFFFF;
constexpr uint32_t kStatusBackgroundColour = 0x00101010;
constexpr uint32_t kDiscLightIdleColour = 0x00400000;
constexpr uint32_t kDiscLightBusyColour = 0x00FF0000;

// The name is padded to 80 characters, so a short name covers a longer one drawn before.
constexpr int kDiscLineSize = 12 + kTextSize;
constexpr int kTrackTextSize = 24;

// The banner row: the banner text (46 characters and 28 blanks, ui/texts.h), whose blank
// tail shows the tape counter while a tape is read (see describeTapeCounter), else "B=" and
// the file name of drive B's disc once one was inserted. Always 74 characters.
void formatBannerLine(Cpc& c, char* out);
// At a frame end: the status area is drawn again when the banner row or the speed changed,
// as the tape counter moves on and the motor starts and stops a fast loading.
void refreshBannerLine(Cpc& c);

// The text of the keyboard mode in use, or the joystick one while keys move the joystick.
const char* keyboardModeIndicator(const Session& s);
// kTurboText while the session's turboMode is on, else the fast tape loading's text while it runs the
// machine unpaced, else the speed as "150 %" when it is not 100 %, else blanks; padded to 9.
void formatSpeedIndicator(const Cpc& c, char* out);

// A short message that takes the disc line's place for kStatusMessageFrames frames: a file
// the user just had written (a screen shot, a snapshot, a capture), so each gets a sign.
constexpr int kStatusMessageFrames = 150;
void showStatusMessage(UiState& ui, const char* text);
void clearStatusMessage(UiState& ui);
// Frame-end step: counts the message down and gives the line back to the disc at its end.
void advanceStatusMessage(UiState& ui);

// The message while it lasts; else "Disquette=" and the disc name, or "Repertoire=" and the
// PC drive's folder while it is on.
void formatDiscLine(const Session& s, char* out);
// "Piste:" and the track in at least two digits; the host draws it only when it is not -1.
void formatTrack(int track, char* out);
