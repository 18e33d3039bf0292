// The disc controller as AMSDOS drives it through ports FB7E, FB7F and FA7E.
#include <gtest/gtest.h>

#include "disc_support.h"

namespace {

using namespace disctest;

// Plays the processor's side of the disc controller's protocol and checks the main status, the
// data and the result bytes against fixed values. Most tests start from a patterned disc in drive
// A, send a command code with its parameters, take or supply the execution bytes if there are any,
// then fetch the results. That order matters: a test that goes on to a further read or write first
// collects the results still pending. The parameterised suites run one such sequence over a table
// of cases. Controller, motor latch, head position and the disc image in memory are state that the
// commands within a test share.
constexpr int kReadData = 0x46;
// In both codes 0x40 selects MFM recording and the low five bits are the command: 6 reads, 5
// writes.
constexpr int kWriteData = 0x45;

class Fdc : public DiscTest {
 protected:
  void SetUp() override {
    DiscTest::SetUp();
    image = insert(patternedDisc(false));
  }
  // Kept so that a test can read the file back after the disc in memory has been saved to it.
  fs::path image;
};

// The pattern depends on track, sector number and offset, so data from a wrong place does not pass
// for the right sector. 512 bytes is size code N = 2, 128 << 2.
std::vector<uint8_t> expectedSector(int track, int r) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 512; ++i) bytes.push_back(patternByte(track, r, i));
  return bytes;
}

TEST_F(Fdc, ReadDataWalksThroughItsStatusValues) {
  EXPECT_EQ(status(), 0x80);
  writeData(kReadData);
  for (int parameter : {0x00, 0x00, 0x00, 0xC1, 0x02, 0xC1, 0x2A, 0xFF}) {
    EXPECT_EQ(status(), 0x90);
    writeData(parameter);
  }
  // The execution phase waits for the sector to come under the head, busy and nothing more,
  // then shows itself with the first byte and waits for each next one.
  EXPECT_EQ(status(), 0x10);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 512; ++i) {
    waitForRequest();
    ASSERT_EQ(status(), 0xF0) << "byte " << i;
    bytes.push_back(static_cast<uint8_t>(readPort(cpc, 0xFB7F)));
    if (i < 511) {
      ASSERT_EQ(status(), 0x70) << "after byte " << i;
    }
  }
  EXPECT_EQ(bytes, expectedSector(0, 0xC1));
  std::vector<int> resultBytes;
  for (int i = 0; i < 7; ++i) {
    waitForRequest();
    EXPECT_EQ(status(), 0xD0) << "result " << i;
    resultBytes.push_back(readData());
  }
  // No terminal count on the CPC: past sector EOT the controller reports the end of the
  // cylinder, with the next cylinder's first sector as the ID.
  EXPECT_EQ(resultBytes, (std::vector<int>{0x40, 0x80, 0x00, 0x01, 0x00, 0x01, 0x02}));
  EXPECT_EQ(status(), 0x80);
}

struct ReadCase {
  const char* name;
  int motor;
  int drive;  // the drive byte: unit and head
  int c;
  int r;
  int n;
  int eot;
  size_t bytes;  // delivered before the results
  std::vector<int> results;
};

// gtest finds this overload by argument type and prints the case name instead of a dump of the
// struct.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadDataCases : public Fdc, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadDataCases, DeliverTheirBytesAndResults) {
  const ReadCase& c = GetParam();
  writePort(cpc, 0xFA7E, static_cast<uint8_t>(c.motor));
  send({kReadData, c.drive, c.c, 0x00, c.r, c.n, c.eot, 0x2A, 0xFF});
  const std::vector<uint8_t> bytes = readExecutionBytes();
  EXPECT_EQ(bytes.size(), c.bytes);
  EXPECT_EQ(status(), 0xD0);
  EXPECT_EQ(results(7), c.results);
  EXPECT_EQ(status(), 0x80);
}

