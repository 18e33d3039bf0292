// The headless runner given bad input files: ROMs too short to be ROMs, a settings file that
// is no text, a screen shot that cannot be written. Each is refused with its message and
// status 1, and the user's files stay as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/headless_runner.h"
#include "support/paths.h"

namespace {

namespace fs = std::filesystem;
using headless::ToolResult;

const char* const kRomsMissing = "Roms du CPC non trouvées\n";
const char* const kMultifaceMissing = "Rom multiface non trouvée\n";
const char* const kConfigMissing = "Fichier de configuration du CPC non trouvé.\n";

class BadInputs : public headless::RunnerDirectory {
 public:
  using headless::RunnerDirectory::writeConfig;
  using headless::RunnerDirectory::writeFile;

  std::string path(const std::string& name) { return (directory / name).string(); }

  // The first bytes of a shared ROM image, as a file of the directory; gives its path.
  std::string cutRom(const std::string& rom, const std::string& name, size_t size) {
    writeFile(name, headless::readText(romPath(rom)).substr(0, size));
    return path(name);
  }

  void replaceConfigWithFolder() {
    fs::remove(directory / "CONFIG.CPC");
    fs::create_directory(directory / "CONFIG.CPC");
  }

  // Bytes of every kind, NULs among them, as a binary file would hold.
  void replaceConfigWithJunk() {
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919 + i / 13) & 0xFF);
    writeFile("CONFIG.CPC", junk);
  }

  // Every entry below the directory with the contents of its files, the run's own output
  // aside.
  std::map<std::string, std::string> userFiles() {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
      const std::string name = fs::relative(entry.path(), directory).string();
      if (name == "stdout.txt" || name == "stderr.txt") continue;
      files[name] = entry.is_directory() ? "<folder>" : headless::readText(entry.path());
    }
    return files;
  }

  // Runs the runner under a file size limit of 100 blocks, the signal for passing it ignored
  // so that the write fails as on a full disc.
  ToolResult headlessWithSizeLimit(const std::vector<std::string>& arguments) {
    std::string inner = "trap '' XFSZ; ulimit -f 100; exec " +
                        headless::quoted(std::string(VIREON_BIN_DIR) + "/vireon-headless");
    for (const std::string& argument : arguments) inner += " " + headless::quoted(argument);
    const std::string command = "cd " + headless::quoted(directory.string()) + " && sh -c " +
                                headless::quoted(inner) + " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read("stdout.txt"),
            read("stderr.txt")};
  }
};

struct BadInputCase {
  const char* name;
  // Puts the case's files in place and gives the message expected on the error output.
  std::string (*prepare)(BadInputs& test);
};

const BadInputCase kBadInputCases[] = {
    {"empty lower ROM",
     [](BadInputs& t) {
       t.writeFile("empty.rom", "");
       t.writeConfig("#ROM_INF  " + t.path("empty.rom") + "\n");
       return kRomsMissing + t.path("empty.rom") + "\n";
     }},
    {"/dev/null as lower ROM",
     [](BadInputs& t) {
       t.writeConfig("#ROM_INF  /dev/null\n");
       return std::string(kRomsMissing) + "/dev/null\n";
     }},
    {"lower ROM cut to 1000 bytes",
     [](BadInputs& t) {
       const std::string rom = t.cutRom("os6128fr.rom", "cut.rom", 1000);
       t.writeConfig("#ROM_INF  " + rom + "\n");
       return kRomsMissing + rom + "\n";
     }},
    {"upper ROM cut to 1000 bytes",
     [](BadInputs& t) {
       const std::string rom = t.cutRom("basic11fr.rom", "cut.rom", 1000);
       t.writeConfig("#ROM_EXT0  " + rom + "\n");
       return kRomsMissing + rom + "\n";
     }},
    {"/dev/null as upper ROM",
     [](BadInputs& t) {
       t.writeConfig("#ROM_EXT7  /dev/null\n");
       return std::string(kRomsMissing) + "/dev/null\n";
     }},
    {"Multiface ROM cut to 1000 bytes",
     [](BadInputs& t) {
       const std::string rom = t.cutRom("mf2.rom", "cut.rom", 1000);
       t.writeConfig("#MULTIFACE  1\n#ROM_MULTI  " + rom + "\n");
       return kMultifaceMissing + rom + "\n";
     }},
    {"empty Multiface ROM",
     [](BadInputs& t) {
       t.writeFile("empty.rom", "");
       t.writeConfig("#MULTIFACE  1\n#ROM_MULTI  " + t.path("empty.rom") + "\n");
       return kMultifaceMissing + t.path("empty.rom") + "\n";
     }},
    {"CONFIG.CPC as a folder",
     [](BadInputs& t) {
       t.replaceConfigWithFolder();
       return std::string(kConfigMissing);
     }},
    {"CONFIG.CPC of random bytes",
     [](BadInputs& t) {
       t.replaceConfigWithJunk();
       return std::string(kConfigMissing);
     }},
};

