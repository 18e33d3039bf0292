// End-to-end runs of the command-line tools as separate programs, each in a temporary
// directory of its own with a settings file naming the shared ROMs by absolute path.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths.h"

namespace headless {

namespace fs = std::filesystem;

inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline bool hasLine(const std::string& text, const std::string& wanted) {
  for (const std::string& line : splitLines(text)) {
    if (line == wanted) return true;
  }
  return false;
}

// Single quotes for the shell, the quotes inside closed and reopened around an escaped one.
inline std::string quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

struct ToolResult {
  int status;
  std::string out;
  std::string err;
};

// A run's status and output, for a failed assertion's message.
inline std::string report(const ToolResult& result) {
  return "status " + std::to_string(result.status) + "\nstdout:\n" + result.out + "stderr:\n" +
         result.err;
}

class RunnerDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = makeShortTempDirectory();
    linkRoms(directory.string());
    writeConfig("");
  }
  void TearDown() override { fs::remove_all(directory); }

  // Writes CONFIG.CPC into the directory (the runner's default) with extra setting lines.
  void writeConfig(const std::string& extraLines) {
    std::ofstream out(directory / "CONFIG.CPC");
    out << "Settings for an end-to-end run\n" << romSettings(directory.string()) << extraLines;
  }

  void writeFile(const std::string& name, const std::string& contents) {
    std::ofstream(directory / name, std::ios::binary) << contents;
  }

  std::string read(const std::string& name) { return readText(directory / name); }

  // Runs build/bin/vireon-TOOL in the directory.
  ToolResult runTool(const std::string& tool, const std::vector<std::string>& arguments) {
    std::string command = "cd " + quoted(directory.string()) + " && " + shellPrefix +
                          quoted(std::string(VIREON_BIN_DIR) + "/vireon-" + tool);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    command += " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read("stdout.txt"),
            read("stderr.txt")};
  }

  ToolResult headless(const std::vector<std::string>& arguments) {
    return runTool("headless", arguments);
  }
  ToolResult dsk(const std::vector<std::string>& arguments) { return runTool("dsk", arguments); }

  fs::path directory;
  // Shell commands run before the tool, such as a file-size limit: "ulimit -f 8; ".
  std::string shellPrefix;
};

}  // namespace headless
