// Saving the disc to its image file: the old image survives a failed or interrupted save, a
// link and the file's permissions are kept, and a file another program changed since it was
// read is only overwritten when the user says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "disc_support.h"

namespace {

using namespace disctest;

class DiscSaveTest : public DiscTest {
 protected:
  // Changes one byte of the disc in memory and returns the image bytes a save should write.
  std::vector<uint8_t> modifyDisc(std::vector<uint8_t> image, int offset = 300) {
    discImage.data[offset] ^= 0x55;
    discImage.discModified = 1;
    image[kDiscHeaderSize + offset] ^= 0x55;
    return image;
  }
};

constexpr char kSaveQuestion[] = "Orvane: Sauvegarde fichier disquette ?";
constexpr char kOverwriteQuestion[] =
    "Orvane: Le fichier disquette a été modifié sur le disque depuis son chargement. L'écraser ?";

// The answer to the overwrite question; the save question is always answered Yes.
int overwriteAnswer = 0;

int answerSaveThenOverwrite(const char* text, const char* caption) {
  questions.push_back(std::string(caption) + ": " + text);
  return std::string(text) == "Sauvegarde fichier disquette ?" ? 1 : overwriteAnswer;
}

std::vector<std::string> namesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Another program rewrites the image: other bytes, and a modification time that differs
// even on a file system whose clock has not moved on.
void replaceBehindTheEmulator(const fs::path& path, const std::vector<uint8_t>& bytes) {
  writeBytes(path, bytes);
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
}

mode_t modeOf(const fs::path& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

// Waits for a child and returns its exit code, or -signal when a signal ended it.
int waitFor(pid_t child) {
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WEXITSTATUS(status);
}

TEST_F(DiscSaveTest, ASaveThatFailsPartWayLeavesTheOldImageAndNoTemporaryFile) {
  const fs::path path = insert(patternedDisc(false));
  const std::vector<uint8_t> original = readBytes(path);
  ASSERT_GT(original.size(), 65536u);
  modifyDisc(original);
  answer = 1;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Files may not grow past 64 KiB: the write fails with EFBIG instead of a signal.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int saved = saveDiscIfModified(cpc);
    const bool shown = shownErrors == std::vector<std::string>{
                                          "Erreur écriture fichier le fichier " + path.string() + "."};
    _exit(saved == 0 && discImage.discModified == 1 && shown ? 0 : 1);
  }
  EXPECT_EQ(waitFor(child), 0) << "the save failed, said so and kept the disc modified";
  EXPECT_EQ(readBytes(path), original);
  EXPECT_EQ(namesIn(directory), std::vector<std::string>{"disc.dsk"});
}

TEST_F(DiscSaveTest, SavesKilledAtAnyMomentLeaveTheOldOrTheNewImage) {
  const fs::path path = insert(patternedDisc(false));
  const std::vector<uint8_t> original = readBytes(path);
  const std::vector<uint8_t> changed = modifyDisc(original);
  discImage.data[300] ^= 0x55;  // the child makes the change itself
  discImage.discModified = 0;
  answer = 1;
  for (int milliseconds : {1, 5, 20, 50}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves the changed and the original disc in turn until it is killed.
      for (;;) {
        discImage.data[300] ^= 0x55;
        discImage.discModified = 1;
        if (!saveDiscIfModified(cpc)) _exit(1);
      }
    }
    usleep(static_cast<useconds_t>(milliseconds * 1000));
    kill(child, SIGKILL);
    EXPECT_EQ(waitFor(child), -SIGKILL) << "every save succeeded until the kill";
    const std::vector<uint8_t> bytes = readBytes(path);
    EXPECT_TRUE(bytes == original || bytes == changed) << "killed after " << milliseconds << " ms";
    ASSERT_EQ(loadDiscImage(cpc, path.c_str()), 1);
    EXPECT_EQ(discImage.dataLength, static_cast<int>(original.size()) - kDiscHeaderSize);
    // A kill between creating and renaming the temporary file leaves it; nothing else is made.
    for (const std::string& name : namesIn(directory)) {
      if (name == "disc.dsk") continue;
      EXPECT_EQ(name.rfind("disc.dsk.tmp-", 0), 0u) << name;
      fs::remove(directory / name);
    }
  }
}

TEST_F(DiscSaveTest, ALinkedImageIsSavedThroughTheLink) {
  const fs::path target = directory / "real.dsk";
  writeBytes(target, writeDsk(patternedDisc(false)));
  const fs::path link = directory / "link.dsk";
  fs::create_symlink("real.dsk", link);
  ASSERT_EQ(loadDiscImage(cpc, link.c_str()), 1);
  const std::vector<uint8_t> expected = modifyDisc(readBytes(target));
  answer = 1;
  EXPECT_EQ(saveDiscIfModified(cpc), 1);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), fs::path("real.dsk"));
  EXPECT_EQ(readBytes(target), expected);
  EXPECT_EQ(namesIn(directory), (std::vector<std::string>{"link.dsk", "real.dsk"}));
  EXPECT_TRUE(shownErrors.empty());
}

