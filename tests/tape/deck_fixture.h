// The cassette deck under test: a temporary folder for the files a test makes, the motor on,
// and the error messages collected instead of shown.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bus/ports.h"
#include "hostio/platform.h"
#include "media/tape_file.h"
#include "support/own_machine.h"
#include "support/paths.h"
#include "tape/cassette.h"

namespace tape_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline void putLe(Bytes& bytes, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void putText(Bytes& bytes, const char* text) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(text[i]));
}

struct WavFormat {
  int encoding = 1;
  int channels = 1;
  int rate = 22050;
  int bits = 8;
};

// A RIFF file with the given format, an optional chunk before "data", and the frames.
inline Bytes makeWav(const WavFormat& format, const Bytes& frames, const Bytes& extraChunk = {}) {
  Bytes file;
  const int frameBytes = format.channels * format.bits / 8;
  putText(file, "RIFF");
  putLe(file, static_cast<uint32_t>(36 + extraChunk.size() + frames.size()), 4);
  putText(file, "WAVE");
  putText(file, "fmt ");
  putLe(file, 16, 4);
  putLe(file, static_cast<uint32_t>(format.encoding), 2);
  putLe(file, static_cast<uint32_t>(format.channels), 2);
  putLe(file, static_cast<uint32_t>(format.rate), 4);
  putLe(file, static_cast<uint32_t>(format.rate * frameBytes), 4);
  putLe(file, static_cast<uint32_t>(frameBytes), 2);
  putLe(file, static_cast<uint32_t>(format.bits), 2);
  file.insert(file.end(), extraChunk.begin(), extraChunk.end());
  putText(file, "data");
  putLe(file, static_cast<uint32_t>(frames.size()), 4);
  file.insert(file.end(), frames.begin(), frames.end());
  return file;
}

inline std::vector<std::string> errors;
inline void recordError(const char* text) { errors.emplace_back(text); }

// A session of the test's own, unless a fixture names the machine to use.
class DeckTest : public ::testing::Test {
 protected:
  DeckTest() : DeckTest(ownSession()) {}
  // The deck of a machine that outlives the test, switched on by the fixture before SetUp.
  explicit DeckTest(Cpc& machine) : cpc(machine) {}

  void SetUp() override {
    folder = makeShortTempDirectory();
    platform = {};
    ppi.portCValue = 0x10;
    errors.clear();
    platform.showError = recordError;
  }
  void TearDown() override {
    closeTapeInput(cpc);
    closeTapeOutput(cpc);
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

 private:
  explicit DeckTest(std::unique_ptr<Session> own)
      : ownedSession(std::move(own)), cpc(ownedSession->machine) {}
  std::unique_ptr<Session> ownedSession;

 protected:
  Cpc& cpc;
  PpiState& ppi = cpc.ppi;
  Cassette& cassette = cpc.cassette;
  Psg& psg = cpc.psg;
  uint32_t& processorCycles = cpc.processorCycles;
  fs::path folder;
};

}  // namespace tape_test
