// The disc controller as AMSDOS drives it through ports FB7E, FB7F and FA7E.
#include <gtest/gtest.h>

#include "disc_support.h"

namespace {

using namespace disctest;

constexpr int kReadData = 0x46;
constexpr int kWriteData = 0x45;

class Fdc : public DiscTest {
 protected:
  void SetUp() override {
    DiscTest::SetUp();
    image = insert(patternedDisc(false));
  }
  fs::path image;
};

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
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 512; ++i) {
    ASSERT_EQ(status(), 0xF0) << "byte " << i;
    bytes.push_back(static_cast<uint8_t>(readData()));
  }
  EXPECT_EQ(bytes, expectedSector(0, 0xC1));
  std::vector<int> resultBytes;
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(status(), 0xD0) << "result " << i;
    resultBytes.push_back(readData());
  }
  EXPECT_EQ(resultBytes, (std::vector<int>{0x00, 0x80, 0x00, 0x00, 0x00, 0xC2, 0x02}));
  EXPECT_EQ(status(), 0x80);
}

struct ReadCase {
  const char* name;
  int motor;
  int drive;  // the drive byte: unit and head
  int r;
  int eot;
  size_t bytes;  // delivered before the results
  std::vector<int> results;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadDataCases : public Fdc, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadDataCases, DeliverTheirBytesAndResults) {
  const ReadCase& c = GetParam();
  writePort(0xFA7E, static_cast<uint8_t>(c.motor));
  send({kReadData, c.drive, 0x00, 0x00, c.r, 0x02, c.eot, 0x2A, 0xFF});
  const std::vector<uint8_t> bytes = readExecutionBytes();
  EXPECT_EQ(bytes.size(), c.bytes);
  EXPECT_EQ(status(), 0xD0);
  EXPECT_EQ(results(7), c.results);
  EXPECT_EQ(status(), 0x80);
}

// A failed transfer still costs one data read (returning 0) before the results.
INSTANTIATE_TEST_SUITE_P(
    Fdc, ReadDataCases,
    ::testing::Values(
        ReadCase{"OneSector", 1, 0, 0xC1, 0xC1, 512, {0x00, 0x80, 0x00, 0x00, 0x00, 0xC2, 0x02}},
        ReadCase{"MotorOff", 0, 0, 0xC1, 0xC1, 1, {0x48, 0x80, 0x00, 0x00, 0x00, 0xC1, 0x02}},
        ReadCase{"DriveB", 1, 1, 0xC1, 0xC1, 1, {0x48, 0x80, 0x00, 0x00, 0x00, 0xC1, 0x02}},
        ReadCase{"Head1", 1, 4, 0xC1, 0xC1, 1, {0x48, 0x80, 0x00, 0x00, 0x00, 0xC1, 0x02}},
        ReadCase{"MissingSector", 1, 0, 0x41, 0x41, 1, {0x40, 0x84, 0x00, 0x00, 0x00, 0x41, 0x02}},
        ReadCase{"UpToEot", 1, 0, 0xC1, 0xC2, 1024, {0x00, 0x80, 0x00, 0x00, 0x00, 0xC3, 0x02}},
        ReadCase{"RunsOffTheTrack", 1, 0, 0xC9, 0xCA, 513,
                 {0x40, 0x84, 0x00, 0x00, 0x00, 0xCA, 0x02}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST_F(Fdc, TwoSectorReadTakesTheSecondFromTheNextSectorNumber) {
  send({kReadData, 0, 0, 0, 0xC1, 0x02, 0xC2, 0x2A, 0xFF});
  const std::vector<uint8_t> bytes = readExecutionBytes();
  ASSERT_EQ(bytes.size(), 1024u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 512), expectedSector(0, 0xC1));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 512, bytes.end()), expectedSector(0, 0xC2));
}

