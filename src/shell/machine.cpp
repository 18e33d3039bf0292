/*
 * Holds the actions that the options, the user or a CPC program can ask of the emulator, each
 * joining work on the emulated machine with what surrounds it: settings, status area, messages,
 * audio and typing. Functions that get only the Cpc find its session through sessionOf. Platform
 * functions may be null, in which case that step is left out. The trap code gets its entries
 * through the table at the end.
 */
#include "shell/machine.h"

#include <sys/stat.h>

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "bus/memory.h"
#include "bus/ppi.h"
#include "capture/avi.h"
#include "disc/disc.h"
#include "disc/fdc.h"
#include "host/pc_drive.h"
#include "host/screen_traps.h"
#include "host/traps.h"
#include "hostio/platform.h"
#include "machine/cpc_config.h"
#include "media/disc_file.h"
#include "media/rom_files.h"
#include "media/screen_bmp.h"
#include "media/tape_file.h"
#include "media/zip_file.h"
#include "shell/autotype.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "snapshot/snapshot.h"
#include "sound/audio.h"
#include "sound/psg.h"
#include "tape/cassette.h"
#include "ui/status_line.h"
#include "ui/texts.h"
#include "video/crtc.h"
#include "video/render.h"
#include "z80/z80.h"

namespace {

constexpr int kScreenshotNumbers = 10000;

bool exists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

}  // namespace

int insertDisc(Cpc& c, const char* path, int drive) {
  setPcDriveEnabled(c, 0);
  UiState& ui = sessionOf(c).ui;
  char* shownName = drive == kDriveB ? ui.statusDiscNameB : ui.statusDiscName;
  char previousName[kTextSize];
  std::memcpy(previousName, shownName, kTextSize);
  std::snprintf(shownName, kTextSize, "%s", path);
  const int loaded = loadDiscImage(c, path, drive);
  // A file refused, or a choice cancelled, leaves the disc in the drive under its own name.
  if (!loaded && c.discDrives[drive].discLoaded) std::memcpy(shownName, previousName, kTextSize);
  if (platform.drawStatusArea) platform.drawStatusArea();
  return loaded;
}

int usePcDriveFolder(Cpc& c, const char* folder) {
  struct stat info;
  const int length = int(std::strlen(folder));
  if (length >= kTextSize || stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) {
    showFileError(TextId::folderNotOpened, folder);
    return 0;
  }
  // A longer path was refused above rather than cut, and the extra 1 copies the closing zero.
  // memmove also holds when folder points to pcDriveDir itself.
  std::memmove(sessionOf(c).settings.pcDriveDir, folder, size_t(length) + 1);
  switchPcDrive(c, 1);
  return 1;
}

void switchPcDrive(Cpc& c, int on) {
  setPcDriveEnabled(c, on);
  if (platform.drawStatusArea) platform.drawStatusArea();
}

int startVideoCapture(Cpc& c, const char* path) {
  Session& s = sessionOf(c);
  return s.settings.smallScreen ? startAviCapture(s.aviCapture, path, kFrameWidth / 2, kFrameHeight / 2)
                                : startAviCapture(s.aviCapture, path, kFrameWidth, kFrameHeight);
}

int saveDiscsAtExit(Cpc& c) {
  int saved = 1;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    // A failure does not stop the loop, so a later drive still gets its turn; the mark is taken
    // off, so the disc no longer counts as changed.
    if (!saveDiscIfModified(c, drive)) {
      saved = 0;
      c.discDrives[drive].discModified = 0;
    }
  }
  return saved;
}

int saveScreenshot(Cpc& c) {
  // Pictures of earlier runs stay: the number goes on from the first free name.
  char name[32];
  // A gap is filled first: with CPC_0000 and CPC_0002 taken, the picture becomes CPC_0001. A
  // picture that cannot be written ends the search at once.
  for (int number = 0; number < kScreenshotNumbers; ++number) {
    std::snprintf(name, sizeof name, "CPC_%04d.BMP", number);
    if (exists(name)) continue;
    if (!saveScreenBmp(c.frameBuffer, name)) return 0;
    char message[64];
    std::snprintf(message, sizeof message, text(TextId::screenshotSaved), name);
    showStatusMessage(sessionOf(c).ui, message);
    return 1;
  }
  showError(text(TextId::screenshotNumbersTaken));
  return 0;
}

int startAudio(Cpc& c) {
  stopAudio();
  resetAudioSynth(c);
  return platform.openAudio ? platform.openAudio(c) : 0;
}

void stopAudio() {
  if (platform.closeAudio) platform.closeAudio();
}

// Brings machine and session back to a switched-on state. Tapes are closed first, waiting text is
// dropped and turbo ends, so a tape to be played or a text to be typed has to follow this call.
// The settings reach the devices last, once powerOn has run.
void powerOnMachine(Session& s) {
  Cpc& c = s.machine;
  closeTapeInput(c);
  closeTapeOutput(c);
  powerOn(c, machineConfig(s.settings));
  setPcDriveEnabled(c, 0);
  s.screenTraps.lineOrder = 0;
  s.screenTraps.offsetHeader = 0;
  clearAutotype(s);
  clearStatusMessage(s.ui);
  resetLoopState(s);
  c.events.quitRequested = 0;
  s.turboMode = 0;
  s.hostKeyboardEnabled = 1;
  copySettingsToDevices(c, s.settings);
}

