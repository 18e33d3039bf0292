// Settings from CONFIG.CPC and the CPC key names used by it.
#pragma once
#include <cstdint>

constexpr int kTextSize = 256;

struct Settings {
  int frameSkip;
  int smallScreen;
  int doubleLines;
  int borderless;
  int resolutionX;
  int resolutionY;
  char lowerRomPath[kTextSize];
  char upperRomPaths[256][kTextSize];
  int multifaceEnabled;
  char multifaceRomPath[kTextSize];
  char snapshotDir[kTextSize];
  char tapeDir[kTextSize];
  char discDir[kTextSize];
  char pcDriveDir[kTextSize];
  int printerEnabled;
  int tapeSoundEnabled;
  int wavOutputRate;
  char aviDir[kTextSize];
  char ymDir[kTextSize];
  int ramExpansion;
  int useMonitorVbl;
};
extern Settings settings;

// A matrix position: the mask to AND into the line to press the key.
struct KeyPosition {
  uint8_t mask;
  uint8_t line;
};
extern KeyPosition JoystickKeyMap[14];
extern const char* const KeyNameTable[80];

// Reads the settings file (CONFIG.CPC in the current directory by default); 1 if it opened.
int readConfiguration(const char* path = "CONFIG.CPC");
void lookUpKeyName(int entry, const char* name);