TEST_F(Fdc, SeekThenSenseInterruptStatus) {
  writeData(0x0F);
  EXPECT_EQ(status(), 0x90);
  writeData(0x00);
  EXPECT_EQ(status(), 0xB0);
  writeData(0x02);
  EXPECT_EQ(status(), 0x80);

  writeData(0x08);
  EXPECT_EQ(status(), 0xD0);
  EXPECT_EQ(results(2), (std::vector<int>{0x20, 2}));
  EXPECT_EQ(status(), 0x80);
  writeData(0x08);
  EXPECT_EQ(results(2), (std::vector<int>{0x80, 2}));

  // The sectors now come from track 2.
  send({kReadData, 0, 2, 0, 0xC5, 0x02, 0xC5, 0x2A, 0xFF});
  EXPECT_EQ(readExecutionBytes(), expectedSector(2, 0xC5));
}

TEST_F(Fdc, SeekTakesTheCylinderOfTheTracksFirstSectorId) {
  DskFile disc = patternedDisc(false);
  for (DskSector& sector : disc.tracks[3].sectors) sector.C = 0x27;
  insert(disc);
  send({0x0F, 0x00, 0x03, 0x08});
  EXPECT_EQ(results(2), (std::vector<int>{0x20, 0x27}));
  EXPECT_EQ(currentTrack(), 0x27);
}

struct SenseCase {
  const char* name;
  int motor;
  bool disc;
  bool seekFirst;
  int first;
};

void PrintTo(const SenseCase& c, std::ostream* out) { *out << c.name; }

class SenseInterruptCases : public Fdc, public ::testing::WithParamInterface<SenseCase> {};

TEST_P(SenseInterruptCases, ReportReadinessAndSeekEnd) {
  const SenseCase& c = GetParam();
  if (!c.disc) loadDiscImage((directory / "absent.dsk").c_str());
  writePort(0xFA7E, static_cast<uint8_t>(c.motor));
  if (c.seekFirst) send({0x0F, 0x00, 0x01});
  writeData(0x08);
  EXPECT_EQ(readData(), c.first);
  readData();
  EXPECT_EQ(status(), 0x80);
}

INSTANTIATE_TEST_SUITE_P(
    Fdc, SenseInterruptCases,
    ::testing::Values(SenseCase{"NothingPendingReady", 1, true, false, 0x80},
                      SenseCase{"NothingPendingNoDisc", 1, false, false, 0xC8},
                      SenseCase{"AfterSeekReady", 1, true, true, 0x20},
                      SenseCase{"AfterSeekMotorOff", 0, true, true, 0x28},
                      SenseCase{"AfterSeekNoDisc", 1, false, true, 0xE8}),
    [](const ::testing::TestParamInfo<SenseCase>& info) { return info.param.name; });

TEST_F(Fdc, RecalibrateReturnsToTrackZero) {
  send({0x0F, 0x00, 0x05});
  send({0x04, 0x00});
  EXPECT_EQ(readData() & 0x10, 0) << "ST3 track 0 bit away from track 0";
  writeData(0x07);
  EXPECT_EQ(status(), 0x90);
  writeData(0x00);
  EXPECT_EQ(status(), 0x80);
  writeData(0x08);
  EXPECT_EQ(results(2), (std::vector<int>{0x20, 0}));
  send({kReadData, 0, 0, 0, 0xC4, 0x02, 0xC4, 0x2A, 0xFF});
  EXPECT_EQ(readExecutionBytes(), expectedSector(0, 0xC4));
}

struct DriveStatusCase {
  const char* name;
  int motor;
  int drive;
  int track;
  int st3;
};

void PrintTo(const DriveStatusCase& c, std::ostream* out) { *out << c.name; }

class SenseDriveStatusCases : public Fdc, public ::testing::WithParamInterface<DriveStatusCase> {};

