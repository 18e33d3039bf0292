// CSW files played by the deck: the cycles at which the cassette input turns over, the
// tape wound by seconds, and the files refused, each with its reason and the deck left as
// it was.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tape/csw_writer.h"
#include "tape/deck_fixture.h"

namespace {

using csw_test::Bytes;
using csw_test::CswHeader;
using csw_test::cswFile;
using csw_test::cswOfPulses;
using csw_test::deflated;
using csw_test::rle;
using tape_test::errors;

class CswDeck : public tape_test::DeckTest {
 protected:
  std::string open(const Bytes& file, const char* name = "t.csw") {
    const std::string path = write(name, file);
    EXPECT_EQ(openTapeInput(cpc, path.c_str()), 1) << (errors.empty() ? "" : errors[0]);
    origin = processorCycles;
    return path;
  }
  // The input just before and at the first cycle of the pulses from, up to to, the tape
  // having started at origin on the first pulse; low past the last one.
  void expectEdges(uint32_t rate, int firstLevel, const std::vector<uint32_t>& pulses,
                   size_t from = 0, size_t to = SIZE_MAX) {
    uint64_t samples = 0;
    for (size_t i = 0; i < pulses.size() && i < to; ++i) {
      const uint64_t start = (samples * 1000000 + rate - 1) / rate;
      const int level = static_cast<int>((firstLevel + i) % 2);
      samples += pulses[i];
      if (i < from) continue;
      if (i > 0) {
        ASSERT_EQ(readTapeInput(cpc, origin + uint32_t(start - 1)), (1 - level) * 0x80)
            << "before pulse " << i;
      }
      ASSERT_EQ(readTapeInput(cpc, origin + uint32_t(start)), level * 0x80) << "pulse " << i;
    }
    if (to < pulses.size()) return;
    const uint64_t end = (samples * 1000000 + rate - 1) / rate;
    const int last = static_cast<int>((firstLevel + pulses.size() - 1) % 2);
    EXPECT_EQ(readTapeInput(cpc, origin + uint32_t(end - 1)), last * 0x80);
    EXPECT_EQ(readTapeInput(cpc, origin + uint32_t(end)), 0);
  }

