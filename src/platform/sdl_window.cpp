#include "platform/sdl_window.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "disc/fdc.h"
#include "media/zip_file.h"
#include "platform/sdl_keys.h"
#include "platform/sdl_text.h"
#include "shell/machine.h"
#include "shell/quick_slots.h"
#include "shell/rewind.h"
#include "shell/run_ahead.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "shell/speed_report.h"
#include "ui/debugger.h"
#include "ui/debugger_panel.h"
#include "ui/display_modes.h"
#include "ui/keymap.h"
#include "ui/speed.h"
#include "ui/status_line.h"
#include "video/render.h"
#include "z80/z80.h"

SDL_Window* sdlMainWindow = nullptr;

namespace {

constexpr char kWindowTitle[] = "Vireon - Version 0.1an (Build May 14 2007)";
constexpr int kDefaultRefreshRate = 60;
// The part of each refresh period taken as the monitor's vertical blank.
constexpr uint64_t kBlankFraction = 20;

// Where the picture and the status area sit in the window: the picture at a whole multiple
// of its size, as large as fits with the status area at its own size below it, the two
// centred together on black. Status coordinates are those of the unscaled window, whose
// picture ends at row 544: they are moved with the picture's bottom-left corner.
struct Layout {
  int scale;
  int left;       // the picture's left edge, and the status area's
  int top;        // the picture's top edge
  int statusTop;  // the first row below the picture
};

struct WindowState {
  Session* session;      // the run the window was opened for
  SDL_Surface* picture;  // the frame buffer turned top-down, the source of every copy
  SDL_Surface* panel;    // the debugger's panel at the picture's own size, scaled as it is
  TTF_Font* statusFont;
  int drawnTrack;        // the track drawSdlTrackNumber drew last
  int drawnLight;        // 1 bright, 0 idle, -1 not drawn since the window changed
  int lightPending;      // the light changed since the window last showed it
  int refreshRate;       // of the display the window is on
  uint64_t lastBlank;    // the refresh period whose blank was reported last
  uint64_t lastTurboPicture;  // the refresh period of the last picture shown in turbo
  uint64_t lastPump;     // the host millisecond in which the window system was last asked
  int debuggerText;      // text input switched on for the debugger's keys
  uint8_t debuggerKeys[SDL_NUM_SCANCODES];  // went down to the debugger: their release is its
};
WindowState window = {};

SDL_Surface* windowSurface() {
  return sdlMainWindow ? SDL_GetWindowSurface(sdlMainWindow) : nullptr;
}

int pictureWidth() { return window.session->settings.smallScreen ? kSmallClientWidth : kFrameWidth; }
int pictureHeight() { return window.session->settings.smallScreen ? kSmallClientHeight : kFrameHeight; }
int statusHeight() { return window.session->settings.smallScreen ? 0 : kStatusAreaHeight; }

// Borderless windows keep their stretched picture at the top-left corner. The window
// surface has the drawable's size in pixels, also on a high-density display.
Layout layoutFor(const SDL_Surface* surface) {
  if (window.session->settings.borderless) return {1, 0, 0, kFrameHeight};
  const int width = pictureWidth();
  const int height = pictureHeight();
  const int below = statusHeight();
  const int scale =
      std::max(1, std::min(surface->w / width, (surface->h - below) / height));
  const int left = std::max(0, (surface->w - width * scale) / 2);
  const int top = std::max(0, (surface->h - height * scale - below) / 2);
  return {scale, left, top, top + height * scale};
}

SDL_Rect placed(const Layout& layout, SDL_Rect rect) {
  return {layout.left + rect.x, layout.statusTop + rect.y - kFrameHeight, rect.w, rect.h};
}

void fillRect(SDL_Surface* surface, SDL_Rect rect, uint32_t rgb) {
  SDL_FillRect(surface, &rect,
               SDL_MapRGB(surface->format, static_cast<Uint8>(rgb >> 16),
                          static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb)));
}

