// Screen shots: the machine's frame buffer written as a BMP file.
#pragma once
#include <cstdint>

#include "machine/cpc.h"

using FramePixels = uint32_t[kFrameWidth * kFrameHeight];

// Writes the frame buffer as a 768 x 544 x 32 BMP file; 0 (after telling the user) if the
// file cannot be created.
int saveScreenBmp(const FramePixels& frameBuffer, const char* path);
