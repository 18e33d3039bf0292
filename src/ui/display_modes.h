// The full-screen display mode: the smallest 32-bit mode of the host that holds the window.
#pragma once

struct DisplayMode {
  int width;
  int height;
  int bitsPerPixel;
  int hostIndex;  // where the host listed it
};

constexpr int kMaxDisplayModes = 1024;

// Sorts the list by height, then width, then bits per pixel, all ascending, and returns the
// position of the first mode at least width x height with 32 bits per pixel, or -1.
int chooseDisplayMode(DisplayMode* modes, int count, int width, int height);
