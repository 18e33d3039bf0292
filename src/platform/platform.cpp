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
