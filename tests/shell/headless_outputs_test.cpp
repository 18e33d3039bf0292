// Every file the headless runner writes at the end of a run gives exit status 1 with its
// message when it cannot be written (no such folder, a read-only file, a full disc), and
// leaves the user's files as they were, with no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/headless_runner.h"

namespace {

using headless::ToolResult;

enum class Fault { noFolder, readOnly, fullDisc };

struct OutputCase {
  const char* option;
  const char* name;
  Fault fault;
  const char* message;  // %s: the path given
};

// The full disc is a file-size limit of 4 KiB with its signal ignored: the writes then fail
// as on a full file system. A tape recording with the motor off and a short YM capture stay
// under it, so they are tried on the other two faults only.
const OutputCase kCases[] = {
    {"--screenshot", "shot.bmp", Fault::noFolder, "Impossible de créer le fichier %s."},
    {"--screenshot", "shot.bmp", Fault::readOnly, "Impossible de créer le fichier %s."},
    {"--screenshot", "shot.bmp", Fault::fullDisc, "Erreur écriture fichier le fichier %s."},
    {"--save-snapshot", "saved.sna", Fault::noFolder, "Erreur écriture fichier le fichier %s."},
    {"--save-snapshot", "saved.sna", Fault::readOnly, "Erreur écriture fichier le fichier %s."},
    {"--save-snapshot", "saved.sna", Fault::fullDisc, "Erreur écriture fichier le fichier %s."},
    {"--record-tape", "tape.wav", Fault::noFolder, "Impossible de créer le fichier %s."},
    {"--record-tape", "tape.wav", Fault::readOnly, "Impossible de créer le fichier %s."},
    {"--avi", "video.avi", Fault::noFolder, "Impossible de créer le fichier %s"},
    {"--avi", "video.avi", Fault::readOnly, "Impossible de créer le fichier %s"},
    {"--avi", "video.avi", Fault::fullDisc, "Erreur écriture fichier le fichier %s."},
    {"--ym", "music.ym", Fault::noFolder, "Impossible de créer le fichier %s"},
    {"--ym", "music.ym", Fault::readOnly, "Impossible de créer le fichier %s"},
};

const char* faultName(Fault fault) {
  switch (fault) {
    case Fault::noFolder: return "NoFolder";
    case Fault::readOnly: return "ReadOnly";
    case Fault::fullDisc: return "FullDisc";
  }
  return "";
}

class UnwritableOutput : public headless::RunnerDirectory,
                         public ::testing::WithParamInterface<OutputCase> {
 protected:
  std::vector<std::string> names() {
    std::vector<std::string> found;
    for (const auto& entry : headless::fs::directory_iterator(directory)) {
      const std::string name = entry.path().filename().string();
      if (name != "stdout.txt" && name != "stderr.txt") found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
  }
};

TEST_P(UnwritableOutput, EndsTheRunWithStatusOneAndTheMessage) {
  const OutputCase& c = GetParam();
  std::string path = c.name;
  const std::string theirs = "the user's own file";
  if (c.fault == Fault::noFolder) path = std::string("absent/") + c.name;
  if (c.fault == Fault::readOnly) {
    writeFile(c.name, theirs);
    headless::fs::permissions(directory / c.name, headless::fs::perms(0444));
  }
  if (c.fault == Fault::fullDisc) shellPrefix = "ulimit -f 8; trap '' XFSZ; ";
  const std::vector<std::string> before = names();

  const ToolResult result = headless({"--frames", "20", c.option, path});

  EXPECT_EQ(result.status, 1) << result.err;
  std::string message = c.message;
  message.replace(message.find("%s"), 2, path);
  EXPECT_TRUE(headless::hasLine(result.err, message)) << result.err;
  EXPECT_EQ(names(), before) << "nothing is left behind";
  if (c.fault == Fault::readOnly) {
    EXPECT_EQ(read(c.name), theirs);
    EXPECT_EQ(headless::fs::status(directory / c.name).permissions(), headless::fs::perms(0444));
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnwritableOutput, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = std::string(info.param.option + 2) +
                                              faultName(info.param.fault);
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
