// Every writer of the headless runner and of vireon-dsk, run as a user would, against names
// that are not plain files to replace (a device, a FIFO, a folder, links, read-only files and
// folders) and with the system failing a write, the sync or the rename (injected with strace):
// either the new file is complete in its place, or the old one keeps its bytes, no temporary
// file stays, and the run exits 1 with the reason on stderr.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "support/headless_runner.h"

namespace {

namespace fs = std::filesystem;
using headless::ToolResult;

struct Writer {
  const char* name;
  const char* tool;
  std::vector<std::string> arguments;  // "OUT" stands for the name written
  const char* magic;                   // how a complete file begins
};

const char kTune[] = "SOUND 1,478,40";

const Writer kWriters[] = {
    {"snapshot", "headless", {"--frames", "20", "--save-snapshot", "OUT"}, "MV - SNA"},
    {"screenshot", "headless", {"--frames", "20", "--screenshot", "OUT"}, "BM"},
    {"tape", "headless", {"--frames", "20", "--record-tape", "OUT"}, "RIFF"},
    {"ym", "headless", {"--frames", "160", "--cmd", kTune, "--ym", "OUT"}, "YM5!"},
    {"avi", "headless", {"--frames", "20", "--avi", "OUT"}, "RIFF"},
    {"dsknew", "dsk", {"new", "OUT"}, "MV - CPC"},
    {"dskget", "dsk", {"get", "source.dsk", "NOTE.TXT", "OUT"}, "a note for the disc"},
};

const char kTheirs[] = "the user's own bytes";

class WriterRun : public headless::RunnerDirectory {
 protected:
  void SetUp() override {
    RunnerDirectory::SetUp();
    fs::create_directory(out());
    writeFile("note.txt", "a note for the disc\n");
    ASSERT_EQ(dsk({"new", "source.dsk"}).status, 0);
    ASSERT_EQ(dsk({"put", "source.dsk", "note.txt", "--name", "NOTE.TXT"}).status, 0);
  }
  void TearDown() override {
    chmod(out().c_str(), 0755);
    RunnerDirectory::TearDown();
  }

  fs::path out() { return directory / "out"; }

  ToolResult run(const Writer& writer, const std::string& target) {
    std::vector<std::string> arguments = writer.arguments;
    std::replace(arguments.begin(), arguments.end(), std::string("OUT"), "out/" + target);
    return runTool(writer.tool, arguments);
  }

  // The names in out/, the crunched tune that goes beside a YM file aside.
  std::vector<std::string> names() {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(out())) {
      const std::string name = entry.path().filename().string();
      if (name != "Crunched_tune.ayc") found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  void expectComplete(const Writer& writer, const fs::path& path) {
    const std::string bytes = headless::readText(path);
    EXPECT_EQ(bytes.compare(0, std::strlen(writer.magic), writer.magic), 0) << path;
  }
};

// The reason given, at the start of a line of its own (the runner) or after the name (the
// tools), in either case.
bool mentions(const std::string& text, std::string reason) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : reason) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(reason) != std::string::npos;
}

std::string describe(const ToolResult& result) {
  return "status " + std::to_string(result.status) + ", stderr:\n" + result.err;
}

// ---- Names that are not a file to replace.

enum class Target { device, fifo, folder, danglingLink, fileLink, readOnlyFile, readOnlyFolder };

struct TargetCase {
  const char* name;
  Target target;
};

const TargetCase kTargets[] = {
    {"Device", Target::device},
    {"Fifo", Target::fifo},
    {"Folder", Target::folder},
    {"DanglingLink", Target::danglingLink},
    {"LinkToFile", Target::fileLink},
    {"ReadOnlyFile", Target::readOnlyFile},
    {"ReadOnlyFolder", Target::readOnlyFolder},
};

class WriterTarget : public WriterRun,
                     public ::testing::WithParamInterface<std::tuple<Writer, TargetCase>> {};

// The process's own device node (the null device's numbers) when it may make one, else a link
// to /dev/null: the writers are shown above to refuse a device before this runs against one.
void makeDevice(const fs::path& path) {
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    fs::create_symlink("/dev/null", path);
  }
}

