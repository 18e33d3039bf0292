// Settings from CONFIG.CPC and the CPC key names used by it.
#pragma once
#include <array>
#include <cstdint>

#include "machine/cpc_config.h"

struct Cpc;

constexpr int kTextSize = 256;
// "#SPEED": percent of the CPC's own speed.
constexpr int kLowestSpeed = 10;
constexpr int kNormalSpeed = 100;
constexpr int kHighestSpeed = 1000;
// "#RUN_AHEAD": frames the shown picture runs ahead.
constexpr int kMostFramesAhead = 2;

// A matrix position: the mask to AND into the line to press the key.
struct KeyPosition {
  uint8_t mask;
  uint8_t line;
};

// Every field holds its default until the file sets it.
struct Settings {
  int frameSkip = 0;
  int smallScreen = 0;
  int doubleLines = 0;
  int borderless = 0;
  int resolutionX = 0;
  int resolutionY = 0;
  char lowerRomPath[kTextSize] = {};
  char upperRomPaths[256][kTextSize] = {};
  int multifaceEnabled = 1;
  char multifaceRomPath[kTextSize] = {};
  char snapshotDir[kTextSize] = {};
  char tapeDir[kTextSize] = {};
  char discDir[kTextSize] = {};
  char pcDriveDir[kTextSize] = {};
  int printerEnabled = 0;
  int tapeSoundEnabled = 0;
  int wavOutputRate = 11025;
  char aviDir[kTextSize] = {};
  char ymDir[kTextSize] = {};
  int ramExpansion = 0;
  int useMonitorVbl = 0;
  // 0: host keys press the CPC key at the same place of a French keyboard; nonzero: the host's
  // characters are typed as the CPC types them, the keys without a character by place.
  int keyboardMode = 0;
  int singleSided = 0;  // drives stay single-sided whatever the image
  int crtcType = -1;    // 0 or 1: that type of CRTC; any other number the first model
  int cpcKeyboard = 0;   // the CPC's keycaps: 1 French, 2 English, 3 Spanish; 0 as the ROMs show
  // Host keyboard read by place: 0 or 1 French AZERTY, 2 US QWERTY, 3 UK QWERTY.
  int hostKeyboard = 0;
  int joystickOnKeys = 0;  // 1 the cursor keys, 2 the numeric pad move joystick 0
  int language = 0;        // the user's texts: 0 or 1 French, 2 English
  // 0: ED 00-21 are no host traps but the real Z80's no-operations, as commercial software
  // that runs them for padding needs.
  int hostTraps = 1;
  int stopOnUnknown = 0;  // 1: an ED opcode without an instruction stops for the debugger
  // 1 the 464, 2 the 664, 3 the 6128; 0 when none is named: a 6128 whose ROMs are only those
  // the file names. A named model takes its own ROMs from roms/ for those the file leaves out.
  int cpcModel = 0;
  int discInterface = 0;  // a DDI-1 on the 464: AMSDOS and the disc controller
  // The frames' pace in percent of the CPC's speed, kLowestSpeed to kHighestSpeed.
  int speed = kNormalSpeed;
  int tapeTurbo = 1;  // nonzero: unpaced while the motor runs a tape that plays
  int rewindSeconds = 60;   // the desktop keeps this many seconds of states to rewind; 0 none
  int rewindMegabytes = 64;  // the most memory those states take, in MiB
  int runAhead = 0;          // frames the picture shown runs ahead of the machine, 0 to 2
  // The CPC keys of joystick 0's directions and buttons ("#JOY_UP_KEY" ...).
  std::array<KeyPosition, 14> joystickKeys = {{
      {0xFE, 9}, {0xFD, 9}, {0xFB, 9}, {0xF7, 9}, {0xEF, 9},
      {0xDF, 9}, {0xBF, 9}, {0xFF, 15}, {0xFF, 15}, {0xFF, 15},
      {0xFF, 15}, {0xFF, 15}, {0xFF, 15}, {0xFF, 15},
  }};
};

extern const char* const KeyNameTable[80];

// Reads the settings file (CONFIG.CPC in the current directory by default); 1 if it opened
// as a text file. A folder or a file holding NUL bytes gives 0 and changes no value but the
// upper ROM names, which are emptied first. The texts take the language read; a machine
// takes the settings with copySettingsToDevices.
int readConfiguration(Settings& settings, const char* path = "CONFIG.CPC");
void lookUpKeyName(Settings& settings, int entry, const char* name);
// The machine as the settings describe it.
CpcConfig machineConfig(const Settings& settings);
// The #CPC_MODEL number of a model, and the model of a number (0 for a 6128).
int modelSetting(CpcModel model);
CpcModel settingModel(int setting);
// Fills the ROM names the settings leave empty with the named model's own ROMs in roms/: the
// OS and BASIC in the settings' language (English for the 664, whose ROMs are English only),
// and AMSDOS in slot 7 where the model has a disc interface. Nothing for no named model.
void fillModelRomNames(Settings& settings);
// The devices keep their own copy of what their cycle-by-cycle code needs; done after the
// settings are read or changed.
void copySettingsToDevices(Cpc& c, const Settings& settings);
