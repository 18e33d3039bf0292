// A picture turned into CPC screen memory: reduced to the CPC's 27 colours with optional
// error diffusion, the inks of the mode chosen from the most frequent colours (or kept), and
// the pens laid out as mode 0, 1 or 2 screen bytes. Pure work over a pixel surface.
#pragma once
#include <cstdint>

constexpr int kSurfaceWidth = 640;
constexpr int kSurfaceHeight = 400;
constexpr int kSurfacePixels = kSurfaceWidth * kSurfaceHeight;
constexpr int kFirmwareColours = 27;
constexpr int kPenCount = 16;

// Firmware colour n = 9 g + 3 r + b to the gate array's colour number.
extern const uint8_t FirmwareToHardware[kFirmwareColours];

// Levels 0x00, 0x66, 0xF0 as 0x00RRGGBB.
uint32_t firmwareColourValue(int colour);
// The firmware colour that shows as the gate array's colour number hardware (0-31), the
// numbers the table does not hold included: they repeat another colour's levels.
int firmwareColourOfInk(int hardware);

struct ImportOptions {
  int merge = 0;     // -A: pen 0 leaves the screen's pixel in place
  int lock = 0;      // -L: the current inks are kept and the picture mapped onto them
  int red = 100;     // -R, -V, -B: colour scales in percent
  int green = 100;
  int blue = 100;
  int offsetX = 0;   // -DX: surface pixels, 8 per screen byte
  int offsetY = 0;   // -DY: screen lines
  int strength = 100;  // -P: error diffusion in percent
  int weights = 0;     // -T: 0 no diffusion, 1 to 3 the weight sets
  int pattern = 2;     // -X: 2 or 3
};

// Each '-' names an option by the letter after it; a value is a decimal integer right after
// the letter (after X or Y for -D and -L). Values are held within +-1,000,000.
ImportOptions parseImportOptions(const char* text);

// Pixels, 0x00RRGGBB top line first, of a picture of any size, scaled into the 640 x 400
// surface by nearest pixel (a 640 x 400 picture is copied as it is).
void fitPicture(const uint32_t* pixels, int width, int height, uint32_t* surface);

// Colour scaling, quantisation with error diffusion, the palette choice and the mapping of
// the surface pixels to pens, for mode 0, 1 or 2. With -L the palette starts from inks, the
// 16 current hardware colour numbers. Afterwards each surface pixel is its pen's colour with
// the pen number in its top byte, and palette holds the firmware colours of the 16 pens.
// Other modes change nothing.
void convertSurface(uint32_t* surface, int mode, const ImportOptions& options, const int* inks,
                    int* palette);

// The converted surface as screen bytes of mode 0, 1 or 2 in screen (the 16 KiB at 0xC000,
// holding its current bytes for -A), shifted by -D; bytes whose source lies outside the
// surface keep their value.
void writeScreenBytes(const uint32_t* surface, int mode, const ImportOptions& options,
                      uint8_t* screen);
