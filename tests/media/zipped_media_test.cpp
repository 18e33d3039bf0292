// Media inside ZIP archives through the real headless runner and ROMs: a disc, a snapshot and
// a tape reach the state their plain files give; bad archives are refused with their message
// and nothing written; a disc changed in the run is saved beside its archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc/dsk_file.h"
#include "hostio/platform.h"
#include "media/disc_file.h"
#include "media/zip_file.h"
#include "support/headless_runner.h"
#include "support/own_machine.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using headless::hasLine;
using headless::ToolResult;
using headless::report;
using zipped::Entry;

// At &4000: prints the text through TXT OUTPUT, then loops for ever.
std::string printingCode(const std::string& text) {
  return std::string("\x21\x0F\x40\x7E\xB7\x28\x06\xCD\x5A\xBB\x23\x18\xF6\x18\xFE") + text +
         std::string(1, '\0');
}

class ZippedMedia : public headless::RunnerDirectory {
 protected:
  std::string path(const std::string& name) const { return (directory / name).string(); }

  // A disc with a BASIC program on it, as a plain file.
  std::string makeDisc(const std::string& name) {
    EXPECT_EQ(dsk({"new", name}).status, 0);
    writeFile("hello.bas", "10 PRINT \"BONJOUR\"\r\n");
    EXPECT_EQ(dsk({"put", name, "hello.bas"}).status, 0);
    fs::remove(directory / "hello.bas");
    return read(name);
  }

  // Every file of the folder with its contents, but the runner's own outputs and the ROMs.
  std::map<std::string, std::string> contents() {
    std::map<std::string, std::string> files;
    for (auto entry = fs::recursive_directory_iterator(directory);
         entry != fs::recursive_directory_iterator(); ++entry) {
      const std::string name = entry->path().lexically_relative(directory).string();
      if (name == "roms") entry.disable_recursion_pending();
      if (name == "stdout.txt" || name == "stderr.txt") continue;
      files[name] = entry->is_regular_file() ? read(name) : "";
    }
    return files;
  }
};

// A disc in a folder of the archive, after a text file and before a second disc: the first
// disc is the one in the drive, CAT lists it as it lists the plain image, and the runner says
// which disc it took.
TEST_F(ZippedMedia, DiscOpensAsThePlainImageDoes) {
  const std::string disc = makeDisc("game.dsk");
  EXPECT_EQ(dsk({"new", "blank.dsk"}).status, 0);
  zipped::writeZip(path("game.zip"), {{"read me.txt", "a game"},
                                      {"discs/GAME.DSK", disc},
                                      {"discs/BLANK.DSK", read("blank.dsk")}});
  const std::vector<std::string> cat = {"--cmd", "CAT", "--frames", "500", "--screen-text"};
  std::vector<std::string> plain = {"--disk", "game.dsk"};
  std::vector<std::string> archived = {"--disk", "game.zip"};
  plain.insert(plain.end(), cat.begin(), cat.end());
  archived.insert(archived.end(), cat.begin(), cat.end());
  const ToolResult fromFile = headless(plain);
  const ToolResult fromArchive = headless(archived);
  ASSERT_EQ(fromArchive.status, 0) << report(fromArchive);
  EXPECT_NE(fromArchive.out.find("HELLO   .BAS   1K"), std::string::npos) << report(fromArchive);
  EXPECT_EQ(fromArchive.out, fromFile.out);
  EXPECT_NE(fromArchive.err.find("L'archive game.zip contient 2 fichiers qui conviennent : le "
                                 "premier, GAME.DSK, est ouvert."),
            std::string::npos)
      << report(fromArchive);

  // A script's disc command takes the archive too.
  writeFile("cat.script", "disc game.zip\ntype \"run\\\"hello\\r\"\nwait text \"BONJOUR\" within 300\n");
  const ToolResult scripted = headless({"--script", "cat.script"});
  EXPECT_EQ(scripted.status, 0) << report(scripted);
}

