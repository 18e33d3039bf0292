// A read longer than its sector runs on over the track as the format wrote it (IBM System 34
// MFM layout: gaps, syncs, marks, IDs and CRCs), and past the index into the next turn, whose
// bits come as the disc's length puts them. The search for an ID takes it by its address mark.
#include <gtest/gtest.h>

#include "disc_support.h"

namespace {

using namespace disctest;

// The MFM clock bits of a byte: a clock between two zero bits, none where the mark leaves
// it out (missing is the bit number, MSB first, or -1).
uint8_t clockBits(int previousBit, uint8_t value, int missing = -1) {
  int clocks = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const int data = (value >> (7 - bit)) & 1;
    const int clock = !previousBit && !data && bit != missing;
    clocks = clocks << 1 | clock;
    previousBit = data;
  }
  return static_cast<uint8_t>(clocks);
}

// The start of every track from the index hole: gap 4a, sync, index mark, gap 1.
std::vector<uint8_t> indexFields() {
  return joined({filled(80, 0x4E), filled(12, 0), {0xC2, 0xC2, 0xC2, 0xFC}, filled(50, 0x4E)});
}

class LongReads : public DiscTest {
 protected:
  // Reads sector 1 of cylinder 0 with size code n: all the bytes of the execution phase.
  std::vector<uint8_t> readSectorOneAs(int n) {
    send({0x46, 0, 0, 0, 1, n, 1, 0x2A, 0xFF});
    std::vector<uint8_t> bytes = readExecutionBytes();
    results(7);
    return bytes;
  }
};

// Sector 1 (N = 2) holds 256 bytes of 11 in the dump; its 512-byte read runs on over its
// CRC, gap 3, the next ID field, gap 2 and the next data mark into sector 2's data.
TEST_F(LongReads, RunOnOverTheFieldsThatFollowOnTheTrack) {
  insert(oneTrackDisc(1, 82, {sectorWith(1, 2, filled(256, 0x11)),
                              sectorWith(2, 1, filled(256, 0x22))}));
  const std::vector<uint8_t> dataField = joined({{0xA1, 0xA1, 0xA1, 0xFB}, filled(256, 0x11)});
  const std::vector<uint8_t> id2 = {0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 2, 1};
  const std::vector<uint8_t> expected =
      joined({filled(256, 0x11), withCrc(dataField), filled(82, 0x4E), filled(12, 0),
              id2, withCrc(id2), filled(22, 0x4E), filled(12, 0),
              {0xA1, 0xA1, 0xA1, 0xFB}, filled(112, 0x22)});
  EXPECT_EQ(readSectorOneAs(2), expected);
}

// What a stored mark or error changes in the fields a long read runs over: each row gives
// sector 2's status bytes and the bytes from its data mark on.
struct RunOnCase {
  const char* name;
  int st1, st2;
  std::vector<uint8_t> fromDataMark;  // the last A1 before the mark, the mark, two data bytes
};

void PrintTo(const RunOnCase& c, std::ostream* out) { *out << c.name; }

class RunOnMarks : public LongReads, public ::testing::WithParamInterface<RunOnCase> {};

TEST_P(RunOnMarks, ShowInTheBytesReadOver) {
  const RunOnCase& c = GetParam();
  std::vector<uint8_t> data = filled(128, 0x22);
  data[127] = 0x7F;
  insert(oneTrackDisc(0, 10, {sectorWith(1, 2, filled(128, 0x11)),
                              sectorWith(2, 0, data, c.st1, c.st2)}));
  // Sector 1's data, CRC, gap 3 (10), ID field (22), gap 2 (22), sync (12), A1 A1 A1.
  const std::vector<uint8_t> bytes = readSectorOneAs(2);
  ASSERT_EQ(bytes.size(), 512u);
  const size_t mark = 128 + 2 + 10 + 22 + 22 + 12 + 3;
  const std::vector<uint8_t> got(bytes.begin() + static_cast<long>(mark) - 1,
                                 bytes.begin() + static_cast<long>(mark) + 3);
  EXPECT_EQ(got, c.fromDataMark);
  const std::vector<uint8_t> field = joined({{0xA1, 0xA1, 0xA1, c.fromDataMark[1]}, data});
  const std::vector<uint8_t> crc = withCrc(field);
  const bool badCrc = (c.st1 & 0x20) && (c.st2 & 0x20);
  const size_t crcAt = mark + 1 + 128;
  if (c.fromDataMark[1] == 0x4E) return;  // no data field: gap all along
  EXPECT_EQ(bytes[crcAt - 1], 0x7F);
  EXPECT_EQ(bytes[crcAt] == crc[0] && bytes[crcAt + 1] == crc[1], !badCrc);
}

INSTANTIATE_TEST_SUITE_P(
    Fdc, RunOnMarks,
    ::testing::Values(RunOnCase{"PlainData", 0, 0, {0xA1, 0xFB, 0x22, 0x22}},
                      RunOnCase{"DeletedData", 0, 0x40, {0xA1, 0xF8, 0x22, 0x22}},
                      RunOnCase{"CrcErrorInData", 0x20, 0x20, {0xA1, 0xFB, 0x22, 0x22}},
                      RunOnCase{"NoDataField", 0x01, 0x01, {0x4E, 0x4E, 0x4E, 0x4E}}),
    [](const ::testing::TestParamInfo<RunOnCase>& info) { return std::string(info.param.name); });

