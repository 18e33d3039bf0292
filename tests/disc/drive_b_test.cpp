// The second drive: its own image behind unit 1 of the controller, its own head position and
// sides, and the same load and save path as drive A.
#include <gtest/gtest.h>

#include "disc_support.h"

namespace {

using namespace disctest;

constexpr int kReadData = 0x46;
constexpr int kWriteData = 0x45;
constexpr int kUnitB = 0x01;

// A DATA-format disc whose bytes differ from patternedDisc's in every sector.
DskFile otherDisc(bool extended) {
  DskFile disc = patternedDisc(extended);
  for (DskTrack& track : disc.tracks) {
    for (DskSector& sector : track.sectors) {
      for (uint8_t& byte : sector.bytes) byte ^= 0x3C;
    }
  }
  return disc;
}

std::vector<uint8_t> sectorOf(const DskFile& disc, int track, int r) {
  for (const DskSector& sector : disc.tracks[track].sectors) {
    if (sector.R == r) return sector.bytes;
  }
  return {};
}

class DriveB : public DiscTest {
 protected:
  fs::path insertB(const DskFile& disc, const std::string& name = "b.dsk") {
    const fs::path path = directory / name;
    writeBytes(path, writeDsk(disc));
    EXPECT_EQ(loadDiscImage(cpc, path.c_str(), kDriveB), 1);
    return path;
  }

  std::vector<uint8_t> readSector(int unit, int cylinder, int r) {
    send({kReadData, unit, cylinder, 0, r, 2, r, 0x2A, 0xFF});
    std::vector<uint8_t> bytes = readExecutionBytes();
    lastResults = results(7);
    return bytes;
  }

  std::vector<int> lastResults;
};

TEST_F(DriveB, EachUnitReadsItsOwnImage) {
  const DskFile a = patternedDisc(false);
  const DskFile b = otherDisc(true);
  insert(a);
  insertB(b);
  EXPECT_EQ(readSector(0, 0, 0xC4), sectorOf(a, 0, 0xC4));
  EXPECT_EQ(readSector(kUnitB, 0, 0xC4), sectorOf(b, 0, 0xC4));
  EXPECT_EQ(lastResults, (std::vector<int>{0x41, 0x80, 0x00, 1, 0, 1, 2}));
}

TEST_F(DriveB, EachDriveKeepsItsHeadPosition) {
  const DskFile a = patternedDisc(false);
  const DskFile b = otherDisc(false);
  insert(a);
  insertB(b);
  send({0x0F, 0x00, 7});
  send({0x0F, kUnitB, 12});
  // One interrupt for each drive whose seek ended, with the cylinder its head is on: A's
  // 7 steps end first.
  EXPECT_EQ(senseSeekEnd(), (std::vector<int>{0x20, 7}));
  EXPECT_EQ(senseSeekEnd(), (std::vector<int>{0x21, 12}));
  writeData(0x08);
  EXPECT_EQ(results(1), (std::vector<int>{0x80}));
  EXPECT_EQ(readSector(0, 7, 0xC2), sectorOf(a, 7, 0xC2));
  EXPECT_EQ(readSector(kUnitB, 12, 0xC2), sectorOf(b, 12, 0xC2));
  EXPECT_EQ(readSector(0, 7, 0xC9), sectorOf(a, 7, 0xC9));
  // Recalibrating B leaves A where it was.
  send({0x07, kUnitB});
  EXPECT_EQ(readSector(kUnitB, 0, 0xC2), sectorOf(b, 0, 0xC2));
  EXPECT_EQ(readSector(0, 7, 0xC3), sectorOf(a, 7, 0xC3));
}

TEST_F(DriveB, WriteChangesOnlyDriveB) {
  const DskFile a = patternedDisc(false);
  const fs::path imageA = insert(a);
  const fs::path imageB = insertB(otherDisc(false));
  send({kWriteData, kUnitB, 0, 0, 0xC1, 0x02, 0xC1, 0x2A, 0xFF});
  for (int i = 0; i < 512; ++i) writeData(0x42);
  EXPECT_EQ(results(7), (std::vector<int>{0x41, 0x80, 0x00, 0x01, 0x00, 0x01, 0x02}));
  EXPECT_EQ(discDrives[kDriveB].discModified, 1);
  EXPECT_EQ(discImage.discModified, 0);
  EXPECT_EQ(readSector(0, 0, 0xC1), sectorOf(a, 0, 0xC1));
  EXPECT_EQ(readSector(kUnitB, 0, 0xC1), std::vector<uint8_t>(512, 0x42));

  // Drive A's question is not asked for B's changes; B's names its drive.
  EXPECT_EQ(saveDiscIfModified(cpc, kDriveA), 1);
  EXPECT_TRUE(questions.empty());
  answer = 1;
  EXPECT_EQ(saveDiscIfModified(cpc, kDriveB), 1);
  EXPECT_EQ(questions,
            std::vector<std::string>{"Orvane: Sauvegarde fichier disquette du lecteur B ?"});
  DskFile saved;
  std::string error;
  ASSERT_TRUE(readDsk(readBytes(imageB), saved, error)) << error;
  EXPECT_EQ(sectorOf(saved, 0, 0xC1), std::vector<uint8_t>(512, 0x42));
  EXPECT_EQ(readBytes(imageA), writeDsk(a));
}

// Replacing B's modified disc goes through the same checks as A's: the question, then the
// check against another program's change, which here refuses the save and keeps the disc.
TEST_F(DriveB, ReplacingAModifiedDiscBChecksForAnotherProgramsChange) {
  insert(patternedDisc(false));
  const fs::path imageB = insertB(otherDisc(false));
  send({kWriteData, kUnitB, 0, 0, 0xC1, 0x02, 0xC1, 0x2A, 0xFF});
  for (int i = 0; i < 512; ++i) writeData(0x42);
  results(7);
  const std::vector<uint8_t> foreign = writeDsk(blankDataDisc(false));
  writeBytes(imageB, foreign);
  fs::last_write_time(imageB, fs::last_write_time(imageB) + std::chrono::seconds(5));
  const fs::path next = directory / "next.dsk";
  writeBytes(next, writeDsk(patternedDisc(true)));
  // The first question is answered yes, the second (overwrite?) no.
  platform.askYesNo = [](const char* text, const char* caption) {
    questions.push_back(std::string(caption) + ": " + text);
    return questions.size() == 1 ? 1 : 0;
  };
  EXPECT_EQ(loadDiscImage(cpc, next.c_str(), kDriveB), 0);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], "Orvane: Sauvegarde fichier disquette du lecteur B ?");
  EXPECT_EQ(readBytes(imageB), foreign) << "the other program's file stays";
  EXPECT_EQ(discDrives[kDriveB].discLoaded, 1) << "the modified disc stays in drive B";
  EXPECT_EQ(discDrives[kDriveB].discModified, 1);
  EXPECT_STREQ(discDrives[kDriveB].path, imageB.c_str());
  EXPECT_EQ(shownErrors.size(), 1u);
  EXPECT_TRUE(discImage.discLoaded) << "drive A keeps its disc";
}