TEST_F(ZippedMedia, SnapshotGivesTheSameMachineAsThePlainFile) {
  const ToolResult saved = headless({"--cmd", "PRINT \"ZIPPED\"+\"-SNAP\"", "--frames", "250",
                                     "--save-snapshot", "saved.sna"});
  ASSERT_EQ(saved.status, 0) << report(saved);
  zipped::writeZip(path("saved.zip"), {{"saved.sna", read("saved.sna")}});
  const std::vector<std::string> run = {"--frames", "20", "--frame-hashes", "--screen-text"};
  std::vector<std::string> plain = {"--snapshot", "saved.sna"};
  std::vector<std::string> archived = {"--snapshot", "saved.zip"};
  plain.insert(plain.end(), run.begin(), run.end());
  archived.insert(archived.end(), run.begin(), run.end());
  const ToolResult fromFile = headless(plain);
  const ToolResult fromArchive = headless(archived);
  ASSERT_EQ(fromArchive.status, 0) << report(fromArchive);
  EXPECT_TRUE(hasLine(fromArchive.out, "ZIPPED-SNAP")) << report(fromArchive);
  // The registers and the memory are hashed at each frame end.
  EXPECT_EQ(fromArchive.out, fromFile.out);
  EXPECT_EQ(fromArchive.err, "");
}

TEST_F(ZippedMedia, TapeLoadsAndRunsFromTheArchive) {
  writeFile("code.bin", printingCode("ZIPPED TAPE"));
  const ToolResult made = runTool("tape", {"--baud", "2000", "code.cdt", "--name", "CODE",
                                           "--type", "binary", "--load", "4000", "--exec",
                                           "&4000", "code.bin"});
  ASSERT_EQ(made.status, 0) << report(made);
  zipped::writeZip(path("code.zip"), {{"tapes/code.cdt", read("code.cdt")}});
  writeFile("load.txt", "|tape\nrun\"\"\n\n\n");
  const ToolResult loaded = headless(
      {"--tape", "code.zip", "--file", "load.txt", "--frames", "1500", "--screen-text"});
  EXPECT_EQ(loaded.status, 0) << report(loaded);
  EXPECT_TRUE(hasLine(loaded.out, "ZIPPED TAPE")) << report(loaded);
}

// The archive's disc, changed in the run and saved: a plain image named as the entry in the
// archive's folder, the archive as it was.
TEST_F(ZippedMedia, ChangedDiscIsSavedBesideTheArchive) {
  fs::create_directory(directory / "games");
  zipped::writeZip(path("games/game.zip"), {{"discs/Game.dsk", makeDisc("game.dsk")}});
  fs::remove(directory / "game.dsk");
  const std::string archive = read("games/game.zip");
  const ToolResult saved = headless({"--disk", "games/game.zip", "--cmd", "save\"new\"",
                                     "--frames", "400", "--save-disc", "yes"});
  ASSERT_EQ(saved.status, 0) << report(saved);
  EXPECT_NE(saved.err.find("Sauvegarde fichier disquette ? yes"), std::string::npos)
      << report(saved);
  EXPECT_EQ(read("games/game.zip"), archive);
  const ToolResult listing = dsk({"ls", "games/Game.dsk"});
  EXPECT_NE(listing.out.find("NEW"), std::string::npos) << report(listing);
  EXPECT_NE(listing.out.find("HELLO"), std::string::npos) << report(listing);
  const std::map<std::string, std::string> files = contents();
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"CONFIG.CPC", "games", "games/Game.dsk",
                                             "games/game.zip", "roms"}));
}

// A file of the entry's name already beside the archive is the user's: the save asks the
// second question, which nobody answers in the headless run, and both files stay as they were.
TEST_F(ZippedMedia, AnImageAlreadyBesideTheArchiveIsNotOverwritten) {
  zipped::writeZip(path("game.zip"), {{"discs/Game.dsk", makeDisc("zipped.dsk")}});
  EXPECT_EQ(dsk({"new", "Game.dsk"}).status, 0);
  const std::string archive = read("game.zip");
  const std::string other = read("Game.dsk");
  const ToolResult saved = headless({"--disk", "game.zip", "--cmd", "save\"new\"", "--frames",
                                     "400", "--save-disc", "yes"});
  EXPECT_EQ(saved.status, 1) << report(saved);
  EXPECT_NE(saved.err.find("Sauvegarde fichier disquette ? yes\nvireon-headless: Le fichier "
                           "disquette a été modifié sur le disque depuis son chargement. "
                           "L'écraser ? no\nSauvegarde annulée : Game.dsk a été modifié par "
                           "un autre programme."),
            std::string::npos)
      << report(saved);
  EXPECT_EQ(read("Game.dsk"), other);
  EXPECT_EQ(read("game.zip"), archive);
}

struct BadArchive {
  const char* name;
  std::vector<Entry> entries;
  void (*damage)(std::string& bytes);  // null: as written
  const char* option;
  const char* reason;
};