TEST_P(SenseDriveStatusCases, ReportReadyAndTrackZero) {
  const DriveStatusCase& c = GetParam();
  send({0x0F, 0x00, c.track});
  writePort(0xFA7E, static_cast<uint8_t>(c.motor));
  writeData(0x04);
  EXPECT_EQ(status(), 0x90);
  writeData(c.drive);
  EXPECT_EQ(status(), 0xD0);
  EXPECT_EQ(readData(), c.st3);
  EXPECT_EQ(status(), 0x80);
}

INSTANTIATE_TEST_SUITE_P(
    Fdc, SenseDriveStatusCases,
    ::testing::Values(DriveStatusCase{"ReadyOnTrack0", 1, 0, 0, 0x38},
                      DriveStatusCase{"ReadyOnTrack4", 1, 0, 4, 0x28},
                      DriveStatusCase{"MotorOff", 0, 0, 0, 0x18},
                      DriveStatusCase{"DriveB", 1, 1, 4, 0x08}),
    [](const ::testing::TestParamInfo<DriveStatusCase>& info) { return info.param.name; });

TEST_F(Fdc, ReadIdReportsTheTrackIdsInRotation) {
  send({0x0F, 0x00, 0x01});
  // Entry order of the fixture's tracks (AMSDOS interleave); a seek makes entry 1 next.
  const std::vector<int> order = {0xC1, 0xC6, 0xC2, 0xC7, 0xC3, 0xC8, 0xC4, 0xC9, 0xC5};
  for (int i = 0; i < 12; ++i) {
    writeData(0x4A);
    EXPECT_EQ(status(), 0x90);
    writeData(0x00);
    EXPECT_EQ(status(), 0xD0);
    EXPECT_EQ(results(7), (std::vector<int>{0x00, 0x00, 0x00, 1, 0, order[(i + 1) % 9], 2}))
        << "READ ID " << i;
    EXPECT_EQ(status(), 0x80);
  }
}

TEST_F(Fdc, ReadIdOnASingleSectorTrackRepeatsIt) {
  DskFile disc = patternedDisc(false);
  disc.tracks[0].sectors.resize(1);
  insert(disc);
  for (int i = 0; i < 3; ++i) {
    send({0x4A, 0x00});
    EXPECT_EQ(results(7)[5], 0xC1);
  }
}

class InvalidCommands : public Fdc, public ::testing::WithParamInterface<int> {};

TEST_P(InvalidCommands, AnswerOneResultByte) {
  writeData(GetParam());
  EXPECT_EQ(status(), 0xD0);
  EXPECT_EQ(readData(), 0x80);
  EXPECT_EQ(status(), 0x80);
  // A written byte also serves as the access that ends it.
  writeData(GetParam());
  writeData(0x00);
  EXPECT_EQ(status(), 0x80);
  EXPECT_EQ(fdc.ST0, 0x80);
}

// READ TRACK (02) and codes the controller does not know.
INSTANTIATE_TEST_SUITE_P(Fdc, InvalidCommands,
                         ::testing::Values(0x00, 0x02, 0x42, 0x0B, 0x0E, 0x1F));

TEST_F(Fdc, FormatTrackEndsAtItsFirstParameter) {
  const std::vector<uint8_t> before(discImage.data, discImage.data + discImage.dataLength);
  writeData(0x4D);
  EXPECT_EQ(status(), 0x90);
  writeData(0x00);
  EXPECT_EQ(status(), 0x80);
  writeData(0x02);  // the size code, taken as a command byte: an invalid one
  EXPECT_EQ(status(), 0xD0);
  EXPECT_EQ(readData(), 0x80);
  EXPECT_EQ(std::vector<uint8_t>(discImage.data, discImage.data + discImage.dataLength), before);
  EXPECT_EQ(discImage.discModified, 0);
}

TEST_F(Fdc, SpecifyAndScanEqual) {
  send({0x03, 0xA1});
  EXPECT_EQ(status(), 0x90);
  writeData(0x03);
  EXPECT_EQ(status(), 0x80);

  send({0x11, 0x00});
  EXPECT_EQ(status(), 0x90);  // stays until a later command ends
  send({0x08});
  results(2);
  EXPECT_EQ(status(), 0x80);
}

