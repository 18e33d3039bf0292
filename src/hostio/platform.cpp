/*
 * Passes errors, warnings and reports to the operations installed in the shared platform table, or
 * writes them to stderr where an operation is null. Texts named by a TextId are first looked up
 * and formatted into a fixed buffer on the stack, which cuts a longer message short. File errors
 * take a path of their own, which can add the reason on a second line.
 */
#include "hostio/platform.h"

#include <limits.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include "ui/texts.h"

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

namespace {

constexpr int kMessageSize = PATH_MAX + 256;

void formatText(char (&message)[kMessageSize], TextId format, std::va_list values) {
  std::vsnprintf(message, sizeof message, text(format), values);
}

void showFailure(const char* format, const char* path, const char* reason) {
  char message[kMessageSize];
  const int length = std::snprintf(message, sizeof message, format, path);
  // The 2 keeps room for the line feed and at least one letter before the final zero. A message
  // already cut short gets no reason, and neither does an empty one, as showFileError passes.
  if (length >= 0 && length < static_cast<int>(sizeof message) - 2 && reason[0]) {
    std::snprintf(message + length, sizeof message - length, "\n%c%s",
                  std::toupper(static_cast<unsigned char>(reason[0])), reason + 1);
  }
  showError(message);
}

}  // namespace

void showError(TextId format, ...) {
  char message[kMessageSize];
  std::va_list values;
  va_start(values, format);
  formatText(message, format, values);
  va_end(values);
  showError(message);
}

void showFileError(TextId format, const char* path) { showFailure(text(format), path, ""); }

void showFileFailure(TextId format, const char* path, const char* reason) {
  showFailure(text(format), path, reason);
}

void showReport(TextId title, TextId format, ...) {
  char message[kMessageSize];
  std::va_list values;
  va_start(values, format);
  formatText(message, format, values);
  va_end(values);
  if (platform.showMessage) {
    platform.showMessage(text(title), message);
  } else {
    std::fprintf(stderr, "%s: %s\n", text(title), message);
  }
}
