/*
 * Turns a released host key into an emulator action: handleFunctionKey picks a helper by key and
 * SHIFT, and the helper changes the machine, the session or the window. The file actions share one
 * path: chooseFile fills a local buffer and the helper acts on it only when a file was chosen,
 * while the matching settings directory field remembers the choice for the next dialog. Host
 * dialogs run between stopAudio and startAudio, so a new one needs both calls on each way out.
 * Platform hooks are optional and are tested before they are called.
 */
#include "ui/function_keys.h"

#include <cstdio>
#include <cstring>

#include "bus/memory.h"
#include "capture/avi.h"
#include "capture/ym.h"
#include "host/pc_drive.h"
#include "hostio/platform.h"
#include "media/tape_file.h"
#include "media/zip_file.h"
#include "shell/machine.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "snapshot/snapshot.h"
#include "tape/cassette.h"
#include "ui/speed.h"
#include "ui/virtual_keys.h"
#include "ui/status_line.h"
#include "ui/texts.h"
#include "video/crtc.h"
#include "video/render.h"
#include "z80/z80.h"

namespace {

void drawStatusArea() {
  if (platform.drawStatusArea) platform.drawStatusArea();
}

void showHelp(Cpc& c) {
  stopAudio();
  if (platform.showHelpWindow) platform.showHelpWindow();
  startAudio(c);
}

// The stop is cleared before the window changes size because toggleDebuggerStop does nothing in
// the small window, so a stop carried into it could not be released with F6. A borderless window
// keeps its size and only resumes.
void leaveStopAndResize(Cpc& c) {
  Settings& settings = sessionOf(c).settings;
  c.emulationStopped = 0;
  c.singleStepRequest = 1;
  if (!settings.borderless) toggleWindowSize(c);
}

void toggleDebuggerStop(Cpc& c) {
  Settings& settings = sessionOf(c).settings;
  // The debugger is drawn below the picture, outside the small window.
  if (settings.smallScreen) return;
  c.emulationStopped = !c.emulationStopped;
  // Set in both directions, on stopping as well as on resuming.
  c.singleStepRequest = 1;
  // Stopped by the key, by no breakpoint.
  if (c.emulationStopped) c.breakpoints.hit = BreakHit{};
  if (!c.emulationStopped) drawStatusArea();
}

void minimiseWindow() {
  if (platform.minimiseWindow) platform.minimiseWindow();
}

void toggleFullScreen() {
  if (platform.toggleFullScreen) platform.toggleFullScreen();
}

void toggleTurbo(Cpc& c) {
  int& turboMode = sessionOf(c).turboMode;
  turboMode = !turboMode;
  drawStatusArea();
}

// The direction is -1 for one step down and 1 for one step up; nextSpeedStep decides which speed
// follows the current one.
void stepSpeed(Cpc& c, int direction) {
  Settings& settings = sessionOf(c).settings;
  settings.speed = nextSpeedStep(settings.speed, direction);
  drawStatusArea();
}

void chooseAndLoadSnapshot(Cpc& c) {
  Settings& settings = sessionOf(c).settings;
  char path[kTextSize];
  if (chooseFile(c, "Snapshot files (*.SNA, *.ZIP)", "*.SNA;*.ZIP", settings.snapshotDir, "", 0,
                 path)) {
    // A named object, so it lives to the end of the block and covers the load; an unnamed
    // temporary would be gone before loadSnapshot ran.
    const ArchiveChoiceAsked asked(sessionOf(c).media);
    loadSnapshot(c, path);
  }
}

// The file a key just had written or closed, named in the status line.
void tellFile(Cpc& c, const char* what, const char* path) {
  // Only the part after the last slash is shown: "/snaps/game.sna" becomes "game.sna", and a path
  // without a slash is shown whole. snprintf cuts a text that is too long for the buffer.
  const char* slash = std::strrchr(path, '/');
  char message[kTextSize + 32];
  std::snprintf(message, sizeof message, "%s %s", what, slash ? slash + 1 : path);
  showStatusMessage(sessionOf(c).ui, message);
}

void chooseAndSaveSnapshot(Cpc& c) {
  Settings& settings = sessionOf(c).settings;
  char path[kTextSize];
  // The message needs both a chosen file and a successful save. The directory field already holds
  // the chosen path by then, even when the save fails.
  if (chooseFile(c, "Snapshot files (*.SNA)", "*.SNA", settings.snapshotDir, "", 1, path) &&
      saveSnapshot(c, path)) {
    tellFile(c, text(TextId::snapshotSaved), path);
  }
}

// The picture's size decides the video's: the whole frame buffer or its small quarter.
void toggleVideoCapture(Cpc& c) {
  Settings& settings = sessionOf(c).settings;
  if (sessionOf(c).aviCapture.active) {
    stopAviCapture(sessionOf(c).aviCapture);
    // The local path of the starting call is long gone, but chooseFile left the full path in
    // aviDir, which is where the file name comes from here.
    tellFile(c, text(TextId::videoCaptureEnded), settings.aviDir);
    return;
  }
  char path[kTextSize];
  if (chooseFile(c, "AVI files (*.AVI)", "*.AVI", settings.aviDir, "", 1, path) &&
      startVideoCapture(c, path)) {
    tellFile(c, text(TextId::videoCaptureStarted), path);
  }
}

void chooseAndInsertDisc(Cpc& c, int drive) {
  Settings& settings = sessionOf(c).settings;
  const UiState& ui = sessionOf(c).ui;
  // The name of the disc shown for this drive is offered as the dialog's initial name.
  const char* shownName = drive == kDriveB ? ui.statusDiscNameB : ui.statusDiscName;
  char path[kTextSize];
  if (chooseFile(c, "DSK files (*.DSK, *.ZIP)", "*.DSK;*.ZIP", settings.discDir, shownName, 0,
                 path)) {
    const ArchiveChoiceAsked asked(sessionOf(c).media);
    insertDisc(c, path, drive);
  } else {
    drawStatusArea();
  }
}

void chooseAndInsertTape(Cpc& c) {
  Settings& settings = sessionOf(c).settings;
  char path[kTextSize];
  if (chooseFile(c, "Tape files (*.WAV, *.CDT, *.TZX, *.CSW, *.ZIP)",
                 "*.WAV;*.CDT;*.TZX;*.CSW;*.ZIP", settings.tapeDir, "", 0, path)) {
    const ArchiveChoiceAsked asked(sessionOf(c).media);
    insertTape(c, path);
  }
}

// F11 starts a recording, and stops the one under way: its file takes its name at once.
void chooseAndRecordTape(Cpc& c) {
  Settings& settings = sessionOf(c).settings;
  // A nonzero period means that a recording is under way, so this press closes it and opens no
  // dialog.
  if (c.cassette.tapeOutputPeriod) {
    closeTapeOutput(c);
    return;
  }
  char path[kTextSize];
  if (chooseFile(c, "WAV files (*.WAV)", "*.WAV", settings.tapeDir, "", 1, path)) recordTape(c, path);
}

void windTapeFromCounter(Cpc& c) {
  stopAudio();
  const int position = getTapePosition(c);
  // A position of -1 skips the question, but the sound still has to be started again below.
  if (position != -1 && platform.askTapeCounter) {
    const int wanted = platform.askTapeCounter(position);
    // A negative answer leaves the tape where it is; 0 is a valid position.
    if (wanted >= 0) setTapePosition(c, wanted);
  }
  startAudio(c);
}

void toggleMusicCapture(Cpc& c) {
  Settings& settings = sessionOf(c).settings;
  if (sessionOf(c).ymCapture.active) {
    stopYmCapture(sessionOf(c).ymCapture);
    tellFile(c, "Capture musique finie :", settings.ymDir);
    return;
  }
  char path[kTextSize];
  if (chooseFile(c, "YM files (*.YM)", "*.YM", settings.ymDir, "", 1, path) &&
      startYmCapture(sessionOf(c).ymCapture, path)) {
    tellFile(c, "Capture musique :", path);
  }
}

// The drive's files are closed before the dialog opens; cancelling switches the drive off.
void choosePcDriveFolder(Cpc& c) {
  Settings& settings = sessionOf(c).settings;
  closePcDriveFiles(c);
  stopAudio();
  char path[kTextSize];
  std::snprintf(path, sizeof path, "%s", settings.pcDriveDir);
  // The buffer goes in holding the current folder and comes back holding the chosen one. Without a
  // folder dialog the result is 0, the same as a cancel.
  const int chosen = platform.chooseFolder && platform.chooseFolder(path);
  startAudio(c);
  // A folder that usePcDriveFolder refuses also switches the drive off.
  if (!chosen || !usePcDriveFolder(c, path)) switchPcDrive(c, 0);
}

}  // namespace