TEST_F(DiscSaveTest, TheImageKeepsItsPermissions) {
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}}) {
    const fs::path path = insert(patternedDisc(false));
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    const std::vector<uint8_t> expected = modifyDisc(readBytes(path));
    answer = 1;
    EXPECT_EQ(saveDiscIfModified(cpc), 1) << std::oct << mode;
    EXPECT_EQ(readBytes(path), expected) << std::oct << mode;
    EXPECT_EQ(modeOf(path), mode);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  }
  EXPECT_TRUE(shownErrors.empty());
}

TEST_F(DiscSaveTest, AnOversizedImageKeepsItsTailAcrossSaves) {
  std::vector<uint8_t> bytes = writeDsk(patternedDisc(true));
  bytes.resize(kDiscHeaderSize + kDiscDataSize + 200000);
  for (size_t i = kDiscHeaderSize + kDiscDataSize; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(i * 13);
  }
  const fs::path path = insert(bytes);
  answer = 1;
  for (int offset : {10, kDiscDataSize - 1}) {
    bytes = modifyDisc(bytes, offset);
    EXPECT_EQ(saveDiscIfModified(cpc), 1);
    EXPECT_EQ(readBytes(path), bytes);
    ASSERT_EQ(loadDiscImage(cpc, path.c_str()), 1);
  }
  EXPECT_EQ(namesIn(directory), std::vector<std::string>{"disc.dsk"});
}

class LostUpdateTest : public DiscSaveTest {
 protected:
  void SetUp() override {
    DiscSaveTest::SetUp();
    platform.askYesNo = answerSaveThenOverwrite;
    overwriteAnswer = 0;
    path = insert(patternedDisc(false));
    ours = modifyDisc(readBytes(path));
    theirs = writeDsk(patternedDisc(true));
  }

  std::string refusal() const {
    return "Sauvegarde annulée : " + path.string() + " a été modifié par un autre programme.";
  }

  fs::path path;
  std::vector<uint8_t> ours;    // the image as the emulator would save it
  std::vector<uint8_t> theirs;  // another program's image written to the same path
};

TEST_F(LostUpdateTest, AnUnchangedFileIsSavedWithoutTheSecondQuestion) {
  EXPECT_EQ(saveDiscIfModified(cpc), 1);
  EXPECT_EQ(questions, std::vector<std::string>{kSaveQuestion});
  EXPECT_EQ(readBytes(path), ours);
  // The save is the new reference: saving again asks no more.
  ours = modifyDisc(ours, 400);
  EXPECT_EQ(saveDiscIfModified(cpc), 1);
  EXPECT_EQ(questions, (std::vector<std::string>{kSaveQuestion, kSaveQuestion}));
  EXPECT_EQ(readBytes(path), ours);
}

TEST_F(LostUpdateTest, AnsweringNoKeepsTheOtherProgramsFileAndTheDisc) {
  replaceBehindTheEmulator(path, theirs);
  EXPECT_EQ(saveDiscIfModified(cpc), 0);
  EXPECT_EQ(questions, (std::vector<std::string>{kSaveQuestion, kOverwriteQuestion}));
  EXPECT_EQ(readBytes(path), theirs);
  EXPECT_EQ(discImage.discModified, 1);
  EXPECT_EQ(shownErrors, std::vector<std::string>{refusal()});
  EXPECT_EQ(namesIn(directory), std::vector<std::string>{"disc.dsk"});

  // Loading another image keeps the refused disc in the drive.
  const fs::path second = directory / "second.dsk";
  writeBytes(second, theirs);
  EXPECT_EQ(loadDiscImage(cpc, second.c_str()), 0);
  EXPECT_EQ(discImage.discLoaded, 1);
  EXPECT_EQ(discImage.discModified, 1);
  EXPECT_STREQ(discImage.path, path.c_str());
  EXPECT_EQ(readBytes(path), theirs);
}

TEST_F(LostUpdateTest, AnsweringYesOverwritesTheOtherProgramsFile) {
  replaceBehindTheEmulator(path, theirs);
  overwriteAnswer = 1;
  EXPECT_EQ(saveDiscIfModified(cpc), 1);
  EXPECT_EQ(questions, (std::vector<std::string>{kSaveQuestion, kOverwriteQuestion}));
  EXPECT_EQ(readBytes(path), ours);
  EXPECT_EQ(discImage.discModified, 0);
  EXPECT_TRUE(shownErrors.empty());
}

TEST_F(LostUpdateTest, AChangeOfOneNanosecondIsNoticed) {
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  timespec times[2] = {status.st_atim, status.st_mtim};
  times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const std::vector<uint8_t> before = readBytes(path);
  EXPECT_EQ(saveDiscIfModified(cpc), 0);
  EXPECT_EQ(questions, (std::vector<std::string>{kSaveQuestion, kOverwriteQuestion}));
  EXPECT_EQ(readBytes(path), before);
}

