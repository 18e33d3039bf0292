#include "support/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

std::string sourceDir() { return VIREON_SOURCE_DIR; }

std::string romPath(const std::string& name) {
  const fs::path shared = fs::path(sourceDir()) / ".." / "shared" / "roms" / name;
  if (fs::exists(shared)) return shared.string();
  const fs::path local = fs::path(sourceDir()) / "roms" / name;
  if (fs::exists(local)) return local.string();
  ADD_FAILURE() << "CPC ROM image " << name
                << " not found in ../shared/roms/ or roms/ (see roms/README.md)";
  return local.string();
}

std::string testDataPath(const std::string& relative) {
  const fs::path path = fs::path(sourceDir()) / ".." / "shared" / "testdata" / relative;
  if (!fs::exists(path)) ADD_FAILURE() << "test data " << path << " not found";
  return path.string();
}
