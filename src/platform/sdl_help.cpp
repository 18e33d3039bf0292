#include "platform/sdl_help.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/sdl_signals.h"
#include "platform/sdl_text.h"
#include "platform/sdl_window.h"
#include "shell/settings.h"
#include "ui/texts.h"

namespace {

constexpr int kHelpWidth = 370;
constexpr int kHelpHeight = 240;
constexpr int kOffsetX = 10;
constexpr int kOffsetY = 30;
constexpr Uint32 kPollMilliseconds = 10;
// Colours are packed as 0x00RRGGBB, the order in which drawHelp takes the background apart.
constexpr uint32_t kHelpTextColour = 0x00FFFFFF;
constexpr uint32_t kHelpBackgroundColour = 0x00101010;

// The keys that act, in two columns: each function key with SHIFT beside it. The last rows
// span the window. A right-hand text whose left one runs past the SHIFT column ends at the
// window's right edge instead.
struct HelpRow {
  TextId left;
  TextId right;  // TextId::count: none
};

constexpr TextId kNone = TextId::count;
constexpr HelpRow kHelpRows[] = {
    {TextId::helpF1, TextId::helpShiftF1},
    {TextId::helpF2, TextId::helpShiftF2},
    {TextId::helpF3, TextId::helpShiftF3},
    {TextId::helpF4, TextId::helpShiftF4},
    {TextId::helpF5, TextId::helpShiftF5},
    {TextId::helpF6, TextId::helpShiftF6},
    {TextId::helpF7, TextId::helpInsert},
    {TextId::helpF8, TextId::helpStep},
    {TextId::helpF9, TextId::helpShiftF9},
    {TextId::helpF10, TextId::helpShiftF10},
    {TextId::helpF11, TextId::helpShiftF11},
    {TextId::helpF12, TextId::helpQuickSlots},
    {kNone, kNone},  // the keyboard mode
    {TextId::helpDroppedFiles, TextId::helpRewind},
};
constexpr int kRowCount = sizeof kHelpRows / sizeof kHelpRows[0];
// Counted from 0: the twelve function-key rows come first. A row added above the empty one must
// move this index too, or the keyboard mode replaces another row's text.
constexpr int kModeRow = 12;

// While the debugger holds the machine, its own keys.
constexpr HelpRow kDebuggerRows[] = {
    {TextId::helpDebuggerStep, TextId::helpDebuggerRunOn},
    {TextId::helpDebuggerContinue, TextId::helpDebuggerInto},
    {TextId::helpDebuggerOver, TextId::helpDebuggerOut},
    {TextId::helpDebuggerToCursor, TextId::helpDebuggerToggle},
    {TextId::helpDebuggerTyped, TextId::helpDebuggerJump},
    {TextId::helpDebuggerPanes, TextId::helpDebuggerCursor},
    {TextId::helpDebuggerDigits, TextId::helpDebuggerFollow},
    {TextId::helpDebuggerSearch, TextId::helpDebuggerNext},
    {TextId::helpDebuggerView, TextId::helpDebuggerEscape},
};

struct HelpPage {
  const HelpRow* rows;
  int count;
  int modeRow;  // -1: none
};
constexpr HelpPage kKeysPage = {kHelpRows, kRowCount, kModeRow};
constexpr HelpPage kDebuggerPage = {kDebuggerRows, sizeof kDebuggerRows / sizeof kDebuggerRows[0], -1};

// At the window's first size: 12-pixel characters, rows 14 pixels apart from y = 38, the
// SHIFT column at x = 178. Every size scales from these.
constexpr int kFirstRowTop = 38;
constexpr int kRowPitch = 14;
constexpr int kRightColumn = 178;
constexpr int kMargin = 2;
constexpr int kColumnGap = 4;

// The host layouts by place, as "#HOST_KEYBOARD" numbers them.
constexpr TextId kPlaceModeTexts[] = {TextId::helpByPlaceAzerty, TextId::helpByPlaceAzerty,
                                      TextId::helpByPlaceUs, TextId::helpByPlaceUk};

const char* rowText(const HelpPage& page, int row, int right) {
  if (row == page.modeRow && !right) {
    const Settings& settings = sdlWindowSettings();
    if (settings.keyboardMode) return text(TextId::helpByCharacter);
    const int host = settings.hostKeyboard;
    return text(kPlaceModeTexts[host >= 0 && host <= 3 ? host : 0]);
  }
  const TextId id = right ? page.rows[row].right : page.rows[row].left;
  return id == kNone ? "" : text(id);
}

int textWidth(TTF_Font* font, const char* text) {
  int width = 0;
  int height = 0;
  // An empty text keeps width 0, which fits takes to mean that the row has no right half.
  if (text[0]) TTF_SizeUTF8(font, text, &width, &height);
  return width;
}

// The gap between rows stays the same at every character size: one pixel more of height gives one
// pixel more of pitch.
int pitchOf(int cellHeight) { return cellHeight + kRowPitch - kHelpFontHeight; }
// The right column keeps its share of the width: 178 at 370 pixels, 356 at 740.
int rightColumnOf(int windowWidth) { return windowWidth * kRightColumn / kHelpWidth; }

// Where a row's right-hand text starts: the SHIFT column, or against the right edge when the
// left text reaches the column.
int rightTextAt(int right, int width, int leftWidth, int rightWidth) {
  return kMargin + leftWidth > right - kColumnGap ? width - kMargin - rightWidth : right;
}

bool fits(const HelpPage& page, TTF_Font* font, int cellHeight, int width, int height) {
  const int pitch = pitchOf(cellHeight);
  if (pitch * kFirstRowTop / kRowPitch + (page.count - 1) * pitch + cellHeight > height) {
    return false;
  }
  const int right = rightColumnOf(width);
  for (int row = 0; row < page.count; ++row) {
    const int leftWidth = textWidth(font, rowText(page, row, 0));
    const int rightWidth = textWidth(font, rowText(page, row, 1));
    if (rightWidth == 0 && kMargin + leftWidth > width - kMargin) return false;
    const int at = rightTextAt(right, width, leftWidth, rightWidth);
    if (rightWidth > 0 && (kMargin + leftWidth > at - kColumnGap ||
                           at + rightWidth > width - kMargin)) {
      return false;
    }
  }
  return true;
}

// The largest characters with which every row fits the window, tried from the tallest the
// rows of the keys' page leave room for downwards: the pages share their size.
TTF_Font* fontFor(const HelpPage& page, SDL_Window* help, int* cellHeight) {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(help, &width, &height);
  constexpr int kSmallestCell = 6;
  int cell = height * kRowPitch / (kFirstRowTop + kRowCount * kRowPitch) - (kRowPitch - kHelpFontHeight);
  for (; cell >= kSmallestCell; --cell) {
    TTF_Font* font = openFixedFont(cell);
    if (font && fits(page, font, cell, width, height)) {
      *cellHeight = cell;
      return font;
    }
    closeFixedFont(font);
  }
  *cellHeight = kSmallestCell;
  return openFixedFont(kSmallestCell);
}

void drawHelp(const HelpPage& page, SDL_Window* help, TTF_Font* font, int cellHeight) {
  SDL_Surface* surface = SDL_GetWindowSurface(help);
  if (!surface) return;
  SDL_FillRect(surface, nullptr,
               SDL_MapRGB(surface->format, static_cast<Uint8>(kHelpBackgroundColour >> 16),
                          static_cast<Uint8>(kHelpBackgroundColour >> 8),
                          static_cast<Uint8>(kHelpBackgroundColour)));
  const int pitch = pitchOf(cellHeight);
  const int right = rightColumnOf(surface->w);
  for (int row = 0; row < page.count; ++row) {
    const int y = pitch * kFirstRowTop / kRowPitch + row * pitch;
    const char* left = rowText(page, row, 0);
    const char* rightText = rowText(page, row, 1);
    const int at = rightTextAt(right, surface->w, textWidth(font, left), textWidth(font, rightText));
    drawText(surface, font, kMargin, y, left, kHelpTextColour, kHelpBackgroundColour);
    drawText(surface, font, at, y, rightText, kHelpTextColour, kHelpBackgroundColour);
  }
  SDL_UpdateWindowSurface(help);
}

struct HelpWindow {
  const HelpPage* page;
  SDL_Window* window;
  TTF_Font* font;
  int cellHeight;
};

// The characters follow the window's size.
void fitHelp(HelpWindow& help) {
  closeFixedFont(help.font);
  help.font = fontFor(*help.page, help.window, &help.cellHeight);
  drawHelp(*help.page, help.window, help.font, help.cellHeight);
}

// 1 when the event ends the help window.
int handleHelpEvent(const SDL_Event& event, HelpWindow& help) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return 1;
    case SDL_QUIT:
      closeSdlWindow();
      return 1;
    case SDL_WINDOWEVENT:
      if (event.window.windowID == SDL_GetWindowID(help.window)) {
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) return 1;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
          drawHelp(*help.page, help.window, help.font, help.cellHeight);
        }
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) fitHelp(help);
      } else if (sdlMainWindow && event.window.windowID == SDL_GetWindowID(sdlMainWindow)) {
        // Closing the owner takes its owned window with it.
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          closeSdlWindow();
          return 1;
        }
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) repaintSdlWindow();
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace

void showSdlHelpWindow() {
  const ModalDialog modal;
  int x;
  int y;
  placeOwnedWindow(kOffsetX, kOffsetY, &x, &y);
  if (!TTF_WasInit() && TTF_Init() != 0) return;
  HelpWindow help = {};
  const bool debugger = sdlDebuggerHasFocus();
  help.page = debugger ? &kDebuggerPage : &kKeysPage;
  help.window = SDL_CreateWindow(text(debugger ? TextId::helpDebuggerTitle : TextId::helpTitle), x, y,
                                 kHelpWidth, kHelpHeight, SDL_WINDOW_RESIZABLE);
  if (!help.window) return;
  if (sdlMainWindow) SDL_SetWindowModalFor(help.window, sdlMainWindow);
  fitHelp(help);
  if (!help.font) {
    SDL_DestroyWindow(help.window);
    return;
  }
  // Polled rather than waited for: SDL's wake-up of a waiting loop is sent to this window
  // from another connection and can arrive after the window is gone.
  SDL_Event event;
  for (;;) {
    if (!SDL_PollEvent(&event)) {
      SDL_Delay(kPollMilliseconds);
    } else if (handleHelpEvent(event, help)) {
      break;
    }
  }
  SDL_DestroyWindow(help.window);
  closeFixedFont(help.font);
  takeBackSdlFocus();
}