void cutInHalf(std::string& bytes) { bytes.resize(bytes.size() / 2); }
// PPMd, which libzip does not inflate.
void unknownMethod(std::string& bytes) { zipped::patchMethod(bytes, 98); }
// libzip writes no control character in a name.
void escapeInName(std::string& bytes) {
  for (size_t at = bytes.find("a_[2J"); at != std::string::npos; at = bytes.find("a_[2J", at)) {
    bytes[at + 1] = '\x1b';
  }
}
void smallSize(std::string& bytes) { zipped::patchSize(bytes, 1000); }

TEST_F(ZippedMedia, BadArchivesAreRefusedWithTheirReasonAndNothingWritten) {
  const std::string disc = makeDisc("good.dsk");
  fs::remove(directory / "good.dsk");
  const std::string overDisc = disc + std::string(1 << 20, '\0');
  const std::string overTape = "ZXTape!\x1A\x01\x14" + std::string(65 << 20, '\0');
  const std::vector<BadArchive> cases = {
      {"up.zip", {{"good.dsk", disc}, {"../x.dsk", disc}}, nullptr, "--disk",
       "Archive ZIP refusée : le nom ../x.dsk n'est pas un simple nom de fichier (chemin "
       "absolu, \"..\" ou caractère de contrôle)."},
      {"absolute.zip", {{"/etc/x.dsk", disc}}, nullptr, "--disk",
       "Archive ZIP refusée : le nom /etc/x.dsk n'est pas un simple nom de fichier"},
      {"control.zip", {{"a_[2J.dsk", disc}}, escapeInName, "--disk",
       "Archive ZIP refusée : le nom a?[2J.dsk n'est pas un simple nom de fichier"},
      {"bigdisc.zip", {{"big.dsk", overDisc}}, nullptr, "--disk",
       "Archive ZIP refusée : big.dsk dépasse 1024 Ko une fois décompressé."},
      {"liar.zip", {{"big.dsk", overDisc}}, smallSize, "--disk",
       "Archive ZIP refusée : big.dsk dépasse 1024 Ko une fois décompressé."},
      {"bigtape.zip", {{"big.cdt", overTape}}, nullptr, "--tape",
       "Archive ZIP refusée : big.cdt dépasse 65536 Ko une fois décompressé."},
      {"nothing.zip", {{"readme.txt", "no disc"}, {"game.dsk/", ""}}, nullptr, "--disk",
       "L'archive ZIP ne contient aucun fichier DSK."},
      {"nosnapshot.zip", {{"game.dsk", disc}}, nullptr, "--snapshot",
       "L'archive ZIP ne contient aucun fichier SNA."},
      {"cut.zip", {{"game.dsk", disc}}, cutInHalf, "--disk", "Archive ZIP illisible : "},
      {"secret.zip", {{"game.dsk", disc, true}}, nullptr, "--disk",
       "Archive ZIP refusée : game.dsk est chiffré."},
      {"method.zip", {{"game.dsk", disc, false, true}}, unknownMethod, "--disk",
       "Archive ZIP refusée : game.dsk est compressé par une méthode inconnue (98)."},
  };
  for (const BadArchive& bad : cases) {
    SCOPED_TRACE(bad.name);
    zipped::writeZip(path(bad.name), bad.entries);
    if (bad.damage) {
      std::string bytes = read(bad.name);
      bad.damage(bytes);
      writeFile(bad.name, bytes);
    }
  }
  const std::map<std::string, std::string> before = contents();
  const std::string shown = "Erreur lecture fichier le fichier ";
  for (const BadArchive& bad : cases) {
    SCOPED_TRACE(bad.name);
    const std::string message = shown + bad.name + ".\n" + bad.reason;
    const ToolResult opened = headless({bad.option, bad.name, "--cmd", "save\"x\"", "--frames",
                                        "300", "--save-disc", "yes"});
    EXPECT_NE(opened.status, 0) << report(opened);
    EXPECT_NE(opened.err.find(message), std::string::npos) << report(opened);
    // The script's command opens the archive without the runner's look beforehand.
    const std::string command = std::string(bad.option) == "--tape" ? "tape " : "disc ";
    if (std::string(bad.option) == "--snapshot") continue;
    writeFile("open.script", command + bad.name + "\n");
    const ToolResult scripted = headless({"--script", "open.script", "--save-disc", "yes"});
    EXPECT_NE(scripted.status, 0) << report(scripted);
    EXPECT_NE(scripted.err.find(message), std::string::npos) << report(scripted);
    fs::remove(directory / "open.script");
  }
  EXPECT_EQ(contents(), before);
  EXPECT_FALSE(fs::exists(directory.parent_path() / "x.dsk"));
  EXPECT_FALSE(fs::exists("/etc/x.dsk"));
}

}  // namespace

