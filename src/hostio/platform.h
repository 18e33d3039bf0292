// What the emulated machine asks of the host. The SDL desktop and the headless runner each
// install their own operations; an operation left null is absent on that host.
#pragma once
#include <cstdint>
#include <vector>

#include "ui/texts.h"

struct AviCodec;
struct Cpc;
// One run of the emulator (shell/session.h): a window is opened for one.
struct Session;

// The most items a list question offers.
constexpr int kListChoices = 8;

struct Platform {
  void (*showError)(const char* text);    // "Emulateur CPC - Erreur", warning icon
  void (*showWarning)(const char* text);  // no owner, the host's default caption
  // A report with an OK button, owned by the main window.
  void (*showMessage)(const char* title, const char* text);

  // The window of the session, with the frame buffer and renderer of its machine; 1 on
  // success.
  int (*createMainWindow)(Session& session);
  // Frees whatever createMainWindow made, also when it stopped half way.
  void (*releaseDisplay)();
  void (*presentFrame)();
  void (*drawStatusArea)();
  void (*drawTrackNumber)(int track);
  // The disc light, lit while the disc controller runs a command; told after every access to
  // the controller, so it draws only a change.
  void (*drawDiscLed)(int busy);
  // Draws the debugger lines (ui/debugger.h) of the stopped machine, once per stop and after
  // each step.
  void (*drawDebugger)(Cpc& c);

  // Retrieves and dispatches at most one pending window message without waiting.
  void (*dispatchMessage)();

  // Host clock in milliseconds (wraps modulo 2^32) and a sleep of whole milliseconds,
  // 0 meaning: give up the rest of the time slice. Without a clock no pacing is done.
  uint32_t (*milliseconds)();
  void (*sleepMilliseconds)(int milliseconds);
  // Hosts whose sleeps are coarse ask for a 1 ms timer resolution; 1 if granted.
  int (*requestTimerResolution)();
  void (*releaseTimerResolution)();
  // 1 while the host monitor is in its vertical blank ("#USE_PC_VBL").
  int (*inVerticalBlank)();

  // The host's audio output, fed from refillAudioBuffer of the machine; 1 when it runs.
  int (*openAudio)(Cpc& c);
  void (*closeAudio)();

  // The window: client size in pixels, minimising, the modal help window.
  void (*resizeWindow)(int width, int height);
  void (*minimiseWindow)();
  // Between the window and full screen at the desktop's resolution, the picture scaled alike.
  void (*toggleFullScreen)();
  void (*showHelpWindow)();
  // A modal Yes/No question owned by the main window, the emulation paused while it is open;
  // 1 for Yes. Every program answers it: without an answer a modified disc is not saved.
  int (*askYesNo)(const char* text, const char* caption);
  // A modal question owned by the main window with one button for each item (at most
  // kListChoices) and one to cancel: the index of the item chosen, -1 when cancelled.
  int (*chooseFromList)(const char* title, const char* question, const char* const* items,
                        int count);
  // Modal file dialog: one filter (description, patterns such as "*.DSK" or
  // "*.WAV;*.CDT", the first giving a saved name its default extension), the start
  // directory, the initial name in path; 1 with the chosen path in path (256 bytes) when
  // the user confirms, 0 when cancelled.
  int (*chooseFile)(const char* description, const char* pattern, const char* directory,
                    char* path, int save);
  // The modal folder dialog of the PC drive, showing only folders, started in the folder in
  // path (256 bytes); 1 with the chosen folder in path, 0 when cancelled.
  int (*chooseFolder)(char* path);
  // The modal tape counter: shows seconds, returns the number typed and confirmed with
  // "Valider" (read as atoi reads it), or -1 when the window is closed otherwise.
  int (*askTapeCounter)(int seconds);
  // The video encoder for a capture, from the codecs offered; *chosen holds the one to offer
  // first and receives the choice. 0 when cancelled.
  int (*chooseAviCodec)(const AviCodec* codecs, int count, int* chosen);
  // Host joystick 0 or 1: axes 0..65535 and button bits; 0 when it is absent.
  int (*readJoystick)(int index, int* x, int* y, unsigned* buttons);
  // A BMP picture file as pixels 0x00RRGGBB, top line first, width x height of them; 0 when
  // the file cannot be read as one. Absent where the host has no bitmap reader.
  int (*loadBitmap)(const char* path, std::vector<uint32_t>* pixels, int* width, int* height);
};
extern Platform platform;

// Shows an error through the installed platform, or on stderr when none is installed.
void showError(const char* text);
// Shows a warning through the installed platform, or on stderr when none is installed.
void showWarning(const char* text);
// Shows the table's text in the user's language as an error, formatted with the values after it.
void showError(TextId format, ...);
// Shows an error whose text names the file with one %s, such as TextId::readError.
void showFileError(TextId format, const char* path);
// The same message with why it failed on a line of its own, such as
// "Impossible de créer le fichier x.sna.\nA FIFO, not a regular file".
void showFileFailure(TextId format, const char* path, const char* reason);
// A report with an OK button (on stderr without a host that shows one), its title and text
// from the table, the text formatted with the values after it.
void showReport(TextId title, TextId format, ...);