// An empty drive B answers as no drive: not ready for every command that checks the drive,
// and no ID for READ ID.
TEST_F(DriveB, EmptyDriveBIsNotReady) {
  insert(patternedDisc(false));
  readSector(kUnitB, 0, 0xC1);
  EXPECT_EQ(lastResults, (std::vector<int>{0x49, 0x00, 0x00, 0, 0, 0xC1, 2}));
  send({0x04, kUnitB});
  EXPECT_EQ(readData() & 0x20, 0);
  send({0x4A, kUnitB});
  EXPECT_EQ(results(7)[0], 0x49);
  send({0x0F, kUnitB, 3, 0x08});
  EXPECT_EQ(results(2)[0], 0x69);
  // Drive A is unaffected.
  readSector(0, 0, 0xC1);
  EXPECT_EQ(lastResults[0], 0x40);
  EXPECT_EQ(lastResults[1], 0x80);
}

TEST_F(DriveB, SidesFollowEachDrivesImage) {
  DskFile twoSided = otherDisc(true);
  twoSided.sides = 2;  // the tracks now alternate: cylinder t side s is block 2t + s
  for (size_t t = 0; t < twoSided.tracks.size(); ++t) {
    for (DskSector& sector : twoSided.tracks[t].sectors) {
      sector.C = static_cast<uint8_t>(t / 2);
      sector.H = static_cast<uint8_t>(t % 2);
    }
  }
  insert(patternedDisc(false));
  insertB(twoSided);
  send({0x04, kUnitB | 0x04});
  EXPECT_EQ(readData() & 0x20, 0x20);
  send({kReadData, kUnitB | 0x04, 0, 1, 0xC3, 2, 0xC3, 0x2A, 0xFF});
  EXPECT_EQ(readExecutionBytes(), sectorOf(twoSided, 1, 0xC3));
  EXPECT_EQ(results(7)[0], 0x45);
  send({kReadData, 0x04, 0, 1, 0xC3, 2, 0xC3, 0x2A, 0xFF});
  readExecutionBytes();
  EXPECT_EQ(results(7)[1], 0x04) << "drive A holds a single-sided image: no H = 1 there";
}

}  // namespace