TEST_F(BadInputs, EachIsRefusedWithItsMessageAndStatusOne) {
  for (const BadInputCase& c : kBadInputCases) {
    SCOPED_TRACE(c.name);
    const std::string expected = c.prepare(*this);
    const std::map<std::string, std::string> before = userFiles();
    const ToolResult result = headless({"--frames", "5"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, expected);
    EXPECT_TRUE(userFiles() == before);
    // The next case starts from the usual settings file.
    fs::remove_all(directory / "CONFIG.CPC");
    writeConfig("");
  }
}

TEST_F(BadInputs, AFullLengthRomWithItsHeaderStillLoads) {
  std::string rom = headless::readText(romPath("basic11fr.rom"));
  ASSERT_EQ(rom.size(), 16384u);
  // An AMSDOS header: the sum of its first 67 bytes in bytes 67 and 68.
  std::string header(128, '\0');
  header[1] = 'B';
  header[67] = 'B';
  writeFile("header.rom", header + rom);
  writeConfig("#ROM_EXT0  " + path("header.rom") + "\n");
  ToolResult result = headless({"--frames", "150", "--screen-text"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(headless::hasLine(result.out, " BASIC 1.1")) << result.out;

  // The same header before a ROM one byte short is refused.
  writeFile("header.rom", header + rom.substr(1));
  result = headless({"--frames", "5"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, kRomsMissing + path("header.rom") + "\n");
}

TEST_F(BadInputs, TheRestOfALongLineIsNeverReadAsASetting) {
  // The comment reaches past the reader's 79 characters with a key at byte 80.
  const std::string comment = "This comment is long" + std::string(59, '.') + "#ROM_INF  " +
                              path("roms/basic11fr.rom") + "\n";
  ASSERT_EQ(comment.find("#ROM_INF"), 79u);
  writeConfig(comment);
  const ToolResult result = headless({"--frames", "150", "--screen-text"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(headless::hasLine(result.out, " BASIC 1.1")) << result.out;
}

TEST_F(BadInputs, AScreenShotThatCannotBeWrittenLeavesNoFile) {
  const ToolResult result = headlessWithSizeLimit({"--frames", "5", "--screenshot", "shot.bmp"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Erreur écriture fichier le fichier shot.bmp.\nFile too large\n");
  EXPECT_FALSE(fs::exists(directory / "shot.bmp"));
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    EXPECT_EQ(entry.path().filename().string().find("shot.bmp"), std::string::npos)
        << entry.path();
  }
}

TEST_F(BadInputs, AnEarlierScreenShotStaysWholeWhenTheNewOneFails) {
  const std::string earlier = "BM an earlier picture";
  writeFile("shot.bmp", earlier);
  const ToolResult result = headlessWithSizeLimit({"--frames", "5", "--screenshot", "shot.bmp"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Erreur écriture fichier le fichier shot.bmp.\nFile too large\n");
  EXPECT_EQ(read("shot.bmp"), earlier);
}

}  // namespace
