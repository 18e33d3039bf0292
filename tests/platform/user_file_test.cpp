// Every writer of a user's file leaves a file the user made read-only as it was: the writer
// reports that it cannot create the file, the file keeps its bytes and its mode, and no
// temporary file stays behind. The same holds through a link to such a file, and for root.
#include <gtest/gtest.h>
#include <errno.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "capture/ym.h"
#include "disc/disc.h"
#include "disc/dsk_file.h"
#include "disc/fdc.h"
#include "hostio/platform.h"
#include "hostio/user_file.h"
#include "media/disc_file.h"
#include "media/screen_bmp.h"
#include "media/tape_file.h"
#include "support/own_machine.h"
#include "snapshot/snapshot.h"
#include "tape/cassette.h"
#include "video/render.h"

namespace {

namespace fs = std::filesystem;

// Runs each writer of a user's file (disc, snapshot, screenshot, tape, YM) on a read-only and on a
// writable target, then tests the replacing layer and the regular-file openers directly. The
// writers report through the global `platform` hooks, which the first fixture points at
// `recordError`, so messages land in this vector and are compared whole. The direct tests go
// through `replace`, with `fileSystemCalls` swapped for failing functions where a fault is wanted.
// Both globals outlive a test, so each fixture's TearDown puts them back.
std::vector<std::string> shown;

void recordError(const char* text) { shown.push_back(text); }
// Answers 1 whatever the question, so a writer that asks goes on without a user.
int answerYes(const char*, const char*) { return 1; }

// A file that cannot be opened reads as an empty vector, so a comparison with non-empty contents
// fails instead of throwing.
std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary: it is closed at the end of the statement, so the bytes are in the
// file before the caller changes its mode.
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Follows links, so a link gives its target's mode. The mask drops the file type and keeps the
// permission, setuid, setgid and sticky bits.
mode_t modeOf(const fs::path& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

// The disc is loaded from the file and changed in memory before the save is asked for.
int saveChangedDisc(Cpc& c, const char* path) {
  // -1 keeps a failed load apart from a refused save: the tests expect exactly 0 or 1, so a disc
  // that did not load cannot pass for a refusal.
  if (!loadDiscImage(c, path)) return -1;
  DiscImage& discImage = c.discDrives[kDriveA];
  // An exclusive or with a non-zero value changes the byte whatever it held. The data is written
  // directly here, so the modified flag is set by hand on the next line.
  discImage.data[300] ^= 0x55;
  discImage.discModified = 1;
  return saveDiscIfModified(c);
}

// Nothing is recorded between the two calls. A refused opening gives 0 without calling the close;
// otherwise the result is 1 only if the close succeeds too.
int recordTapeOutput(Cpc& c, const char* path) {
  const int opened = openTapeOutput(c, path);
  return opened && closeTapeOutput(c);
}

int saveCpcSnapshot(Cpc& c, const char* path) { return saveSnapshot(c, path); }

// Takes the frame buffer as it stands; no frame is run first.
int saveScreenshot(Cpc& c, const char* path) { return saveScreenBmp(c.frameBuffer, path); }

// The capture belongs to the session around the machine, not to the machine, so this works only on
// a `Cpc` that is part of a `Session`, as the fixture's is. The stop is skipped when the start
// fails.
int recordYm(Cpc& c, const char* path) {
  YmCapture& ymCapture = sessionOf(c).ymCapture;
  const int started = startYmCapture(ymCapture, path);
  return started && stopYmCapture(ymCapture);
}

// Gives the writers one signature, so that the same tests run over all of them: `write` returns 1
// when the file is in place and 0 when it was refused. The message must contain a "%s", which
// `filled` replaces with the path.
struct Writer {
  const char* name;
  int (*write)(Cpc& c, const char* path);
  const char* message;  // the writer's message when the file cannot be created
  bool reasoned;        // the reason follows on a line of its own
};

// The texts are compared exactly, accents and final full stop included: the "ym" message has no
// full stop, and "disc" is the one entry without a reason line.
const Writer kWriters[] = {
    {"disc", saveChangedDisc, "Impossible de créer le fichier %s.", false},
    {"snapshot", saveCpcSnapshot, "Erreur écriture fichier le fichier %s.", true},
    {"screenshot", saveScreenshot, "Impossible de créer le fichier %s.", true},
    {"tape", recordTapeOutput, "Impossible de créer le fichier %s.", true},
    {"ym", recordYm, "Impossible de créer le fichier %s", true},
};

class ReadOnlyTarget : public ::testing::TestWithParam<Writer> {
 protected:
  void SetUp() override {
    // The process number keeps test processes running at the same time out of each other's folder;
    // the removal below clears what an earlier process of the same number may have left.
    directory = fs::temp_directory_path() / ("vireon-user-file-" + std::to_string(getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    shown.clear();
    platform.showError = recordError;
    platform.askYesNo = answerYes;
  }
  void TearDown() override {
    // Back to default values, so that no later test in this process reports into `shown` by
    // accident.
    platform = {};
    fs::remove_all(directory);
  }

  // Directory iteration has no set order, so the names are sorted before they are compared. Links
  // are listed under their own names.
  std::vector<std::string> namesInDirectory() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay declared before the two references below: members are initialised in declaration
  // order, and both refer into this session.
  std::unique_ptr<Session> session = ownSession();
  Cpc& cpc = session->machine;
  DiscImage& discImage = cpc.discDrives[kDriveA];
  fs::path directory;
};

// Replaces the first "%s" only: "fichier %s." with "/tmp/a" gives "fichier /tmp/a.". A format
// without one makes `replace` throw, since `find` then returns `npos`.
std::string filled(const char* format, const std::string& path) {
  std::string text = format;
  return text.replace(text.find("%s"), 2, path);
}

// Six rounds for each writer: three modes without the owner's write bit, each tried by the file's
// own name and through the link.
TEST_P(ReadOnlyTarget, IsRefusedAndLeftAsItWas) {
  const Writer& writer = GetParam();
  // A disc image, so that the disc writer has something to load; any bytes do for the rest.
  const std::vector<uint8_t> original = writeDsk(blankDataDisc(false));
  const fs::path target = directory / "target";
  const fs::path link = directory / "link";
  // The link's text is relative, so it resolves in the link's own folder.
  fs::create_symlink("target", link);
  for (const mode_t mode : {mode_t{0444}, mode_t{0400}, mode_t{0555}}) {
    for (const fs::path& path : {target, link}) {
      // Spells the mode in octal digits: 0444 through the link is traced as "link 444".
      SCOPED_TRACE(path.filename().string() + " " + std::to_string(mode >> 6) +
                   std::to_string(mode >> 3 & 7) + std::to_string(mode & 7));
      discImage.discModified = 0;  // the disc kept from the previous round is dropped
      // The file left by the previous round is read-only, and an ordinary user could not open it
      // for writing. Removing it needs write permission on the folder only.
      fs::remove(target);
      writeBytes(target, original);
      ASSERT_EQ(chmod(target.c_str(), mode), 0);
      shown.clear();
      EXPECT_EQ(writer.write(cpc, path.c_str()), 0);
      const std::string reason = writer.reasoned ? "\nRead-only file (no write permission)" : "";
      // Exactly one message, naming the path that was asked for: through the link it names the
      // link, not the file behind it.
      EXPECT_EQ(shown, std::vector<std::string>{filled(writer.message, path.string()) + reason});
      EXPECT_EQ(readBytes(target), original);
      EXPECT_EQ(modeOf(target), mode);
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(namesInDirectory(), (std::vector<std::string>{"link", "target"}));
      // The function pointer tells which writer is running; only the disc writer has changes that
      // a refused save could lose.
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
  // A mode unlike the usual 0644 of a new file, so a replacement that did not copy the old mode
  // would show.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  EXPECT_EQ(writer.write(cpc, target.c_str()), 1);
  // The text after `<<` is evaluated only when the check fails, so `front()` is not called on an
  // empty vector.
  EXPECT_TRUE(shown.empty()) << shown.front();
  EXPECT_EQ(modeOf(target), mode_t{0640});
  std::vector<std::string> names = namesInDirectory();
  // The YM writer may put this file beside its target; for the others the erase does nothing.
  std::erase(names, "Crunched_tune.ayc");
  EXPECT_EQ(names, std::vector<std::string>{"target"});
}

// The writer's name ends the test's name, as in
// "Writers/ReadOnlyTarget.IsRefusedAndLeftAsItWas/disc", so the names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Writers, ReadOnlyTarget, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsReadOnlyFile, FollowsTheOwnerWriteBitAndLinks) {
  const fs::path directory = fs::temp_directory_path() / ("vireon-ro-" + std::to_string(getpid()));
  fs::remove_all(directory);
  fs::create_directories(directory);
  const fs::path file = directory / "file";
  std::ofstream(file) << "x";
  fs::create_symlink("file", directory / "link");
  // 0200 cannot be read yet counts as writable, and 0044 can be read by others yet counts as
  // read-only: the owner's write bit alone decides. The expected answer is therefore the same for
  // root.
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

// ---- The writer itself: what it refuses, where links lead it, and a failing system.

class ReplaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = fs::temp_directory_path() / ("vireon-replace-" + std::to_string(getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
  }
  void TearDown() override {
    // Puts the real system calls back after a test that installed failing ones. The order is that
    // of the table's fields: write, pwrite, fsync, rename.
    fileSystemCalls = {write, pwrite, fsync, rename};
    fs::remove_all(directory);
  }

  // Three writes, as the writers make several; 1 when the file was put in place.
  int replace(const fs::path& path, const char** reason) {
    ReplacedFile file;
    // The chain stops at the first step that fails, so no piece is written after a failed one.
    const bool written = beginReplacingFile(path.c_str(), &file) &&
                         writeReplacingFile(&file, "new ", 4) &&
                         writeReplacingFile(&file, "contents ", 9) &&
                         writeReplacingFile(&file, "here", 4);
    // Called whether or not the chain succeeded, with `written` telling which. The reason is read
    // afterwards because finishing can fail too, at the sync or the rename.
    const int placed = finishReplacingFile(&file, written);
    *reason = file.reason;
    return placed;
  }

  std::vector<std::string> names() {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path directory;
};

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};
// The three pieces that `replace` writes, joined: 4 + 9 + 4 = 17 bytes. The old contents have 3,
// so a partly written file matches neither.
const std::vector<uint8_t> kNew = {'n', 'e', 'w', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's',
                                   ' ', 'h', 'e', 'r', 'e'};

enum class Kind { fifo, folder, device, socket };

struct Refused {
  const char* name;
  Kind kind;
  const char* reason;
};

const Refused kRefused[] = {
    {"Fifo", Kind::fifo, "a FIFO, not a regular file"},
    {"Folder", Kind::folder, "a folder, not a regular file"},
    {"Device", Kind::device, "a device, not a regular file"},
    {"Socket", Kind::socket, "a socket, not a regular file"},
};

class NotRegular : public ReplaceFile, public ::testing::WithParamInterface<Refused> {
 protected:
  // A node of the kind at path; a device is the test's own node of the null device's numbers
  // when the process may make one, else a link to /dev/null.
  void make(const fs::path& path, Kind kind) {
    switch (kind) {
      case Kind::fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
      case Kind::folder: fs::create_directory(path); break;
      case Kind::device:
        // Making a device node needs a privilege. Without it "node" is itself a link to /dev/null,
        // and the test's "link" then reaches the device through two links.
        if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
          fs::create_symlink("/dev/null", path);
        }
        break;
      // Makes only the socket's name in the folder; no process listens behind it.
      case Kind::socket: ASSERT_EQ(mknod(path.c_str(), S_IFSOCK | 0644, 0), 0); break;
    }
  }
};

TEST_P(NotRegular, IsNeitherReplacedNorReadThroughANameOrALink) {
  const Refused& c = GetParam();
  const fs::path node = directory / "node";
  make(node, c.kind);
  fs::create_symlink("node", directory / "link");
  struct stat before;
  // `lstat` looks at the node itself, which matters when the device is stood in for by a link.
  ASSERT_EQ(lstat(node.c_str(), &before), 0);
  for (const char* name : {"node", "link"}) {
    SCOPED_TRACE(name);
    const char* reason = "";
    EXPECT_EQ(replace(directory / name, &reason), 0);
    EXPECT_STREQ(reason, c.reason);
    // Cleared so that the next comparison cannot pass on the text left by `replace`.
    reason = "";
    // An ordinary blocking open of a FIFO for reading would wait here for a writer.
    EXPECT_EQ(openRegularFile((directory / name).c_str(), &reason), nullptr);
    EXPECT_STREQ(reason, c.reason);
    // The reason is optional: a null pointer is passed for it here.
    EXPECT_EQ(openRegularFileDescriptor((directory / name).c_str(), nullptr), -1);
  }
  struct stat after;
  ASSERT_EQ(lstat(node.c_str(), &after), 0);
  // A rename over the name would have put another inode there, so an equal number and mode show
  // the node was left alone.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(names(), (std::vector<std::string>{"link", "node"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotRegular, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// Each link's text counts from the folder that holds the link: "first" leads to "inner/second",
// whose "made" means "inner/made". Taken from the outer folder instead, the new file would turn up
// in the final list of names.
TEST_F(ReplaceFile, ADanglingLinkGetsItsFileWhereItPoints) {
  fs::create_directory(directory / "inner");
  fs::create_symlink("inner/second", directory / "first");
  fs::create_symlink("made", directory / "inner" / "second");
  const char* reason = "";
  ASSERT_EQ(replace(directory / "first", &reason), 1) << reason;
  EXPECT_TRUE(fs::is_symlink(directory / "first"));
  EXPECT_TRUE(fs::is_symlink(directory / "inner" / "second"));
  EXPECT_EQ(readBytes(directory / "inner" / "made"), kNew);
  EXPECT_EQ(names(), (std::vector<std::string>{"first", "inner"}));
}

// Each link leads to the other, so following them never ends. The reason must be the system's own
// text for ELOOP.
TEST_F(ReplaceFile, ALinkCircleIsRefused) {
  fs::create_symlink("b", directory / "a");
  fs::create_symlink("a", directory / "b");
  const char* reason = "";
  EXPECT_EQ(replace(directory / "a", &reason), 0);
  EXPECT_STREQ(reason, std::strerror(ELOOP));
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ReplaceFile, AReplacedFileKeepsItsModeAndOwner) {
  const fs::path path = directory / "file";
  writeBytes(path, kOld);
  // A mode that a newly created file would hardly get by default, so keeping it has to be
  // deliberate.
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const char* reason = "";
  ASSERT_EQ(replace(path, &reason), 1) << reason;
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(readBytes(path), kNew);
}

// The injected calls fail once, at the call numbered failAt, with error.
int failAt = 0;
int callCount = 0;
int injectedError = 0;

// Counts first, then compares: the first call is number 1, a `failAt` of 0 never matches, and the
// calls after the failing one work again.
bool failsNow() { return ++callCount == failAt; }

// The calls that do not fail really write, so a fault on the second or third piece leaves earlier
// bytes in the temporary file to be cleaned up.
ssize_t failingWrite(int fd, const void* data, size_t length) {
  if (failsNow()) {
    errno = injectedError;
    return -1;
  }
  return write(fd, data, length);
}

// Takes one byte a call, so the writer has to repeat the call for the rest of each piece. The
// failing call returns 0 and leaves `errno` unset, so the ENOSPC expected for it must come from
// the writer.
ssize_t shortThenFailingWrite(int fd, const void* data, size_t length) {
  if (failsNow()) return 0;  // a write that makes no progress counts as a full disc
  return write(fd, data, length > 1 ? 1 : length);
}

int failingSync(int fd) {
  if (failsNow()) {
    errno = injectedError;
    return -1;
  }
  return fsync(fd);
}

// Fails on every call without counting, which is why its entry has a `failAt` of 0.
int failingRename(const char*, const char*) {
  errno = injectedError;
  return -1;
}

struct Fault {
  const char* name;
  FileSystemCalls calls;
  int failAt;
  int error;
  bool placed;  // the new file is in place all the same (only its folder's sync failed)
};

// Writes 1, 2 and 3 are the three pieces of `replace`. With one byte a call, calls 1 to 6 take
// "new co" and the seventh stops inside the second piece. For the syncs, number 1 is the temporary
// file's, before the rename, and number 2 the folder's, after it.
const Fault kFaults[] = {
    {"NoSpaceOnFirstWrite", {failingWrite, pwrite, fsync, rename}, 1, ENOSPC, false},
    {"NoSpaceOnMiddleWrite", {failingWrite, pwrite, fsync, rename}, 2, ENOSPC, false},
    {"NoSpaceOnLastWrite", {failingWrite, pwrite, fsync, rename}, 3, ENOSPC, false},
    {"IoErrorOnFirstWrite", {failingWrite, pwrite, fsync, rename}, 1, EIO, false},
    {"IoErrorOnMiddleWrite", {failingWrite, pwrite, fsync, rename}, 2, EIO, false},
    {"IoErrorOnLastWrite", {failingWrite, pwrite, fsync, rename}, 3, EIO, false},
    {"NoProgressAfterShortWrites", {shortThenFailingWrite, pwrite, fsync, rename}, 7, ENOSPC,
     false},
    {"FileSyncFails", {write, pwrite, failingSync, rename}, 1, EIO, false},
    {"RenameFails", {write, pwrite, fsync, failingRename}, 0, EXDEV, false},
    {"FolderSyncFails", {write, pwrite, failingSync, rename}, 2, EIO, true},
};

class FailingSystem : public ReplaceFile, public ::testing::WithParamInterface<Fault> {};

TEST_P(FailingSystem, KeepsTheOldFileOrTheWholeNewOneAndSaysWhy) {
  const Fault& fault = GetParam();
  const fs::path path = directory / "file";
  writeBytes(path, kOld);
  fileSystemCalls = fault.calls;
  failAt = fault.failAt;
  // The counter is shared by all the faults run in this process, so each must start again from 0
  // for its call numbers to hold.
  callCount = 0;
  injectedError = fault.error;
  const char* reason = "";
  // 0 even where the new file is in place: after a failed folder sync the caller is told of a
  // failure although the name already holds the new contents.
  EXPECT_EQ(replace(path, &reason), 0);
  EXPECT_STREQ(reason, std::strerror(fault.error));
  EXPECT_EQ(readBytes(path), fault.placed ? kNew : kOld);
  EXPECT_EQ(names(), std::vector<std::string>{"file"}) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Faults, FailingSystem, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenRegularFile, ReadsAFileAndSaysWhyItCannotOpenOthers) {
  const fs::path directory = fs::temp_directory_path() / ("vireon-open-" + std::to_string(getpid()));
  fs::remove_all(directory);
  fs::create_directories(directory);
  writeBytes(directory / "file", kOld);
  fs::create_symlink("file", directory / "link");
  for (const char* name : {"file", "link"}) {
    const char* reason = "";
    std::FILE* file = openRegularFile((directory / name).c_str(), &reason);
    ASSERT_NE(file, nullptr) << name;
    char bytes[8] = {};
    // The buffer is larger than the file, so a count of 3 shows that reading stopped at the file's
    // end.
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), kOld.size());
    std::fclose(file);
  }
  const char* reason = "";
  EXPECT_EQ(openRegularFile((directory / "absent").c_str(), &reason), nullptr);
  EXPECT_STREQ(reason, std::strerror(ENOENT));
  // The cause stays in `errno` as well, for callers that look there instead of at the reason.
  EXPECT_EQ(errno, ENOENT);
  fs::remove_all(directory);
}

}  // namespace
