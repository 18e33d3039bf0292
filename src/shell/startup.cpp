#include "shell/startup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bus/memory.h"
#include "capture/avi.h"
#include "capture/ym.h"
#include "bus/ports.h"
#include "host/gdb_server.h"
#include "host/traps.h"
#include "host/pc_drive.h"
#include "hostio/platform.h"
#include "media/printer_file.h"
#include "media/rom_files.h"
#include "media/tape_file.h"
#include "shell/autotype.h"
#include "shell/command_line.h"
#include "shell/machine.h"
#include "shell/main_loop.h"
#include "shell/quick_slots.h"
#include "shell/rewind.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "shell/speed_report.h"
#include "tape/cassette.h"
#include "ui/texts.h"
#include "video/render.h"

namespace {

int timerResolutionHeld = 0;

int fail(const char* message) {
  showError(message);
  if (platform.releaseDisplay) platform.releaseDisplay();
  return 0;
}

// The ROM messages name the file that could not be read on a line of their own.
int failRom(const char* message, const char* notRead) {
  char text[kTextSize + 64];
  std::snprintf(text, sizeof text, "%s\n%s", message, notRead);
  return fail(text);
}

void requestTimerResolution() {
  if (!platform.requestTimerResolution) return;
  timerResolutionHeld = platform.requestTimerResolution();
  if (!timerResolutionHeld) {
    showWarning(text(TextId::timerResolution));
  }
}

// Without a key translation it recognises, the letters of line 7 in the ROM tell an AZERTY
// keyboard ("ezsdcx") from a QWERTY one ("ewsdcx"); a ROM set that shows neither keeps the
// French keyboard.
CpcKeyboard keyboardByLetters() {
  const auto holds = [](const char* letters) {
    const uint8_t* end = lowerRom + sizeof lowerRom;
    const auto* first = reinterpret_cast<const uint8_t*>(letters);
    return std::search(static_cast<const uint8_t*>(lowerRom), end, first,
                       first + std::strlen(letters)) != end;
  };
  return holds("ewsdcx") && !holds("ezsdcx") ? CpcKeyboard::English : CpcKeyboard::French;
}

void drawStatusArea() {
  if (platform.drawStatusArea) platform.drawStatusArea();
}

}  // namespace

static_assert(kRomPathSize == kTextSize, "ROM names are settings texts");

// "#CPC_KEYBOARD" overrides what the ROMs show.
void chooseCpcKeyboard(Typing& typing, const Settings& settings) {
  constexpr CpcKeyboard kNamed[] = {CpcKeyboard::French, CpcKeyboard::English,
                                    CpcKeyboard::Spanish};
  if (settings.cpcKeyboard >= 1 && settings.cpcKeyboard <= 3) {
    useCpcKeyboard(typing, kNamed[settings.cpcKeyboard - 1]);
    return;
  }
  KeyTable table;
  CpcKeyboard keyboard;
  if (readRomKeyTable(lowerRom, sizeof lowerRom, table, keyboard)) {
    useKeyTable(typing, keyboard, table);
  } else {
    useCpcKeyboard(typing, keyboardByLetters());
  }
}

RomLoad loadRoms(Cpc& c, const Settings& settings) { return loadRomImages(c, settings.lowerRomPath, settings.upperRomPaths); }

