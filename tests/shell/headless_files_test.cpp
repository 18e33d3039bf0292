// The headless runner and the files a user names: a long typed listing, inputs that cannot
// serve (each refused before the run with its name and reason), and a run ended by a signal
// that still finishes and names every output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_runner.h"
#include "support/paths.h"

namespace {

namespace fs = std::filesystem;
using headless::ToolResult;

class HeadlessFiles : public headless::RunnerDirectory {
 protected:
  std::string path(const std::string& name) const { return (directory / name).string(); }
};

// Letters in an order where no key follows itself, lower case so that none needs SHIFT.
std::string remark(int line) {
  const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
  std::string text;
  for (int k = 0; k < 28; ++k) text += letters[(line + k) % letters.size()];
  return text;
}

// A 20 KB listing, then LIST: the listing scrolls by and ends with the program's last line.
TEST_F(HeadlessFiles, LongListingIsTypedWhole) {
  std::string listing;
  int line = 0;
  while (listing.size() < 20 * 1024) {
    line += 10;
    listing += std::to_string(line) + " rem " + remark(line) + "\n";
  }
  listing += "list\n";
  writeFile("listing.bas", listing);
  const ToolResult result =
      headless({"--file", path("listing.bas"), "--frames", "75000", "--screen-text"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> screen = headless::splitLines(result.out);
  const std::string last = std::to_string(line) + " REM " + remark(line);
  bool listed = false;
  for (size_t k = 0; k + 1 < screen.size(); ++k) {
    listed |= screen[k] == last && screen[k + 1] == "Ready";
  }
  EXPECT_TRUE(listed) << "wanted " << last << " then Ready in\n" << result.out;
}

struct BadInput {
  const char* option;
  const char* name;
  void (*prepare)(const fs::path& file);  // null: the file is missing
  const char* reason;
};

void makeFolder(const fs::path& file) { fs::create_directory(file); }
void makeFifo(const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); }
void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}
void makePicture(const fs::path& file) { writeBytes(file, "BM" + std::string(200, '\x01')); }
void makeDisc(const fs::path& file) {
  writeBytes(file, "MV - CPCEMU Disk-File\r\nDisk-Info\r\n" + std::string(222, '\0'));
}
void makeBinary(const fs::path& file) { writeBytes(file, std::string("10 PRINT\0\x01\x02", 11)); }
void makeUnreadable(const fs::path& file) {
  writeBytes(file, "MV - SNA");
  fs::permissions(file, fs::perms::none);
}

constexpr const char* kMissing = "Fichier introuvable.";
constexpr const char* kFolder = "C'est un répertoire.";
constexpr const char* kDevice = "Ce n'est pas un fichier ordinaire.";
constexpr const char* kNotDisc = "Ce n'est pas une image de disquette (DSK).";
constexpr const char* kNotTape = "Ce n'est pas une cassette (WAV, CDT, TZX ou CSW).";

const BadInput kBadInputs[] = {
    {"--disk", "nothere.dsk", nullptr, kMissing},
    {"--disk", "folder.dsk", makeFolder, kFolder},
    {"--disk", "picture.bmp", makePicture, kNotDisc},
    {"--disk", "pipe.dsk", makeFifo, kDevice},
    {"--disk-b", "nothere.dsk", nullptr, kMissing},
    {"--disk-b", "folder.dsk", makeFolder, kFolder},
    {"--disk-b", "picture.bmp", makePicture, kNotDisc},
    {"--snapshot", "nothere.sna", nullptr, kMissing},
    {"--snapshot", "folder.sna", makeFolder, kFolder},
    {"--snapshot", "a.dsk", makeDisc, "Ce n'est pas un snapshot (SNA)."},
    {"--snapshot", "locked.sna", makeUnreadable, "Lecture non autorisée."},
    {"--tape", "nothere.wav", nullptr, kMissing},
    {"--tape", "folder.cdt", makeFolder, kFolder},
    {"--tape", "a.dsk", makeDisc, kNotTape},
    {"--tape", "pipe.wav", makeFifo, kDevice},
    {"--file", "nothere.txt", nullptr, kMissing},
    {"--file", "folder.txt", makeFolder, kFolder},
    {"--file", "program.bin", makeBinary, "Ce n'est pas un fichier texte."},
    {"--file", "pipe.txt", makeFifo, kDevice},
    {"--pc-drive", "gone", nullptr, "Répertoire introuvable."},
    {"--pc-drive", "a.dsk", makeDisc, "Ce n'est pas un répertoire."},
};

// Each refusal names the file and its reason, with status 1 and before any frame runs.
TEST_F(HeadlessFiles, InputsThatCannotServeStopTheRunnerBeforeItRuns) {
  for (const BadInput& c : kBadInputs) {
    const std::string label = std::string(c.option) + " " + c.name;
    const fs::path file = directory / c.name;
    if (c.prepare) c.prepare(file);
    if (c.prepare == makeUnreadable && access(file.c_str(), R_OK) == 0) {
      // Run as root, the file reads all the same: there is nothing to refuse.
      fs::remove(file);
      continue;
    }
    const ToolResult result = headless({c.option, file.string(), "--bench"});
    EXPECT_EQ(result.status, 1) << label << "\n" << result.err;
    EXPECT_EQ(result.out, "") << label << ": no frame ran";
    const std::string opening = std::string(std::strcmp(c.option, "--pc-drive") == 0
                                                ? "Impossible d'ouvrir le répertoire "
                                                : "Erreur lecture fichier le fichier ") +
                                file.string() + ".\n" + c.reason + "\n";
    EXPECT_NE(result.err.find(opening), std::string::npos) << label << "\n" << result.err;
    EXPECT_EQ(result.err.find("Format de fichier .WAV non supporté."), std::string::npos) << label;
    std::error_code ignored;
    fs::permissions(file, fs::perms::owner_all, ignored);
    fs::remove_all(file, ignored);
  }
}

struct SignalCase {
  int signal;
  int status;
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> outputs;  // the files the run leaves beside its inputs
};

// The runner started in the directory, its output in stdout.txt and stderr.txt.
pid_t startHeadless(const fs::path& directory, const std::vector<std::string>& arguments) {
  const std::string program = std::string(VIREON_BIN_DIR) + "/vireon-headless";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

std::set<std::string> entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

uint32_t littleEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<uint8_t>(bytes[at + k]);
  return value;
}

// A signal ends a long run as its last frame would: the tape, music and video recordings,
// the screen shot and the snapshot are complete under their names, the modified disc is
// saved as --save-disc answers, and nothing temporary is left. The video, slow to encode,
// has a run of its own.
TEST_F(HeadlessFiles, SignalEndsTheRunWithEveryOutputFinished) {
  const SignalCase cases[] = {
      {SIGTERM, 143, "SIGTERM",
       {"--disk", "d.dsk", "--cmd", "SAVE\"T\"", "--save-disc", "yes", "--record-tape", "t.wav",
        "--ym", "m.ym", "--screenshot", "s.bmp", "--save-snapshot", "s.sna"},
       {"t.wav", "m.ym", "Crunched_tune.ayc", "s.bmp", "s.sna"}},
      {SIGINT, 130, "SIGINT", {"--avi", "v.avi", "--record-tape", "t.wav"}, {"v.avi", "t.wav"}},
  };
  for (const SignalCase& c : cases) {
    for (const std::string& name : entries(directory)) {
      if (name != "CONFIG.CPC" && name != "roms") fs::remove_all(directory / name);
    }
    ASSERT_EQ(dsk({"new", path("d.dsk")}).status, 0);
    const std::set<std::string> before = entries(directory);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--frames", "10000000", "--bench"});
    const pid_t pid = startHeadless(directory, arguments);
    ASSERT_GT(pid, 0);
    // Long enough for the typing and the SAVE (about 200 frames) in any build, far from the
    // frame limit.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string err = read("stderr.txt");
    ASSERT_TRUE(WIFEXITED(status)) << c.name << "\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.name << "\n" << err;
    EXPECT_NE(err.find(std::string(c.name) + " after "), std::string::npos) << err;
    EXPECT_NE(read("stdout.txt").find("frames="), std::string::npos) << c.name;

    std::set<std::string> wanted = before;
    wanted.insert({"stdout.txt", "stderr.txt"});
    wanted.insert(c.outputs.begin(), c.outputs.end());
    EXPECT_EQ(entries(directory), wanted) << c.name << ": no temporary file\n" << err;

    const std::string wav = read("t.wav");
    ASSERT_GE(wav.size(), 44u) << c.name;
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(littleEndian(wav, 40), wav.size() - 44) << c.name;
    if (wanted.count("v.avi")) {
      const std::string avi = read("v.avi");
      ASSERT_GE(avi.size(), 12u) << c.name;
      EXPECT_EQ(avi.substr(0, 4) + avi.substr(8, 4), "RIFFAVI ") << c.name;
      EXPECT_NE(avi.find("idx1"), std::string::npos) << c.name << ": the index is written";
      continue;
    }
    EXPECT_EQ(read("s.bmp").substr(0, 2), "BM");
    EXPECT_EQ(read("s.sna").substr(0, 8), "MV - SNA");
    EXPECT_GT(read("m.ym").size(), 0u) << c.name;
    EXPECT_NE(err.find("? yes"), std::string::npos) << err;
    const ToolResult listing = dsk({"ls", path("d.dsk")});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.out.rfind("T", 0), 0u) << c.name << ": the disc was saved\n" << listing.out;
  }
}

}  // namespace
