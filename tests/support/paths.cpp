/*
 * Locates ROM images and test data from the source directory, and builds a temporary folder of ROM
 * links with the settings lines that name them. A run calls makeShortTempDirectory, then linkRoms,
 * then romSettings with the same directory.
 */
#include "support/paths.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

namespace fs = std::filesystem;

std::string sourceDir() { return VIREON_SOURCE_DIR; }

std::string romPath(const std::string& name) {
  const fs::path shared = fs::path(sourceDir()) / ".." / "shared" / "roms" / name;
  if (fs::exists(shared)) return shared.string();
  const fs::path local = fs::path(sourceDir()) / "roms" / name;
  if (fs::exists(local)) return local.string();
  // The failure is recorded without stopping the test, so callers still receive a path, though no
  // file is there.
  ADD_FAILURE() << "CPC ROM image " << name
                << " not found in ../shared/roms/ or roms/ (see roms/README.md)";
  return local.string();
}

std::string testDataPath(const std::string& relative) {
  const fs::path path = fs::path(sourceDir()) / ".." / "shared" / "testdata" / relative;
  if (!fs::exists(path)) ADD_FAILURE() << "test data " << path << " not found";
  return path.string();
}

std::string makeShortTempDirectory() {
  std::string pattern = (fs::temp_directory_path() / "vireon-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create a folder like " << pattern;
  return pattern;
}

void linkRoms(const std::string& directory) {
  const fs::path roms = fs::path(directory) / "roms";
  fs::create_directories(roms);
  for (const char* name :
       {"os6128fr.rom", "basic11fr.rom", "os6128uk.rom", "basic11uk.rom", "amsdos.rom", "mf2.rom",
        "os464fr.rom", "basic10fr.rom", "os464uk.rom", "basic10uk.rom", "os664uk.rom",
        "basic664uk.rom"}) {
    std::error_code error;
    // The target is made absolute because a relative one would be resolved from the link's own
    // folder. Passing error keeps a failed link, such as one that already exists, from throwing.
    fs::create_symlink(fs::absolute(romPath(name)), roms / name, error);
  }
  // The Spanish pair only the keyboard tests ask for, which then fail on a missing ROM.
  for (const char* name : {"os6128es.rom", "basic11es.rom"}) {
    const fs::path shared = fs::path(sourceDir()) / ".." / "shared" / "roms" / name;
    std::error_code error;
    if (fs::exists(shared)) fs::create_symlink(fs::absolute(shared), roms / name, error);
  }
}

// A given lowerRom is used as it stands, without the roms folder in front.
std::string romSettings(const std::string& directory, const std::string& lowerRom) {
  const std::string roms = directory + "/roms/";
  return "#ROM_INF  " + (lowerRom.empty() ? roms + "os6128fr.rom" : lowerRom) + "\n" +
         "#ROM_EXT0  " + roms + "basic11fr.rom\n" + "#ROM_EXT7  " + roms + "amsdos.rom\n" +
         "#ROM_MULTI  " + roms + "mf2.rom\n";
}
