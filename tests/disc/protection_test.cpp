// The extended DSK features that copy protections rely on, read and written through the
// controller's ports: stored status bytes, weak sectors, sectors shorter than their size,
// same IDs, deleted data and READ TRACK.
#include <gtest/gtest.h>

#include "disc_support.h"

namespace {

using namespace disctest;

constexpr int kReadData = 0x46;
constexpr int kReadDataSkip = 0x66;
constexpr int kReadDeleted = 0x4C;
constexpr int kWriteData = 0x45;

// Three copies of 256 bytes, each its own value: a weak sector.
std::vector<uint8_t> weakCopies() {
  std::vector<uint8_t> bytes = filled(256, 0x10);
  bytes.resize(512, 0x20);
  bytes.resize(768, 0x30);
  return bytes;
}

// Track 0 of a protected disc, and a plain track 1 after it.
DskFile protectedDisc() {
  DskFile disc;
  disc.extended = true;
  DskTrack track;
  track.sizeCode = 1;
  track.sectors = {
      sectorWith(1, 1, filled(256, 0x01)),
      sectorWith(2, 1, filled(256, 0x02), 0, 0x40),           // deleted data mark
      sectorWith(3, 1, filled(256, 0x03), 0x20, 0x20),        // data CRC error
      sectorWith(4, 1, weakCopies(), 0x20, 0x20),             // weak: three copies
      sectorWith(5, 1, {}, 0x01, 0x01),                       // no data field
      sectorWith(6, 2, filled(100, 0x06)),                    // stores 100 of 512 bytes
      sectorWith(7, 1, filled(256, 0x71)),                    // two sectors numbered 7,
      sectorWith(7, 2, filled(512, 0x72)),                    // of sizes N = 1 and N = 2
      sectorWith(8, 1, filled(256, 0x08), 0x20, 0x00),        // CRC error in the ID
      sectorWith(9, 1, filled(256, 0x09), 0, 0, 0xFF),        // ID with C = FF
  };
  DskTrack plain;
  plain.sizeCode = 1;
  plain.sectors = {sectorWith(1, 1, filled(256, 0xA1), 0, 0, 1)};
  disc.tracks = {track, plain};
  return disc;
}

class Protection : public DiscTest {
 protected:
  void SetUp() override {
    DiscTest::SetUp();
    image = insert(protectedDisc());
  }
  std::pair<std::vector<uint8_t>, std::vector<int>> read(int command, int c, int r, int n,
                                                         int eot) {
    send({command, 0, c, 0, r, n, eot, 0x2A, 0xFF});
    std::vector<uint8_t> bytes = readExecutionBytes();
    return {bytes, results(7)};
  }
  fs::path image;
};

struct ProtectedRead {
  const char* name;
  int command;
  int c, r, n, eot;
  std::vector<uint8_t> bytes;
  std::vector<int> results;
};

void PrintTo(const ProtectedRead& c, std::ostream* out) { *out << c.name; }

class ProtectedReads : public Protection, public ::testing::WithParamInterface<ProtectedRead> {};

TEST_P(ProtectedReads, ReportWhatTheImageStores) {
  const ProtectedRead& c = GetParam();
  const auto [bytes, result] = read(c.command, c.c, c.r, c.n, c.eot);
  EXPECT_EQ(bytes, c.bytes);
  EXPECT_EQ(result, c.results);
}

// Sector 6 stores 100 of its 512 bytes: the read runs on over its CRC, gap 3, the first
// sector 7's ID field, gap 2 and data mark, into that sector's data, CRC and gap 3.
std::vector<uint8_t> shortSector() {
  const std::vector<uint8_t> id7 = {0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 7, 1};
  return joined({filled(100, 0x06), withCrc(joined({{0xA1, 0xA1, 0xA1, 0xFB}, filled(100, 0x06)})),
                 filled(0x4E, 0x4E), filled(12, 0), id7, withCrc(id7), filled(22, 0x4E),
                 filled(12, 0), {0xA1, 0xA1, 0xA1, 0xFB}, filled(256, 0x71),
                 withCrc(joined({{0xA1, 0xA1, 0xA1, 0xFB}, filled(256, 0x71)})), filled(14, 0x4E)});
}

INSTANTIATE_TEST_SUITE_P(
    Fdc, ProtectedReads,
    ::testing::Values(
        ProtectedRead{"Plain", kReadData, 0, 1, 1, 1, filled(256, 1), {0x40, 0x80, 0, 1, 0, 1, 1}},
        ProtectedRead{"DeletedEndsAfterItsData", kReadData, 0, 2, 1, 3, filled(256, 2),
                      {0x40, 0x00, 0x40, 0, 0, 2, 1}},
        ProtectedRead{"DeletedSkipped", kReadDataSkip, 0, 2, 1, 2, {}, {0x40, 0x80, 0x40, 0, 0, 2, 1}},
        ProtectedRead{"ReadDeletedTakesIt", kReadDeleted, 0, 2, 1, 2, filled(256, 2),
                      {0x40, 0x80, 0, 1, 0, 1, 1}},
        ProtectedRead{"ReadDeletedMeetsPlainData", kReadDeleted, 0, 1, 1, 1, filled(256, 1),
                      {0x40, 0x00, 0x40, 0, 0, 1, 1}},
        ProtectedRead{"DataCrcError", kReadData, 0, 3, 1, 3, filled(256, 3),
                      {0x40, 0x20, 0x20, 0, 0, 3, 1}},
        ProtectedRead{"NoDataField", kReadData, 0, 5, 1, 5, {}, {0x40, 0x01, 0x01, 0, 0, 5, 1}},
        ProtectedRead{"ShortSectorReadsOnAroundTheTrack", kReadData, 0, 6, 2, 6, shortSector(),
                      {0x40, 0x20, 0x20, 0, 0, 6, 2}},
        ProtectedRead{"SameNumberSmallSize", kReadData, 0, 7, 1, 7, filled(256, 0x71),
                      {0x40, 0x80, 0, 1, 0, 1, 1}},
        ProtectedRead{"SameNumberLargeSize", kReadData, 0, 7, 2, 7, filled(512, 0x72),
                      {0x40, 0x80, 0, 1, 0, 1, 2}},
        ProtectedRead{"IdCrcError", kReadData, 0, 8, 1, 8, {}, {0x40, 0x20, 0x00, 0, 0, 8, 1}},
        ProtectedRead{"BadCylinder", kReadData, 0, 9, 1, 9, {}, {0x40, 0x04, 0x02, 0, 0, 9, 1}},
        ProtectedRead{"CylinderFF", kReadData, 0xFF, 9, 1, 9, filled(256, 9),
                      {0x40, 0x80, 0, 0, 0, 1, 1}}),
    [](const ::testing::TestParamInfo<ProtectedRead>& info) {
      return std::string(info.param.name);
    });

// A protection reads its weak sector twice and compares: each read takes the next copy.
TEST_F(Protection, WeakSectorReadsDifferentlyEachTime) {
  std::vector<std::vector<uint8_t>> reads;
  for (int i = 0; i < 3; ++i) {
    const auto [bytes, result] = read(kReadData, 0, 4, 1, 4);
    EXPECT_EQ(result, (std::vector<int>{0x40, 0x20, 0x20, 0, 0, 4, 1}));
    reads.push_back(bytes);
  }
  EXPECT_NE(reads[0], reads[1]);
  EXPECT_NE(reads[1], reads[2]);
  for (const auto& bytes : reads) {
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_TRUE(bytes[0] == 0x10 || bytes[0] == 0x20 || bytes[0] == 0x30);
  }
}

// Written, a weak sector becomes a plain one: every copy holds the new data.
TEST_F(Protection, WritingAWeakSectorMakesItPlain) {
  send({kWriteData, 0, 0, 0, 4, 1, 4, 0x2A, 0xFF});
  for (int i = 0; i < 256; ++i) writeData(0x5A);
  EXPECT_EQ(results(7), (std::vector<int>{0x40, 0x80, 0, 1, 0, 1, 1}));
  for (int i = 0; i < 3; ++i) {
    const auto [bytes, result] = read(kReadData, 0, 4, 1, 4);
    EXPECT_EQ(bytes, filled(256, 0x5A));
    EXPECT_EQ(result, (std::vector<int>{0x40, 0x80, 0, 1, 0, 1, 1})) << "no CRC error left";
  }
}

// A real disc cannot grow a sector: only the bytes the image stores take the write, the
// rest is lost as a data error, and the next track's block is untouched.
TEST_F(Protection, WriteStaysInsideTheStoredBytes) {
  const std::vector<uint8_t> before = readBytes(image);
  send({kWriteData, 0, 0, 0, 6, 2, 6, 0x2A, 0xFF});
  for (int i = 0; i < 512; ++i) writeData(0xEE);
  EXPECT_EQ(results(7), (std::vector<int>{0x40, 0x20, 0x20, 0, 0, 6, 2}));
  answer = 1;
  ASSERT_EQ(saveDiscIfModified(cpc), 1);
  const std::vector<uint8_t> after = readBytes(image);
  ASSERT_EQ(after.size(), before.size());
  DskFile saved;
  std::string error;
  ASSERT_TRUE(readDsk(after, saved, error)) << error;
  EXPECT_EQ(saved.tracks[0].sectors[5].bytes, filled(100, 0xEE));
  EXPECT_EQ(saved.tracks[0].sectors[6].bytes, filled(256, 0x71));
  EXPECT_EQ(saved.tracks[1].sectors[0].bytes, filled(256, 0xA1));
  EXPECT_EQ(saved.tracks[0].sectors[5].ST1, 0x20) << "it reads back with a data error";
}

// READ TRACK starts at the index hole and reads the sectors in the order of the track,
// whatever their numbers, until EOT sectors have passed.
TEST_F(Protection, ReadTrackReadsFromTheIndexHole) {
  send({0x42, 0, 0, 0, 1, 1, 2, 0x2A, 0xFF});
  std::vector<uint8_t> expected = filled(256, 1);
  for (uint8_t byte : filled(256, 2)) expected.push_back(byte);
  EXPECT_EQ(readExecutionBytes(), expected);
  EXPECT_EQ(results(7), (std::vector<int>{0x40, 0x80, 0, 0, 0, 2, 1}));
}

// READ TRACK reads on over a data field with a CRC error, as the chip does, and reports the
// error with the end of the cylinder once EOT sectors have passed.
struct TrackRead {
  const char* name;
  int eot;
  std::vector<uint8_t> bytes;
  std::vector<int> results;
};

void PrintTo(const TrackRead& c, std::ostream* out) { *out << c.name; }

class TrackReads : public Protection, public ::testing::WithParamInterface<TrackRead> {};

TEST_P(TrackReads, ReadOnOverCrcErrors) {
  const TrackRead& c = GetParam();
  send({0x42, 0, 0, 0, 1, 1, c.eot, 0x2A, 0xFF});
  EXPECT_EQ(readExecutionBytes(), c.bytes);
  EXPECT_EQ(results(7), c.results);
}

INSTANTIATE_TEST_SUITE_P(
    Fdc, TrackReads,
    ::testing::Values(
        TrackRead{"BeforeTheError", 2, joined({filled(256, 1), filled(256, 2)}),
                  {0x40, 0x80, 0, 0, 0, 2, 1}},
        TrackRead{"EndingOnTheError", 3, joined({filled(256, 1), filled(256, 2), filled(256, 3)}),
                  {0x40, 0xA0, 0x20, 0, 0, 3, 1}},
        TrackRead{"PastTheError", 4,
                  joined({filled(256, 1), filled(256, 2), filled(256, 3), filled(256, 0x10)}),
                  {0x40, 0xA0, 0x20, 0, 0, 4, 1}}),
    [](const ::testing::TestParamInfo<TrackRead>& info) { return std::string(info.param.name); });

// Two READ IDs are as far apart in the processor's time as their IDs on the track: the
// sectors of 256 bytes with their gaps, at 32 microseconds a byte.
TEST_F(Protection, ReadIdsComeAtTheTimeOfTheirIds) {
  send({0x0F, 0x00, 0x01, 0x08});
  results(2);
  send({0x4A, 0x00});
  results(7);
  const uint32_t first = processorCycles;
  send({0x4A, 0x00});
  results(7);
  const uint32_t second = processorCycles;
  // One turn of the disc: the track holds a single sector.
  EXPECT_GE(second - first, 200000u - 64);
  EXPECT_LE(second - first, 200000u + 64);
}

// Sectors whose size code claims more than the track holds take on the track what the image
// stores of them (a dump keeps the bytes up to the next ID); a weak sector's copies are one
// sector's bytes. Successive READ IDs come one sector's length apart: the ID and data marks
// with their gaps (60 bytes), the data, its CRC and the track's gap, at 32 microseconds a byte.
struct IdPitch {
  const char* name;
  int n;
  size_t stored;
  uint32_t pitchBytes;
};

void PrintTo(const IdPitch& c, std::ostream* out) { *out << c.name; }

class IdPitches : public DiscTest, public ::testing::WithParamInterface<IdPitch> {};

TEST_P(IdPitches, FollowTheStoredSectors) {
  const IdPitch& c = GetParam();
  std::vector<DskSector> sectors;
  for (int r = 1; r <= 8; ++r) sectors.push_back(sectorWith(r, c.n, filled(c.stored, 0)));
  insert(oneTrackDisc(0, 82, sectors));
  std::vector<uint32_t> times;
  for (int i = 0; i < 3; ++i) {
    send({0x4A, 0x00});
    results(7);
    times.push_back(processorCycles);
  }
  for (int i = 1; i < 3; ++i) {
    EXPECT_GE(times[i] - times[i - 1], c.pitchBytes * 32 - 64);
    EXPECT_LE(times[i] - times[i - 1], c.pitchBytes * 32 + 64);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fdc, IdPitches,
    ::testing::Values(IdPitch{"PlainSector", 1, 256, 60 + 256 + 2 + 82},
                      IdPitch{"HugeSizeCodeShortDump", 0x4E, 179, 60 + 179 + 2 + 82},
                      IdPitch{"WeakCopies", 1, 768, 60 + 256 + 2 + 82}),
    [](const ::testing::TestParamInfo<IdPitch>& info) { return std::string(info.param.name); });

// A loader that reads one sector of 4 KB per cylinder: every track formatted from the index
// hole holds it at the same place, and the disc turns on while the head steps. The next
// cylinder's sector therefore comes a whole number of turns after the last, the first turn
// that leaves room for the transfer and the seek; a sooner one would need the tracks skewed,
// which the image does not tell.
struct CylinderHop {
  const char* name;
  int cylinder;
  uint32_t turns;
};

void PrintTo(const CylinderHop& c, std::ostream* out) { *out << c.name; }

DskFile bigSectorDisc() {
  DskFile disc;
  disc.extended = true;
  for (int c = 0; c < 40; ++c) {
    DskTrack track;
    track.sizeCode = 5;
    track.sectors = {sectorWith(c, 5, filled(4096, static_cast<uint8_t>(c)), 0, 0, c)};
    disc.tracks.push_back(track);
  }
  return disc;
}

class CylinderHops : public DiscTest, public ::testing::WithParamInterface<CylinderHop> {
 protected:
  // When the sector's first byte is there, after a READ DATA of it; then the rest of it.
  uint32_t readBigSector(int c) {
    send({kReadData, 0, c, 0, c, 5, c, 0x2A, 0xFF});
    waitForRequest();
    const uint32_t first = processorCycles;
    EXPECT_EQ(readExecutionBytes(), filled(4096, static_cast<uint8_t>(c)));
    results(7);
    return first;
  }
};

TEST_P(CylinderHops, BringTheNextSectorWholeTurnsLater) {
  const CylinderHop& c = GetParam();
  insert(bigSectorDisc());
  send({0x03, 0xA1, 0x03});  // AMSDOS's step rate: 12 ms a track
  const uint32_t first = readBigSector(0);
  EXPECT_EQ(seekAndSense(0, c.cylinder), (std::vector<int>{0x20, c.cylinder}));
  const uint32_t second = readBigSector(c.cylinder);
  EXPECT_GE(second - first, c.turns * 200000 - 64);
  EXPECT_LE(second - first, c.turns * 200000 + 64);
}

// The sector's 4098 bytes take 131 ms of the 200 ms turn; the steps come after them.
INSTANTIATE_TEST_SUITE_P(
    Fdc, CylinderHops,
    ::testing::Values(CylinderHop{"NextCylinderOneTurnOn", 1, 1},
                      CylinderHop{"FiveStepsStillOneTurnOn", 5, 1},
                      CylinderHop{"SixteenStepsTwoTurnsOn", 16, 2},
                      CylinderHop{"ThirtyStepsThreeTurnsOn", 30, 3}),
    [](const ::testing::TestParamInfo<CylinderHop>& info) { return std::string(info.param.name); });

// A byte not taken in time ends the transfer with an overrun.
TEST_F(Protection, BytesNotTakenInTimeOverrun) {
  send({kReadData, 0, 0, 0, 1, 1, 1, 0x2A, 0xFF});
  waitForRequest();
  readPort(cpc, 0xFB7F);
  processorCycles += 1000;
  EXPECT_EQ(status() & 0xF0, 0xD0) << "the execution phase has ended";
  EXPECT_EQ(results(7), (std::vector<int>{0x40, 0x10, 0, 0, 0, 1, 1}));
}

}  // namespace