// Without a dump that shows otherwise the drive turns 6250 bytes: past the index the read
// finds the track's start in step, then sector 1 again.
TEST_F(LongReads, PastTheIndexANominalTurnComesInStep) {
  insert(oneTrackDisc(6, 0x4E, {sectorWith(1, 6, filled(256, 0x33))}));
  const std::vector<uint8_t> bytes = readSectorOneAs(6);
  ASSERT_EQ(bytes.size(), 8192u);
  const size_t index = 6250 - (146 + 60);  // sector 1's data starts after the index fields
  const std::vector<uint8_t> expected =
      joined({indexFields(), filled(12, 0), {0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 6}});
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(index),
                                 bytes.begin() + static_cast<long>(index + expected.size())),
            expected);
  EXPECT_EQ(bytes[6250], 0x33) << "sector 1's data in the second turn";
}

// A dump whose over-long sector 2 ran on past the index shows a turn of 6240 bytes and one
// cell: the bytes there are the clock bits of the track's start. A long read of sector 1
// then finds the clock bits of its own E5 filling (08) in the next turn.
TEST_F(LongReads, PastTheIndexADumpedOddTurnGivesTheClockBits) {
  constexpr size_t kTurn = 6240;
  constexpr size_t kSector2Data = 146 + 60 + 2048 + 2 + 82 + 60;
  std::vector<uint8_t> dump = filled(512, 0xE5);
  dump.resize(kTurn - kSector2Data, 0x4E);  // CRC and gap up to the index
  int previous = 0;
  for (uint8_t byte : indexFields()) {
    dump.push_back(clockBits(previous, byte, byte == 0xC2 ? 4 : -1));
    previous = byte & 1;
  }
  for (int i = 0; i < 12; ++i) dump.push_back(clockBits(0, 0));
  insert(oneTrackDisc(2, 82, {sectorWith(1, 6, filled(2048, 0xE5), 0x20, 0x20),
                              sectorWith(2, 2, dump)}));
  ASSERT_EQ(dump[kTurn - kSector2Data], 0x90) << "gap 4a's clocks";
  const std::vector<uint8_t> bytes = readSectorOneAs(6);
  ASSERT_EQ(bytes.size(), 8192u);
  const size_t turnStart = kTurn - (146 + 60);
  EXPECT_EQ(bytes[turnStart - 1], 0x4E) << "still in step before the index";
  EXPECT_EQ(bytes[turnStart], 0x90);
  EXPECT_EQ(bytes[turnStart + 80], 0xFF) << "the sync's clocks";
  EXPECT_EQ(bytes[turnStart + 92], 0x14) << "the index mark's clocks, one left out";
  for (size_t k = turnStart + 206; k < turnStart + 206 + 2048 && k < bytes.size(); ++k) {
    ASSERT_EQ(bytes[k], clockBits(1, 0xE5)) << "byte " << k;
  }
  EXPECT_EQ(clockBits(1, 0xE5), 0x08);
}

// The controller finds an ID by its address mark, which follows 12 sync bytes: a search
// that starts in the sync still takes that ID, one that starts past the mark waits a turn.
// READ ID's results come at the end of the ID field (22 bytes from its sync).
struct MarkSearch {
  const char* name;
  int startFromId;  // bytes from the ID field's start to the command
  int bytesToResults;
};

void PrintTo(const MarkSearch& c, std::ostream* out) { *out << c.name; }

class IdSearches : public DiscTest, public ::testing::WithParamInterface<MarkSearch> {};

TEST_P(IdSearches, FindTheIdByItsAddressMark) {
  const MarkSearch& c = GetParam();
  insert(oneTrackDisc(2, 0x4E, {sectorWith(1, 2, filled(512, 0))}));
  constexpr uint32_t kTurn = 6250 * 32;
  constexpr int kFirstId = 146;  // after gap 4a, the index mark and gap 1
  processorCycles = 40 * kTurn + static_cast<uint32_t>((kFirstId + c.startFromId) * 32);
  send({0x4A, 0x00});
  const uint32_t start = processorCycles;
  EXPECT_EQ(results(7), (std::vector<int>{0, 0, 0, 0, 0, 1, 2}));
  const int took = static_cast<int>(processorCycles - start);
  EXPECT_GE(took, c.bytesToResults * 32 - 64);
  EXPECT_LE(took, c.bytesToResults * 32 + 64);
}

INSTANTIATE_TEST_SUITE_P(
    Fdc, IdSearches,
    ::testing::Values(MarkSearch{"BeforeTheSync", -20, 42}, MarkSearch{"InTheSync", 6, 16},
                      MarkSearch{"JustBeforeTheMark", 11, 11},
                      MarkSearch{"PastTheMark", 13, 6250 - 13 + 22}),
    [](const ::testing::TestParamInfo<MarkSearch>& info) { return std::string(info.param.name); });

}  // namespace
