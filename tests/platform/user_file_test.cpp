// Every writer of a user's file leaves a file the user made read-only as it was: the writer
// reports that it cannot create the file, the file keeps its bytes and its mode, and no
// temporary file stays behind. The same holds through a link to such a file, and for root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/ym.h"
#include "disc/disc.h"
#include "disc/dsk_file.h"
#include "disc/fdc.h"
#include "platform/platform.h"
#include "platform/user_file.h"
#include "snapshot/snapshot.h"
#include "tape/cassette.h"
#include "video/render.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> shown;

void recordError(const char* text) { shown.push_back(text); }
int answerYes(const char*, const char*) { return 1; }

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

mode_t modeOf(const fs::path& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

// The disc is loaded from the file and changed in memory before the save is asked for.
int saveChangedDisc(const char* path) {
  if (!loadDiscImage(path)) return -1;
  discImage.data[300] ^= 0x55;
  discImage.discModified = 1;
  return saveDiscIfModified();
}

int recordTapeOutput(const char* path) {
  const int opened = openTapeOutput(path);
  return opened && closeTapeOutput();
}

int recordYm(const char* path) {
  const int started = startYmCapture(path);
  return started && stopYmCapture();
}

struct Writer {
  const char* name;
  int (*write)(const char* path);
  const char* message;  // the writer's message when the file cannot be created
};

const Writer kWriters[] = {
    {"disc", saveChangedDisc, "Impossible de créer le fichier %s."},
    {"snapshot", saveSnapshot, "Erreur écriture fichier le fichier %s."},
    {"screenshot", saveScreenBmp, "Impossible de créer le fichier %s."},
    {"tape", recordTapeOutput, "Impossible de créer le fichier %s."},
    {"ym", recordYm, "Impossible de créer le fichier %s"},
};

class ReadOnlyTarget : public ::testing::TestWithParam<Writer> {
 protected:
  void SetUp() override {
    directory = fs::temp_directory_path() / ("vireon-user-file-" + std::to_string(getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    // The YM writer also leaves its AYC file in the current folder.
    previous = fs::current_path();
    fs::current_path(directory);
    shown.clear();
    platform.showError = recordError;
    platform.askYesNo = answerYes;
  }
  void TearDown() override {
    discImage.discModified = 0;
    discImage.discLoaded = 0;
    platform = {};
    fs::current_path(previous);
    fs::remove_all(directory);
  }

  std::vector<std::string> namesInDirectory() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path directory;
  fs::path previous;
};

std::string filled(const char* format, const std::string& path) {
  std::string text = format;
  return text.replace(text.find("%s"), 2, path);
}

TEST_P(ReadOnlyTarget, IsRefusedAndLeftAsItWas) {
  const Writer& writer = GetParam();
  // A disc image, so that the disc writer has something to load; any bytes do for the rest.
  const std::vector<uint8_t> original = writeDsk(blankDataDisc(false));
  const fs::path target = directory / "target";
  const fs::path link = directory / "link";
  fs::create_symlink("target", link);
  for (const mode_t mode : {mode_t{0444}, mode_t{0400}, mode_t{0555}}) {
    for (const fs::path& path : {target, link}) {
      SCOPED_TRACE(path.filename().string() + " " + std::to_string(mode >> 6) +
                   std::to_string(mode >> 3 & 7) + std::to_string(mode & 7));
      discImage.discModified = 0;  // the disc kept from the previous round is dropped
      fs::remove(target);
      writeBytes(target, original);
      ASSERT_EQ(chmod(target.c_str(), mode), 0);
      shown.clear();
      EXPECT_EQ(writer.write(path.c_str()), 0);
      EXPECT_EQ(shown, std::vector<std::string>{filled(writer.message, path.string())});
      EXPECT_EQ(readBytes(target), original);
      EXPECT_EQ(modeOf(target), mode);
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(namesInDirectory(), (std::vector<std::string>{"link", "target"}));
      if (writer.write == saveChangedDisc) {
        EXPECT_EQ(discImage.discModified, 1) << "the changes stay in memory";
      }
    }
  }
}

TEST_P(ReadOnlyTarget, AWritableFileIsReplacedAndKeepsItsMode) {
  const Writer& writer = GetParam();
  const fs::path target = directory / "target";
  writeBytes(target, writeDsk(blankDataDisc(false)));
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  EXPECT_EQ(writer.write(target.c_str()), 1);
  EXPECT_TRUE(shown.empty()) << shown.front();
  EXPECT_EQ(modeOf(target), mode_t{0640});
  std::vector<std::string> names = namesInDirectory();
  std::erase(names, "Crunched_tune.ayc");
  EXPECT_EQ(names, std::vector<std::string>{"target"});
}

INSTANTIATE_TEST_SUITE_P(Writers, ReadOnlyTarget, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsReadOnlyFile, FollowsTheOwnerWriteBitAndLinks) {
  const fs::path directory = fs::temp_directory_path() / ("vireon-ro-" + std::to_string(getpid()));
  fs::remove_all(directory);
  fs::create_directories(directory);
  const fs::path file = directory / "file";
  std::ofstream(file) << "x";
  fs::create_symlink("file", directory / "link");
  for (const mode_t mode : {mode_t{0644}, mode_t{0200}, mode_t{0444}, mode_t{0044}}) {
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
    const int expected = (mode & S_IWUSR) == 0;
    EXPECT_EQ(isReadOnlyFile(file.c_str()), expected) << std::oct << mode;
    EXPECT_EQ(isReadOnlyFile((directory / "link").c_str()), expected) << std::oct << mode;
  }
  // Nothing there yet, or a folder: nothing to protect, the writer decides.
  EXPECT_EQ(isReadOnlyFile((directory / "absent").c_str()), 0);
  EXPECT_EQ(isReadOnlyFile(directory.c_str()), 0);
  fs::remove_all(directory);
}

}  // namespace