// Hands the changed rectangles, clipped to the window, to the window system.
void showRects(SDL_Surface* surface, const SDL_Rect* rects, int count) {
  const SDL_Rect bounds = {0, 0, surface->w, surface->h};
  SDL_Rect clipped[2];
  int shown = 0;
  for (int i = 0; i < count && shown < 2; ++i) {
    if (SDL_IntersectRect(&rects[i], &bounds, &clipped[shown])) ++shown;
  }
  if (shown) SDL_UpdateWindowSurfaceRects(sdlMainWindow, clipped, shown);
}

constexpr SDL_Rect kLightRect = {kDiscLightLeft, kDiscLightTop,
                                 kDiscLightRight - kDiscLightLeft,
                                 kDiscLightBottom - kDiscLightTop};
constexpr SDL_Rect kStatusRect = {0, kBannerY, kFullClientWidth, kStatusAreaHeight};

void drawLight(SDL_Surface* surface, int busy) {
  fillRect(surface, placed(layoutFor(surface), kLightRect),
           busy ? kDiscLightBusyColour : kDiscLightIdleColour);
  window.drawnLight = busy;
}

void showPendingLight(SDL_Surface* surface) {
  if (!window.lightPending) return;
  window.lightPending = 0;
  const SDL_Rect light = placed(layoutFor(surface), kLightRect);
  showRects(surface, &light, 1);
}

// Texts stay inside the status area, as they stay inside the window of its own size.
void drawStatusText(SDL_Surface* surface, int x, int y, const char* text) {
  const Layout layout = layoutFor(surface);
  const SDL_Rect place = placed(layout, {x, y, 0, 0});
  const SDL_Rect area = placed(layout, kStatusRect);
  SDL_SetClipRect(surface, window.session->settings.borderless ? nullptr : &area);
  drawText(surface, window.statusFont, place.x, place.y, text, kStatusTextColour,
           kStatusBackgroundColour);
  SDL_SetClipRect(surface, nullptr);
}

void showStatusArea(SDL_Surface* surface) {
  const SDL_Rect status = placed(layoutFor(surface), kStatusRect);
  showRects(surface, &status, 1);
}

void drawTrack(SDL_Surface* surface, int track) {
  char text[kTrackTextSize];
  formatTrack(track, text);
  drawStatusText(surface, kTrackX, kTrackY, text);
}

// Whatever the window showed is gone with a new size: black around the picture, the status
// area's background below it.
void clearWindow() {
  SDL_Surface* surface = windowSurface();
  if (!surface) return;
  const SDL_Rect whole = {0, 0, surface->w, surface->h};
  if (window.session->settings.borderless) {
    fillRect(surface, whole, kStatusBackgroundColour);
  } else {
    fillRect(surface, whole, 0);
    if (!window.session->settings.smallScreen) {
      fillRect(surface, placed(layoutFor(surface), kStatusRect), kStatusBackgroundColour);
    }
  }
  window.drawnLight = -1;
  window.lightPending = 0;
}

// Rows of 32-bit pixels, rowStep pixels apart from the top one (negative for the frame
// buffer, which is bottom row first), copied top-down into 32-bit window pixels with each
// pixel repeated scale times across and each row scale times down.
void copyScaled(SDL_Surface* surface, const Layout& layout, int width, int height,
                const uint32_t* topRow, ptrdiff_t rowStep) {
  const int scale = layout.scale;
  const int pitch = surface->pitch / static_cast<int>(sizeof(uint32_t));
  const size_t rowBytes = static_cast<size_t>(width) * scale * sizeof(uint32_t);
  uint32_t* target = static_cast<uint32_t*>(surface->pixels) + layout.top * pitch + layout.left;
  for (int row = 0; row < height; ++row) {
    const uint32_t* source = topRow + row * rowStep;
    if (scale == 1) {
      std::memcpy(target, source, rowBytes);
    } else {
      uint32_t* out = target;
      for (int x = 0; x < width; ++x) {
        for (int k = 0; k < scale; ++k) *out++ = source[x];
      }
    }
    for (int copy = 1; copy < scale; ++copy) std::memcpy(target + copy * pitch, target, rowBytes);
    target += scale * pitch;
  }
}

