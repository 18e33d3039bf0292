/*
 * Gives the fuzz targets their common ground: starting inputs for empty corpus folders, a silent
 * host, one machine powered on again at each request, and input bytes turned into a file on disk.
 * The seeds come from the target's own fuzzSeeds() and are written before fuzzing starts. The
 * session, the temporary folder and the path string have static storage and are reused from one
 * input to the next.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "disc/amsdos.h"
#include "disc/dsk_file.h"
#include "hostio/platform.h"
#include "media/tape_file.h"
#include "tape/cassette.h"
#include "support/own_machine.h"

namespace {

std::string inputFolder;

void removeInputFolder() {
  // The error_code overload reports failure without throwing, as an exception leaving an exit
  // handler would end the process through std::terminate.
  std::error_code ignored;
  std::filesystem::remove_all(inputFolder, ignored);
}

void ignoreText(const char*) {}
void ignoreMessage(const char*, const char*) {}
int answerNo(const char*, const char*) { return 0; }

// A path that cannot be opened as a folder counts as not empty, so a single input file named on
// the command line gets no seeds.
bool isEmptyFolder(const char* path) {
  DIR* folder = opendir(path);
  if (!folder) return false;
  int entries = 0;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") ++entries;
  }
  closedir(folder);
  return entries == 0;
}

void writeSeeds(const char* folder) {
  const std::vector<FuzzInput> seeds = fuzzSeeds();
  for (size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = std::string(folder) + "/seed-" + std::to_string(i);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) continue;
    std::fwrite(seeds[i].data(), 1, seeds[i].size(), file);
    std::fclose(file);
  }
}

}  // namespace

// Called by libFuzzer before it reads its corpus folders: an empty one gets the seeds.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    const char* argument = (*argv)[i];
    if (argument[0] != '-' && isEmptyFolder(argument)) writeSeeds(argument);
  }
  return 0;
}

void quietHost() {
  // Clears the whole table first, so a callback set earlier does not survive; only the four below
  // are then filled in.
  platform = {};
  platform.showError = ignoreText;
  platform.showWarning = ignoreText;
  platform.showMessage = ignoreMessage;
  platform.askYesNo = answerNo;
}

Cpc& switchedOnMachine(CpcConfig config) {
  static const std::unique_ptr<Session> session = ownSession();
  if (!config.roms) config.roms = &romSet;
  powerOn(session->machine, config);
  return session->machine;
}

// The returned pointer refers to the static path and holds only until the next call. Reusing a
// name overwrites the earlier file.
const char* inputFile(const uint8_t* data, size_t size, const char* name) {
  static std::string path;
  if (inputFolder.empty()) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vireon-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    inputFolder = pattern;
    std::atexit(removeInputFolder);
  }
  path = inputFolder + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return path.c_str();
}

void appendBytes(FuzzInput& to, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  to.insert(to.end(), bytes, bytes + size);
}

void appendLittleEndian(FuzzInput& to, uint32_t value, int bytes) {
  // Lowest byte first: 300 in 4 bytes becomes 2C 01 00 00.
  for (int i = 0; i < bytes; ++i) to.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<FuzzInput> dskImageSeeds() {
  std::vector<FuzzInput> seeds;
  for (const bool extended : {false, true}) {
    DskFile disc = blankDataDisc(extended);
    std::vector<uint8_t> volume = readDataVolume(disc);
    const std::vector<uint8_t> program(700, 0x3E);
    writeFile(volume, "PROGRAM.BIN", program);
    writeDataVolume(disc, volume);
    seeds.push_back(writeDsk(disc));
    // Two tracks, the second of odd sectors: small inputs run fast and reach the same code.
    disc.tracks.resize(2);
    // Bound after the resize, which could have moved the tracks; the edits below go through it
    // too.
    DskTrack& odd = disc.tracks[1];
    odd.sizeCode = 3;
    odd.sectors.resize(4);
    for (size_t i = 0; i < odd.sectors.size(); ++i) {
      odd.sectors[i].R = static_cast<uint8_t>(0x41 + i);
      odd.sectors[i].N = 3;
      // Size code 3 means 1024 bytes; the extended image stores 300, 600, 900 and 1200 instead,
      // three too short and one too long.
      odd.sectors[i].bytes.assign(extended ? 300 * (i + 1) : 1024, static_cast<uint8_t>(i));
    }
    seeds.push_back(writeDsk(disc));
    // The same track as a protection lays it out: weak copies, a short sector, stored
    // status bytes; and an image cut inside its own header, which is refused.
    odd.sectors[0].bytes.assign(3 * 1024, 0x5A);
    odd.sectors[1].ST1 = 0x20;
    odd.sectors[1].ST2 = 0x20;
    odd.sectors[2].ST2 = 0x40;
    odd.sectors[3].bytes.resize(100);
    // Set in both passes, so the standard disc also yields an extended protected image.
    disc.extended = true;
    const std::vector<uint8_t> protectedImage = writeDsk(disc);
    seeds.push_back(protectedImage);
    seeds.push_back(FuzzInput(protectedImage.begin(), protectedImage.begin() + 100));
  }
  return seeds;
}

void playTapeFile(const uint8_t* data, size_t size, const char* name) {
  Cpc& cpc = switchedOnMachine({.tapeSoundEnabled = 1});
  cpc.ppi.portCValue = 0x10;  // the motor turns
  if (!openTapeInput(cpc, inputFile(data, size, name))) return;
  // The clock advances before each read, 23 cycles at a time, 115000 in all.
  for (int i = 0; i < 5000; ++i) readTapeInput(cpc, cpc.processorCycles += 23);
  getTapePosition(cpc);
  setTapePosition(cpc, 1);
  for (int i = 0; i < 500; ++i) readTapeInput(cpc, cpc.processorCycles += 23);
  closeTapeInput(cpc);
}
