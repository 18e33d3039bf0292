// The in-memory disc: where tracks and sectors lie in both DSK variants, damaged images,
// and the load and save paths with their prompt and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "disc_support.h"

namespace {

using namespace disctest;

// Image files are built in memory, from a DskFile through writeDsk or as raw bytes, written to the
// test's own directory and loaded into drive A. The result is checked from two sides: the disc
// model through selectTrack and findSector, and the controller through command bytes sent to its
// ports and the results read back. Offsets into discImage.data leave out the 256-byte disc header,
// so data byte 10 is file byte 266. The save tests change that data directly, so they set
// discModified themselves, and they set answer before the call that may ask.
DskTrack trackOf(uint8_t cylinder, const std::vector<std::pair<uint8_t, uint8_t>>& sectors,
                 uint8_t sizeCode = 2) {
  DskTrack track;
  track.sizeCode = sizeCode;
  for (const auto& [r, n] : sectors) {
    DskSector sector;
    sector.C = cylinder;
    sector.R = r;
    sector.N = n;
    sector.bytes.assign(size_t{128} << n, r);
    track.sectors.push_back(sector);
  }
  return track;
}

class DiscImageTest : public DiscTest {
 protected:
  // After any of these, every sector the disc model finds lies inside the bytes read.
  void expectEverySectorInsideTheImage() {
    // Goes past the tracks an image can sensibly have, so selecting a track with no block is
    // covered too. The disc model is left on track 255 afterwards, so a caller has to select its
    // own track again.
    for (int track = 0; track < 256; ++track) {
      selectTrack(cpc, track);
      for (int r = 0; r < 256; ++r) {
        const SectorLocation sector = findSector(r);
        // A sector that is not found comes back with offset and length 0, which would pass the
        // bounds below without proving anything.
        if (!sector.found) continue;
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_GE(sector.offset, 0) << "track " << track << " sector " << r;
        ASSERT_LE(sector.offset + sector.length, discImage.dataLength)
            << "track " << track << " sector " << r;
      }
    }
  }