TEST_F(LostUpdateTest, ARemovedFileIsOnlyWrittenAgainWhenTheUserSaysSo) {
  fs::remove(path);
  EXPECT_EQ(saveDiscIfModified(cpc), 0);
  EXPECT_EQ(questions, (std::vector<std::string>{kSaveQuestion, kOverwriteQuestion}));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(shownErrors, std::vector<std::string>{refusal()});
  overwriteAnswer = 1;
  EXPECT_EQ(saveDiscIfModified(cpc), 1);
  EXPECT_EQ(readBytes(path), ours);
}

// Another program's change that leaves the size and the modification time as they were.
using QuietChange = void (*)(const fs::path& path, const std::vector<uint8_t>& bytes);

struct stat statusOf(const fs::path& path) {
  struct stat status = {};
  EXPECT_EQ(stat(path.c_str(), &status), 0);
  return status;
}

void putTimesBack(const fs::path& path, const struct stat& before) {
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void expectSameSizeAndTime(const struct stat& before, const struct stat& after) {
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The same file rewritten in place: only its change time tells.
void rewriteInPlace(const fs::path& path, const std::vector<uint8_t>& bytes) {
  const struct stat before = statusOf(path);
  writeBytes(path, bytes);
  putTimesBack(path, before);
  const struct stat after = statusOf(path);
  expectSameSizeAndTime(before, after);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// Another file with the same size and times renamed over the image.
void replaceByAnotherFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  const struct stat before = statusOf(path);
  fs::path other = path;
  other += ".other";
  writeBytes(other, bytes);
  putTimesBack(other, before);
  fs::rename(other, path);
  const struct stat after = statusOf(path);
  expectSameSizeAndTime(before, after);
  EXPECT_NE(after.st_ino, before.st_ino);
}

QuietChange changeDuringWrite = nullptr;
const std::vector<uint8_t>* bytesDuringWrite = nullptr;

// Runs once the save's temporary file is complete, just before its last check.
void changeBeforeCheck(const char* path) {
  const fs::path image(path);
  EXPECT_EQ(namesIn(image.parent_path()).size(), 2u) << "the temporary file stands beside it";
  changeDuringWrite(image, *bytesDuringWrite);
}

struct QuietChangeCase {
  const char* name;
  QuietChange change;  // nullptr: nobody touches the file
  int duringWrite;     // 1: made after the new file is written, before it replaces the old
};

const QuietChangeCase kQuietChanges[] = {
    {"unchanged", nullptr, 0},
    {"rewritten in place, times put back", rewriteInPlace, 0},
    {"replaced by another file", replaceByAnotherFile, 0},
    {"rewritten in place during the write", rewriteInPlace, 1},
    {"replaced by another file during the write", replaceByAnotherFile, 1},
};

class QuietChangeTest : public LostUpdateTest {
 protected:
  void TearDown() override {
    discSaveBeforeCheck = nullptr;
    LostUpdateTest::TearDown();
  }
};

// The overwrite question is answered No, as the headless runner does.
TEST_F(QuietChangeTest, AChangeKeepingSizeAndTimeIsNeverOverwritten) {
  for (const QuietChangeCase& test : kQuietChanges) {
    SCOPED_TRACE(test.name);
    discImage.discModified = 0;  // the previous case's disc is dropped unsaved
    for (const std::string& name : namesIn(directory)) fs::remove(directory / name);
    path = insert(patternedDisc(false));
    const std::vector<uint8_t> original = readBytes(path);
    ours = modifyDisc(original);
    theirs = original;
    theirs[kDiscHeaderSize + 5000] ^= 0xAA;
    questions.clear();
    shownErrors.clear();
    discSaveBeforeCheck = test.duringWrite ? changeBeforeCheck : nullptr;
    changeDuringWrite = test.change;
    bytesDuringWrite = &theirs;
    if (test.change && !test.duringWrite) test.change(path, theirs);

    const int saved = saveDiscIfModified(cpc);
    EXPECT_EQ(namesIn(directory), std::vector<std::string>{"disc.dsk"});
    if (!test.change) {
      EXPECT_EQ(saved, 1);
      EXPECT_EQ(questions, std::vector<std::string>{kSaveQuestion});
      EXPECT_EQ(readBytes(path), ours);
      EXPECT_TRUE(shownErrors.empty());
      continue;
    }
    EXPECT_EQ(saved, 0);
    // A change made during the write is found after the question was asked: it is told.
    const std::vector<std::string> asked =
        test.duringWrite ? std::vector<std::string>{kSaveQuestion}
                         : std::vector<std::string>{kSaveQuestion, kOverwriteQuestion};
    EXPECT_EQ(questions, asked);
    EXPECT_EQ(readBytes(path), theirs);
    EXPECT_EQ(shownErrors, std::vector<std::string>{refusal()});
    EXPECT_EQ(discImage.discModified, 1);
  }
}

}  // namespace
