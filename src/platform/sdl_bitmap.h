// BMP pictures read through SDL's own reader; needs no video subsystem, so the headless
// runner can use it too.
#pragma once
#include <cstdint>
#include <vector>

// The platform's loadBitmap.
int loadSdlBitmap(const char* path, std::vector<uint32_t>* pixels, int* width, int* height);
