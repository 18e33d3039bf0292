#include "platform/platform.h"

#include <limits.h>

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

void showFileError(const char* format, const char* path) {
  char message[PATH_MAX + 64];
  std::snprintf(message, sizeof message, format, path);
  showError(message);
}
