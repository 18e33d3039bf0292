// CDT/TZX images made by the tests: the pulses each block plays, the conversion of the
// format's T-states into the machine's microseconds, and refused or cut images.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tape/deck_fixture.h"
#include "tape/tzx.h"
#include "ui/status_line.h"
#include "ui/texts.h"
#include "z80/z80.h"

namespace {

using tape_test::Bytes;
using tape_test::errors;

void add(Bytes& bytes, std::initializer_list<int> values) {
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
}

Bytes header() { return {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20}; }

// One block of every kind a CPC tape uses, with the pulses each should give.
Bytes everyBlock() {
  Bytes image = header();
  add(image, {0x12, 0xE8, 0x03, 3, 0});                   // pure tone: 3 x 1000
  add(image, {0x13, 2, 0xF4, 0x01, 0xBC, 0x02});          // pulses 500, 700
  add(image, {0x30, 2, 'h', 'i'});                        // text
  add(image, {0x21, 1, 'g'});                             // group start
  add(image, {0x22});                                     // group end
  add(image, {0x32, 3, 0, 1, 0, 0});                      // archive info
  add(image, {0x33, 1, 0, 0, 0});                         // hardware type
  add(image, {0x35, 'c', 'u', 's', 't', 'o', 'm', ' ', 'i', 'n', 'f', 'o', ' ', ' ', ' ', ' ',
              ' ', 2, 0, 0, 0, 9, 9});                    // custom info
  add(image, {0x5A, 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20});  // glue
  add(image, {0x2B, 1, 0, 0, 0, 0});                      // level low
  add(image, {0x14, 100, 0, 200, 0, 3, 1, 0, 1, 0, 0, 0xA0});  // bits 1 0 1, pause 1 ms
  add(image, {0x15, 50, 0, 0, 0, 4, 1, 0, 0, 0xB0});      // samples 1 0 1 1
  add(image, {0x20, 2, 0});                               // pause 2 ms
  add(image, {0x11, 0x2C, 1, 40, 0, 50, 0, 60, 0, 70, 0, 2, 0, 2, 0, 0, 1, 0, 0, 0x80});
  return image;
}

const char kEveryBlockPulses[] =
    "1000:1 1000:0 1000:1 "                 // pure tone
    "500:0 700:1 "                          // sequence
    "200:1 200:0 100:1 100:0 200:1 200:0 "  // pure data after the level was set low
    "3500:1 "                               // its pause: the edge ending the last pulse
    "50:1 50:0 50:1 50:1 "                  // direct recording
    "7000:0 "                               // pause block
    "300:1 300:0 40:1 50:0 70:1 70:0 60:1 60:0 "  // turbo: pilot, syncs, bits 1 and 0
    "3500:1 ";                              // the tape's end: the edge ending the last pulse

std::string pulsesOf(const Bytes& image) {
  TzxTape tape;
  tape.image = image;
  rewindTzx(tape);
  std::string text;
  TzxPulse pulse;
  while (nextTzxPulse(tape, pulse)) {
    text += std::to_string(pulse.length) + ":" + std::to_string(pulse.level) + " ";
  }
  return text;
}

TEST(Tzx, EveryBlockPlaysItsPulses) {
  char error[128] = "";
  ASSERT_TRUE(checkCdtImage(everyBlock(), error, sizeof error)) << error;
  EXPECT_EQ(pulsesOf(everyBlock()), kEveryBlockPulses);
}

TEST(Tzx, StandardBlockHasTheRomLoadersTimings) {
  Bytes image = header();
  add(image, {0x10, 0, 0, 1, 0, 0xFF});  // a data block: flag 0xFF
  TzxTape tape;
  tape.image = image;
  rewindTzx(tape);
  std::vector<TzxPulse> pulses;
  for (TzxPulse pulse; nextTzxPulse(tape, pulse);) pulses.push_back(pulse);
  // Pilot, syncs, 8 bits of two pulses, and the edge that ends the last one at the tape's end.
  ASSERT_EQ(pulses.size(), 3223u + 2u + 16u + 1u);
  EXPECT_EQ(pulses[0].length, 2168u);
  EXPECT_EQ(pulses[3223].length, 667u);
  EXPECT_EQ(pulses[3224].length, 735u);
  EXPECT_EQ(pulses[3225].length, 1710u);
  EXPECT_EQ(tape.playedTStates, 3223u * 2168 + 667 + 735 + 16u * 1710 + 3500);
}

TEST(Tzx, UnknownBlocksWithALengthArePassedOver) {
  Bytes image = header();
  add(image, {0x4B, 3, 0, 0, 0, 1, 2, 3});
  add(image, {0x12, 100, 0, 1, 0});
  char error[128] = "";
  ASSERT_TRUE(checkCdtImage(image, error, sizeof error)) << error;
  EXPECT_EQ(pulsesOf(image), "100:1 3500:0 ");
}

// The end of the tape ends the last pulse as a pause does, whichever its level; a tape whose
// last block has a pause of its own ends with that pause.
struct TapeEnd {
  const char* name;
  std::vector<int> blocks;
  const char* pulses;
};

class TapeEnds : public ::testing::TestWithParam<TapeEnd> {};

TEST_P(TapeEnds, EndTheLastPulseWithAnEdge) {
  Bytes image = header();
  for (int v : GetParam().blocks) image.push_back(static_cast<uint8_t>(v));
  char error[128] = "";
  ASSERT_TRUE(checkCdtImage(image, error, sizeof error)) << error;
  EXPECT_EQ(pulsesOf(image), GetParam().pulses);
}

INSTANTIATE_TEST_SUITE_P(
    Tzx, TapeEnds,
    ::testing::Values(
        TapeEnd{"last_pulse_high", {0x13, 1, 0xF4, 0x01}, "500:1 3500:0 "},
        TapeEnd{"last_pulse_low", {0x13, 2, 0xF4, 0x01, 0x58, 0x02}, "500:1 600:0 3500:1 "},
        TapeEnd{"data_without_pause", {0x14, 100, 0, 200, 0, 1, 0, 0, 1, 0, 0, 0x80},
                "200:1 200:0 3500:1 "},
        TapeEnd{"pause_block_last", {0x13, 1, 0xF4, 0x01, 0x20, 2, 0}, "500:1 7000:0 "},
        TapeEnd{"nothing_played", {0x30, 1, 'x'}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedImage {
  const char* name;
  Bytes image;
  const char* reason;
};

class RefusedTzx : public ::testing::TestWithParam<RefusedImage> {};

TEST_P(RefusedTzx, NameWhyTheyCannotPlay) {
  char error[128] = "";
  EXPECT_FALSE(checkCdtImage(GetParam().image, error, sizeof error));
  EXPECT_EQ(std::string(error), GetParam().reason);
}

Bytes withBlock(std::initializer_list<int> block) {
  Bytes image = header();
  add(image, {0x20, 1, 0});
  add(image, block);
  return image;
}

// A recording's deflated run lengths take no more than its declared pulses can need, as in a
// CSW file: 200 one-byte runs play as 200 pulses and are refused as 2.
TEST(Tzx, ACswRecordingInflatingPastItsPulsesIsRefused) {
  const Bytes runs(200, 0x10);
  uLongf size = compressBound(runs.size());
  Bytes packed(size);
  ASSERT_EQ(compress(packed.data(), &size, runs.data(), runs.size()), Z_OK);
  packed.resize(size);
  const auto image = [&](uint32_t pulses) {
    Bytes bytes = withBlock({0x18});
    const uint32_t length = 10 + static_cast<uint32_t>(packed.size());
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(length >> 8 * i));
    add(bytes, {0, 0, 0x44, 0xAC, 0, 2});  // no pause, 44100 Hz, Z-RLE
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(pulses >> 8 * i));
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    return bytes;
  };
  char error[128] = "";
  EXPECT_TRUE(checkCdtImage(image(200), error, sizeof error)) << error;
  EXPECT_FALSE(checkCdtImage(image(2), error, sizeof error));
  EXPECT_EQ(std::string(error), "bloc 0x18 illisible à l'octet 13");
}

INSTANTIATE_TEST_SUITE_P(
    Tzx, RefusedTzx,
    ::testing::Values(
        RefusedImage{"csw_shorter_than_its_header", withBlock({0x18, 0, 0, 0, 0}),
                     "bloc 0x18 de longueur fausse à l'octet 13"},
        RefusedImage{"unknown_block_past_the_end", withBlock({0x4B, 9, 0, 0, 0, 1}),
                     "bloc 0x4B tronqué à l'octet 13"},
        RefusedImage{"cut_turbo", withBlock({0x11, 1, 2, 3}), "bloc 0x11 tronqué à l'octet 13"},
        RefusedImage{"data_longer_than_file", withBlock({0x14, 1, 0, 1, 0, 8, 0, 0, 9, 0, 0, 1}),
                     "bloc 0x14 tronqué à l'octet 13"},
        RefusedImage{"jump_off_the_tape", withBlock({0x23, 5, 0}),
                     "bloc 0x23 illisible à l'octet 13"},
        RefusedImage{"csw_of_unknown_compression",
                     withBlock({0x18, 10, 0, 0, 0, 0, 0, 0x44, 0xAC, 0, 3, 0, 0, 0, 0}),
                     "bloc 0x18 illisible à l'octet 13"},
        RefusedImage{"symbols_longer_than_their_block",
                     withBlock({0x19, 14, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}),
                     "bloc 0x19 de longueur fausse à l'octet 13"},
        RefusedImage{"no_signature", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0},
                     "ce n'est pas une image de cassette CDT/TZX"}),
    [](const auto& info) { return std::string(info.param.name); });

class CdtDeck : public tape_test::DeckTest {
 protected:
  char (&statusDiscNameB)[kTextSize] = sessionOf(cpc).ui.statusDiscNameB;
};

// The input read at every cycle gives the level of the pulse under the head: seven half
// T-states of the tape's 3.5 MHz clock pass each microsecond, counted from the start.
TEST_F(CdtDeck, PulsesLastTheirTStatesInMicroseconds) {
  const std::string path = write("tape.tzx", everyBlock());
  ASSERT_EQ(openTapeInput(cpc, path.c_str()), 1) << (errors.empty() ? "" : errors[0]);
  const uint32_t start = processorCycles;
  TzxTape reference;
  reference.image = everyBlock();
  rewindTzx(reference);
  uint64_t end = 0;  // half T-states
  uint32_t cycle = 0;
  for (TzxPulse pulse; nextTzxPulse(reference, pulse);) {
    end += 2 * uint64_t{pulse.length};
    for (; 7 * uint64_t{cycle} < end; ++cycle) {
      ASSERT_EQ(readTapeInput(cpc, start + cycle), pulse.level ? 0x80 : 0) << cycle;
    }
  }
  // The tape has ended: low.
  EXPECT_EQ(readTapeInput(cpc, start + cycle + 1000), 0);
}

TEST_F(CdtDeck, TheMotorOffHoldsTheTapeAndPositionCountsPlayedTime) {
  Bytes image = header();
  add(image, {0x12, 0x60, 0x6D, 200, 0});  // 200 pulses of 28000 T-states: 1.6 s
  const std::string path = write("t.cdt", image);
  ASSERT_EQ(openTapeInput(cpc, path.c_str()), 1);
  ppi.portCValue = 0;
  followTapeMotor(cpc, processorCycles);
  processorCycles += 500000;
  EXPECT_EQ(readTapeInput(cpc, processorCycles), 0);
  EXPECT_EQ(getTapePosition(cpc), 0);
  ppi.portCValue = 0x10;
  followTapeMotor(cpc, processorCycles);
  processorCycles += 1040000;
  EXPECT_EQ(getTapePosition(cpc), 1);
  setTapePosition(cpc, 0);
  EXPECT_EQ(getTapePosition(cpc), 0);
  EXPECT_EQ(readTapeInput(cpc, processorCycles), 0x80);  // the first pulse again
  EXPECT_EQ(readTapeInput(cpc, processorCycles + 7999), 0x80);
  EXPECT_EQ(readTapeInput(cpc, processorCycles + 8000), 0);
}

// Where a load stands, for the user: the counter and the block in the status line's banner
// (before drive B's name), the pulse within the block in the runner's report; in French and
// in English.
TEST_F(CdtDeck, CounterAndBlockShowWhereTheTapeStands) {
  Bytes image = header();
  add(image, {0x30, 1, 'x'});              // text
  add(image, {0x12, 0x60, 0x6D, 200, 0});  // 200 pulses of 28000 T-states: 1.6 s
  add(image, {0x12, 0x60, 0x6D, 250, 0});  // 2 s more
  const std::string path = write("t.cdt", image);
  std::snprintf(statusDiscNameB, kTextSize, "/discs/SIDE.DSK");
  struct Place {
    uint32_t cycles;  // after the start
    const char* counter[2];
    const char* report[2];
  };
  const Place places[] = {
      {0,
       {"K7 0 s, bloc 2/3", "Tape 0 s, block 2/3"},
       {"bande 0 s, bloc 2/3 (0x12), impulsion 1", "tape 0 s, block 2/3 (0x12), pulse 1"}},
      {1200000,
       {"K7 1 s, bloc 2/3", "Tape 1 s, block 2/3"},
       {"bande 1 s, bloc 2/3 (0x12), impulsion 151", "tape 1 s, block 2/3 (0x12), pulse 151"}},
      {2400000,
       {"K7 2 s, bloc 3/3", "Tape 2 s, block 3/3"},
       {"bande 2 s, bloc 3/3 (0x12), impulsion 101", "tape 2 s, block 3/3 (0x12), pulse 101"}},
      // past the end the counter still turns
      {5000000, {"K7 5 s", "Tape 5 s"}, {"bande 5 s", "tape 5 s"}},
  };
  for (const Language language : {Language::french, Language::english}) {
    setLanguage(language);
    const int l = language == Language::english;
    const std::string banner = std::string(text(TextId::statusBanner)).substr(0, 46);
    ASSERT_EQ(openTapeInput(cpc, path.c_str()), 1);
    const uint32_t start = processorCycles;
    for (const Place& place : places) {
      playTapeUntil(cpc, start + place.cycles);
      processorCycles = start + place.cycles;
      char text[128];
      describeTapeCounter(cpc, text, sizeof text);
      EXPECT_STREQ(text, place.counter[l]) << place.cycles;
      describeTapePlace(cpc, text, sizeof text);
      EXPECT_STREQ(text, place.report[l]) << place.cycles;
      char line[kBannerLineSize];
      formatBannerLine(cpc, line);
      EXPECT_EQ(std::string(line), banner + "  " + place.counter[l] +
                                       std::string(26 - std::strlen(place.counter[l]), ' '));
    }
    closeTapeInput(cpc);
    char line[kBannerLineSize];
    formatBannerLine(cpc, line);
    EXPECT_EQ(std::string(line), banner + "  B=SIDE.DSK" + std::string(16, ' '));
  }
  setLanguage(Language::french);
  statusDiscNameB[0] = '\0';
}

TEST_F(CdtDeck, RefusedImagesAreNamedInTheMessage) {
  const std::string path = write("t.cdt", withBlock({0x18, 0, 0, 0, 0}));
  EXPECT_EQ(openTapeInput(cpc, path.c_str()), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Format de fichier .CDT non supporté : bloc 0x18 de longueur fausse à "
                       "l'octet 13 (" + path + ").");
  EXPECT_EQ(getTapePosition(cpc), -1);
}

// Every cut of an image either plays to its end or is refused; none reads past the file.
TEST_F(CdtDeck, CutImagesPlayOrAreRefused) {
  const Bytes whole = everyBlock();
  for (size_t length = 0; length <= whole.size(); ++length) {
    errors.clear();
    const std::string path = write("t.cdt", Bytes(whole.begin(), whole.begin() + length));
    if (openTapeInput(cpc, path.c_str())) {
      EXPECT_EQ(readTapeInput(cpc, processorCycles + 1000000), 0) << length;
    } else {
      ASSERT_EQ(errors.size(), 1u) << length;
      EXPECT_NE(errors[0].find("Format de fichier .CDT non supporté"), std::string::npos);
    }
  }
}

}  // namespace
