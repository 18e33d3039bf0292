// The main window of the desktop host: the picture, the status area, the debugger lines and
// the window's messages.
#pragma once
#include <cstdint>

struct SDL_Window;
struct Cpc;
struct Session;
struct Settings;

extern SDL_Window* sdlMainWindow;  // null until created and after release

// The window shows the session it is opened for, and its keys go to that session, until it
// is released.
int createSdlWindow(Session& session);
void releaseSdlWindow();
void presentSdlFrame();
void drawSdlStatusArea();
void drawSdlTrackNumber(int track);
void drawSdlDiscLed(int busy);
// The debugger's panel over the picture, or the picture when the panel is put aside, and the
// two debugger lines.
void drawSdlDebugger(Cpc& c);
// While the machine is stopped in the full-size window, the debugger takes the keys.
bool sdlDebuggerHasFocus();
void dispatchSdlMessage();
void resizeSdlWindow(int width, int height);
void minimiseSdlWindow();
// Full screen at the desktop's resolution and back; the borderless window stays as it is.
void toggleSdlFullScreen();
int sdlInVerticalBlank();
// Shows the window's pixels again after something covered them.
void repaintSdlWindow();
// The window was asked to close: the loop ends; the window stays shown through the exit
// questions and goes away with the display.
void closeSdlWindow();
// After a modal window of ours: the main window takes the keyboard back, also where no window
// manager hands it over.
void takeBackSdlFocus();
// Where a window owned by the main window opens: offset from the main window's top-left
// corner, or at (35, 35) when there is no main window.
void placeOwnedWindow(int offsetX, int offsetY, int* x, int* y);
// The settings of the session the window is open for.
const Settings& sdlWindowSettings();
