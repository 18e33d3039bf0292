#include "platform/sdl_help.h"

#include <SDL.h>

#include "platform/sdl_text.h"
#include "platform/sdl_window.h"

namespace {

constexpr int kHelpWidth = 370;
constexpr int kHelpHeight = 240;
constexpr int kOffsetX = 10;
constexpr int kOffsetY = 30;
constexpr Uint32 kPollMilliseconds = 10;
constexpr uint32_t kHelpTextColour = 0x00FFFFFF;
constexpr uint32_t kHelpBackgroundColour = 0x00101010;

struct HelpLine {
  int x;
  int y;
  const char* text;
};

// There is no F10 line, and SHIFT+F6 (minimise) is not listed.
constexpr HelpLine kHelpLines[] = {
    {2, 38, "F1  = Aide"},
    {2, 52, "F2  = Turbo ON/OFF"},
    {2, 66, "F3  = Bp Multiface"},
    {2, 80, "F4  = Lecture SNA"},
    {2, 94, "F5  = Sauvegarde SNA"},
    {2, 108, "F6  = Debug ON/OFF"},
    {2, 122, "F7  = Lecture DSK"},
    {2, 136, "F8  = Reset"},
    {2, 150, "F9  = Lecture Cassette"},
    {2, 178, "F11 = Ecriture Cassette"},
    {2, 192, "F12 = Lecture/ecriture lecteur PC"},
    {178, 52, "Shift+F2  = Sauve BMP"},
    {178, 66, "Shift+F3  = Taille fenetre"},
    {178, 80, "Shift+F4  = Mono/Couleur"},
    {178, 94, "Shift+F5  = Sauvegarde YM"},
    {178, 150, "Shift+F9  = Positionnement Cassette"},
    {178, 178, "Shift+F11 = Sauvegarde AVI"},
};

void drawHelp(SDL_Window* help, TTF_Font* font) {
  SDL_Surface* surface = SDL_GetWindowSurface(help);
  if (!surface) return;
  SDL_FillRect(surface, nullptr,
               SDL_MapRGB(surface->format, static_cast<Uint8>(kHelpBackgroundColour >> 16),
                          static_cast<Uint8>(kHelpBackgroundColour >> 8),
                          static_cast<Uint8>(kHelpBackgroundColour)));
  for (const HelpLine& line : kHelpLines) {
    drawText(surface, font, line.x, line.y, line.text, kHelpTextColour, kHelpBackgroundColour);
  }
  SDL_UpdateWindowSurface(help);
}

// 1 when the event ends the help window.
int handleHelpEvent(const SDL_Event& event, SDL_Window* help, TTF_Font* font) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return 1;
    case SDL_QUIT:
      closeSdlWindow();
      return 1;
    case SDL_WINDOWEVENT:
      if (event.window.windowID == SDL_GetWindowID(help)) {
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) return 1;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) drawHelp(help, font);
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
  int x;
  int y;
  placeOwnedWindow(kOffsetX, kOffsetY, &x, &y);
  TTF_Font* font = openFixedFont(kHelpFontHeight);
  if (!font) return;
  SDL_Window* help = SDL_CreateWindow("Aide", x, y, kHelpWidth, kHelpHeight, 0);
  if (!help) {
    closeFixedFont(font);
    return;
  }
  if (sdlMainWindow) SDL_SetWindowModalFor(help, sdlMainWindow);
  drawHelp(help, font);
  // Polled rather than waited for: SDL's wake-up of a waiting loop is sent to this window
  // from another connection and can arrive after the window is gone.
  SDL_Event event;
  for (;;) {
    if (!SDL_PollEvent(&event)) {
      SDL_Delay(kPollMilliseconds);
    } else if (handleHelpEvent(event, help, font)) {
      break;
    }
  }
  SDL_DestroyWindow(help);
  closeFixedFont(font);
  takeBackSdlFocus();
}
