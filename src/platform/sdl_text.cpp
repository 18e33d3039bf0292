/*
 * Finds the largest size of one fixed font that fits a cell height and draws text with it; the
 * caller keeps the font from openFixedFont until closeFixedFont.
 */
#include "platform/sdl_text.h"

#include <SDL.h>
#include <SDL_ttf.h>

namespace {

constexpr int kLargestPointSize = 64;

// Each cast keeps the low eight bits: 0x00FF8000 gives 255, 128, 0.
SDL_Color colourOf(uint32_t rgb) {
  return {static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb),
          255};
}

}  // namespace

TTF_Font* openFixedFont(int cellHeight) {
  if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
  TTF_Font* chosen = nullptr;
  // The cell grows with the point size, not always by one pixel: keep the last that fits.
  for (int size = 4; size <= kLargestPointSize; ++size) {
    TTF_Font* font = TTF_OpenFont(kFixedFontPath, size);
    // Failing at the first size leaves chosen null; failing later keeps the last size that fitted.
    if (!font) break;
    if (TTF_FontHeight(font) > cellHeight) {
      TTF_CloseFont(font);
      break;
    }
    if (chosen) TTF_CloseFont(chosen);
    chosen = font;
  }
  return chosen;
}

void closeFixedFont(TTF_Font* font) {
  if (font) TTF_CloseFont(font);
}

void drawText(SDL_Surface* target, TTF_Font* font, int x, int y, const char* text,
              uint32_t foreground, uint32_t background) {
  // Empty text erases nothing; text itself must not be null.
  if (!target || !font || !text[0]) return;
  SDL_Surface* rendered =
      TTF_RenderUTF8_Shaded(font, text, colourOf(foreground), colourOf(background));
  if (!rendered) return;
  SDL_Rect place = {x, y, rendered->w, rendered->h};
  // The blit also keeps to the clip rectangle set on target.
  SDL_BlitSurface(rendered, nullptr, target, &place);
  SDL_FreeSurface(rendered);
}