void handleFunctionKey(Cpc& c, int shift, int virtualKey) {
  switch (virtualKey) {
    case kVkSpace:
      c.singleStepRequest = 1;
      break;
    // The speed steps down at the row's first key and up at its last.
    case kVkF1:
      if (shift) {
        stepSpeed(c, -1);
      } else {
        showHelp(c);
      }
      break;
    case kVkF2:
      if (shift) {
        saveScreenshot(c);
      } else {
        toggleTurbo(c);
      }
      break;
    case kVkF3:
      if (shift) {
        leaveStopAndResize(c);
      } else {
        pressMultifaceButton(c);
      }
      break;
    case kVkF4:
      if (shift) {
        // Steps through 0, 1, 2, 3 and back to 0: (3 + 1) & 3 is 0.
        c.gateArray.monitorType = (c.gateArray.monitorType + 1) & 3;
      } else {
        chooseAndLoadSnapshot(c);
      }
      break;
    case kVkF5:
      if (shift) {
        toggleMusicCapture(c);
      } else {
        chooseAndSaveSnapshot(c);
      }
      break;
    case kVkF6:
      if (shift) {
        minimiseWindow();
      } else {
        toggleDebuggerStop(c);
      }
      break;
    case kVkF7:
      if (!shift) chooseAndInsertDisc(c, kDriveA);
      break;
    // Every F key, alone or with SHIFT, has its use or is kept idle: Insert serves drive B.
    case kVkInsert:
      chooseAndInsertDisc(c, kDriveB);
      break;
    case kVkF8:
      if (!shift) resetMachine(c);
      break;
    case kVkF9:
      if (shift) {
        windTapeFromCounter(c);
      } else {
        chooseAndInsertTape(c);
      }
      break;
    case kVkF10:
      if (shift) {
        switchJoystickOnKeys(c);
        drawStatusArea();
      } else {
        toggleFullScreen();
      }
      break;
    case kVkF11:
      if (shift) {
        toggleVideoCapture(c);
      } else {
        chooseAndRecordTape(c);
      }
      break;
    case kVkF12:
      if (shift) {
        stepSpeed(c, 1);
      } else {
        choosePcDriveFolder(c);
      }
      break;
    default:
      break;
  }
}