  // Reads every sector number 0..255 of the track through the controller.
  int readableSectors(int track) {
    int readable = 0;
    // The seek makes the count independent of the track an earlier check left selected.
    send({0x0F, 0x00, track});
    for (int r = 0; r < 256; ++r) {
      // The last sector number equals the first, so each command covers one sector and stops
      // there. Size code 2 is asked for, that is 512 bytes.
      send({0x46, 0, track, 0, r, 2, r, 0x2A, 0xFF});
      // The data and then all seven result bytes have to be taken before the controller accepts
      // the next command.
      readExecutionBytes();
      // Success shows as "end of cylinder" here, because no terminal count ends the transfer; any
      // other error bit makes the sector count as unreadable.
      readable += endedAtCylinderEnd(results(7));
    }
    return readable;
  }
};

TEST_F(DiscImageTest, StandardImageTracksFollowTheBlockSize) {
  insert(patternedDisc(false));
  selectTrack(cpc, 5);
  // A block is 256 bytes of track information plus 9 * 512 of data, 4864 in all; track 5's data
  // starts at 24320 + 256 = 24576.
  EXPECT_EQ(discImage.trackDataOffset, 5 * 4864 + 256);
  // The number of the fourth sector is taken from its 8-byte entry in the track information, so
  // the test does not depend on the order in which the sectors are stored.
  const int r = discImage.TrackInfo[0x18 + 8 * 3 + 2];
  const SectorLocation sector = findSector(r);
  EXPECT_EQ(sector.found, 1);
  EXPECT_EQ(sector.index, 3);
  EXPECT_EQ(sector.offset, discImage.trackDataOffset + 3 * 512);
  EXPECT_EQ(sector.length, 512);
  EXPECT_EQ(discImage.data[sector.offset + 100], patternByte(5, r, 100));
}

TEST_F(DiscImageTest, StandardImageWithLargeSectors) {
  DskFile disc;
  disc.tracks = {trackOf(0, {{1, 3}, {2, 3}, {3, 3}}, 3), trackOf(1, {{1, 3}, {2, 3}, {3, 3}}, 3)};
  insert(disc);
  selectTrack(cpc, 1);
  // Track 0 takes 256 + 3072 bytes and track 1's own information block another 256, which gives
  // 3584.
  EXPECT_EQ(discImage.trackDataOffset, 256 + 3 * 1024 + 256);
  const SectorLocation sector = findSector(3);
  EXPECT_EQ(sector.offset, discImage.trackDataOffset + 2 * 1024);
  EXPECT_EQ(sector.length, 1024);
}

TEST_F(DiscImageTest, ExtendedImageUsesTheStoredSectorLengths) {
  DskFile disc;
  disc.extended = true;
  disc.tracks = {trackOf(0, {{0x41, 2}, {0x42, 2}, {0x43, 3}}), trackOf(1, {{0x41, 2}})};
  insert(disc);
  selectTrack(cpc, 0);
  const SectorLocation third = findSector(0x43);
  // The two 512-byte sectors before it make 1024. A single size for the whole track, taken from
  // its size code 2, would give the right offset but a length of 512.
  EXPECT_EQ(third.offset, 256 + 1024);
  EXPECT_EQ(third.length, 1024);
  EXPECT_EQ(discImage.data[third.offset], 0x43);
  selectTrack(cpc, 1);
  // Track 0 holds 512 + 512 + 1024 = 2048 bytes of data between the two information blocks, so
  // track 1's data starts at 2560.
  EXPECT_EQ(discImage.trackDataOffset, 256 + 2048 + 256);
  EXPECT_EQ(discImage.data[findSector(0x41).offset], 0x41);
}

// The track size table, not the sector lengths alone, places the blocks: unformatted tracks
// have no block, and blocks are padded to whole 256-byte units.
TEST_F(DiscImageTest, ExtendedImageFollowsItsTrackSizeTable) {
  DskFile disc;
  disc.extended = true;
  // Three sectors of size code 0 hold 128 bytes each, so track 0 does not fill its last 256-byte
  // unit; the empty DskTrack is the unformatted one.
  disc.tracks = {trackOf(0, {{1, 0}, {2, 0}, {3, 0}}), DskTrack{}, trackOf(2, {{7, 2}})};
  const std::vector<uint8_t> bytes = writeDsk(disc);
  ASSERT_EQ(bytes[0x34], 3);  // 256 + 384 bytes padded to 768
  ASSERT_EQ(bytes[0x35], 0);
  insert(bytes);
  EXPECT_EQ(seekAndSense(0, 1), (std::vector<int>{0x20, 1})) << "an unformatted track keeps cylinder n";
  // No ID on an unformatted track: "missing address mark" after two turns of the disc.
  send({0x46, 0, 1, 0, 7, 2, 7, 0x2A, 0xFF});
  EXPECT_EQ(readExecutionBytes().size(), 0u);
  // Abnormal end with ST1 bit 0, the missing address mark; the last four bytes are C, H, R and N
  // just as the command gave them.
  EXPECT_EQ(results(7), (std::vector<int>{0x40, 0x01, 0x00, 1, 0, 7, 2}));
  send({0x4A, 0x00});
  EXPECT_EQ(results(7), (std::vector<int>{0x40, 0x01, 0x00, 1, 0, 7, 2}))
      << "READ ID finds no ID either and keeps the registers";
  send({0x0F, 0x00, 0x02});
  send({0x46, 0, 2, 0, 7, 2, 7, 0x2A, 0xFF});
  // Track 2's block follows track 0's directly, at data offset 768, since track 1 takes no room.
  // Skipping the padding or reserving a block for track 1 would read other bytes.
  EXPECT_EQ(readExecutionBytes(), std::vector<uint8_t>(512, 7));
}

TEST_F(DiscImageTest, TruncatedImageGivesNoDataBeyondItsEnd) {
  std::vector<uint8_t> bytes = writeDsk(patternedDisc(false));
  // The file ends at byte 16740, with 100 bytes of the fourth sector's 512 present.
  bytes.resize(256 + 3 * 4864 + 256 + 3 * 512 + 100);  // inside track 3's fourth sector
  insert(bytes);
  EXPECT_EQ(readableSectors(2), 9);
  // The partly present sector is not delivered at all, so only the three whole ones count.
  EXPECT_EQ(readableSectors(3), 3);
  EXPECT_EQ(readableSectors(4), 0);
  EXPECT_EQ(readableSectors(39), 0);
  expectEverySectorInsideTheImage();
}

// Without its whole disc information block a file is no disc: refused with a message.
TEST_F(DiscImageTest, ImageShorterThanItsHeaderIsRefused) {
  for (const bool extended : {false, true}) {
    // The loop runs inside one test, so the first variant's message would otherwise still be in
    // the list compared below.
    shownErrors.clear();
    const fs::path path = directory / "short.dsk";
    // The signature is valid in both variants; only the length, 100 bytes where the header needs
    // 256, can cause the refusal.
    writeBytes(path, withDskSignature(std::vector<uint8_t>(100, 0x13), extended));
    EXPECT_EQ(loadDiscImage(cpc, path.c_str()), 0);
    EXPECT_EQ(discImage.discLoaded, 0);
    EXPECT_EQ(shownErrors, std::vector<std::string>{"Erreur lecture fichier le fichier " +
                                                    path.string() + "."});
    send({0x46, 0, 0, 0, 0xC1, 2, 0xC1, 0x2A, 0xFF});
    // ST0 48 is an abnormal end with the "not ready" bit, the answer of a drive without a disc.
    EXPECT_EQ(results(7)[0], 0x48);
  }
}

TEST_F(DiscImageTest, GarbageImagesNeverReachOutsideTheirBytes) {
  // The fixed seed gives the same images on every run, so a failure can be repeated.
  std::mt19937 random(1234);
  for (int round = 0; round < 6; ++round) {
    // At least 256 bytes, so the header is whole and the image is not refused for its length.
    std::vector<uint8_t> bytes(256 + random() % 300000);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    if (round % 2) bytes[0x32] = bytes[0x33] = 0;  // the extended variant
    insert(withDskSignature(bytes, round % 2));
    expectEverySectorInsideTheImage();
    // The count is not checked, as random bytes have no expected one; the call drives the read
    // path over them and leaves the head on a random track for the READ IDs.
    readableSectors(static_cast<int>(random() % 42));
    for (int i = 0; i < 30; ++i) {
      send({0x4A, 0x00});
      results(7);
    }
  }
}

TEST_F(DiscImageTest, HostileHeaderFields) {
  // Largest block size, 255 sectors of size code 255, negative stored lengths.
  std::vector<uint8_t> bytes(256 + 8192, 0);
  // The block size is stored low byte first: FFFF is 65535, far more than the 8192 bytes that
  // follow the header.
  bytes[0x32] = 0xFF;
  bytes[0x33] = 0xFF;
  bytes[256 + 0x14] = 0xFF;
  bytes[256 + 0x15] = 0xFF;
  // 29 entries of 8 bytes fill the information block exactly, from 18 to FF hex, while the count
  // above claims 255 sectors.
  for (int i = 0; i < 29; ++i) {
    bytes[256 + 0x18 + 8 * i + 2] = static_cast<uint8_t>(i);
    bytes[256 + 0x18 + 8 * i + 3] = 0xFF;
    // High byte of the stored length: 8000 hex, which is -32768 when taken as a signed 16-bit
    // value.
    bytes[256 + 0x18 + 8 * i + 7] = 0x80;
  }
  insert(withDskSignature(bytes, false));
  expectEverySectorInsideTheImage();
  EXPECT_EQ(readableSectors(0), 0);
  bytes[0x32] = bytes[0x33] = 0;
  // The size table now claims 255 * 256 = 65280 bytes for track 0, and the stored lengths come
  // into play.
  bytes[0x34] = 0xFF;
  insert(withDskSignature(bytes, true));
  expectEverySectorInsideTheImage();
  EXPECT_EQ(readableSectors(0), 0);
}

TEST_F(DiscImageTest, FileThatIsNoDskImageIsRefusedAndTheDriveKeepsItsDisc) {
  const fs::path first = insert(patternedDisc(false));
  // An unsaved change makes a wrongly timed save offer or a lost disc visible in the checks below.
  discImage.data[300] ^= 1;
  discImage.discModified = 1;
  std::vector<uint8_t> keptData(discImage.data, discImage.data + discImage.dataLength);
  std::mt19937 random(99);
  std::vector<uint8_t> noise(1000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  const std::vector<uint8_t> standard = writeDsk(patternedDisc(false));
  const std::vector<uint8_t> extended = writeDsk(patternedDisc(true));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"noise.dsk", noise},
      {"empty.dsk", {}},
      {"text.dsk", {'M', 'V', ' ', '-', ' ', 'C', 'P'}},  // the signature cut short
      {"lower.dsk", withDskSignature(std::vector<uint8_t>(300), false)},
  };
  int expectedErrors = 0;
  // Each case is copied, so that the signature of "lower.dsk" can be spoiled: its first letter in
  // lower case must be enough for a refusal.
  for (Case c : cases) {
    if (std::string(c.name) == "lower.dsk") c.bytes[0] = 'm';
    const fs::path path = directory / c.name;
    writeBytes(path, c.bytes);
    EXPECT_EQ(loadDiscImage(cpc, path.c_str()), 0) << c.name;
    // The messages are not cleared between cases, so the count proves exactly one new message for
    // each refused file.
    ASSERT_EQ(shownErrors.size(), static_cast<size_t>(++expectedErrors)) << c.name;
    EXPECT_EQ(shownErrors.back(), "Erreur lecture fichier le fichier " + path.string() + ".");
    EXPECT_TRUE(questions.empty()) << "the disc in the drive is not offered for saving";
    EXPECT_EQ(discImage.discLoaded, 1) << c.name;
    EXPECT_EQ(discImage.discModified, 1) << c.name;
    EXPECT_STREQ(discImage.path, first.c_str());
    EXPECT_TRUE(std::equal(keptData.begin(), keptData.end(), discImage.data)) << c.name;
  }
  // Both real variants still load.
  answer = 0;
  writeBytes(directory / "s.dsk", standard);
  // The modified disc is offered now that the new file is acceptable; the answer No drops the
  // change and lets the load go on.
  EXPECT_EQ(loadDiscImage(cpc, (directory / "s.dsk").c_str()), 1);
  writeBytes(directory / "e.dsk", extended);
  EXPECT_EQ(loadDiscImage(cpc, (directory / "e.dsk").c_str()), 1);
}