// Through the top-down copy of the picture, for window pixels of another format and for
// the stretched borderless picture; blits clip to the window.
void copyThroughPicture(SDL_Surface* surface, SDL_Rect target, int width, int height) {
  auto* rows = static_cast<uint8_t*>(window.picture->pixels);
  const uint32_t* frame = shownPicture(*window.session);
  for (int row = 0; row < height; ++row) {
    std::memcpy(rows + row * window.picture->pitch, frame + (kFrameHeight - 1 - row) * kFrameWidth,
                width * sizeof(uint32_t));
  }
  SDL_Rect source = {0, 0, width, height};
  if (target.w == width && target.h == height) {
    SDL_BlitSurface(window.picture, &source, surface, &target);
  } else if (!window.session->settings.borderless || surface->format->format != window.picture->format->format ||
             SDL_SoftStretchLinear(window.picture, &source, surface, &target) != 0) {
    SDL_BlitScaled(window.picture, &source, surface, &target);
  }
}

void disableUnusedEvents() {
  // Pointer movement would take the one message a frame gets; joysticks are polled instead.
  constexpr Uint32 kUnused[] = {
      SDL_MOUSEMOTION,     SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,
      SDL_TEXTINPUT,       SDL_TEXTEDITING,     SDL_KEYMAPCHANGED, SDL_JOYAXISMOTION,
      SDL_JOYBALLMOTION,   SDL_JOYHATMOTION,    SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP,
      SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP,
      SDL_FINGERDOWN,      SDL_FINGERUP,        SDL_FINGERMOTION,  SDL_CLIPBOARDUPDATE,
  };
  for (Uint32 type : kUnused) SDL_EventState(type, SDL_IGNORE);
  SDL_StopTextInput();
  // Typing by character takes the host layout's text, dead keys and compositions included.
  if (window.session->settings.keyboardMode) {
    SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
    SDL_StartTextInput();
  }
}

int displayRefreshRate() {
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(sdlMainWindow);
  if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    return mode.refresh_rate;
  }
  return kDefaultRefreshRate;
}

SDL_Window* createWindow() {
  if (window.session->settings.borderless) {
    window.session->settings.smallScreen = window.session->settings.resolutionY < 300;
    return SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                            window.session->settings.resolutionX > 0 ? window.session->settings.resolutionX : kFullClientWidth,
                            window.session->settings.resolutionY > 0 ? window.session->settings.resolutionY : kFullClientHeight,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  const int small = window.session->settings.smallScreen;
  window.session->settings.resolutionX = small ? kSmallClientWidth : kFrameWidth;
  window.session->settings.resolutionY = small ? kSmallClientHeight : kFrameHeight;
  SDL_Window* created = SDL_CreateWindow(
      kWindowTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
      small ? kSmallClientWidth : kFullClientWidth, small ? kSmallClientHeight : kFullClientHeight,
      SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (created) {
    SDL_SetWindowMinimumSize(created, small ? kSmallClientWidth : kFullClientWidth,
                             small ? kSmallClientHeight : kFullClientHeight);
  }
  return created;
}

// SDL falls back to a driver that shows nothing when there is no display; a window there
// would run the emulator unseen, so that counts as no display unless the user asked for it.
bool hasVisibleDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  if (chosen && chosen[0]) return true;
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
    SDL_SetError("no display to show it on (set DISPLAY or WAYLAND_DISPLAY)");
    return false;
  }
  return true;
}

}  // namespace

