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

// A settings line holds at most 79 characters, so test runs name the ROMs by a short path:
// a new folder /tmp/vireon-XXXXXX and links DIRECTORY/roms/NAME to the shared images.
std::string makeShortTempDirectory();
void linkRoms(const std::string& directory);
// The settings lines naming the linked lower ROM (unless given), BASIC, AMSDOS and the
// Multiface ROM of DIRECTORY.
std::string romSettings(const std::string& directory, const std::string& lowerRom = "");
