// Drive B end to end: the real firmware and AMSDOS in vireon-headless, with |B.
#include <string>
#include <vector>

#include "disc/amsdos.h"
#include "disc/dsk_file.h"
#include "support/headless_runner.h"

namespace {

using headless::hasLine;
using headless::ToolResult;

class HeadlessDriveB : public headless::RunnerDirectory {
 protected:
  // A blank DATA disc holding one ASCII file under the given AMSDOS name.
  void makeDisc(const std::string& image, const std::string& name, bool extended) {
    std::vector<std::string> create = {"new", image};
    if (extended) create.push_back("--extended");
    ASSERT_EQ(dsk(create).status, 0);
    writeFile("file.txt", "10 PRINT \"" + name + "\"\r\n");
    ASSERT_EQ(dsk({"put", image, "file.txt", "--name", name}).status, 0);
  }

  std::string listing(const std::string& image) { return dsk({"ls", image}).out; }
};

TEST_F(HeadlessDriveB, CatOnDriveBListsItsImage) {
  makeDisc("a.dsk", "ONA.BAS", false);
  makeDisc("b.dsk", "ONB.BAS", true);
  const ToolResult result = headless({"--disk", "a.dsk", "--disk-b", "b.dsk", "--cmd", "|B:CAT",
                                      "--frames", "500", "--screen-text"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(hasLine(result.out, "Drive B: user  0")) << result.out;
  EXPECT_NE(result.out.find("ONB     .BAS"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("ONA"), std::string::npos) << result.out;
}

TEST_F(HeadlessDriveB, EmptyDriveBIsMissing) {
  makeDisc("a.dsk", "ONA.BAS", false);
  const ToolResult result =
      headless({"--disk", "a.dsk", "--cmd", "|B:CAT", "--frames", "500", "--screen-text"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(hasLine(result.out, "Drive B: disc missing")) << result.out;
}

// A program saved on B reaches B's image file once the question for drive B is answered yes;
// A's image is neither asked about nor changed.
TEST_F(HeadlessDriveB, FileSavedOnBLandsInBsImage) {
  makeDisc("a.dsk", "ONA.BAS", false);
  makeDisc("b.dsk", "ONB.BAS", false);
  const std::string before = read("a.dsk");
  writeFile("save.txt", "|B\n10 PRINT \"NEUF\"\nSAVE\"NEW\"\n");
  const ToolResult result = headless({"--disk", "a.dsk", "--disk-b", "b.dsk", "--file",
                                      "save.txt", "--frames", "800", "--save-disc", "yes"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "vireon-headless: Sauvegarde fichier disquette du lecteur B ? yes\n");
  EXPECT_NE(listing("b.dsk").find("NEW.BAS "), std::string::npos) << listing("b.dsk");
  EXPECT_TRUE(read("a.dsk") == before);

  // The saved program runs from B in a new session.
  const ToolResult rerun = headless({"--disk", "a.dsk", "--disk-b", "b.dsk", "--cmd",
                                     "|B:RUN\"NEW", "--frames", "600", "--screen-text"});
  EXPECT_TRUE(hasLine(rerun.out, "NEUF")) << rerun.out;
}

// Both drives written to: each question is asked in turn, A first, and each answer applies
// to its own image.
TEST_F(HeadlessDriveB, EachModifiedDriveIsAskedAbout) {
  makeDisc("a.dsk", "ONA.BAS", false);
  makeDisc("b.dsk", "ONB.BAS", true);
  writeFile("save.txt", "10 PRINT \"NEUF\"\nSAVE\"NEWA\"\n|B\nSAVE\"NEWB\"\n");
  const ToolResult result = headless({"--disk", "a.dsk", "--disk-b", "b.dsk", "--file",
                                      "save.txt", "--frames", "1000", "--save-disc", "yes"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err,
            "vireon-headless: Sauvegarde fichier disquette ? yes\n"
            "vireon-headless: Sauvegarde fichier disquette du lecteur B ? yes\n");
  EXPECT_NE(listing("a.dsk").find("NEWA.BAS "), std::string::npos) << listing("a.dsk");
  EXPECT_EQ(listing("a.dsk").find("NEWB"), std::string::npos) << listing("a.dsk");
  EXPECT_NE(listing("b.dsk").find("NEWB.BAS "), std::string::npos) << listing("b.dsk");
  EXPECT_EQ(listing("b.dsk").find("NEWA"), std::string::npos) << listing("b.dsk");
  EXPECT_EQ(read("b.dsk").rfind("EXTENDED", 0), 0u);
}

}  // namespace
