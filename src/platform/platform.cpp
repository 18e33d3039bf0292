#include "platform/platform.h"

#include <cstdio>

Platform platform = {};

void showError(const char* text) {
  if (platform.showError) {
    platform.showError(text);
  } else {
    std::fprintf(stderr, "%s\n", text);
  }
}

void showWarning(const char* text) {
  if (platform.showWarning) {
    platform.showWarning(text);
  } else {
    std::fprintf(stderr, "%s\n", text);
  }
}