// The disc controller reports its state after every port access: only a change is drawn,
// and the window shows it with the next picture or message.
void drawSdlDiscLed(int busy) {
  if (window.session->settings.smallScreen) return;
  SDL_Surface* surface = windowSurface();
  if (!surface) return;
  busy = busy ? 1 : 0;
  if (busy == window.drawnLight) return;
  drawLight(surface, busy);
  window.lightPending = 1;
}

int createSdlWindow(Session& session) {
  // SIGINT and SIGTERM are waited for by a thread of the program's own (sdl_signals.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
  if (!hasVisibleDisplay()) return 0;
  // X11 takes plain shared-memory pixels: no OpenGL needed, as under Xvfb or remote X.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && SDL_strcmp(driver, "x11") == 0) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  window = {};
  window.session = &session;
  window.drawnTrack = -1;
  window.drawnLight = -1;
  sdlMainWindow = createWindow();
  if (!sdlMainWindow) return 0;
  window.picture =
      SDL_CreateRGBSurfaceWithFormat(0, kFrameWidth, kFrameHeight, 32, SDL_PIXELFORMAT_RGB888);
  window.panel =
      SDL_CreateRGBSurfaceWithFormat(0, kFrameWidth, kFrameHeight, 32, SDL_PIXELFORMAT_RGB888);
  if (!window.picture || !window.panel) return 0;
  window.statusFont = openFixedFont(kStatusFontHeight);
  if (!window.statusFont) return 0;
  if (!windowSurface()) return 0;
  window.refreshRate = displayRefreshRate();
  disableUnusedEvents();

  installRenderer(session.machine, window.session->settings.smallScreen, window.session->settings.doubleLines);
  clearFrameBuffer(session.machine);
  clearWindow();
  if (!window.session->settings.smallScreen) drawSdlStatusArea();
  SDL_ShowWindow(sdlMainWindow);
  SDL_UpdateWindowSurface(sdlMainWindow);
  return 1;
}

void releaseSdlWindow() {
  if (window.picture) SDL_FreeSurface(window.picture);
  if (window.panel) SDL_FreeSurface(window.panel);
  closeFixedFont(window.statusFont);
  if (sdlMainWindow) SDL_DestroyWindow(sdlMainWindow);
  sdlMainWindow = nullptr;
  window = {};
}

namespace {

// Unpaced, the machine ends frames many times faster than the display shows them: one
// picture per refresh period of the display is all that can be seen.
bool turboPictureDue() {
  const int rate = window.refreshRate > 0 ? window.refreshRate : kDefaultRefreshRate;
  const uint64_t period = SDL_GetPerformanceFrequency() / static_cast<uint64_t>(rate);
  const uint64_t index = SDL_GetPerformanceCounter() / period;
  if (index == window.lastTurboPicture) return false;
  window.lastTurboPicture = index;
  return true;
}

// The window's rectangle the picture covers.
SDL_Rect pictureTarget(const SDL_Surface* surface, const Layout& layout) {
  const Settings& settings = window.session->settings;
  if (settings.borderless) {
    return {0, 0, settings.resolutionX > 0 ? settings.resolutionX : surface->w,
            settings.resolutionY > 0 ? settings.resolutionY : surface->h};
  }
  return {layout.left, layout.top, pictureWidth() * layout.scale, pictureHeight() * layout.scale};
}

// A whole multiple of the picture into window pixels of its own format, within the window.
bool copiesByPixel(const SDL_Surface* surface, const SDL_Rect& target) {
  return !window.session->settings.borderless && surface->format->format == SDL_PIXELFORMAT_RGB888 &&
         target.x + target.w <= surface->w && target.y + target.h <= surface->h;
}

// Copies the frame buffer into the window's pixels; the rectangle it covers.
SDL_Rect presentSdlPicture(SDL_Surface* surface) {
  const int width = pictureWidth();
  const int height = pictureHeight();
  const Layout layout = layoutFor(surface);
  const SDL_Rect target = pictureTarget(surface, layout);
  if (copiesByPixel(surface, target)) {
    copyScaled(surface, layout, width, height,
               shownPicture(*window.session) + (kFrameHeight - 1) * kFrameWidth, -kFrameWidth);
  } else {
    copyThroughPicture(surface, target, width, height);
  }
  return target;
}

}  // namespace

