// The disc drive end to end: images made by vireon-dsk in the standard and the extended
// variant, used by the real French firmware and AMSDOS in vireon-headless.
#include <string>
#include <vector>

#include "disc/amsdos.h"
#include "disc/dsk_file.h"
#include "support/headless_runner.h"

namespace {

using headless::hasLine;
using headless::splitLines;
using headless::ToolResult;

constexpr char kQuestion[] = "vireon-headless: Sauvegarde fichier disquette ?";

// LD A,'Z' : CALL &BB5A (TXT OUTPUT) : RET
const std::string kPrintZ = "\x3E\x5A\xCD\x5A\xBB\xC9";

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

class HeadlessDisc : public headless::RunnerDirectory, public ::testing::WithParamInterface<bool> {
 protected:
  // A blank disc of the variant under test with an ASCII BASIC program (lines ended by
  // CR LF, as the CPC writes them) and a binary file loading at &4000.
  std::string makeDisc(const std::string& name) {
    std::vector<std::string> create = {"new", name};
    if (GetParam()) create.push_back("--extended");
    EXPECT_EQ(dsk(create).status, 0);
    writeFile("hello.bas", "10 PRINT \"BONJOUR\"\r\n");
    writeFile("code.bin", kPrintZ);
    EXPECT_EQ(dsk({"put", name, "hello.bas"}).status, 0);
    EXPECT_EQ(dsk({"put", name, "code.bin", "--load", "&4000"}).status, 0);
    EXPECT_EQ(read(name).rfind(GetParam() ? "EXTENDED" : "MV - CPC", 0), 0u);
    return name;
  }

  // The user-0 file as stored on the image, AMSDOS header included.
  std::vector<uint8_t> storedFile(const std::string& image, const std::string& name) {
    DskFile disc;
    std::string error;
    std::vector<uint8_t> contents;
    EXPECT_TRUE(readDsk(bytesOf(read(image)), disc, error)) << error;
    EXPECT_TRUE(readFile(readDataVolume(disc), name, contents)) << name;
    return contents;
  }
};

std::string variantName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Extended" : "Standard";
}

INSTANTIATE_TEST_SUITE_P(Variants, HeadlessDisc, ::testing::Bool(), variantName);