void cleanDirectoryField(char* directoryField) {
  // The search starts at the second character, so a leading "." alone does not count; the test for
  // an empty field keeps it from reading past the terminator.
  char* dot = directoryField[0] ? std::strchr(directoryField + 1, '.') : nullptr;
  if (!dot) return;
  // Erases backwards from the dot and keeps the slash: "/discs/game.dsk" becomes "/discs/". With
  // no slash before the dot the field ends up empty.
  for (char* p = dot; p >= directoryField && *p != '/'; --p) *p = '\0';
}

int chooseFile(Cpc& c, const char* description, const char* pattern, char* directoryField,
               const char* initialName, int save, char* path) {
  // Must come before the dialog, since after an earlier choice the field holds a whole file path
  // and the dialog expects a directory.
  cleanDirectoryField(directoryField);
  std::snprintf(path, kTextSize, "%s", initialName);
  stopAudio();
  int chosen = 0;
  if (platform.chooseFile) {
    chosen = platform.chooseFile(description, pattern, directoryField, path, save);
  }
  if (chosen) {
    // The whole path is kept, not just its directory; the next call's cleaning shortens it. After
    // a cancel the field stays as the cleaning left it.
    std::snprintf(directoryField, kTextSize, "%s", path);
  } else {
    path[0] = '\0';
  }
  startAudio(c);
  return chosen;
}

void toggleWindowSize(Cpc& c) {
  Settings& settings = sessionOf(c).settings;
  const int small = !settings.smallScreen;
  settings.smallScreen = small;
  c.debuggerPresent = !small;
  // The picture size and the client size are separate values: in the large layout the window takes
  // the full client size, while in the small one both are the same.
  settings.resolutionX = small ? kSmallClientWidth : kFrameWidth;
  settings.resolutionY = small ? kSmallClientHeight : kFrameHeight;
  // Uses the smallScreen value stored above, so the setting has to change first.
  installRenderer(c, settings.smallScreen, settings.doubleLines);
  clearFrameBuffer(c);
  if (platform.resizeWindow) {
    platform.resizeWindow(small ? kSmallClientWidth : kFullClientWidth,
                          small ? kSmallClientHeight : kFullClientHeight);
  }
  if (!small) drawStatusArea();
}