void presentSdlFrame() {
  if (runsUnpaced(window.session->machine) && !turboPictureDue()) return;
  SDL_Surface* surface = windowSurface();
  if (!surface) return;
  const SDL_Rect target = presentSdlPicture(surface);
  SDL_Rect changed[2] = {target, placed(layoutFor(surface), kLightRect)};
  const int count = window.lightPending ? 2 : 1;
  window.lightPending = 0;
  showRects(surface, changed, count);
}


void drawSdlStatusArea() {
  SDL_Surface* surface = windowSurface();
  // The small window has no status area; a larger one shows black below its picture.
  if (!surface || (window.session->settings.smallScreen && !window.session->settings.borderless)) return;
  char banner[kBannerLineSize];
  formatBannerLine(window.session->machine, banner);
  drawStatusText(surface, kBannerX, kBannerY, banner);
  drawStatusText(surface, kKeyboardModeX, kKeyboardModeY, keyboardModeIndicator(*window.session));
  char line[kDiscLineSize];
  formatDiscLine(*window.session, line);
  drawStatusText(surface, kDiscLineX, kDiscLineY, line);
  char speed[kSpeedIndicatorSize];
  formatSpeedIndicator(window.session->machine, speed);
  drawStatusText(surface, kTurboX, kTurboY, speed);
  if (!window.session->settings.smallScreen) drawLight(surface, 0);
  const int track = currentTrack(window.session->machine);
  if (track != -1) drawTrack(surface, track);
  window.lightPending = 0;
  showStatusArea(surface);
}

bool sdlDebuggerHasFocus() {
  return window.session && window.session->machine.emulationStopped && !window.session->settings.smallScreen;
}

void drawSdlTrackNumber(int track) {
  if (track == window.drawnTrack) return;
  window.drawnTrack = track;
  if (track == -1) return;
  SDL_Surface* surface = windowSurface();
  if (!surface) return;
  drawTrack(surface, track);
  showStatusArea(surface);
}

namespace {

// The panel is drawn at the picture's own size and covers it as the picture is shown, at
// every size of the window: pixel by pixel, not smoothed, to keep the characters sharp.
void drawDebuggerPanel(SDL_Surface* surface) {
  Session& session = *window.session;
  SDL_Surface* panel = window.panel;
  const DebuggerView view = composeDebuggerView(session.machine, session.debugger);
  fillRect(panel, {0, 0, panel->w, panel->h}, kDebuggerBackgroundColour);
  int advance = 0;
  int height = 0;
  TTF_SizeUTF8(window.statusFont, " ", &advance, &height);
  for (int row = 0; row < kPanelRows; ++row) {
    drawText(panel, window.statusFont, kDebuggerTextX, kPanelTop + row * kPanelRowPitch,
             view.rows[row].c_str(), kDebuggerTextColour, kDebuggerBackgroundColour);
  }
  for (const PanelMark& mark : view.marks) {
    const std::string& row = view.rows[mark.row];
    std::string marked = mark.column < int(row.size()) ? row.substr(mark.column, mark.length) : "";
    marked.resize(mark.length, ' ');
    drawText(panel, window.statusFont, kDebuggerTextX + mark.column * advance,
             kPanelTop + mark.row * kPanelRowPitch, marked.c_str(), kPanelHighlightTextColour,
             kPanelHighlightColour);
  }
  const Layout layout = layoutFor(surface);
  SDL_Rect target = pictureTarget(surface, layout);
  if (copiesByPixel(surface, target)) {
    copyScaled(surface, layout, kFrameWidth, kFrameHeight, static_cast<const uint32_t*>(panel->pixels),
               panel->pitch / static_cast<int>(sizeof(uint32_t)));
  } else {
    SDL_BlitScaled(panel, nullptr, surface, &target);
  }
}

}  // namespace

