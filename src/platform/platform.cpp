/*
 * Passes translated messages to the installed platform's operations, falling back to stderr where
 * one is null. The file variants build their sentence first, then go through showError.
 */
#include "platform/platform.h"

#include <limits.h>

#include <cctype>
#include <cstdio>
#include "ui/texts.h"

Platform platform = {};

void showError(const char* text) {
  if (platform.showError) {
    platform.showError(translated(text));
  } else {
    std::fprintf(stderr, "%s\n", translated(text));
  }
}

void showWarning(const char* text) {
  if (platform.showWarning) {
    platform.showWarning(translated(text));
  } else {
    std::fprintf(stderr, "%s\n", translated(text));
  }
}

void showFileError(const char* format, const char* path) {
  char message[PATH_MAX + 64];
  std::snprintf(message, sizeof message, translated(format), path);
  showError(message);
}

void showFileFailure(const char* format, const char* path, const char* reason) {
  char message[PATH_MAX + 256];
  const int length = std::snprintf(message, sizeof message, translated(format), path);
  // Room must remain for the line break and a first letter. An empty reason is skipped, as reason
  // + 1 would lie past its end; "disk full" is shown as "Disk full".
  if (length >= 0 && length < static_cast<int>(sizeof message) - 2 && reason[0]) {
    std::snprintf(message + length, sizeof message - length, "\n%c%s",
                  std::toupper(static_cast<unsigned char>(reason[0])), reason + 1);
  }
  showError(message);
}