TEST_F(DiscImageTest, OversizedImageLoadsItsFirstMebibyteAndKeepsItsTailOnSave) {
  std::vector<uint8_t> bytes = writeDsk(patternedDisc(false));
  bytes.resize(256 + kDiscDataSize + 5000, 0x5A);
  const fs::path path = insert(bytes);
  // The length counts data without the header, so the last 5000 bytes of the file are not held in
  // memory.
  EXPECT_EQ(discImage.dataLength, kDiscDataSize);
  discImage.data[10] ^= 0xFF;
  discImage.discModified = 1;
  answer = 1;
  EXPECT_EQ(saveDiscIfModified(cpc), 1);
  bytes[256 + 10] ^= 0xFF;
  // Comparing the whole file covers the header, the changed byte and the tail that was never
  // loaded.
  EXPECT_EQ(readBytes(path), bytes);
}

TEST_F(DiscImageTest, MissingFileLeavesTheDriveEmptyWithAMessage) {
  insert(patternedDisc(false));
  send({0x0F, 0x00, 0x03});
  const fs::path missing = directory / "absent.dsk";
  EXPECT_EQ(loadDiscImage(cpc, missing.c_str()), 0);
  // The failed load also brings the head back to track 0, although a seek to track 3 was sent
  // before.
  EXPECT_EQ(currentTrack(cpc), 0);
  EXPECT_EQ(shownErrors, std::vector<std::string>{"Erreur lecture fichier le fichier " +
                                                  missing.string() + "."});
  EXPECT_EQ(discImage.discLoaded, 0);
  // Unlike a file that is no DSK image, a missing one does replace the disc, and its path is
  // recorded.
  EXPECT_STREQ(discImage.path, missing.c_str());
  send({0x46, 0, 0, 0, 0xC1, 2, 0xC1, 0x2A, 0xFF});
  EXPECT_EQ(readExecutionBytes().size(), 0u);
  EXPECT_EQ(results(7)[0], 0x48);
  send({0x4A, 0x00});
  EXPECT_EQ(results(7), (std::vector<int>{0x48, 0x00, 0x00, 0, 0, 0xC1, 2}))
      << "no ID of the previous disc: the registers the last command left";
}