// The window's picture stands still while the machine does: the panel goes over it, or,
// put aside, leaves it shown. The two lines are the status area's, at its own size.
void drawSdlDebugger(Cpc&) {
  SDL_Surface* surface = windowSurface();
  if (!surface) return;
  if (!window.session->settings.smallScreen && !window.session->debugger.hidden) {
    drawDebuggerPanel(surface);
  } else if (!window.session->settings.smallScreen) {
    presentSdlPicture(surface);
  }
  const SDL_Rect first = placed(layoutFor(surface), {kDebuggerTextX, kDebuggerLine1Y, 0, 0});
  const SDL_Rect second = placed(layoutFor(surface), {kDebuggerTextX, kDebuggerLine2Y, 0, 0});
  const DebuggerLines& lines = window.session->debugger.lines;
  drawText(surface, window.statusFont, first.x, first.y, lines.line1, kDebuggerTextColour,
           kDebuggerBackgroundColour);
  drawText(surface, window.statusFont, second.x, second.y, lines.line2, kDebuggerTextColour,
           kDebuggerBackgroundColour);
  const SDL_Rect shown = {0, 0, surface->w, surface->h};
  showRects(surface, &shown, 1);
}

namespace {

// Borderless, on activation: the smallest 32-bit display mode that holds the window, as
// exclusive full screen; without one the window keeps the desktop's mode. The status area
// is drawn again either way.
void takeFullScreenMode() {
  const int display = SDL_GetWindowDisplayIndex(sdlMainWindow);
  static DisplayMode modes[kMaxDisplayModes];
  int count = 0;
  const int listed = display >= 0 ? SDL_GetNumDisplayModes(display) : 0;
  for (int i = 0; i < listed && count < kMaxDisplayModes; ++i) {
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
    // A 32-bit mode in the host's terms: four bytes a pixel.
    modes[count++] = {mode.w, mode.h, 8 * static_cast<int>(SDL_BYTESPERPIXEL(mode.format)), i};
  }
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(sdlMainWindow, &width, &height);
  const int chosen = chooseDisplayMode(modes, count, width, height);
  SDL_DisplayMode mode;
  if (chosen >= 0 && SDL_GetDisplayMode(display, modes[chosen].hostIndex, &mode) == 0 &&
      SDL_SetWindowDisplayMode(sdlMainWindow, &mode) == 0) {
    SDL_SetWindowFullscreen(sdlMainWindow, SDL_WINDOW_FULLSCREEN);
  }
  clearWindow();
  repaintSdlWindow();
}

// After a change of size everything is drawn again at its new place: the picture from the
// frame buffer as it stands, also while the debugger holds the machine.
void redrawWindow() {
  clearWindow();
  if (!window.session->settings.smallScreen) drawSdlStatusArea();
  presentSdlFrame();
  if (window.session->machine.emulationStopped && !window.session->settings.smallScreen) {
    drawSdlDebugger(window.session->machine);
  }
  repaintSdlWindow();
}

// Typing by character, the right Alt key is the layouts' AltGr, which makes characters
// rather than pressing COPY.
int hostKey(SDL_Scancode scancode) {
  if (window.session->settings.keyboardMode && scancode == SDL_SCANCODE_RALT) return 0;
  return virtualKeyFromScancode(scancode, window.session->settings.hostKeyboard);
}

// The left ALT with a digit of the row, SHIFT or not, is a quick slot's and no CPC key's; the
// right ALT is AltGr to the typed characters.
bool quickSlotChord(const SDL_Keysym& key) {
  if (!(key.mod & KMOD_LALT) || key.scancode < SDL_SCANCODE_1 ||
      key.scancode >= SDL_SCANCODE_1 + kQuickSlots) {
    return false;
  }
  quickSlotKey(*window.session, key.scancode - SDL_SCANCODE_1 + 1, (key.mod & KMOD_SHIFT) != 0);
  return true;
}

void redrawDebugger() {
  if (sdlDebuggerHasFocus()) drawSdlDebugger(window.session->machine);
}

// While the debugger holds the machine every key but the function keys and the modifiers is
// its own, and reaches no CPC key; the characters come as text. True for such a key.
bool takeDebuggerKey(const SDL_Keysym& keysym) {
  if (!sdlDebuggerHasFocus()) return false;
  const SDL_Keycode code = keysym.sym;
  const SDL_Scancode scancode = keysym.scancode;
  if ((code >= SDLK_F1 && code <= SDLK_F12) || code == SDLK_INSERT ||
      (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) ||
      scancode == SDL_SCANCODE_CAPSLOCK) {
    return false;
  }
  window.debuggerKeys[scancode] = 1;
  constexpr struct {
    SDL_Keycode code;
    DebuggerKey key;
  } kKeys[] = {
      {SDLK_UP, DebuggerKey::up},         {SDLK_DOWN, DebuggerKey::down},
      {SDLK_LEFT, DebuggerKey::left},     {SDLK_RIGHT, DebuggerKey::right},
      {SDLK_PAGEUP, DebuggerKey::pageUp}, {SDLK_PAGEDOWN, DebuggerKey::pageDown},
      {SDLK_TAB, DebuggerKey::tab},       {SDLK_RETURN, DebuggerKey::enter},
      {SDLK_KP_ENTER, DebuggerKey::enter}, {SDLK_SPACE, DebuggerKey::space},
      {SDLK_ESCAPE, DebuggerKey::escape}, {SDLK_BACKSPACE, DebuggerKey::backspace},
  };
  for (const auto& entry : kKeys) {
    if (entry.code != code) continue;
    debuggerKey(window.session->machine, window.session->debugger, entry.key);
    redrawDebugger();
    break;
  }
  return true;
}

// The debugger's letters and digits come as the host layout's text, which the window asks
// for only while the debugger holds the machine, unless the keyboard is read by character.
void followDebuggerFocus() {
  const int focus = sdlDebuggerHasFocus();
  if (focus == window.debuggerText) return;
  window.debuggerText = focus;
  if (window.session->settings.keyboardMode) return;
  if (focus) {
    SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
    SDL_EventState(SDL_TEXTINPUT, SDL_IGNORE);
  }
}

void dropFile(char* path) {
  if (!path) return;
  const ArchiveChoiceAsked asked(window.session->media);
  openFileByType(window.session->machine, path);
  SDL_free(path);
}

void dispatchEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closeSdlWindow();
      break;
    case SDL_WINDOWEVENT:
      if (!sdlMainWindow || event.window.windowID != SDL_GetWindowID(sdlMainWindow)) break;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) closeSdlWindow();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) repaintSdlWindow();
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) redrawWindow();
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && window.session->settings.borderless) {
        takeFullScreenMode();
      }
      break;
    case SDL_KEYDOWN:
      if (takeDebuggerKey(event.key.keysym)) break;
      if (quickSlotChord(event.key.keysym)) break;
      if (event.key.keysym.scancode == SDL_SCANCODE_F8 && (event.key.keysym.mod & KMOD_SHIFT)) {
        setRewindKey(*window.session, 1);
      }
      if (const int key = hostKey(event.key.keysym.scancode)) {
        windowKeyDown(*window.session, key, (event.key.keysym.mod & KMOD_SHIFT) != 0);
      }
      break;
    case SDL_KEYUP:
      if (event.key.keysym.scancode == SDL_SCANCODE_F8) setRewindKey(*window.session, 0);
      if (window.debuggerKeys[event.key.keysym.scancode]) {
        window.debuggerKeys[event.key.keysym.scancode] = 0;
        break;
      }
      if (const int key = hostKey(event.key.keysym.scancode)) windowKeyUp(window.session->machine, key);
      break;
    case SDL_TEXTINPUT:
      if (sdlDebuggerHasFocus()) {
        debuggerText(window.session->machine, window.session->debugger, event.text.text);
        redrawDebugger();
        break;
      }
      windowTextInput(*window.session, event.text.text);
      break;
    case SDL_DROPFILE:
      dropFile(event.drop.file);
      break;
    case SDL_DROPTEXT:
      SDL_free(event.drop.file);
      break;
    default:
      break;
  }
}

}  // namespace