// A sector is found by C, H, R and N together; an ID that matches only in part tells why.
INSTANTIATE_TEST_SUITE_P(
    Fdc, ReadDataCases,
    ::testing::Values(
        ReadCase{"OneSector", 1, 0, 0, 0xC1, 2, 0xC1, 512, {0x40, 0x80, 0x00, 1, 0, 1, 2}},
        ReadCase{"MotorOff", 0, 0, 0, 0xC1, 2, 0xC1, 0, {0x48, 0x00, 0x00, 0, 0, 0xC1, 2}},
        ReadCase{"DriveB", 1, 1, 0, 0xC1, 2, 0xC1, 0, {0x49, 0x00, 0x00, 0, 0, 0xC1, 2}},
        ReadCase{"Unit2IsDriveA", 1, 2, 0, 0xC1, 2, 0xC1, 512, {0x42, 0x80, 0x00, 1, 0, 1, 2}},
        ReadCase{"MissingSector", 1, 0, 0, 0x41, 2, 0x41, 0, {0x40, 0x04, 0x00, 0, 0, 0x41, 2}},
        ReadCase{"WrongCylinder", 1, 0, 5, 0xC1, 2, 0xC1, 0, {0x40, 0x04, 0x10, 5, 0, 0xC1, 2}},
        ReadCase{"WrongSize", 1, 0, 0, 0xC1, 3, 0xC1, 0, {0x40, 0x04, 0x00, 0, 0, 0xC1, 3}},
        ReadCase{"UpToEot", 1, 0, 0, 0xC8, 2, 0xC9, 1024, {0x40, 0x80, 0x00, 1, 0, 1, 2}},
        ReadCase{"StopsAtAMissingSector", 1, 0, 0, 0xC9, 2, 0xCA, 512,
                 {0x40, 0x04, 0x00, 0, 0, 0xCA, 2}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(Fdc, TwoSectorReadTakesTheSecondFromTheNextSectorNumber) {
  send({kReadData, 0, 0, 0, 0xC1, 0x02, 0xC2, 0x2A, 0xFF});
  std::vector<uint8_t> expected = expectedSector(0, 0xC1);
  const std::vector<uint8_t> second = expectedSector(0, 0xC2);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(readExecutionBytes(), expected);
  EXPECT_EQ(results(7), (std::vector<int>{0x40, 0x80, 0x00, 1, 0, 1, 2}));
}

// A seek steps the head a track every step time of SPECIFY (16 - SRT ms, doubled by the
// CPC's 4 MHz clock); the drive shows busy in the main status until SENSE INTERRUPT STATUS
// reports the end, with the cylinder the head is on. Before the end, and with nothing to
// report, the command is invalid: one byte 0x80.
struct StepCase {
  const char* name;
  int specify;  // SRT and HUT; 0 for no SPECIFY (SRT 0)
  int from, to;
  uint32_t stepTime;
};

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

class StepTimes : public Fdc, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTimes, SeekEndsAfterItsSteps) {
  const StepCase& c = GetParam();
  if (c.specify) send({0x03, c.specify, 0x03});
  if (c.from) {
    EXPECT_EQ(seekAndSense(0, c.from), (std::vector<int>{0x20, c.from}));
  }
  const int target = c.to < 0 ? 0 : c.to;
  send(c.to < 0 ? std::vector<int>{0x07, 0} : std::vector<int>{0x0F, 0, c.to});
  const uint32_t start = processorCycles;
  EXPECT_EQ(status(), 0x81);
  const int steps = c.from > target ? c.from - target : target - c.from;
  const uint32_t end = start + static_cast<uint32_t>(steps) * c.stepTime;
  if (steps) {
    processorCycles = end - 100;
    writeData(0x08);
    EXPECT_EQ(results(1), (std::vector<int>{0x80})) << "still stepping";
    EXPECT_EQ(status(), 0x81);
  }
  processorCycles = end;
  writeData(0x08);
  EXPECT_EQ(status(), 0xD0);
  EXPECT_EQ(results(2), (std::vector<int>{0x20, target}));
  EXPECT_EQ(status(), 0x80);
  writeData(0x08);
  EXPECT_EQ(results(1), (std::vector<int>{0x80}));
}

INSTANTIATE_TEST_SUITE_P(
    Fdc, StepTimes,
    ::testing::Values(StepCase{"NoSpecifyTwoTracks", 0, 0, 2, 32000},
                      StepCase{"AmsdosRateTenTracks", 0xA1, 0, 10, 12000},
                      StepCase{"FastestRateDown", 0xF1, 20, 5, 2000},
                      StepCase{"SameCylinderAtOnce", 0xA1, 4, 4, 12000},
                      StepCase{"RecalibrateFromSeven", 0xA1, 7, -1, 12000}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

struct SenseCase {
  const char* name;
  int motor;
  bool disc;
  int drive;
  int cylinder;
  std::vector<int> results;
};

void PrintTo(const SenseCase& c, std::ostream* out) { *out << c.name; }

// Built on DiscTest and not on Fdc, whose SetUp inserts a disc, so that a case can run with the
// drive empty.
class SenseInterruptCases : public DiscTest, public ::testing::WithParamInterface<SenseCase> {};

TEST_P(SenseInterruptCases, ReportTheSeekEndAndTheCylinder) {
  const SenseCase& c = GetParam();
  if (c.disc) insert(patternedDisc(false));
  writePort(cpc, 0xFA7E, static_cast<uint8_t>(c.motor));
  EXPECT_EQ(seekAndSense(c.drive, c.cylinder), c.results);
}

INSTANTIATE_TEST_SUITE_P(
    Fdc, SenseInterruptCases,
    ::testing::Values(SenseCase{"Ready", 1, true, 0, 39, {0x20, 39}},
                      SenseCase{"BeyondTheImage", 1, true, 0, 45, {0x20, 45}},
                      SenseCase{"Head1", 1, true, 4, 7, {0x24, 7}},
                      SenseCase{"MotorOff", 0, true, 0, 7, {0x68, 7}},
                      SenseCase{"NoDisc", 1, false, 0, 7, {0x68, 7}},
                      SenseCase{"NoDriveB", 1, true, 1, 3, {0x69, 3}}),
    [](const ::testing::TestParamInfo<SenseCase>& info) { return std::string(info.param.name); });

struct DriveStatusCase {
  const char* name;
  int motor;
  int drive;
  int cylinder;
  int st3;
};

void PrintTo(const DriveStatusCase& c, std::ostream* out) { *out << c.name; }

class SenseDriveStatusCases : public Fdc, public ::testing::WithParamInterface<DriveStatusCase> {};

TEST_P(SenseDriveStatusCases, ReportReadyTrackZeroHeadAndUnit) {
  const DriveStatusCase& c = GetParam();
  writePort(cpc, 0xFA7E, static_cast<uint8_t>(c.motor));
  send({0x0F, c.drive, c.cylinder});
  send({0x04, c.drive});
  EXPECT_EQ(status(), 0xD0 | (1 << (c.drive & 3)));
  EXPECT_EQ(readData(), c.st3);
}

INSTANTIATE_TEST_SUITE_P(
    Fdc, SenseDriveStatusCases,
    ::testing::Values(DriveStatusCase{"ReadyOnTrack0", 1, 0, 0, 0x30},
                      DriveStatusCase{"ReadyOnTrack4", 1, 0, 4, 0x20},
                      DriveStatusCase{"MotorOff", 0, 0, 0, 0x10},
                      DriveStatusCase{"Head1", 1, 4, 2, 0x24},
                      DriveStatusCase{"DriveB", 1, 1, 0, 0x11}),
    [](const ::testing::TestParamInfo<DriveStatusCase>& info) {
      return std::string(info.param.name);
    });

// Every transfer looks for its place on the track showing only the busy bit; the execution
// bit comes up with the first byte, which a loader may wait for.
struct SearchCase {
  const char* name;
  std::vector<int> command;
  int firstRequest;
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class SearchCases : public Fdc, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchCases, ShowOnlyBusyUntilTheFirstByte) {
  const SearchCase& c = GetParam();
  processorCycles = 100;  // the index hole has just passed: a search takes a while
  send(c.command);
  int polls = 0;
  while (status() == 0x10) ++polls;
  EXPECT_GT(polls, 10);
  EXPECT_EQ(status(), c.firstRequest);
}

INSTANTIATE_TEST_SUITE_P(
    Fdc, SearchCases,
    ::testing::Values(SearchCase{"ReadData", {kReadData, 0, 0, 0, 0xC5, 2, 0xC5, 0x2A, 0xFF}, 0xF0},
                      SearchCase{"WriteData", {kWriteData, 0, 0, 0, 0xC5, 2, 0xC5, 0x2A, 0xFF}, 0xB0},
                      SearchCase{"ReadTrack", {0x42, 0, 0, 0, 0xC1, 2, 1, 0x2A, 0xFF}, 0xF0},
                      SearchCase{"FormatTrack", {0x4D, 0, 2, 9, 0x52, 0xE5}, 0xB0}),
    [](const ::testing::TestParamInfo<SearchCase>& info) {
      return std::string(info.param.name);
    });

// The board looks at A8 and A0 only (after A10 and A7): the motor latch answers at every
// address with A8 low, whatever A0, and reads there find nothing on the bus.
struct MotorPortCase {
  const char* name;
  uint16_t port;
  int value;
  int ready;  // the drive ready in ST3 afterwards
};

void PrintTo(const MotorPortCase& c, std::ostream* out) { *out << c.name; }

class MotorPortCases : public Fdc, public ::testing::WithParamInterface<MotorPortCase> {};

TEST_P(MotorPortCases, SwitchTheMotorAtEveryAddressOfTheLatch) {
  const MotorPortCase& c = GetParam();
  writePort(cpc, 0xFA7E, static_cast<uint8_t>(!c.value));
  writePort(cpc, c.port, static_cast<uint8_t>(c.value));
  EXPECT_EQ(readPort(cpc, c.port), 0xFF) << "the latch is written only";
  EXPECT_EQ(status(), 0x80) << "no command began";
  send({0x04, 0x00});
  EXPECT_EQ(results(1), std::vector<int>{0x10 | (c.ready ? 0x20 : 0)});
}

INSTANTIATE_TEST_SUITE_P(
    Fdc, MotorPortCases,
    ::testing::Values(MotorPortCase{"FA7EOn", 0xFA7E, 1, 1},
                      MotorPortCase{"FA7EOff", 0xFA7E, 0, 0},
                      MotorPortCase{"FA7FOn", 0xFA7F, 0x7F, 1},
                      MotorPortCase{"FA7FOff", 0xFA7F, 0x7E, 0},
                      MotorPortCase{"FA7COn", 0xFA7C, 1, 1}),
    [](const ::testing::TestParamInfo<MotorPortCase>& info) {
      return std::string(info.param.name);
    });

// A write with A0 low reaches the data register as well: a command sent to the main status
// address is taken and answered at the data register.
struct DataPortCase {
  const char* name;
  uint16_t port;
};

void PrintTo(const DataPortCase& c, std::ostream* out) { *out << c.name; }

class DataPortCases : public Fdc, public ::testing::WithParamInterface<DataPortCase> {};

TEST_P(DataPortCases, TakeTheCommandWhateverA0) {
  const DataPortCase& c = GetParam();
  writePort(cpc, 0xFA7E, 1);
  writePort(cpc, c.port, 0x04);  // SENSE DRIVE STATUS
  EXPECT_EQ(status(), 0x90) << "its parameter is due";
  writePort(cpc, c.port, 0x00);
  EXPECT_EQ(status(), 0xD0) << "its result is due";
  EXPECT_EQ(results(1), std::vector<int>{0x30});
  EXPECT_EQ(status(), 0x80);
}

INSTANTIATE_TEST_SUITE_P(Fdc, DataPortCases,
                         ::testing::Values(DataPortCase{"FB7F", 0xFB7F},
                                           DataPortCase{"FB7E", 0xFB7E},
                                           DataPortCase{"FB7C", 0xFB7C}),
                         [](const ::testing::TestParamInfo<DataPortCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Fdc, RecalibrateReturnsToTrackZero) {
  seekAndSense(0, 5);
  send({0x07, 0x00});
  EXPECT_EQ(status(), 0x81);
  EXPECT_EQ(senseSeekEnd(), (std::vector<int>{0x20, 0}));
  send({kReadData, 0, 0, 0, 0xC5, 0x02, 0xC5, 0x2A, 0xFF});
  EXPECT_EQ(readExecutionBytes(), expectedSector(0, 0xC5));
}

// The IDs come under the head in the order of the track, one turn after another.
TEST_F(Fdc, ReadIdReportsTheTrackIdsAsTheDiscTurns) {
  const int order[] = {0xC1, 0xC6, 0xC2, 0xC7, 0xC3, 0xC8, 0xC4, 0xC9, 0xC5};
  seekAndSense(0, 1);
  send({0x4A, 0x00});
  const std::vector<int> first = results(7);
  int k = 0;
  while (order[k] != first[5]) ++k;
  for (int i = 1; i <= 12; ++i) {
    send({0x4A, 0x00});
    EXPECT_EQ(results(7), (std::vector<int>{0x00, 0x00, 0x00, 1, 0, order[(k + i) % 9], 2}))
        << "READ ID " << i;
    EXPECT_EQ(status(), 0x80);
  }
}

class InvalidCommands : public Fdc, public ::testing::WithParamInterface<int> {};

TEST_P(InvalidCommands, AnswerOneResultByte) {
  // The code alone completes an invalid command; no parameter is awaited.
  writeData(GetParam());
  EXPECT_EQ(status(), 0xD0);
  EXPECT_EQ(readData(), 0x80);
  EXPECT_EQ(status(), 0x80);
  EXPECT_EQ(fdc.ST0, 0x80);
}

INSTANTIATE_TEST_SUITE_P(Fdc, InvalidCommands, ::testing::Values(0x00, 0x01, 0x0B, 0x0E, 0x10, 0x11, 0x1F));

// FORMAT TRACK writes the new track into the image where the head stands, with the size
// code, sector count, gap and filler given and the IDs sent in the execution phase; the
// image keeps its variant and its other tracks, with the data rate and recording mode that
// dumping tools write in each track's header, and a cylinder beyond it is added.
struct FormatCase {
  const char* name;
  bool extended;
  int cylinder;
  int n, count, gap, filler;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class FormatCases : public DiscTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatCases, WriteTheTrackIntoTheImage) {
  const FormatCase& c = GetParam();
  DskFile before = patternedDisc(c.extended);
  for (DskTrack& track : before.tracks) {
    track.dataRate = 1;
    track.recordingMode = 2;
  }
  const fs::path path = insert(before);
  EXPECT_EQ(seekAndSense(0, c.cylinder), (std::vector<int>{0x20, c.cylinder}));
  send({0x4D, 0x00, c.n, c.count, c.gap, c.filler});
  for (int r = 1; r <= c.count; ++r) send({c.cylinder, 0, 0x40 + r, c.n});
  EXPECT_EQ(results(7), (std::vector<int>{0x00, 0x00, 0x00, c.cylinder, 0, 0x40 + c.count, c.n}));
  EXPECT_EQ(discImage.discModified, 1);
  // Through the controller: every new sector reads back its filler.
  for (int r = 1; r <= c.count; ++r) {
    send({kReadData, 0, c.cylinder, 0, 0x40 + r, c.n, 0x40 + r, c.gap, 0xFF});
    EXPECT_EQ(readExecutionBytes(), std::vector<uint8_t>(128u << c.n, c.filler)) << "sector " << r;
    EXPECT_TRUE(endedAtCylinderEnd(results(7)));
  }
  // The image as it would be saved: its variant, the new track and the others unchanged.
  const std::vector<uint8_t> bytes(discImage.header, discImage.header + kDiscHeaderSize);
  std::vector<uint8_t> file = bytes;
  file.insert(file.end(), discImage.data, discImage.data + discImage.dataLength);
  DskFile after;
  std::string error;
  ASSERT_TRUE(readDsk(file, after, error)) << error;
  EXPECT_EQ(after.extended, c.extended);
  ASSERT_EQ(after.tracks.size(), std::max<size_t>(before.tracks.size(), c.cylinder + 1u));
  const DskTrack& track = after.tracks[c.cylinder];
  EXPECT_EQ(track.sizeCode, c.n);
  EXPECT_EQ(track.gapLength, c.gap);
  EXPECT_EQ(track.filler, c.filler);
  const bool formerTrack = static_cast<size_t>(c.cylinder) < before.tracks.size();
  EXPECT_EQ(track.dataRate, formerTrack ? 1 : 0);
  EXPECT_EQ(track.recordingMode, formerTrack ? 2 : 0);
  ASSERT_EQ(track.sectors.size(), static_cast<size_t>(c.count));
  EXPECT_EQ(track.sectors[0].R, 0x41);
  EXPECT_EQ(track.sectors[0].C, c.cylinder);
  for (size_t t = 0; t < before.tracks.size(); ++t) {
    if (t == static_cast<size_t>(c.cylinder)) continue;
    ASSERT_EQ(after.tracks[t].sectors.size(), before.tracks[t].sectors.size()) << "track " << t;
    EXPECT_EQ(after.tracks[t].dataRate, 1) << "track " << t;
    EXPECT_EQ(after.tracks[t].recordingMode, 2) << "track " << t;
    for (size_t k = 0; k < before.tracks[t].sectors.size(); ++k) {
      EXPECT_EQ(after.tracks[t].sectors[k].bytes, before.tracks[t].sectors[k].bytes)
          << "track " << t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fdc, FormatCases,
    ::testing::Values(FormatCase{"ExtendedSameLayout", true, 3, 2, 9, 0x52, 0xE5},
                      FormatCase{"ExtendedSmallSectors", true, 5, 1, 16, 0x20, 0x5A},
                      FormatCase{"ExtendedBeyondTheImage", true, 41, 2, 5, 0x2A, 0x00},
                      FormatCase{"StandardSameLayout", false, 3, 2, 9, 0x52, 0x5A},
                      FormatCase{"StandardFewerLargerSectors", false, 7, 3, 4, 0x40, 0x11},
                      FormatCase{"StandardBeyondTheImage", false, 40, 2, 9, 0x52, 0xE5}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(Fdc, SpecifyTakesTwoParameters) {
  send({0x03, 0xA1});
  EXPECT_EQ(status(), 0x90);
  // This 0x03 is the second parameter, not a new SPECIFY. The command then ends without a result
  // phase.
  send({0x03});
  EXPECT_EQ(status(), 0x80);
}

TEST_F(Fdc, WriteDataStoresTheSectorAndMarksTheDiscModified) {
  std::vector<uint8_t> written;
  // The cast wraps after 256 bytes: i = 255 gives 0 and i = 256 gives 255 again.
  for (int i = 0; i < 512; ++i) written.push_back(static_cast<uint8_t>(255 - i));
  send({kWriteData, 0, 0, 0, 0xC3, 0x02, 0xC3, 0x2A, 0xFF});
  for (uint8_t value : written) {
    waitForRequest();
    // 0xF0 without 0x40, as the bytes now go from processor to controller.
    ASSERT_EQ(status(), 0xB0);
    writeData(value);
  }
  // The request bit is masked out because the first result may not be ready yet; the other bits
  // already show the result phase.
  EXPECT_EQ(status() & 0x7F, 0x50);
  EXPECT_EQ(results(7), (std::vector<int>{0x40, 0x80, 0x00, 0x01, 0x00, 0x01, 0x02}));
  EXPECT_EQ(discImage.discModified, 1);

  send({kReadData, 0, 0, 0, 0xC3, 0x02, 0xC3, 0x2A, 0xFF});
  EXPECT_EQ(readExecutionBytes(), written);
  results(7);
  send({kReadData, 0, 0, 0, 0xC4, 0x02, 0xC4, 0x2A, 0xFF});
  EXPECT_EQ(readExecutionBytes(), expectedSector(0, 0xC4)) << "the next sector is untouched";
}

TEST_F(Fdc, WriteDataWithTheMotorOffChangesNothing) {
  writePort(cpc, 0xFA7E, 0);
  const std::vector<uint8_t> before(discImage.data, discImage.data + discImage.dataLength);
  send({kWriteData, 0, 0, 0, 0xC3, 0x02, 0xC3, 0x2A, 0xFF});
  EXPECT_EQ(status(), 0xD0) << "no execution phase";
  writeData(0x55);
  EXPECT_EQ(results(7), (std::vector<int>{0x48, 0x00, 0x00, 0x00, 0x00, 0xC3, 0x02}));
  EXPECT_EQ(discImage.discModified, 0);
  EXPECT_EQ(std::vector<uint8_t>(discImage.data, discImage.data + discImage.dataLength), before);
}

TEST_F(Fdc, WrittenDiscIsOfferedForSavingBeforeTheNextLoad) {
  send({kWriteData, 0, 0, 0, 0xC1, 0x02, 0xC1, 0x2A, 0xFF});
  for (int i = 0; i < 512; ++i) writeData(0x77);
  results(7);
  answer = 1;
  // Inserting another disc is what brings up the question about the modified one.
  insert(patternedDisc(true), "other.dsk");
  ASSERT_EQ(questions, std::vector<std::string>{"Orvane: Sauvegarde fichier disquette ?"});
  DskFile saved;
  std::string error;
  ASSERT_TRUE(readDsk(readBytes(image), saved, error)) << error;
  EXPECT_EQ(saved.tracks[0].sectors[0].bytes, std::vector<uint8_t>(512, 0x77));
}

TEST_F(Fdc, DiscLightFollowsTheCommandInProgress) {
  std::vector<int> lights;
  reportedLights = &lights;
  cpc.events.discLight = -1;
  writePort(cpc, 0xFA7E, 1);  // the motor latch does not touch the light
  noteLight();
  EXPECT_TRUE(lights.empty());
  send({0x0F, 0x00, 0x01});
  // Dim before the command, lit while its parameters come, dim once it has ended.
  EXPECT_EQ(lights.front(), 0);
  EXPECT_EQ(lights[1], 1);
  EXPECT_EQ(lights.back(), 0);
  lights.clear();
  status();
  reportedLights = nullptr;
  EXPECT_EQ(lights, std::vector<int>{0});
}

TEST_F(Fdc, IdleDataReadsChangeNothing) {
  EXPECT_EQ(readData(), 0xFF);
  EXPECT_EQ(status(), 0x80);
  send({kReadData, 0, 0, 0, 0xC1, 0x02, 0xC1, 0x2A, 0xFF});
  EXPECT_EQ(readExecutionBytes(), expectedSector(0, 0xC1));
}

TEST_F(Fdc, ResetKeepsMotorAndIdsButEndsTheCommand) {
  send({0x0F, 0x00, 0x03});
  send({kReadData, 0, 3, 0, 0xC1, 0x02});
  resetFdc(cpc);
  EXPECT_EQ(status(), 0x80) << "no command, and no seek waiting to be sensed";
  writeData(0x08);
  EXPECT_EQ(results(1), std::vector<int>{0x80});
  EXPECT_EQ(fdc.motorOn, 1);
  EXPECT_EQ(currentTrack(cpc), 3);
  send({kReadData, 0, 3, 0, 0xC2, 0x02, 0xC2, 0x2A, 0xFF});
  EXPECT_EQ(readExecutionBytes(), expectedSector(3, 0xC2));
}

}  // namespace