// Runs that only read the disc show what they read and leave the image as it was, without
// the disc question.
TEST_P(HeadlessDisc, ReadingRunsShowTheirResultAndLeaveTheImageAlone) {
  const std::string image = makeDisc("a.dsk");
  const std::string before = read(image);
  const std::vector<std::string> listing = splitLines(dsk({"ls", image}).out);
  ASSERT_FALSE(listing.empty());
  const std::string freeSpace = listing.back();  // "NNNK free"

  struct Case {
    std::vector<std::string> typing;
    std::vector<std::string> lines;      // whole screen lines expected
    std::vector<std::string> fragments;  // texts expected somewhere on the screen
  };
  const std::vector<Case> cases = {
      {{"--cmd", "CAT"},
       {"Drive A: user  0", freeSpace},
       {"HELLO   .BAS   1K", "CODE    .BIN   1K"}},
      {{"--run", "hello"}, {"run\"HELLO", "BONJOUR"}, {}},
      // BASIC refuses to load below HIMEM, hence the MEMORY first.
      {{"--cmd", "MEMORY &3FFF:LOAD\"CODE.BIN\",&4000:CALL &4000"}, {"Z"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--disk", image, "--frames", "500", "--screen-text"};
    arguments.insert(arguments.end(), c.typing.begin(), c.typing.end());
    const ToolResult result = headless(arguments);
    const std::string context = c.typing[1] + "\n" + result.out;
    EXPECT_EQ(result.status, 0) << context;
    EXPECT_EQ(result.err, "") << context;
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(hasLine(result.out, line)) << line << context;
    }
    for (const std::string& text : c.fragments) {
      EXPECT_NE(result.out.find(text), std::string::npos) << text << context;
    }
    EXPECT_TRUE(read(image) == before) << context;
  }
}

// A program written on a Unix host ends its lines with LF alone; put stores them as CR LF,
// so BASIC loads every line and RUN" runs it.
TEST_P(HeadlessDisc, TextWithUnixLineEndsRunsFromTheDisc) {
  const std::string image = makeDisc("unix.dsk");
  writeFile("unix.bas", "10 PRINT \"UNIX\";\n20 PRINT 6*7\n");
  const ToolResult put = dsk({"put", image, "unix.bas"});
  ASSERT_EQ(put.status, 0) << put.err;
  EXPECT_NE(put.out.find("LF line ends stored as CR LF"), std::string::npos) << put.out;
  const ToolResult result =
      headless({"--disk", image, "--run", "unix", "--frames", "500", "--screen-text"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(hasLine(result.out, "UNIX 42")) << result.out;
}

// SAVE writes to the disc in memory; the image file changes only when the question at the
// end is answered yes, and then holds a file the firmware can run again.
TEST_P(HeadlessDisc, SavedProgramReachesTheImageOnlyWhenTheAnswerIsYes) {
  writeFile("save.txt", "10 PRINT \"NEUF\"\nSAVE\"NEW\"\n");
  for (const std::vector<std::string>& answer :
       std::vector<std::vector<std::string>>{{}, {"--save-disc", "no"}}) {
    const std::string image = makeDisc("kept.dsk");
    const std::string before = read(image);
    std::vector<std::string> arguments = {"--disk", image, "--file", "save.txt",
                                          "--frames", "700"};
    arguments.insert(arguments.end(), answer.begin(), answer.end());
    const ToolResult result = headless(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, std::string(kQuestion) + " no\n");
    EXPECT_TRUE(read(image) == before);
  }

  const std::string image = makeDisc("saved.dsk");
  ToolResult result = headless(
      {"--disk", image, "--file", "save.txt", "--frames", "700", "--save-disc", "yes"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, std::string(kQuestion) + " yes\n");

  const ToolResult listing = dsk({"ls", image});
  ASSERT_EQ(listing.status, 0) << listing.err;
  for (const char* name : {"HELLO.BAS ", "CODE.BIN ", "NEW.BAS "}) {
    EXPECT_NE(listing.out.find(name), std::string::npos) << listing.out;
  }
  EXPECT_EQ(read(image).rfind(GetParam() ? "EXTENDED" : "MV - CPC", 0), 0u);

  // A tokenised BASIC file (type 0) under its own name in its header.
  const std::vector<uint8_t> stored = storedFile(image, "NEW.BAS");
  ASSERT_TRUE(validHeader(stored));
  EXPECT_EQ(std::string(stored.begin() + 1, stored.begin() + 12), "NEW     BAS");
  EXPECT_EQ(stored[18], 0);
  ASSERT_EQ(dsk({"get", image, "NEW.BAS", "new.out"}).status, 0);
  const std::string program = read("new.out");
  ASSERT_EQ(static_cast<int>(program.size()), headerLength(stored));
  const std::string afterHeader(stored.begin() + kAmsdosHeaderSize, stored.end());
  EXPECT_EQ(afterHeader.substr(0, program.size()), program);
  EXPECT_NE(program.find("\"NEUF\""), std::string::npos);
  EXPECT_EQ(program.find("PRINT"), std::string::npos);  // the keyword is a token

  result = headless({"--disk", image, "--run", "new", "--frames", "500", "--screen-text"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(hasLine(result.out, "NEUF")) << result.out;
}

// An image changed by someone else during the run is not overwritten even with --save-disc
// yes: nobody is there to judge the second question, so the run fails with the reason. The
// screen shot, written at the end of the run before the disc question, stands in for another
// program replacing the image.
TEST_P(HeadlessDisc, ImageReplacedDuringTheRunIsNotOverwritten) {
  writeFile("save.txt", "10 PRINT \"NEUF\"\nSAVE\"NEW\"\n");
  const std::string image = makeDisc("taken.dsk");
  const ToolResult result = headless({"--disk", image, "--file", "save.txt", "--frames", "700",
                                      "--save-disc", "yes", "--screenshot", image});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(splitLines(result.err),
            (std::vector<std::string>{
                std::string(kQuestion) + " yes",
                "vireon-headless: Le fichier disquette a été modifié sur le disque depuis son "
                "chargement. L'écraser ? no",
                "Sauvegarde annulée : taken.dsk a été modifié par un autre programme."}));
  EXPECT_EQ(read(image).rfind("BM", 0), 0u) << "the screen shot is still there";
}

// A read-only image (no owner write bit) is the user's "do not touch", also for root: the
// save the answer asks for is refused with the message and status 1, the file and its mode
// stay as they were.
TEST_P(HeadlessDisc, ReadOnlyImageIsNotSaved) {
  writeFile("save.txt", "10 PRINT \"NEUF\"\nSAVE\"NEW\"\n");
  const std::string image = makeDisc("locked.dsk");
  const std::string before = read(image);
  headless::fs::permissions(directory / image, headless::fs::perms(0444));
  const ToolResult result = headless(
      {"--disk", image, "--file", "save.txt", "--frames", "700", "--save-disc", "yes"});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(splitLines(result.err),
            (std::vector<std::string>{std::string(kQuestion) + " yes",
                                      "Impossible de créer le fichier locked.dsk."}));
  EXPECT_TRUE(read(image) == before);
  EXPECT_EQ(headless::fs::status(directory / image).permissions(), headless::fs::perms(0444));
}

class HeadlessDrive : public headless::RunnerDirectory {};

TEST_F(HeadlessDrive, MissingDiscIsReportedBeforeTheRun) {
  const ToolResult result =
      headless({"--disk", "absent.dsk", "--cmd", "PRINT 6*7", "--frames", "300", "--screen-text"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Erreur lecture fichier le fichier absent.dsk.\nFichier introuvable.\n");
  EXPECT_EQ(result.out, "") << "the run stops before any frame";
}

}  // namespace
