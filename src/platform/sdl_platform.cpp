#include "platform/sdl_platform.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <thread>

#include "hostio/platform.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_bitmap.h"
#include "platform/sdl_dialogs.h"
#include "platform/sdl_help.h"
#include "platform/sdl_window.h"

namespace {

constexpr int kJoystickCount = 2;
constexpr int kAxisOffset = 32768;  // SDL axes run from -32768 to 32767
constexpr int kButtonBits = 32;

SDL_Joystick* joysticks[kJoystickCount] = {};
uint64_t lastJoystickUpdate = 0;  // the host millisecond of the last update

uint32_t sdlMilliseconds() { return SDL_GetTicks(); }

void sleepSdl(int milliseconds) {
  if (milliseconds > 0) {
    SDL_Delay(static_cast<Uint32>(milliseconds));
  } else {
    std::this_thread::yield();
  }
}

int createMainWindow(Session& session) {
  if (!createSdlWindow(session)) {
    // Without a display the French message box cannot show either: say why on stderr.
    std::fprintf(stderr, "vireon: cannot open a window: %s\n", SDL_GetError());
    return 0;
  }
  // Joysticks are optional: without the subsystem none is ever present.
  SDL_InitSubSystem(SDL_INIT_JOYSTICK);
  return 1;
}

void releaseDisplay() {
  for (SDL_Joystick*& joystick : joysticks) {
    if (joystick) SDL_JoystickClose(joystick);
    joystick = nullptr;
  }
  releaseSdlWindow();
}

// Host joystick 0 or 1, opened when it appears and forgotten when it goes. The joysticks are
// read from their devices at most once a millisecond: each update is a round of system calls,
// and in turbo frames end many times faster than that.
int readSdlJoystick(int index, int* x, int* y, unsigned* buttons) {
  if (index < 0 || index >= kJoystickCount || !SDL_WasInit(SDL_INIT_JOYSTICK)) return 0;
  const uint64_t now = SDL_GetTicks64();
  if (now != lastJoystickUpdate) {
    lastJoystickUpdate = now;
    SDL_JoystickUpdate();
  }
  SDL_Joystick*& joystick = joysticks[index];
  if (joystick && !SDL_JoystickGetAttached(joystick)) {
    SDL_JoystickClose(joystick);
    joystick = nullptr;
  }
  if (!joystick) {
    if (index >= SDL_NumJoysticks()) return 0;
    joystick = SDL_JoystickOpen(index);
    if (!joystick) return 0;
  }
  *x = SDL_JoystickGetAxis(joystick, 0) + kAxisOffset;
  *y = SDL_JoystickGetAxis(joystick, 1) + kAxisOffset;
  unsigned bits = 0;
  const int count = SDL_JoystickNumButtons(joystick);
  for (int b = 0; b < count && b < kButtonBits; ++b) {
    if (SDL_JoystickGetButton(joystick, b)) bits |= 1u << b;
  }
  *buttons = bits;
  return 1;
}

}  // namespace

void installSdlPlatform() {
  platform = {};
  platform.showError = showSdlError;
  platform.showWarning = showSdlWarning;
  platform.showMessage = showSdlMessage;
  platform.createMainWindow = createMainWindow;
  platform.releaseDisplay = releaseDisplay;
  platform.presentFrame = presentSdlFrame;
  platform.drawStatusArea = drawSdlStatusArea;
  platform.drawTrackNumber = drawSdlTrackNumber;
  platform.drawDiscLed = drawSdlDiscLed;
  platform.drawDebugger = drawSdlDebugger;
  platform.dispatchMessage = dispatchSdlMessage;
  platform.milliseconds = sdlMilliseconds;
  platform.sleepMilliseconds = sleepSdl;
  // Sleeps here are fine-grained already: no timer resolution to ask for.
  platform.inVerticalBlank = sdlInVerticalBlank;
  platform.openAudio = openSdlAudio;
  platform.closeAudio = closeSdlAudio;
  platform.resizeWindow = resizeSdlWindow;
  platform.minimiseWindow = minimiseSdlWindow;
  platform.toggleFullScreen = toggleSdlFullScreen;
  platform.showHelpWindow = showSdlHelpWindow;
  platform.askYesNo = askSdlYesNo;
  platform.chooseFromList = chooseSdlFromList;
  platform.chooseFile = chooseSdlFile;
  platform.chooseFolder = chooseSdlFolder;
  platform.chooseAviCodec = chooseSdlAviCodec;
  platform.askTapeCounter = askSdlTapeCounter;
  platform.readJoystick = readSdlJoystick;
  platform.loadBitmap = loadSdlBitmap;
}

void shutdownSdlPlatform() {
  closeSdlAudio();
  releaseDisplay();
  if (TTF_WasInit()) TTF_Quit();
  SDL_Quit();
}
