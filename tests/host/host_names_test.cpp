// Names from CPC software: what stays inside the folder and what is refused.
#include "host/host_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "z80/z80_fixture.h"

namespace {

// Checks how a file name supplied by CPC software becomes a host path, in three stages.
// confineName is tried on plain text: it joins folder and name, turns backslashes into slashes and
// refuses names that are empty, absolute or climb with "..". resolveInsideFolder is tried on a
// real temporary folder, where links and the kind of file decide the outcome. readNameArgument
// fetches the name itself from Z80 memory through HL and B.
TEST(HostNames, ConfinedToTheFolder) {
  // Only a whole ".." component is refused, so "..x/A" passes, while "A/.." fails even though it
  // would end in the folder itself. An empty folder adds no leading slash.
  struct Case {
    const char* folder;
    const char* name;
    const char* path;  // nullptr: refused
  } cases[] = {
      {"/home/u/cpc", "GAME.BIN", "/home/u/cpc/GAME.BIN"},
      {"/home/u/cpc", "SUB/PIC.BMP", "/home/u/cpc/SUB/PIC.BMP"},
      {"/home/u/cpc", "SUB\\PIC.BMP", "/home/u/cpc/SUB/PIC.BMP"},
      {"", "SHOT.BMP", "SHOT.BMP"},
      {"/home/u/cpc", "..x/A", "/home/u/cpc/..x/A"},
      {"/home/u/cpc", "", nullptr},
      {"/home/u/cpc", "/etc/passwd", nullptr},
      {"/home/u/cpc", "\\etc\\passwd", nullptr},
      {"/home/u/cpc", "../x", nullptr},
      {"/home/u/cpc", "..\\x", nullptr},
      {"/home/u/cpc", "A/../../x", nullptr},
      {"/home/u/cpc", "A/..", nullptr},
      {"", "..", nullptr},
  };
  for (const Case& c : cases) {
    char path[kHostNameSize * 2];
    const bool kept = confineName(c.folder, c.name, path, sizeof path);
    EXPECT_EQ(kept, c.path != nullptr) << c.name;
    if (kept && c.path) {
      EXPECT_STREQ(path, c.path) << c.name;
    }
  }
}

TEST(HostNames, ResultThatDoesNotFitIsRefused) {
  // The joined path needs 14 + 1 + 8 characters and a terminator, 24 bytes in all; it is refused
  // rather than cut short, which would name a different file.
  char path[16];
  EXPECT_FALSE(confineName("/a/long/folder", "NAME.BIN", path, sizeof path));
}

// Names resolved in a real folder: links are followed while they stay inside it, and what a
// name must be depends on its use.
TEST(HostNames, ResolvedInsideTheFolderWithoutLeavingIt) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "vireon-names-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real directory name only after this
  // call.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  // One level below root, so that SECRET and OUT lie outside the folder yet are removed with it.
  const fs::path folder = root / "cpc";
  fs::create_directories(folder / "SUB");
  fs::create_directories(root / "OUT");
  std::ofstream(folder / "FILE.BIN") << "x";
  std::ofstream(root / "SECRET") << "s";
  fs::create_symlink("FILE.BIN", folder / "ALIAS");
  // A link's relative target starts from the directory holding the link: this one goes up to cpc
  // and back into SUB, never leaving the folder.
  fs::create_symlink("../SUB", folder / "SUB" / "SELF");
  fs::create_symlink("../SECRET", folder / "OUTFILE");
  fs::create_symlink("../OUT", folder / "OUTDIR");
  // Its target does not exist, so writing through it would create a file outside the folder.
  fs::create_symlink("../GONE", folder / "DANGLING");
  fs::create_symlink("/etc/passwd", folder / "ABSOLUTE");
  fs::create_symlink(".", folder / "HERE");
  ASSERT_EQ(mkfifo((folder / "PIPE").c_str(), 0644), 0);
  const std::string base = folder.string();
  // Accepted paths come back with links resolved, so ALIAS yields FILE.BIN. A missing file is
  // accepted for writing only, and its parent directory must exist.
  struct Case {
    const char* name;
    NameUse use;
    const char* path;  // below the folder; nullptr: refused
  } cases[] = {
      {"FILE.BIN", NameUse::reading, "FILE.BIN"},
      {"ALIAS", NameUse::reading, "FILE.BIN"},
      {"ALIAS", NameUse::writing, "FILE.BIN"},
      {"SUB/SELF/NEW.SNA", NameUse::writing, "SUB/NEW.SNA"},
      {"HERE/FILE.BIN", NameUse::reading, "FILE.BIN"},
      {"NEW.SNA", NameUse::writing, "NEW.SNA"},
      {"NEW.SNA", NameUse::reading, nullptr},
      {"SUB", NameUse::anything, "SUB"},
      {"SUB", NameUse::reading, nullptr},
      {"SUB", NameUse::writing, nullptr},
      {"PIPE", NameUse::reading, nullptr},
      {"PIPE", NameUse::writing, nullptr},
      {"OUTFILE", NameUse::reading, nullptr},
      {"OUTFILE", NameUse::writing, nullptr},
      {"OUTDIR/NEW.SNA", NameUse::writing, nullptr},
      {"OUTDIR", NameUse::anything, nullptr},
      {"DANGLING", NameUse::writing, nullptr},
      {"ABSOLUTE", NameUse::reading, nullptr},
      {"MISSING/NEW.SNA", NameUse::writing, nullptr},
      {"../SECRET", NameUse::reading, nullptr},
  };
  for (const Case& c : cases) {
    char path[PATH_MAX];
    const bool found = resolveInsideFolder(base.c_str(), c.name, c.use, path, sizeof path);
    EXPECT_EQ(found, c.path != nullptr) << c.name << " " << int(c.use);
    if (found && c.path) {
      EXPECT_EQ(std::string(path), base + "/" + c.path) << c.name;
    }
  }
  // Reached even when cases fail, since the loop uses EXPECT; links are deleted themselves, not
  // followed.
  fs::remove_all(root);
}

class NameArgument : public Z80Test {};

TEST_F(NameArgument, ReadsBBytesFromHlAndWraps) {
  // The name occupies &FFFE, &FFFF and then &0000, so the address must wrap at 16 bits.
  load(0xFFFE, {'A', 'B'});
  load(0x0000, {'C'});
  z80.HL = 0xFFFE;
  z80.B = 3;
  char name[kHostNameSize];
  readNameArgument(cpc, name);
  EXPECT_STREQ(name, "ABC");
  // Zero means no bytes, not 256; name still holds "ABC", so this also shows that the terminator
  // is written.
  z80.B = 0;
  readNameArgument(cpc, name);
  EXPECT_STREQ(name, "");
}

}  // namespace