// In the program's own process: of several discs, the one the user picks while a chooser asks
// goes in and is saved under its own name; a cancelled choice changes nothing; without the
// question the first is taken.
class ArchiveChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = makeShortTempDirectory();
    saved = platform;
    platform.showError = [](const char* text) { shown += text; };
  }
  void TearDown() override {
    platform = saved;
    fs::remove_all(directory);
  }
  std::string path(const std::string& name) const { return (fs::path(directory) / name).string(); }

  static inline int picked = 0;
  static inline std::vector<std::string> offered;
  static inline std::string shown;
  std::string directory;
  Platform saved;
};

// The two variants tell the discs apart.
std::string blankDisc(bool extended) {
  const std::vector<uint8_t> image = writeDsk(blankDataDisc(extended));
  return {image.begin(), image.end()};
}

TEST_F(ArchiveChoice, ThePickedDiscGoesInAndACancelChangesNothing) {
  zipped::writeZip(path("two.zip"), {{"a/ONE.DSK", blankDisc(false)},
                                     {"notes.txt", "two discs"},
                                     {"b/TWO.DSK", blankDisc(true)}});
  platform.chooseFromList = [](const char*, const char* question, const char* const* items,
                               int count) {
    shown += question;
    offered.assign(items, items + count);
    return picked;
  };
  auto session = ownSession();
  Cpc& c = session->machine;
  struct Case {
    bool asked;
    int pick;
    int loaded;
    const char* disc;  // the image's path afterwards, in the folder
  };
  const Case cases[] = {{true, 1, 1, "TWO.DSK"}, {true, -1, 0, "TWO.DSK"}, {false, 1, 1, "ONE.DSK"}};
  for (const Case& step : cases) {
    SCOPED_TRACE(step.disc);
    offered.clear();
    shown.clear();
    picked = step.pick;
    int loaded;
    if (step.asked) {
      const ArchiveChoiceAsked asked(session->media);
      loaded = loadDiscImage(c, path("two.zip").c_str(), kDriveA);
      EXPECT_EQ(offered, (std::vector<std::string>{"ONE.DSK", "TWO.DSK"}));
      EXPECT_NE(shown.find("L'archive " + path("two.zip") + " contient plusieurs fichiers."),
                std::string::npos);
    } else {
      loaded = loadDiscImage(c, path("two.zip").c_str(), kDriveA);
      EXPECT_TRUE(offered.empty());
    }
    EXPECT_EQ(loaded, step.loaded);
    EXPECT_EQ(std::string(c.discDrives[kDriveA].path), path(step.disc));
    EXPECT_TRUE(c.discDrives[kDriveA].discLoaded);
    const std::string header(reinterpret_cast<const char*>(c.discDrives[kDriveA].header), 8);
    EXPECT_EQ(header, std::string(step.disc) == "TWO.DSK" ? "EXTENDED" : "MV - CPC");
  }
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) files.push_back(entry.path().filename());
  EXPECT_EQ(files, (std::vector<std::string>{"two.zip"}));
}

// An archive named as the disc it holds would be the image's own file beside it: even when
// the user says yes to every question the save is refused, the archive kept as it was.
TEST_F(ArchiveChoice, AnArchiveBearingItsDiscsNameIsNeverSavedOver) {
  zipped::writeZip(path("GAME.DSK"), {{"GAME.DSK", blankDisc(false)}});
  const std::string archive = headless::readText(path("GAME.DSK"));
  platform.askYesNo = [](const char* question, const char*) {
    shown += question;
    return 1;
  };
  auto session = ownSession();
  Cpc& c = session->machine;
  ASSERT_EQ(loadDiscImage(c, path("GAME.DSK").c_str(), kDriveA), 1);
  EXPECT_EQ(std::string(c.discDrives[kDriveA].path), path("GAME.DSK"));
  c.discDrives[kDriveA].discModified = 1;
  shown.clear();
  EXPECT_EQ(saveDiscIfModified(c, kDriveA), 0);
  EXPECT_EQ(shown, "Sauvegarde fichier disquette ?Impossible de créer le fichier " + path("GAME.DSK") + ".");
  EXPECT_TRUE(headless::readText(path("GAME.DSK")) == archive);
  EXPECT_EQ(c.discDrives[kDriveA].discModified, 1) << "the changes kept for another save";
}
