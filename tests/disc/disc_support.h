// Shared by the disc tests: a temporary directory, image files built with the DSK writer,
// captured host prompts and messages, and the controller driven through the CPU's ports.
#pragma once
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bus/ports.h"
#include "disc/disc.h"
#include "disc/dsk_file.h"
#include "disc/fdc.h"
#include "hostio/platform.h"
#include "media/disc_file.h"
#include "support/own_machine.h"
#include "z80/z80.h"

namespace disctest {

namespace fs = std::filesystem;

inline std::vector<std::string> shownErrors;
inline std::vector<std::string> questions;
inline int answer = 0;

inline void recordError(const char* text) { shownErrors.push_back(text); }

inline int answerQuestion(const char* text, const char* caption) {
  questions.push_back(std::string(caption) + ": " + text);
  return answer;
}

inline std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Recognisable contents: every byte tells its track, sector number and position.
inline uint8_t patternByte(int track, int r, int i) {
  return static_cast<uint8_t>(track * 37 + r * 11 + i * 7 + (i >> 8));
}

// A DATA-format disc whose sector bytes follow patternByte.
inline DskFile patternedDisc(bool extended) {
  DskFile disc = blankDataDisc(extended);
  for (size_t t = 0; t < disc.tracks.size(); ++t) {
    for (DskSector& sector : disc.tracks[t].sectors) {
      for (size_t i = 0; i < sector.bytes.size(); ++i) {
        sector.bytes[i] = patternByte(static_cast<int>(t), sector.R, static_cast<int>(i));
      }
    }
  }
  return disc;
}

inline std::vector<uint8_t> filled(size_t length, uint8_t value) {
  return std::vector<uint8_t>(length, value);
}

inline DskSector sectorWith(int r, int n, std::vector<uint8_t> bytes, int st1 = 0, int st2 = 0,
                            int c = 0) {
  DskSector sector;
  sector.C = static_cast<uint8_t>(c);
  sector.R = static_cast<uint8_t>(r);
  sector.N = static_cast<uint8_t>(n);
  sector.ST1 = static_cast<uint8_t>(st1);
  sector.ST2 = static_cast<uint8_t>(st2);
  sector.bytes = std::move(bytes);
  return sector;
}

// An extended image of one track: these sectors, the track's size code and gap 3.
inline DskFile oneTrackDisc(int sizeCode, int gap, std::vector<DskSector> sectors) {
  DskFile disc;
  disc.extended = true;
  DskTrack track;
  track.sizeCode = static_cast<uint8_t>(sizeCode);
  track.gapLength = static_cast<uint8_t>(gap);
  track.sectors = std::move(sectors);
  disc.tracks = {track};
  return disc;
}

// Raw bytes made to pass for a DSK image: the identification text of either variant first.
inline std::vector<uint8_t> withDskSignature(std::vector<uint8_t> bytes, bool extended) {
  const std::string id = extended ? "EXTENDED CPC DSK File\r\nDisk-Info\r\n"
                                  : "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
  for (size_t i = 0; i < id.size() && i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(id[i]);
  return bytes;
}

// CRC-CCITT, preset to FFFF, as the controller computes it over a field and its marks.
inline uint16_t crcOf(const std::vector<uint8_t>& bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t byte : bytes) {
    crc = static_cast<uint16_t>(crc ^ (byte << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

inline std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The two CRC bytes that close the field.
inline std::vector<uint8_t> withCrc(const std::vector<uint8_t>& field) {
  const uint16_t crc = crcOf(field);
  return {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc & 0xFF)};
}

// The first sector of drive A's current track numbered r, where the image stores it.
struct SectorLocation {
  int index;
  int found;
  int offset;
  int length;
};

// A transfer that ended as every one does on the CPC, where no terminal count stops it: at
// the end of the cylinder, with no other error.
inline bool endedAtCylinderEnd(const std::vector<int>& results) {
  return (results[0] & 0xF8) == 0x40 && results[1] == 0x80 && results[2] == 0;
}

// Each test gets a machine of its own with empty drives and the controller's motor on, a
// temporary directory, and captured messages and questions.
class DiscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A case of a table is named "Test/Case": one folder, not a folder left behind per case.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    directory = fs::temp_directory_path() /
                ("vireon-disc-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(directory);
    fs::create_directories(directory);
    savedPlatform = platform;
    platform = {};
    platform.showError = recordError;
    platform.askYesNo = answerQuestion;
    answer = 0;
    shownErrors.clear();
    questions.clear();
    writePort(cpc, 0xFA7E, 1);
  }

  void TearDown() override {
    platform = savedPlatform;
    fs::remove_all(directory);
  }

  // Writes the image into the directory and loads it.
  fs::path insert(const std::vector<uint8_t>& bytes, const std::string& name = "disc.dsk") {
    const fs::path path = directory / name;
    writeBytes(path, bytes);
    EXPECT_EQ(loadDiscImage(cpc, path.c_str()), 1);
    return path;
  }

  fs::path insert(const DskFile& disc, const std::string& name = "disc.dsk") {
    return insert(writeDsk(disc), name);
  }

  SectorLocation findSector(int r) {
    for (int i = 0; i < trackSectorCount(cpc); ++i) {
      if (sectorId(cpc, i)[2] == r) {
        return {i, 1, discImage.sectors[i].offset, discImage.sectors[i].length};
      }
    }
    return {0, 0, 0, 0};
  }

  void noteLight() {
    if (!reportedLights) return;
    if (cpc.events.discLight >= 0) reportedLights->push_back(cpc.events.discLight);
    cpc.events.discLight = -1;
  }

  // Each poll of the main status takes the processor a few microseconds, while the disc turns.
  int status() {
    processorCycles += 4;
    const int value = readPort(cpc, 0xFB7E);
    noteLight();
    return value;
  }

  // Waits, as the firmware does, for the controller to ask for the next byte (at most a few
  // turns of the disc).
  void waitForRequest() {
    for (int i = 0; i < 300000 && !(status() & 0x80); ++i) {
    }
  }

  int readData() {
    waitForRequest();
    const int value = readPort(cpc, 0xFB7F);
    noteLight();
    return value;
  }

  void writeData(int value) {
    waitForRequest();
    writePort(cpc, 0xFB7F, static_cast<uint8_t>(value));
    noteLight();
  }

  void send(const std::vector<int>& bytes) {
    for (int value : bytes) writeData(value);
  }

  std::vector<int> results(int count) {
    std::vector<int> bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(readData());
    return bytes;
  }

  // SENSE INTERRUPT STATUS until a seek has ended, as the firmware asks: while the head still
  // steps there is nothing to report (one byte, 80). The two result bytes of the end.
  std::vector<int> senseSeekEnd() {
    for (int i = 0; i < 5000; ++i) {  // a millisecond apart, 5 seconds at most
      writeData(0x08);
      const int st0 = readData();
      if (st0 != 0x80) return {st0, readData()};
      processorCycles += 1000;
    }
    return {};
  }

  // A seek (or, with cylinder -1, a recalibration) and its end.
  std::vector<int> seekAndSense(int unit, int cylinder) {
    if (cylinder < 0) {
      send({0x07, unit});
    } else {
      send({0x0F, unit, cylinder});
    }
    return senseSeekEnd();
  }

  // Reads the execution phase's bytes while the controller shows it, each as soon as it is
  // there.
  std::vector<uint8_t> readExecutionBytes() {
    std::vector<uint8_t> bytes;
    waitForRequest();
    while ((status() & 0xF0) == 0xF0 && bytes.size() < 70000) {
      bytes.push_back(static_cast<uint8_t>(readData()));
      waitForRequest();
    }
    return bytes;
  }

  std::unique_ptr<Session> session = ownSession();
  Cpc& cpc = session->machine;
  FdcState& fdc = cpc.fdc;
  DiscImage (&discDrives)[kDriveCount] = cpc.discDrives;
  DiscImage& discImage = cpc.discDrives[kDriveA];
  int& singleSidedDrives = cpc.singleSidedDrives;
  uint32_t& processorCycles = cpc.processorCycles;
  // While a test points this at a list, each port access above adds the disc light it left
  // for the host, if it left one.
  std::vector<int>* reportedLights = nullptr;
  fs::path directory;
  Platform savedPlatform{};
};

}  // namespace disctest
