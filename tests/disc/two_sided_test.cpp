// Two-sided images: the head select of the commands reaches side 1 of a double-sided drive,
// and side 1 of a single-sided drive answers as the uPD765 reports a missing side.
#include <gtest/gtest.h>

#include "disc_support.h"

namespace {

using namespace disctest;

constexpr int kReadData = 0x46;
constexpr int kWriteData = 0x45;
constexpr int kHead1 = 0x04;  // head bit of the drive byte

uint8_t sideByte(int cylinder, int side, int r, int i) {
  return static_cast<uint8_t>(patternByte(cylinder, r, i) ^ (side ? 0xA5 : 0x00));
}

// 40 cylinders of two sides, in file order. Side 0 has the DATA format's nine 512-byte
// sectors C1..C9; side 1 four 1024-byte sectors C1..C4 with H = 1, so that the two sides'
// blocks differ in size and the same sector number holds different bytes on each side.
DskFile twoSidedDisc(bool extended) {
  DskFile disc;
  disc.sides = 2;
  disc.extended = extended;
  for (int cylinder = 0; cylinder < 40; ++cylinder) {
    for (int side = 0; side < 2; ++side) {
      DskTrack track;
      track.sizeCode = side ? 3 : 2;
      const int count = side ? 4 : 9;
      for (int k = 0; k < count; ++k) {
        DskSector sector;
        sector.C = static_cast<uint8_t>(cylinder);
        sector.H = static_cast<uint8_t>(side);
        sector.R = static_cast<uint8_t>(0xC1 + k);
        sector.N = track.sizeCode;
        sector.bytes.resize(size_t{128} << sector.N);
        for (size_t i = 0; i < sector.bytes.size(); ++i) {
          sector.bytes[i] = sideByte(cylinder, side, sector.R, static_cast<int>(i));
        }
        track.sectors.push_back(sector);
      }
      disc.tracks.push_back(track);
    }
  }
  return disc;
}

std::vector<uint8_t> expectedSector(int cylinder, int side, int r) {
  std::vector<uint8_t> bytes(side ? 1024 : 512);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = sideByte(cylinder, side, r, static_cast<int>(i));
  }
  return bytes;
}

// A sector of patternedDisc.
std::vector<uint8_t> dataDiscSector(int track, int r) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 512; ++i) bytes.push_back(patternByte(track, r, i));
  return bytes;
}

class TwoSided : public DiscTest, public ::testing::WithParamInterface<bool> {
 protected:
  void seek(int head, int cylinder) { send({0x0F, head, cylinder}); }
  // READ DATA of one sector; the bytes delivered and the seven results.
  std::pair<std::vector<uint8_t>, std::vector<int>> readSector(int head, int cylinder, int r,
                                                               int n) {
    send({kReadData, head, cylinder, head ? 1 : 0, r, n, r, 0x2A, 0xFF});
    std::vector<uint8_t> bytes = readExecutionBytes();
    return {bytes, results(7)};
  }
};

std::string variantName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Extended" : "Standard";
}

INSTANTIATE_TEST_SUITE_P(Variants, TwoSided, ::testing::Bool(), variantName);

TEST_P(TwoSided, HeadSelectReadsEachSideOfTheCylinder) {
  insert(twoSidedDisc(GetParam()));
  for (int cylinder : {0, 1, 7, 39}) {
    seek(0, cylinder);
    for (int side : {0, 1}) {
      const int n = side ? 3 : 2;
      const auto [bytes, result] = readSector(side ? kHead1 : 0, cylinder, 0xC3, n);
      EXPECT_EQ(bytes, expectedSector(cylinder, side, 0xC3))
          << "cylinder " << cylinder << " side " << side;
      // No terminal count: the read runs off the end of the cylinder after sector EOT.
      EXPECT_EQ(result, (std::vector<int>{0x40 | side << 2, 0x80, 0x00, cylinder + 1, side, 1, n}))
          << "cylinder " << cylinder << " side " << side;
    }
  }
}

TEST_P(TwoSided, MultiSectorReadStaysOnItsSide) {
  insert(twoSidedDisc(GetParam()));
  seek(kHead1, 2);
  send({kReadData, kHead1, 2, 1, 0xC2, 3, 0xC4, 0x2A, 0xFF});
  std::vector<uint8_t> expected;
  for (int r : {0xC2, 0xC3, 0xC4}) {
    const std::vector<uint8_t> sector = expectedSector(2, 1, r);
    expected.insert(expected.end(), sector.begin(), sector.end());
  }
  EXPECT_EQ(readExecutionBytes(), expected);
  EXPECT_EQ(results(7), (std::vector<int>{0x44, 0x80, 0x00, 3, 1, 1, 3}));
  // Sector C5 exists on side 0 only.
  EXPECT_EQ(readSector(kHead1, 2, 0xC5, 3).second,
            (std::vector<int>{0x44, 0x04, 0x00, 2, 1, 0xC5, 3}));
  EXPECT_EQ(readSector(0, 2, 0xC5, 2).first, expectedSector(2, 0, 0xC5));
}

TEST_P(TwoSided, ReadIdOnSideOneReportsItsIds) {
  insert(twoSidedDisc(GetParam()));
  seek(kHead1, 5);
  // The IDs of side 1 come by in the order of the track as the disc turns.
  send({0x4A, kHead1});
  int r = results(7)[5];
  for (int i = 0; i < 5; ++i) {
    r = r == 0xC4 ? 0xC1 : r + 1;
    send({0x4A, kHead1});
    EXPECT_EQ(results(7), (std::vector<int>{0x04, 0x00, 0x00, 5, 1, r, 3}));
  }
  send({0x4A, 0x00});
  const std::vector<int> side0 = results(7);
  EXPECT_EQ(side0[3], 5);
  EXPECT_EQ(side0[4], 0);
  EXPECT_EQ(side0[6], 2);
}

