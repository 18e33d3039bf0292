// The real software of ../shared/testdata/software run through scripts/software.py: the titles
// listed as passing in expected.txt keep passing. The picture comparison it uses is checked
// here on screens of our own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/headless_runner.h"
#include "support/paths.h"

namespace {

namespace fs = std::filesystem;

class Software : public headless::RunnerDirectory {
 protected:
  // Runs a shell command in the run's folder; its status, the output in out.txt.
  int shell(const std::string& command) {
    const int status = std::system(("cd " + headless::quoted(directory.string()) + " && " +
                                    command + " > out.txt 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The score of scripts/software.py for two pictures of the folder.
  double score(const std::string& ours, const std::string& reference) {
    const std::string scripts = (fs::path(sourceDir()) / "scripts").string();
    const int status =
        shell("python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import software; "
              "print(software.picture_score(sys.argv[2], sys.argv[3]))' " +
              headless::quoted(scripts) + " " + ours + " " + reference);
    EXPECT_EQ(status, 0) << read("out.txt");
    return std::atof(read("out.txt").c_str());
  }
};

// A reference from another emulator: less border, every colour changed, one pixel shifted.
TEST_F(Software, PictureScoreSeesTheSameScreenInOtherColours) {
  ASSERT_EQ(headless({"--frames", "60", "--screenshot", "ready.bmp"}).status, 0);
  ASSERT_EQ(headless({"--cmd", "MODE 0:PAPER 3:CLS:LIST", "--frames", "200", "--screenshot",
                      "other.bmp"})
                .status,
            0);
  ASSERT_EQ(shell("convert ready.bmp -crop 680x500+46+22 +repage -channel RGB -negate ref.png"), 0)
      << read("out.txt");
  EXPECT_GT(score("ready.bmp", "ref.png"), 0.95);
  EXPECT_LT(score("other.bmp", "ref.png"), 0.3);
}

TEST_F(Software, ExpectedTitlesStillPass) {
  const fs::path media = fs::path(sourceDir()) / ".." / "shared" / "testdata" / "software";
  if (!fs::exists(media / "manifest.csv")) {
    GTEST_SKIP() << "no real software in " << media.string() << ": nothing to run";
  }
  const fs::path source(sourceDir());
  const int status =
      shell("python3 " + headless::quoted((source / "scripts" / "software.py").string()) +
            " --expected " + headless::quoted((source / "tests" / "software" / "expected.txt").string()));
  EXPECT_EQ(status, 0) << read("out.txt");
}

}  // namespace