// The window system is asked for new messages at most once a millisecond: each question is a
// round of system calls, and in turbo frames end many times faster than that. The messages
// already fetched are handed out one a call in between.
void dispatchSdlMessage() {
  if (SDL_Surface* surface = windowSurface()) showPendingLight(surface);
  const uint64_t now = SDL_GetTicks64();
  if (now != window.lastPump) {
    window.lastPump = now;
    SDL_PumpEvents();
  }
  SDL_Event event;
  followDebuggerFocus();
  if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) dispatchEvent(event);
  // F2, a program through its host call, or the tape's motor may have switched the turbo.
  followTurboMode(*window.session, runsUnpaced(window.session->machine));
}

// The smallest size is the picture's own: a larger window may stay as the user made it, so
// the window size toggle sets it whole.
void resizeSdlWindow(int width, int height) {
  if (!sdlMainWindow) return;
  SDL_SetWindowMinimumSize(sdlMainWindow, width, height);
  SDL_SetWindowSize(sdlMainWindow, width, height);
  redrawWindow();
}

void toggleSdlFullScreen() {
  if (!sdlMainWindow || window.session->settings.borderless) return;
  const bool full = SDL_GetWindowFlags(sdlMainWindow) & SDL_WINDOW_FULLSCREEN;
  SDL_SetWindowFullscreen(sdlMainWindow, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redrawWindow();
}

void minimiseSdlWindow() {
  if (sdlMainWindow) SDL_MinimizeWindow(sdlMainWindow);
}

// SDL tells nothing of the monitor's beam: the blank is taken as the first twentieth of each
// refresh period of the display, counted on the host's clock, and reported once per period.
int sdlInVerticalBlank() {
  const int rate = window.refreshRate > 0 ? window.refreshRate : kDefaultRefreshRate;
  const uint64_t period = SDL_GetPerformanceFrequency() / static_cast<uint64_t>(rate);
  const uint64_t now = SDL_GetPerformanceCounter();
  const uint64_t index = now / period;
  if (index == window.lastBlank || now % period >= period / kBlankFraction) return 0;
  window.lastBlank = index;
  return 1;
}

void repaintSdlWindow() {
  if (windowSurface()) SDL_UpdateWindowSurface(sdlMainWindow);
}

void takeBackSdlFocus() {
  if (!sdlMainWindow || window.session->machine.events.quitRequested) return;
  SDL_RaiseWindow(sdlMainWindow);
  SDL_SetWindowInputFocus(sdlMainWindow);
}

// The window stays on the screen through the exit questions; releasing the display ends it.
void closeSdlWindow() {
  if (window.session) window.session->machine.events.quitRequested = 1;
}

void placeOwnedWindow(int offsetX, int offsetY, int* x, int* y) {
  constexpr int kUnplacedPosition = 35;
  *x = kUnplacedPosition;
  *y = kUnplacedPosition;
  if (!sdlMainWindow) return;
  SDL_GetWindowPosition(sdlMainWindow, x, y);
  *x += offsetX;
  *y += offsetY;
}

const Settings& sdlWindowSettings() { return window.session->settings; }