TEST_P(TwoSided, WriteOnSideOneLandsInItsTrackBlock) {
  const fs::path image = insert(twoSidedDisc(GetParam()));
  seek(kHead1, 3);
  send({kWriteData, kHead1, 3, 1, 0xC2, 3, 0xC2, 0x2A, 0xFF});
  for (int i = 0; i < 1024; ++i) writeData(0x5A);
  EXPECT_EQ(results(7), (std::vector<int>{0x44, 0x80, 0x00, 4, 1, 1, 3}));
  answer = 1;
  ASSERT_EQ(saveDiscIfModified(cpc), 1);
  DskFile saved;
  std::string error;
  ASSERT_TRUE(readDsk(readBytes(image), saved, error)) << error;
  DskFile expected = twoSidedDisc(GetParam());
  expected.tracks[3 * 2 + 1].sectors[1].bytes.assign(1024, 0x5A);
  ASSERT_EQ(saved.tracks.size(), expected.tracks.size());
  for (size_t t = 0; t < saved.tracks.size(); ++t) {
    for (size_t k = 0; k < saved.tracks[t].sectors.size(); ++k) {
      EXPECT_EQ(saved.tracks[t].sectors[k].bytes, expected.tracks[t].sectors[k].bytes)
          << "block " << t << " sector " << k;
    }
  }
}

TEST_P(TwoSided, DriveStatusShowsSideOneReady) {
  insert(twoSidedDisc(GetParam()));
  send({0x04, kHead1});
  EXPECT_EQ(readData(), 0x3C) << "ready, track 0, two-sided, head 1";
}

// Side 1 of a single-sided drive: a single-sided image, or a two-sided one with
// "#SINGLE_SIDED 1". The CPC's single-sided drives ignore the head select and read side 0,
// whose IDs carry H = 0: a command for H = 1 finds no such sector, one for H = 0 reads it.
struct SingleSidedCase {
  const char* name;
  bool twoSidedImage;
};

class SingleSided : public TwoSided {
 protected:
  void insertCase(const SingleSidedCase& c) {
    if (c.twoSidedImage) {
      singleSidedDrives = 1;
      insert(twoSidedDisc(GetParam()));
    } else {
      insert(patternedDisc(GetParam()));
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Variants, SingleSided, ::testing::Bool(), variantName);

TEST_P(SingleSided, SideOneReadsSideZero) {
  const SingleSidedCase cases[] = {{"single-sided image", false},
                                   {"two-sided image in a single-sided drive", true}};
  for (const SingleSidedCase& c : cases) {
    insertCase(c);
    seek(0, 4);
    const auto [bytes, result] = readSector(kHead1, 4, 0xC1, 2);
    EXPECT_EQ(bytes.size(), 0u) << c.name;
    EXPECT_EQ(result, (std::vector<int>{0x44, 0x04, 0x00, 4, 1, 0xC1, 2})) << c.name;

    send({kWriteData, kHead1, 4, 1, 0xC1, 2, 0xC1, 0x2A, 0xFF});
    EXPECT_EQ(results(7), (std::vector<int>{0x44, 0x04, 0x00, 4, 1, 0xC1, 2})) << c.name;
    EXPECT_EQ(discImage.discModified, 0) << c.name;

    send({kReadData, kHead1, 4, 0, 0xC7, 2, 0xC7, 0x2A, 0xFF});
    EXPECT_EQ(readExecutionBytes(),
              c.twoSidedImage ? expectedSector(4, 0, 0xC7) : dataDiscSector(4, 0xC7))
        << c.name << ": head 1 reads side 0";
    results(7);

    send({0x4A, kHead1});
    const std::vector<int> id = results(7);
    EXPECT_EQ(id[0], 0x04) << c.name << ": READ ID reports side 0's next ID";
    EXPECT_EQ(id[3], 4) << c.name;
    EXPECT_EQ(id[4], 0) << c.name;
    send({0x04, kHead1});
    EXPECT_EQ(readData(), 0x24) << c.name << ": ready, head 1, not two-sided";

    // Side 0 of cylinder 4 is the image's fifth cylinder, not its fifth track block.
    const std::vector<uint8_t> side0 = readSector(0, 4, 0xC7, 2).first;
    EXPECT_EQ(side0, c.twoSidedImage ? expectedSector(4, 0, 0xC7) : dataDiscSector(4, 0xC7))
        << c.name;
    singleSidedDrives = 0;
  }
}

// A single-sided image read with head 0 behaves as before: a side count of 0 or above 2 in
// the header is one side.
using SideCount = DiscTest;

TEST_F(SideCount, OddCountsReadAsOneSide) {
  for (uint8_t sides : {0, 1, 3}) {
    std::vector<uint8_t> bytes = writeDsk(patternedDisc(false));
    bytes[0x31] = sides;
    insert(bytes);
    send({0x0F, 0x00, 6});
    send({kReadData, 0, 6, 0, 0xC2, 2, 0xC2, 0x2A, 0xFF});
    const std::vector<uint8_t> read = readExecutionBytes();
    ASSERT_EQ(read.size(), 512u) << int{sides};
    EXPECT_EQ(read[10], patternByte(6, 0xC2, 10)) << int{sides};
    results(7);
    send({kReadData, kHead1, 6, 1, 0xC2, 2, 0xC2, 0x2A, 0xFF});
    EXPECT_EQ(readExecutionBytes().size(), 0u) << int{sides};
    EXPECT_EQ(results(7)[1], 0x04) << int{sides} << ": side 0 has no ID with H = 1";
  }
}

}  // namespace