TEST_P(WriterTarget, IsReplacedWholeOrRefusedWithItsReason) {
  const auto& [writer, target] = GetParam();
  const fs::path path = out() / "target";
  const char* refusal = nullptr;  // the reason line when the writer must refuse
  switch (target.target) {
    case Target::device:
      makeDevice(path);
      refusal = "A device, not a regular file";
      break;
    case Target::fifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      refusal = "A FIFO, not a regular file";
      break;
    case Target::folder:
      fs::create_directory(path);
      refusal = "A folder, not a regular file";
      break;
    case Target::danglingLink:
      fs::create_symlink("made", path);
      break;
    case Target::fileLink:
      writeFile("out/existing", kTheirs);
      chmod((out() / "existing").c_str(), 0640);
      fs::create_symlink("existing", path);
      break;
    case Target::readOnlyFile:
      writeFile("out/target", kTheirs);
      chmod(path.c_str(), 0444);
      refusal = "Read-only file (no write permission)";
      break;
    case Target::readOnlyFolder:
      writeFile("out/target", kTheirs);
      chmod(out().c_str(), 0555);
      // Root may still write in it: the kernel's answer says which outcome is right.
      if (access(out().c_str(), W_OK) != 0) refusal = std::strerror(EACCES);
      break;
  }
  struct stat before;
  ASSERT_EQ(lstat(path.c_str(), &before), 0);
  const std::vector<std::string> namesBefore = names();

  const ToolResult result = run(writer, "target");

  struct stat after;
  ASSERT_EQ(lstat(path.c_str(), &after), 0) << "the name is still there";
  if (refusal) {
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_TRUE(mentions(result.err, refusal)) << describe(result);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same node";
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(read("out/target"), kTheirs);
    }
    if (S_ISDIR(after.st_mode)) {
      EXPECT_TRUE(fs::is_empty(path));
    }
    EXPECT_EQ(names(), namesBefore) << "nothing created, nothing left behind";
    return;
  }
  EXPECT_EQ(result.status, 0) << describe(result);
  const fs::path written = target.target == Target::danglingLink ? out() / "made"
                           : target.target == Target::fileLink ? out() / "existing"
                                                                 : path;
  expectComplete(writer, written);
  if (target.target == Target::danglingLink || target.target == Target::fileLink) {
    EXPECT_TRUE(S_ISLNK(after.st_mode)) << "the link stays a link";
  }
  if (target.target == Target::fileLink) {
    EXPECT_EQ(fs::status(written).permissions(), fs::perms(0640)) << "the file keeps its mode";
  }
  std::vector<std::string> expected = namesBefore;
  if (target.target == Target::danglingLink) expected.insert(expected.begin(), "made");
  EXPECT_EQ(names(), expected) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterTarget,
                         ::testing::Combine(::testing::ValuesIn(kWriters),
                                            ::testing::ValuesIn(kTargets)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

// ---- The system failing a step, injected by strace into the writer's own calls.

enum class Step { firstWrite, middleWrite, lastWrite, sync, rename };

struct FaultCase {
  const char* name;
  Step step;
  int error;
};

const FaultCase kFaults[] = {
    {"NoSpaceOnFirstWrite", Step::firstWrite, ENOSPC},
    {"NoSpaceOnMiddleWrite", Step::middleWrite, ENOSPC},
    {"NoSpaceOnLastWrite", Step::lastWrite, ENOSPC},
    {"IoErrorOnFirstWrite", Step::firstWrite, EIO},
    {"IoErrorOnMiddleWrite", Step::middleWrite, EIO},
    {"IoErrorOnLastWrite", Step::lastWrite, EIO},
    {"SyncFails", Step::sync, EIO},
    {"RenameFails", Step::rename, EIO},
};

bool haveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

class WriterFault : public WriterRun,
                    public ::testing::WithParamInterface<std::tuple<Writer, FaultCase>> {
 protected:
  // The calls of the main thread, with the files their descriptors name. The leak checker of
  // the sanitizer build cannot run under ptrace, so it is off in the traced program.
  std::string traced(const std::string& inject) {
    return "LSAN_OPTIONS=detect_leaks=0 strace -qq -o trace.txt -y -e trace=write,pwrite64,fsync,rename,renameat,renameat2 " +
           inject + " ";
  }

  // The numbers (from 1, counted as strace counts them) of the write calls that go to the
  // temporary file, from a run without a fault.
  std::vector<int> temporaryWrites(const Writer& writer) {
    shellPrefix = traced("");
    const ToolResult clean = run(writer, "target");
    EXPECT_EQ(clean.status, 0) << describe(clean);
    std::vector<int> found;
    int count = 0;
    for (const std::string& line : headless::splitLines(read("trace.txt"))) {
      if (line.rfind("write(", 0) != 0) continue;
      ++count;
      if (line.find("target.tmp-") != std::string::npos) found.push_back(count);
    }
    return found;
  }
};

TEST_P(WriterFault, LeavesTheOldFileAndNoTemporaryFile) {
  if (!haveStrace()) GTEST_SKIP() << "strace is needed to inject the failures";
  const auto& [writer, fault] = GetParam();
  const fs::path path = out() / "target";
  writeFile("out/target", kTheirs);
  std::string inject;
  if (fault.step == Step::sync) {
    inject = "-e inject=fsync:error=EIO:when=1";
  } else if (fault.step == Step::rename) {
    inject = "-e inject=rename,renameat,renameat2:error=EIO";
  } else {
    const std::vector<int> writes = temporaryWrites(writer);
    ASSERT_FALSE(writes.empty()) << read("trace.txt");
    writeFile("out/target", kTheirs);  // the clean run replaced it
    const size_t at = fault.step == Step::firstWrite    ? 0
                      : fault.step == Step::middleWrite ? writes.size() / 2
                                                        : writes.size() - 1;
    inject = "-e inject=write:error=" + std::string(fault.error == EIO ? "EIO" : "ENOSPC") +
             ":when=" + std::to_string(writes[at]);
  }
  shellPrefix = traced(inject);

  const ToolResult result = run(writer, "target");

  EXPECT_EQ(result.status, 1) << describe(result);
  EXPECT_TRUE(mentions(result.err, std::strerror(fault.error))) << describe(result);
  EXPECT_EQ(read("out/target"), kTheirs);
  EXPECT_EQ(names(), std::vector<std::string>{"target"}) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterFault,
                         ::testing::Combine(::testing::ValuesIn(kWriters),
                                            ::testing::ValuesIn(kFaults)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