TEST_F(DiscImageTest, DirectoryIsNotADisc) {
  EXPECT_EQ(loadDiscImage(cpc, directory.c_str()), 0);
  EXPECT_EQ(shownErrors.size(), 1u);
  EXPECT_EQ(discImage.discLoaded, 0);
}

TEST_F(DiscImageTest, OnlyAModifiedDiscIsOffered) {
  const fs::path first = insert(patternedDisc(false));
  const std::vector<uint8_t> original = readBytes(first);
  send({0x46, 0, 0, 0, 0xC1, 2, 0xC1, 0x2A, 0xFF});
  readExecutionBytes();
  results(7);
  // The result 1 means that the caller may go on, not that something was written.
  EXPECT_EQ(saveDiscIfModified(cpc), 1);
  EXPECT_TRUE(questions.empty());
  // The call also takes the disc out of the drive.
  EXPECT_EQ(discImage.discLoaded, 0);
  EXPECT_EQ(readBytes(first), original);
}

TEST_F(DiscImageTest, AnsweringNoKeepsTheOldFileAndLoadsTheNewOne) {
  const fs::path first = insert(patternedDisc(false));
  const std::vector<uint8_t> original = readBytes(first);
  discImage.data[300] ^= 1;
  discImage.discModified = 1;
  answer = 0;
  insert(patternedDisc(true), "second.dsk");
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(readBytes(first), original);
  EXPECT_EQ(discImage.discLoaded, 1);
  EXPECT_EQ(discImage.discModified, 0);
  // The extended signature starts with "EXTENDED", the standard one with "MV".
  EXPECT_EQ(discImage.header[0], 'E') << "the extended image is in the drive";
}