namespace {

// The OS, BASIC and AMSDOS names the settings had: those of the model they named.
struct ModelRomNames {
  int model;
  char lower[kTextSize];
  char basic[kTextSize];
  char disc[kTextSize];
};

void exchangeModelRomNames(Settings& settings, ModelRomNames& names) {
  std::swap(names.model, settings.cpcModel);
  std::swap(names.lower, settings.lowerRomPath);
  std::swap(names.basic, settings.upperRomPaths[0]);
  std::swap(names.disc, settings.upperRomPaths[7]);
}

// The paging stays as the running program had it, over the other ROMs.
RomLoad loadModelRoms(Cpc& c, const Settings& settings) {
  const GateArray gate = c.gateArray;
  const RomLoad loaded = loadRomImages(c, settings.lowerRomPath, settings.upperRomPaths);
  c.gateArray = gate;
  rebuildMemoryMap(c);
  return loaded;
}

// The ROM names the file gives are for the model it names: another model takes its own.
// When they cannot be read the machine goes back to the model and ROMs it had.
int switchMachineModel(Cpc& c, CpcModel model) {
  Settings& settings = sessionOf(c).settings;
  ModelRomNames names = {modelSetting(model), {}, {}, {}};
  exchangeModelRomNames(settings, names);
  fillModelRomNames(settings);
  const RomLoad roms = loadModelRoms(c, settings);
  if (!roms.loaded) {
    char message[kTextSize + 64];
    std::snprintf(message, sizeof message, "%s\n%s", text(TextId::romsNotFound), roms.notRead);
    showError(message);
    exchangeModelRomNames(settings, names);
    loadModelRoms(c, settings);
    return 0;
  }
  chooseCpcKeyboard(sessionOf(c).typing, settings);
  configure(c, machineConfig(settings));
  return 1;
}

}  // namespace

RomLoad loadMultifaceRom(Cpc& c, const Settings& settings) { return loadMultifaceRomImage(c, settings.multifaceRomPath); }

int startMachine(Session& s, const char* configPath) {
  Cpc& c = s.machine;
  Settings& settings = s.settings;
  powerOnMachine(s);

  if (!readConfiguration(settings, configPath)) return fail(text(TextId::configurationNotFound));
  copySettingsToDevices(c, settings);
  const RomLoad roms = loadRoms(c, settings);
  if (!roms.loaded) return failRom(text(TextId::romsNotFound), roms.notRead);
  chooseCpcKeyboard(s.typing, settings);
  c.switchModel = switchMachineModel;
  if (settings.multifaceEnabled) {
    const RomLoad multiface = loadMultifaceRom(c, settings);
    if (!multiface.loaded) return failRom(text(TextId::multifaceRomNotFound), multiface.notRead);
  }
  if (!platform.createMainWindow || !platform.createMainWindow(s)) {
    return fail(text(TextId::windowNotCreated));
  }
  if (settings.printerEnabled) openPrinterFile(c, "print.txt");
  requestTimerResolution();
  // The bitmap converter is prepared here once the machine has one.

  installHostTrapTable(c, settings.hostTraps != 0);
  if (!settings.smallScreen) drawStatusArea();
  startAudio(c);
  drawStatusArea();
  return 1;
}

void stopMachine(Cpc& c) {
  saveDiscsAtExit(c);
  // Characters a program wrote to the PC drive and never closed still reach their file.
  closePcDriveFiles(c);
  closeTapeInput(c);
  closeTapeOutput(c);
  stopAudio();
  if (timerResolutionHeld && platform.releaseTimerResolution) platform.releaseTimerResolution();
  timerResolutionHeld = 0;
  if (sessionOf(c).settings.printerEnabled) closePrinterFile(c);
  Session& s = sessionOf(c);
  if (s.aviCapture.active) stopAviCapture(s.aviCapture);
  if (s.ymCapture.active) stopYmCapture(s.ymCapture);
  if (platform.releaseDisplay) platform.releaseDisplay();
}

int startDebugServer(Session& s, int port, const char* program) {
  std::string why;
  if (!startGdbServer(s.debugServer, port, why)) {
    std::fprintf(stderr, "%s: debug port %d: %s\n", program, port, why.c_str());
    return 0;
  }
  std::fprintf(stderr, "%s: GDB remote protocol on 127.0.0.1:%d\n", program,
               s.debugServer.port.port);
  return 1;
}

int runEmulator(Session& s, const std::vector<ProgramOption>& options, bool bench) {
  if (!startMachine(s, "CONFIG.CPC")) return 1;
  startRewind(s, s.settings.rewindSeconds, s.settings.rewindMegabytes);
  placeQuickSlots(s, "CONFIG.CPC");
  applyProgramOptions(s, options);
  if (bench) startSpeedReport(s, s.turboMode);
  runMainLoop(s, 0);
  // The exit questions wait for the user: the report ends with the last frame.
  finishSpeedReport(s);
  stopMachine(s.machine);
  const int exitStatus = s.machine.events.exitStatus;
  return exitStatus >= 0 ? exitStatus : 0;
}
