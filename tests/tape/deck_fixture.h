// The cassette deck under test: a temporary folder for the files a test makes, the settings
// at their defaults, the motor on, and the error messages collected instead of shown.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bus/ports.h"
#include "platform/platform.h"
#include "shell/settings.h"
#include "support/paths.h"
#include "support/power_on.h"
#include "tape/cassette.h"

namespace tape_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline std::vector<std::string> errors;
inline void recordError(const char* text) { errors.emplace_back(text); }

class DeckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = makeShortTempDirectory();
    powerOnForTest();
    ppi.portCValue = 0x10;
    errors.clear();
    platform.showError = recordError;
  }
  void TearDown() override {
    closeTapeInput();
    closeTapeOutput();
    platform = {};
    fs::remove_all(folder);
  }

  // Writes the bytes into the folder; returns the file's path.
  std::string write(const std::string& name, const Bytes& bytes) {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  fs::path folder;
};

}  // namespace tape_test