TEST_F(DiscImageTest, WithoutAPromptAModifiedDiscIsNotWritten) {
  const fs::path first = insert(patternedDisc(false));
  const std::vector<uint8_t> original = readBytes(first);
  platform.askYesNo = nullptr;
  discImage.data[300] ^= 1;
  discImage.discModified = 1;
  // Without a way to ask, the result is that of the answer No: success, with the change dropped.
  EXPECT_EQ(saveDiscIfModified(cpc), 1);
  EXPECT_EQ(readBytes(first), original);
  EXPECT_EQ(discImage.discModified, 0);
}

TEST_F(DiscImageTest, SaveToAnUnwritablePathShowsTheMessageAndKeepsTheChanges) {
  const fs::path path = insert(patternedDisc(false));
  fs::remove(path);
  fs::create_directory(path);  // a file can no longer be created there
  discImage.data[300] ^= 1;
  const uint8_t changed = discImage.data[300];
  discImage.discModified = 1;
  answer = 1;
  EXPECT_EQ(saveDiscIfModified(cpc), 0);
  EXPECT_EQ(shownErrors,
            std::vector<std::string>{"Impossible de créer le fichier " + path.string() + "."});
  EXPECT_EQ(discImage.discModified, 1);
  EXPECT_EQ(discImage.data[300], changed);

  // Offered again; answering No lets it go.
  answer = 0;
  EXPECT_EQ(saveDiscIfModified(cpc), 1);
  // One question for each call, so the failed first attempt did not reach the question about
  // overwriting.
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_EQ(discImage.discModified, 0);
}

TEST_F(DiscImageTest, AFailedSaveKeepsTheModifiedDiscInTheDrive) {
  const fs::path path = insert(patternedDisc(false));
  fs::remove(path);
  fs::create_directory(path);
  discImage.data[300] ^= 1;
  const uint8_t changed = discImage.data[300];
  discImage.discModified = 1;
  answer = 1;
  const fs::path second = directory / "second.dsk";
  writeBytes(second, writeDsk(patternedDisc(true)));
  // The second file is a valid image; the load fails because the disc it would replace could not
  // be saved first.
  EXPECT_EQ(loadDiscImage(cpc, second.c_str()), 0);
  EXPECT_EQ(shownErrors.size(), 1u);
  EXPECT_EQ(discImage.discLoaded, 1);
  EXPECT_EQ(discImage.discModified, 1);
  EXPECT_EQ(discImage.data[300], changed);
  EXPECT_NE(discImage.header[0], 'E') << "the standard image is still in the drive";
}

TEST_F(DiscImageTest, OverlongPathIsNotOpened) {
  const std::string name = (directory / std::string(300, 'a')).string();
  EXPECT_EQ(loadDiscImage(cpc, name.c_str()), 0);
  EXPECT_EQ(discImage.discLoaded, 0);
  // The path is kept cut to the buffer, with its last byte left for the terminator.
  EXPECT_EQ(std::strlen(discImage.path), size_t{kDiscPathSize - 1});
  EXPECT_EQ(shownErrors.size(), 1u);
}

}  // namespace