TEST_F(Fdc, WriteDataStoresTheSectorAndMarksTheDiscModified) {
  std::vector<uint8_t> written;
  for (int i = 0; i < 512; ++i) written.push_back(static_cast<uint8_t>(255 - i));
  send({kWriteData, 0, 0, 0, 0xC3, 0x02, 0xC3, 0x2A, 0xFF});
  for (uint8_t value : written) {
    ASSERT_EQ(status(), 0xF0);
    writeData(value);
  }
  EXPECT_EQ(status(), 0xD0);
  EXPECT_EQ(discImage.discModified, 0);
  EXPECT_EQ(results(7), (std::vector<int>{0x00, 0x00, 0x00, 0x00, 0x00, 0xC4, 0x02}));
  EXPECT_EQ(discImage.discModified, 1);

  send({kReadData, 0, 0, 0, 0xC3, 0x02, 0xC3, 0x2A, 0xFF});
  EXPECT_EQ(readExecutionBytes(), written);
  results(7);
  send({kReadData, 0, 0, 0, 0xC4, 0x02, 0xC4, 0x2A, 0xFF});
  EXPECT_EQ(readExecutionBytes(), expectedSector(0, 0xC4)) << "the next sector is untouched";
}

TEST_F(Fdc, WriteDataWithTheMotorOffChangesNothing) {
  writePort(0xFA7E, 0);
  const std::vector<uint8_t> before(discImage.data, discImage.data + discImage.dataLength);
  send({kWriteData, 0, 0, 0, 0xC3, 0x02, 0xC3, 0x2A, 0xFF});
  writeData(0x55);
  EXPECT_EQ(status(), 0xD0);
  EXPECT_EQ(results(7), (std::vector<int>{0x48, 0x00, 0x00, 0x00, 0x00, 0xC3, 0x02}));
  EXPECT_EQ(discImage.discModified, 0);
  EXPECT_EQ(std::vector<uint8_t>(discImage.data, discImage.data + discImage.dataLength), before);
}

TEST_F(Fdc, WrittenDiscIsOfferedForSavingBeforeTheNextLoad) {
  send({kWriteData, 0, 0, 0, 0xC1, 0x02, 0xC1, 0x2A, 0xFF});
  for (int i = 0; i < 512; ++i) writeData(0x77);
  results(7);
  answer = 1;
  insert(patternedDisc(true), "other.dsk");
  ASSERT_EQ(questions, std::vector<std::string>{"Orvane: Sauvegarde fichier disquette ?"});
  DskFile saved;
  std::string error;
  ASSERT_TRUE(readDsk(readBytes(image), saved, error)) << error;
  EXPECT_EQ(saved.tracks[0].sectors[0].bytes, std::vector<uint8_t>(512, 0x77));
}

TEST_F(Fdc, DiscLightFollowsTheCommandInProgress) {
  static std::vector<int> lights;
  lights.clear();
  platform.drawDiscLed = [](int busy) { lights.push_back(busy); };
  writePort(0xFA7E, 1);  // the motor latch does not touch the light
  EXPECT_TRUE(lights.empty());
  send({0x0F, 0x00, 0x01});
  EXPECT_EQ(lights, (std::vector<int>{1, 1, 0}));
  lights.clear();
  status();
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
  resetFdc();
  EXPECT_EQ(status(), 0x80);
  EXPECT_EQ(fdc.ST0, 0x20);
  EXPECT_EQ(fdc.ST3, 0x28);
  EXPECT_EQ(fdc.motorOn, 1);
  EXPECT_EQ(currentTrack(), 3);
  send({kReadData, 0, 3, 0, 0xC2, 0x02, 0xC2, 0x2A, 0xFF});
  EXPECT_EQ(readExecutionBytes(), expectedSector(3, 0xC2));
}

}  // namespace