void resetMachine(Cpc& c) {
  stopAudio();
  reset(c);
  startAudio(c);
}

void useCrtcType(Cpc& c, int type) {
  Settings& settings = sessionOf(c).settings;
  // Kept in the settings too, so that powerOnMachine, which copies them to the devices, brings
  // back the same type.
  settings.crtcType = type;
  copySettingsToDevices(c, settings);
}

int useModel(Session& s, CpcModel model) {
  Cpc& c = s.machine;
  // Asking for the present model keeps the running machine as it is, without a power-on. A failed
  // switch returns before powerOnMachine clears anything of the session.
  if (model == c.model) return 1;
  if (!c.switchModel || !c.switchModel(c, model)) return 0;
  powerOnMachine(s);
  return 1;
}

void pressMultifaceButton(Cpc& c) {
  // A press while the Multiface is paged in is ignored, so it raises no second NMI.
  if (!sessionOf(c).settings.multifaceEnabled || c.gateArray.multifacePaged) return;
  c.gateArray.multifacePaged = 1;
  c.gateArray.multifaceVisible = 1;
  triggerNmi(c);
  gateArrayWrite(c, 0x89);
}

int insertTape(Cpc& c, const char* path) { return openTapeInput(c, path); }

namespace {

// The CPC's characters are the bytes of Windows-1252, which agree with Unicode from 0x20 to
// 0x7E and from 0xA0 to 0xFF; -1 for any other character.
int cpcCharacter(const unsigned char*& text) {
  // Moves text on by at least one byte, so the caller's loop ends. For é, the bytes C3 A9, the
  // code is (3 << 6) | 0x29 = 0xE9. The later bytes of a longer sequence are skipped together, so
  // € counts as one unknown character, not three.
  const unsigned first = *text++;
  if (first < 0x80) return first;
  if ((first & 0xE0) == 0xC0 && (text[0] & 0xC0) == 0x80) {
    const unsigned code = ((first & 0x1F) << 6) | (*text++ & 0x3F);
    return code >= 0xA0 ? static_cast<int>(code) : -1;
  }
  while ((*text & 0xC0) == 0x80) ++text;
  return -1;
}

}  // namespace

void typeHostText(Session& s, const char* text) {
  char typed[kAutotypeTextSize];
  size_t length = 0;
  const auto* next = reinterpret_cast<const unsigned char*>(text);
  while (*next && length + 1 < sizeof typed) {
    const int character = cpcCharacter(next);
    if (character >= 0 && s.typing.keyTable[character].line != 15) {
      typed[length++] = static_cast<char>(character);
    }
  }
  typed[length] = 0;
  if (length) appendAutotype(s, typed);
}

void switchJoystickOnKeys(Cpc& c) {
  Session& s = sessionOf(c);
  Settings& settings = s.settings;
  if (settings.joystickOnKeys) {
    s.lastJoystickOnKeys = settings.joystickOnKeys;
    settings.joystickOnKeys = 0;
  } else {
    settings.joystickOnKeys = s.lastJoystickOnKeys;
  }
  // Keys held across the switch would stay down in the matrix.
  constexpr int kJoystickKeyEntries = 6;
  for (int entry = 0; entry < kJoystickKeyEntries; ++entry) {
    const KeyPosition key = settings.joystickKeys[entry];
    // A set bit is a key that is up, and the mask is 0 at the key's own bit: 0xFE sets bit 0 and
    // lets that key go, while 0xFF changes nothing.
    c.keyboardMatrix[key.line & 0x0F] |= static_cast<uint8_t>(~key.mask);
  }
}

// A keycap press holds no CONTROL of its own, so the characters typed with it give no key.
KeyPosition keyForCharacter(const Typing& typing, unsigned char character, int& shift) {
  const AutotypeKey& key = typing.keyTable[character];
  shift = key.shift;
  if (key.control) return {0xFF, 15};
  return {key.mask, key.line};
}

int openFileByType(Cpc& c, const char* path) {
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  // A dot before the last slash belongs to a folder: discs.old/game has no extension and is
  // refused below.
  const char* extension = dot && (!slash || dot > slash) ? dot : "";
  if (strcasecmp(extension, ".dsk") == 0) return insertDisc(c, path);
  if (strcasecmp(extension, ".sna") == 0) return loadSnapshot(c, path);
  if (strcasecmp(extension, ".zip") == 0) {
    MediumKind kind;
    if (!firstZipMediumKind(path, kind)) return 0;
    if (kind == MediumKind::disc) return insertDisc(c, path);
    return kind == MediumKind::snapshot ? loadSnapshot(c, path) : insertTape(c, path);
  }
  constexpr const char* kTapeExtensions[] = {".wav", ".cdt", ".tzx", ".csw"};
  for (const char* tape : kTapeExtensions) {
    if (strcasecmp(extension, tape) == 0) return insertTape(c, path);
  }
  showFileError(TextId::notAnInputFile, path);
  return 0;
}

int recordTape(Cpc& c, const char* path) { return openTapeOutput(c, path); }

// Given by position, so the order must follow the fields of TrapVerbs.
const TrapVerbs trapVerbs = {insertDisc, startVideoCapture, usePcDriveFolder, switchPcDrive};
