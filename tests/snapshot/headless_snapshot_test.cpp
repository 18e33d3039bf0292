// Snapshots of the whole running machine through the headless runner: what one run saves,
// a later run (a machine freshly started) loads and carries on from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/headless_runner.h"

namespace {

using headless::hasLine;
using headless::splitLines;

std::string screenOf(const headless::ToolResult& result) {
  return "status " + std::to_string(result.status) + "\nstdout:\n" + result.out +
         "stderr:\n" + result.err;
}

class SnapshotRun : public headless::RunnerDirectory {};

TEST_F(SnapshotRun, TextOnTheScreenComesBackFromTheSnapshot) {
  // The text shown is computed, so only the output line, never the typed one, holds it.
  const headless::ToolResult saved = headless(
      {"--cmd", "PRINT \"VIREON\"+\"-\"+\"SNAP\"", "--frames", "250", "--save-snapshot",
       "saved.sna", "--screen-text"});
  ASSERT_EQ(saved.status, 0) << screenOf(saved);
  ASSERT_TRUE(hasLine(saved.out, "VIREON-SNAP")) << screenOf(saved);

  const headless::ToolResult fresh = headless({"--frames", "50", "--screen-text"});
  ASSERT_FALSE(hasLine(fresh.out, "VIREON-SNAP")) << screenOf(fresh);

  // The loaded machine also takes keys: the firmware runs on from the restored state.
  const headless::ToolResult loaded = headless(
      {"--snapshot", "saved.sna", "--cmd", "PRINT 6*7", "--frames", "150", "--screen-text"});
  EXPECT_EQ(loaded.status, 0) << screenOf(loaded);
  EXPECT_TRUE(hasLine(loaded.out, "VIREON-SNAP")) << screenOf(loaded);
  EXPECT_TRUE(hasLine(loaded.out, " 42")) << screenOf(loaded);
  EXPECT_EQ(loaded.err, "");
}

// The counter the program prints on the first screen line, -1 when that line is no number.
long firstLineNumber(const std::string& screen) {
  const std::vector<std::string> lines = splitLines(screen);
  if (lines.empty()) return -1;
  char* end = nullptr;
  const long value = std::strtol(lines[0].c_str(), &end, 10);
  return end != lines[0].c_str() && *end == '\0' ? value : -1;
}

TEST_F(SnapshotRun, BasicLoopCarriesOnAfterTheMachineIsStartedAgain) {
  writeFile("loop.txt", "10 n=n+1:LOCATE 1,1:PRINT n\n20 GOTO 10\nRUN\n");
  const headless::ToolResult saved = headless(
      {"--file", "loop.txt", "--frames", "600", "--save-snapshot", "loop.sna", "--screen-text"});
  ASSERT_EQ(saved.status, 0) << screenOf(saved);
  const long countAtSave = firstLineNumber(saved.out);
  ASSERT_GT(countAtSave, 0) << screenOf(saved);

  // A new process starts from the reset; nothing is typed, so only the restored program can
  // move the counter on.
  const headless::ToolResult loaded =
      headless({"--snapshot", "loop.sna", "--frames", "100", "--screen-text"});
  ASSERT_EQ(loaded.status, 0) << screenOf(loaded);
  EXPECT_GT(firstLineNumber(loaded.out), countAtSave) << screenOf(loaded);
}

TEST_F(SnapshotRun, SnapshotThatCannotBeLoadedEndsTheRunWithStatusOne) {
  writeFile("bad.sna", "MV - SNB and not a snapshot");
  writeFile("short.sna", "MV - SNA but cut short");
  const std::pair<const char*, const char*> cases[] = {
      {"missing.sna", "\nFichier introuvable."},
      {"bad.sna", "\nCe n'est pas un snapshot (SNA)."},
      {"short.sna", ""},  // the kind is right; the snapshot cannot be loaded
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    const headless::ToolResult result =
        headless({"--snapshot", name, "--frames", "5", "--screen-text"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Erreur lecture fichier le fichier " + std::string(name) + "." + reason + "\n");
    EXPECT_EQ(result.out, "") << "the run stops before any frame";
  }
}

TEST_F(SnapshotRun, SnapshotThatCannotBeSavedGivesStatusOne) {
  const headless::ToolResult result =
      headless({"--frames", "5", "--save-snapshot", "missing/s.sna"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Erreur écriture fichier le fichier missing/s.sna.\nNo such file or directory\n");
}

TEST_F(SnapshotRun, HelpListsTheSnapshotOptionsAndAMissingFileNameIsAUsageError) {
  const headless::ToolResult help = headless({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--snapshot FILE", "--save-snapshot FILE"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  for (const char* option : {"--snapshot", "--save-snapshot"}) {
    const headless::ToolResult result = headless({"--frames", "5", option});
    EXPECT_EQ(result.status, 2) << option;
    EXPECT_NE(result.err.find("\nsee vireon-headless --help\n"), std::string::npos) << option;
  }
}

}  // namespace