  uint32_t origin = 0;
};

struct TimedCsw {
  const char* name;
  int major;
  uint32_t rate;
  int flags;
  std::vector<uint32_t> pulses;
};

class CswTiming : public CswDeck, public ::testing::WithParamInterface<TimedCsw> {};

// A pulse of n samples after s samples starts at the first cycle at or after s / rate
// seconds: the file's samples are counted exactly, whatever the rate.
TEST_P(CswTiming, EachPulseStartsAtItsCycle) {
  const TimedCsw& t = GetParam();
  open(cswOfPulses(t.major, t.rate, t.flags, t.pulses));
  expectEdges(t.rate, t.flags & 1, t.pulses);
}

std::vector<uint32_t> longTape() {
  // 200,000 pulses of 11 and 12 samples, some 50 s at 44100 Hz: a rounding of each pulse
  // to the cycle would be off by thousands of cycles at the end.
  std::vector<uint32_t> pulses;
  for (int i = 0; i < 200000; ++i) pulses.push_back(i % 3 ? 11 : 12);
  return pulses;
}

INSTANTIATE_TEST_SUITE_P(
    Tape, CswTiming,
    ::testing::Values(
        TimedCsw{"v1_rle_44100_low_first", 1, 44100, 0, {10, 1, 300, 7, 255, 256, 70000, 3}},
        TimedCsw{"v1_rle_22050_high_first", 1, 22050, 1, {20, 21, 7, 13, 45, 4, 17, 16, 2}},
        TimedCsw{"v2_zrle_48000_high_first", 2, 48000, 1, {44, 45, 14, 290, 98, 8, 100000, 4}},
        TimedCsw{"v2_zrle_tstates_low_first", 2, 3500000, 0, {2168, 2168, 667, 735, 855, 1710}},
        TimedCsw{"v2_zrle_long_tape", 2, 44100, 1, longTape()}),
    [](const auto& info) { return std::string(info.param.name); });

// Version 2 plays RLE as well, and its header extension is passed over.
TEST_F(CswDeck, Version2RleAfterAnExtension) {
  const std::vector<uint32_t> pulses = {30, 40, 500, 6};
  CswHeader header{2, 44100, 1, 1, 4, Bytes{9, 9, 9, 9, 9}};
  open(cswFile(header, rle(pulses)));
  expectEdges(44100, 1, pulses);
}

// A CSW file is known by its signature whatever its name, and its place reads in seconds.
TEST_F(CswDeck, SignatureTellsTheFormatAndTheTapeWindsBySeconds) {
  const std::vector<uint32_t> pulses = {22050, 30000, 40000, 100};  // 0.5 s, 0.68 s, ...
  open(cswOfPulses(2, 44100, 0, pulses), "tape.bin");
  EXPECT_EQ(cpc.tapeInput.kind, TapeKind::csw);
  processorCycles = origin + 1500000;
  EXPECT_EQ(getTapePosition(cpc), 1);
  char place[64];
  describeTapePlace(cpc, place, sizeof place);
  EXPECT_STREQ(place, "bande 1 s");
  // Wound to 1 s, the tape stands in the second pulse (high), which ends at 52050 samples.
  setTapePosition(cpc, 1);
  origin = processorCycles;
  const uint32_t end = (52050 - 44100) * 1000000ull / 44100 + 1;  // 180272.1 cycles on
  EXPECT_EQ(readTapeInput(cpc, origin + end - 1), 0x80);
  EXPECT_EQ(readTapeInput(cpc, origin + end), 0);
  EXPECT_EQ(getTapePosition(cpc), 1);
  // Back to the start: the whole tape again.
  setTapePosition(cpc, 0);
  origin = processorCycles;
  expectEdges(44100, 0, pulses);
}

Bytes withPulseCount(const Bytes& file, uint32_t count) {
  Bytes out = file;
  for (int i = 0; i < 4; ++i) out[0x1D + i] = static_cast<uint8_t>(count >> (8 * i));
  return out;
}

Bytes cut(const Bytes& file, size_t length) { return Bytes(file.begin(), file.begin() + length); }

// Deflated runs of one-sample pulses past the 256 MiB that any file may need.
Bytes hugeDeflatedRuns() {
  z_stream stream = {};
  deflateInit(&stream, 1);
  const Bytes ones(1 << 20, 1);
  Bytes out;
  uint8_t chunk[65536];
  for (int block = 0; block <= 256; ++block) {
    stream.next_in = const_cast<uint8_t*>(ones.data());
    stream.avail_in = static_cast<uInt>(ones.size());
    const int flush = block == 256 ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = chunk;
      stream.avail_out = sizeof chunk;
      deflate(&stream, flush);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

struct BadCsw {
  const char* what;
  Bytes file;
  const char* reason;
};

std::vector<BadCsw> badFiles() {
  const std::vector<uint32_t> four = {10, 20, 300, 40};
  const Bytes v1 = cswOfPulses(1, 44100, 0, four);
  const Bytes v2 = cswOfPulses(2, 44100, 0, four);
  const Bytes hundredRuns(100, 7);
  Bytes badVersion = v1;
  badVersion[0x17] = 3;
  Bytes badSignature = v1;
  badSignature[5] = 'x';
  Bytes garbled = v2;
  for (size_t i = 0x34; i < garbled.size(); ++i) garbled[i] ^= 0x5A;
  const char* cutHeader = "en-tête tronqué";
  const char* unknownCompression = "compression inconnue";
  const char* zeroRate = "fréquence d'échantillonnage nulle";
  const char* notInflated = "données Z-RLE impossibles à décompresser";
  const char* cutRun = "données terminées dans une longueur de 32 bits";
  const char* wrongCount = "nombre d'impulsions faux";
  return {
      {"empty", {}, cutHeader},
      {"signature_only", cut(v1, 22), cutHeader},
      {"v1_header_cut", cut(v1, 0x1F), cutHeader},
      {"v2_header_cut", cut(v2, 0x33), cutHeader},
      {"v2_extension_cut", cut(cswFile({2, 44100, 1, 0, 0, Bytes(10, 0)}, {}), 0x34 + 4),
       cutHeader},
      {"other_signature", badSignature, "ce n'est pas un fichier CSW"},
      {"version_3", badVersion, "version inconnue"},
      {"v1_zrle", cswFile({1, 44100, 2, 0}, deflated(rle(four))), unknownCompression},
      {"v2_compression_3", cswFile({2, 44100, 3, 0, 4}, rle(four)), unknownCompression},
      {"v1_rate_0", cswFile({1, 0, 1, 0}, rle(four)), zeroRate},
      {"v2_rate_0", cswFile({2, 0, 2, 0, 4}, deflated(rle(four))), zeroRate},
      {"v2_garbled_stream", garbled, notInflated},
      {"v2_stream_cut", cut(v2, v2.size() - 3), notInflated},
      {"v1_escape_cut", cswFile({1, 44100, 1, 0}, {10, 20, 0, 1, 2}), cutRun},
      {"v2_escape_cut", cswFile({2, 44100, 2, 0, 3}, deflated({10, 20, 0, 1, 2})), cutRun},
      {"v2_rle_one_pulse_more", withPulseCount(cswFile({2, 44100, 1, 0, 4}, rle(four)), 5),
       wrongCount},
      {"v2_zrle_one_pulse_less", withPulseCount(v2, 3), wrongCount},
      {"v2_zrle_past_its_pulses", cswFile({2, 44100, 2, 0, 4}, deflated(hundredRuns)),
       wrongCount},
      {"v2_zrle_past_256_mib", cswFile({2, 44100, 2, 0, 0xFFFFFFFF}, hugeDeflatedRuns()),
       "données Z-RLE de plus de 256 Mo"},
  };
}

// Each refused file is named with its reason; the tape that played goes on as if nothing
// had been tried, and an empty deck stays empty.
TEST_F(CswDeck, RefusedFilesSayWhyAndChangeNothing) {
  const std::vector<uint32_t> pulses = {400, 500, 600, 700, 800};
  for (const bool playing : {true, false}) {
    SCOPED_TRACE(playing ? "a tape playing" : "no tape");
    closeTapeInput(cpc);
    if (playing) {
      open(cswOfPulses(1, 22050, 1, pulses));
      expectEdges(22050, 1, pulses, 0, 2);  // into the second pulse
    }
    for (const BadCsw& bad : badFiles()) {
      SCOPED_TRACE(bad.what);
      errors.clear();
      const std::string path = write("bad.csw", bad.file);
      EXPECT_EQ(openTapeInput(cpc, path.c_str()), 0);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], std::string("Format de fichier .CSW non supporté : ") + bad.reason +
                               " (" + path + ").");
    }
    if (playing) {
      expectEdges(22050, 1, pulses, 2);
    } else {
      EXPECT_EQ(getTapePosition(cpc), -1);
      EXPECT_EQ(cpc.tapeInput.kind, TapeKind::none);
    }
  }
}

// A bad WAV or CDT file, or a missing one, leaves the CSW tape playing as well.
TEST_F(CswDeck, OtherRefusedTapesChangeNothing) {
  const std::vector<uint32_t> pulses = {400, 500, 600};
  open(cswOfPulses(2, 22050, 0, pulses));
  expectEdges(22050, 0, pulses, 0, 1);
  const Bytes notPcm = tape_test::makeWav({3, 1, 22050, 8}, {1, 2, 3});
  const Bytes cutCdt = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20, 0x18};
  for (const std::string& path :
       {write("bad.wav", notPcm), write("bad.cdt", cutCdt), (folder / "none.csw").string()}) {
    SCOPED_TRACE(path);
    errors.clear();
    EXPECT_EQ(openTapeInput(cpc, path.c_str()), 0);
    EXPECT_EQ(errors.size(), 1u);
  }
  expectEdges(22050, 0, pulses, 1);
}

}  // namespace
