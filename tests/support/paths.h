// Where tests find the shared ROM images and test media.
#pragma once
#include <string>

// The repository root (tests run from there).
std::string sourceDir();
// ../shared/roms/NAME when present, else roms/NAME; fails the test with a clear message
// when neither exists.
std::string romPath(const std::string& name);
// ../shared/testdata/RELATIVE; fails the test when it is missing.
std::string testDataPath(const std::string& relative);
