// Names from CPC software: what stays inside the folder and what is refused.
#include "host/host_names.h"

#include <gtest/gtest.h>

#include <string>

#include "z80/z80_fixture.h"

namespace {

TEST(HostNames, ConfinedToTheFolder) {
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
  char path[16];
  EXPECT_FALSE(confineName("/a/long/folder", "NAME.BIN", path, sizeof path));
}

class NameArgument : public Z80Test {};

TEST_F(NameArgument, ReadsBBytesFromHlAndWraps) {
  load(0xFFFE, {'A', 'B'});
  load(0x0000, {'C'});
  z80.HL = 0xFFFE;
  z80.B = 3;
  char name[kHostNameSize];
  readNameArgument(name);
  EXPECT_STREQ(name, "ABC");
  z80.B = 0;
  readNameArgument(name);
  EXPECT_STREQ(name, "");
}

}  // namespace
