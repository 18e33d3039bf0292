// Fixed-pitch text for the status area, the debugger lines and the help window.
#pragma once
#include <cstdint>

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

constexpr const char* kFixedFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// The status rows are 12 pixels apart and the lower one ends at the window's edge.
constexpr int kStatusFontHeight = 12;
constexpr int kHelpFontHeight = 12;

// The fixed-pitch font whose character cell (ascent plus descent) is at most cellHeight
// pixels high, as a window system sizes its fonts; null when it cannot be loaded.
// Initialises the font library on first use.
TTF_Font* openFixedFont(int cellHeight);
void closeFixedFont(TTF_Font* font);

// Draws UTF-8 text with its top-left corner at (x, y), each character cell filled with the
// background first (0x00RRGGBB colours), clipped to the target.
void drawText(SDL_Surface* target, TTF_Font* font, int x, int y, const char* text,
              uint32_t foreground, uint32_t background);
