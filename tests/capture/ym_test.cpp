// The music capture on its own: the frame store fed by PSG register writes, the cruncher,
// the YM and AYC files, the reports and the failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "capture/music_files.h"
#include "capture/ym.h"
#include "hostio/platform.h"
#include "sound/psg.h"
#include "support/own_machine.h"
#include "support/paths.h"

namespace {

namespace fs = std::filesystem;
using music::Bytes;

// Feeds the music capture PSG register writes and frame ends, or fills its frame store by hand,
// and compares the crunched streams, the two files and the reports with expected bytes and texts.
// A recording goes from startYmCapture through a first recordYmFrame, which only takes a copy of
// the registers, to further frame ends and then stopYmCapture, which writes the files. What was
// written is read back with the decoders of music_files.h, so the capture's output is checked
// against separate code. The fixture points the platform's message hooks at the vector below,
// which sits at file scope because those hooks capture nothing.
std::vector<std::string> messages;  // "title: text" of reports, "error: text" of errors

// A file that cannot be opened reads as empty, so an empty result alone does not prove that the
// file exists.
Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A pseudo-random block of values, the same on every run.
Bytes pseudoRandom(int length, uint32_t seed = 12345) {
  Bytes values;
  for (int i = 0; i < length; ++i) {
    // A linear congruential step kept to 31 bits. The value is taken from bits 16 to 23 because
    // the low bits of such a generator repeat after short periods. Seed 12345 steps to 1406932606,
    // whose first value is 220.
    seed = (seed * 1103515245u + 12345u) & 0x7FFFFFFF;
    values.push_back(static_cast<uint8_t>(seed >> 16));
  }
  return values;
}

Bytes repeated(const Bytes& block, int length) {
  Bytes values;
  // The block must not be empty, as its size is the divisor. The last copy may be cut short: 300
  // values stretched to 4000 give 13 whole blocks and 100 values more.
  for (int i = 0; i < length; ++i) values.push_back(block[i % block.size()]);
  return values;
}

// The recording runs in a folder of its own, where the AYC file is written.
class YmCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the folder changes, since TearDown goes back to it.
    previous = fs::current_path();
    directory = makeShortTempDirectory();
    fs::current_path(directory);
    messages.clear();
    platform = {};
    platform.showError = [](const char* text) { messages.push_back(std::string("error: ") + text); };
    platform.showMessage = [](const char* title, const char* text) {
      messages.push_back(std::string(title) + ": " + text);
    };
    // Known register contents make the tests' first writes count: a frame is recorded only from
    // the first change on, so writing a value already held would record nothing.
    std::memset(psg.PsgRegisters, 0, sizeof psg.PsgRegisters);
  }
  // The working folder and the platform that takes the reports are the process's.
  void TearDown() override {
    // The process leaves the folder before it is deleted, so the next test does not start in a
    // folder that is gone.
    fs::current_path(previous);
    fs::remove_all(directory);
    platform = {};
  }

  // Puts values into register reg of frames 0, 1, ... of the store.
  void storeValues(int reg, const Bytes& values) {
    // Only the bytes are stored; frameCount stays as it was, so a test that goes on to
    // stopYmCapture sets it itself. Frames past the end of values keep what they held.
    for (size_t f = 0; f < values.size(); ++f) ymCapture.frames[f][reg] = values[f];
  }

  Bytes crunch(int reg, int count, int window) {
    // The buffer is shared by all calls, but the result is a copy, so two crunched streams can be
    // compared in one expression.
    static uint8_t out[kCrunchedStreamLimit];
    const int length = crunchRegisterStream(ymCapture, reg, count, window, out);
    return Bytes(out, out + length);
  }

  // One frame end after writing register reg.
  void frameWith(int reg, int value) {
    // The write comes before the frame end, so the value belongs to the frame being recorded.
    writePsgRegister(cpc, reg, value);
    recordYmFrame(ymCapture, cpc);
  }

  Bytes ayc() { return readBytes(directory / kAycFileName); }

  // Must stay ahead of the references below: members are initialised in the order of their
  // declaration, and those refer into this session.
  std::unique_ptr<Session> session = ownSession();
  Cpc& cpc = session->machine;
  YmCapture& ymCapture = session->ymCapture;
  Psg& psg = cpc.psg;
  fs::path previous;
  fs::path directory;
};

// One register's sequence and the exact stream it must give; the number of values is the frame
// count handed to the cruncher.
struct CruncherExample {
  const char* name;
  Bytes values;
  int window;
  Bytes expected;
};

TEST_F(YmCaptureTest, CruncherGivesTheListedBytes) {
  // In the first example 07 is the opening value and F0 flags four references. Length bytes 00,
  // 00, 00 and 19 stand for 256, 256, 256 and 231 values, which with the first make 1000. With
  // W=1024 a reference has a third byte for the high bits of its position, here 0, 256, 512 and
  // 768; with W=256 those positions all wrap to 0. In 1,2,1,2,1,2 the flags 40 mean a literal 2,
  // then a reference, whose FC copies 256 - 252 = 4 values from position 0, partly values it has
  // just produced.
  const CruncherExample examples[] = {
      {"7 for 1000 frames, W=256", Bytes(1000, 7), 256,
       {0x07, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0x00}},
      {"7 for 1000 frames, W=1024", Bytes(1000, 7), 1024,
       {0x07, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x19, 0x00, 0x03}},
      {"1,2,1,2,1,2, W=256", {1, 2, 1, 2, 1, 2}, 256, {1, 0x40, 2, 0xFC, 0}},
      {"one value", {9}, 1024, {9, 0}},
      // Eight literals fill the first group; the ninth item opens a second flag byte.
      {"nine different values", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 256,
       {1, 0x00, 2, 3, 4, 5, 6, 7, 8, 9, 0x00, 10}},
      // A pair is a match with W=256 but too short with W=1024.
      {"a pair repeated, W=1024", {5, 6, 5, 6}, 1024, {5, 0x00, 6, 5, 6}},
  };
  for (const CruncherExample& example : examples) {
    SCOPED_TRACE(example.name);
    // A shorter example leaves the tail of a longer one in the store; the count passed to crunch
    // keeps it out.
    storeValues(3, example.values);
    EXPECT_EQ(crunch(3, static_cast<int>(example.values.size()), example.window),
              example.expected);
  }
}

TEST_F(YmCaptureTest, CrunchedStreamsDecodeBackWithBothWindows) {
  // The repeated blocks lie 300 and 900 values back, beyond the reach of a 256-value window but
  // within 1024. The ramp gives runs of seven equal values and wraps from 255 to 0 at frame 1792.
  // The sequences are longer than both windows, so positions in the circular buffer wrap too.
  const struct {
    const char* name;
    Bytes values;
  } cases[] = {
      {"noise", pseudoRandom(3000)},
      {"a block of 300 repeated", repeated(pseudoRandom(300), 4000)},
      {"a block of 900 repeated", repeated(pseudoRandom(900), 5000)},
      {"a slow ramp", [] {
         Bytes values;
         for (int f = 0; f < 3000; ++f) values.push_back(static_cast<uint8_t>(f / 7));
         return values;
       }()},
  };
  for (const auto& c : cases) {
    storeValues(0, c.values);
    const int count = static_cast<int>(c.values.size());
    for (int window : {256, 1024}) {
      SCOPED_TRACE(std::string(c.name) + ", W=" + std::to_string(window));
      const Bytes stream = crunch(0, count, window);
      // The decoder also fails the test when the stream ends early or has bytes left over.
      EXPECT_EQ(music::decodeStream(stream.data(), stream.size(), count, window), c.values);
    }
  }
}

TEST_F(YmCaptureTest, RecordingStartedDuringSilenceBeginsWithTheFirstChange) {
  // Written before the start, so it is part of the start copy and not a change; it still appears
  // in frame 0, which holds the whole register set.
  writePsgRegister(cpc, 8, 15);
  ASSERT_EQ(startYmCapture(ymCapture, "tune.ym"), 1);
  for (int f = 0; f < 5; ++f) recordYmFrame(ymCapture, cpc);
  EXPECT_EQ(ymCapture.frameCount, 0);
  frameWith(0, 0x42);
  // Once the recording has begun, a frame equal to the one before it is stored as well.
  frameWith(0, 0x42);
  EXPECT_EQ(ymCapture.frameCount, 2);
  EXPECT_EQ(ymCapture.frames[0][0], 0x42);
  EXPECT_EQ(ymCapture.frames[0][8], 15);
}

TEST_F(YmCaptureTest, RecordingStartedDuringMusicBeginsAtTheNextFrame) {
  ASSERT_EQ(startYmCapture(ymCapture, "tune.ym"), 1);
  // The value 1 goes into the start copy; 2, 3 and 4 become frames 0, 1 and 2.
  for (int f = 1; f <= 4; ++f) frameWith(2, f);
  // The first frame end only takes the start copy.
  EXPECT_EQ(ymCapture.frameCount, 3);
  EXPECT_EQ(ymCapture.frames[0][2], 2);
}

TEST_F(YmCaptureTest, EnvelopeByteIsFFUnlessR13WasWrittenSinceThePreviousFrame) {
  writePsgRegister(cpc, 13, 0x0A);  // written before the start and not taken yet
  ASSERT_EQ(startYmCapture(ymCapture, "tune.ym"), 1);
  recordYmFrame(ymCapture, cpc);
  frameWith(0, 1);      // the music starts: R13's earlier write shows here
  frameWith(0, 2);      // R13 not rewritten, though it holds 0x0A
  frameWith(13, 0x0A);  // the PSG ignores the same value: the envelope does not restart
  frameWith(13, 0x0E);
  frameWith(1, 3);
  frameWith(13, 0x0A);
  ASSERT_EQ(ymCapture.frameCount, 6);
  // One entry for each frameWith call above. The last 0x0A counts again because R13 held 0x0E in
  // between.
  const int expected[] = {0x0A, 0xFF, 0xFF, 0x0E, 0xFF, 0x0A};
  for (int f = 0; f < 6; ++f) {
    EXPECT_EQ(ymCapture.frames[f][13], expected[f]) << "frame " << f;
    EXPECT_EQ(ymCapture.frames[f][14], 0);
    EXPECT_EQ(ymCapture.frames[f][15], 0);
  }
}

TEST_F(YmCaptureTest, YmFileHoldsHeaderStringsFramesAndEndMark) {
  ASSERT_EQ(startYmCapture(ymCapture, "tune.ym"), 1);
  recordYmFrame(ymCapture, cpc);
  for (int f = 0; f < 3; ++f) {
    // The values are expected back as written, with no masking to a register's width: R1 of frame
    // 1 is 17.
    for (int r = 0; r < 13; ++r) writePsgRegister(cpc, r, 16 * f + r);
    // R13 takes 8, 9 and 10, a new value each time, so no frame shows FF in its place.
    frameWith(13, f + 8);
  }
  ASSERT_EQ(stopYmCapture(ymCapture), 1);
  const std::vector<Bytes> frames = music::ymFrames(readBytes(directory / "tune.ym"));
  ASSERT_EQ(frames.size(), 3u);
  for (int f = 0; f < 3; ++f) {
    Bytes expected;
    for (int r = 0; r < 13; ++r) expected.push_back(static_cast<uint8_t>(16 * f + r));
    expected.insert(expected.end(), {static_cast<uint8_t>(f + 8), 0, 0});
    EXPECT_EQ(frames[f], expected) << "frame " << f;
  }
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Sauvegarde YM: Sauvegarde YM terminée. Nombre de trames écrites : 3",
                          "Sauvegarde AYC: Writing file ..."}));
  const std::vector<Bytes> registers = music::aycRegisters(ayc(), 3);
  for (int r = 0; r < 14; ++r) EXPECT_EQ(registers[r], music::registerOf(frames, r));
  EXPECT_EQ(ymCapture.active, 0);
}

TEST_F(YmCaptureTest, StoppingWithoutFramesLeavesAnEmptyYmAndTwoByteStreams) {
  // Starting a recording does not clear the store. The cruncher emits the first value even for a
  // count of 0, so this byte turns up in the stream of R5.
  ymCapture.frames[0][5] = 0x33;  // left from an earlier recording
  ASSERT_EQ(startYmCapture(ymCapture, "silence.ym"), 1);
  recordYmFrame(ymCapture, cpc);
  ASSERT_EQ(stopYmCapture(ymCapture), 1);
  EXPECT_TRUE(readBytes(directory / "silence.ym").empty());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], "Sauvegarde YM: Sauvegarde YM terminée. Nombre de trames écrites : 0");
  const Bytes file = ayc();
  // A 50-byte header, then for each of the 14 registers a value and an empty flag byte.
  ASSERT_EQ(file.size(), 50u + 14 * 2);
  EXPECT_EQ(music::littleEndian16(file, 0), 0);
  for (int r = 0; r < 14; ++r) {
    EXPECT_EQ(file[2 + 3 * r], 1);
    // Offsets count from 4 + 3r: for R5, 19 + 41 = 60, which is 50 + 2 * 5.
    EXPECT_EQ(music::littleEndian16(file, 3 + 3 * r), 46 - r);  // 50 + 2r - (4 + 3r)
    EXPECT_EQ(file[50 + 2 * r], r == 5 ? 0x33 : 0);
    EXPECT_EQ(file[51 + 2 * r], 0);
  }
}

// Lengths measured from these sequences put 767, 768 and 769 bytes between the two windows.
TEST_F(YmCaptureTest, LargeWindowIsChosenOnlyWhenMoreThan768BytesShorter) {
  const struct {
    int frames;
    int difference;
    int type;
  } cases[] = {{1190, 767, 1}, {1191, 768, 1}, {1192, 769, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    // The block comes back after 500 values, so only the 1024 window can refer to the earlier
    // copy, and its lead grows with the length.
    const Bytes values = repeated(pseudoRandom(500), c.frames);
    ASSERT_EQ(startYmCapture(ymCapture, "tune.ym"), 1);
    storeValues(4, values);
    // Set after the start, by hand, because no frame end feeds the store here.
    ymCapture.frameCount = c.frames;
    // The sizes are unsigned: were the large window's stream the longer one, the difference would
    // wrap to a huge number and the check would still fail.
    ASSERT_EQ(crunch(4, c.frames, 256).size() - crunch(4, c.frames, 1024).size(),
              static_cast<size_t>(c.difference));
    stopYmCapture(ymCapture);
    const Bytes file = ayc();
    EXPECT_EQ(file.at(2 + 3 * 4), c.type);
    EXPECT_EQ(music::aycRegisters(file, c.frames)[4], values);
  }
}

TEST_F(YmCaptureTest, RecordingEndsByItselfAfter65536Frames) {
  ASSERT_EQ(startYmCapture(ymCapture, "long.ym"), 1);
  recordYmFrame(ymCapture, cpc);
  // R0 changes at each step, so the first pass already records. The last one, f = 65536, writes 0,
  // the value expected at the back of the file.
  for (int f = 1; f <= kYmFrameLimit; ++f) frameWith(0, f & 0xFF);
  EXPECT_EQ(ymCapture.active, 1);
  EXPECT_EQ(ymCapture.frameCount, kYmFrameLimit);
  // The store is full: this frame end adds nothing, writes the files and returns 1, after which
  // further calls return 0.
  EXPECT_EQ(recordYmFrame(ymCapture, cpc), 1);
  EXPECT_EQ(ymCapture.active, 0);
  EXPECT_EQ(recordYmFrame(ymCapture, cpc), 0);
  const std::vector<Bytes> frames = music::ymFrames(readBytes(directory / "long.ym"));
  ASSERT_EQ(frames.size(), static_cast<size_t>(kYmFrameLimit));
  EXPECT_EQ(frames.back()[0], 0x00);
  EXPECT_EQ(messages.at(0),
            "Sauvegarde YM: Sauvegarde YM terminée. Nombre de trames écrites : 65536");
  // The file's 16-bit frame count reads 0 here, since 65536 does not fit; the reader compares it
  // with the count's low 16 bits.
  const std::vector<Bytes> registers = music::aycRegisters(ayc(), kYmFrameLimit);
  EXPECT_EQ(registers[0], music::registerOf(frames, 0));
}

TEST_F(YmCaptureTest, AycExportIsRefusedWhenItsStreamsOutgrowSixteenBits) {
  // Noise hardly shrinks, and each eight items cost a flag byte. The second case has streams that
  // fit singly, 6000 + 750 = 6750 bytes if all literals, but fourteen of them come to about 94500.
  const struct {
    const char* name;
    int frames;
    int noisyRegisters;
  } cases[] = {
      {"one register beyond 65535 bytes", kYmFrameLimit, 1},
      {"fourteen streams together beyond 65535 bytes", 6000, 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    // An earlier export, planted to show that a refused one neither replaces nor deletes it.
    std::ofstream(directory / kAycFileName) << "earlier";
    ASSERT_EQ(startYmCapture(ymCapture, "big.ym"), 1);
    for (int r = 0; r < c.noisyRegisters; ++r) storeValues(r, pseudoRandom(c.frames, 7 + r));
    ymCapture.frameCount = c.frames;
    // A refused AYC export does not fail the recording: the YM file is complete and the result
    // stays 1.
    EXPECT_EQ(stopYmCapture(ymCapture), 1);
    EXPECT_EQ(music::ymFrames(readBytes(directory / "big.ym")).size(),
              static_cast<size_t>(c.frames));
    EXPECT_EQ(messages.back(),
              "error: Fichier AYC non écrit : la musique compressée dépasse 64 Ko.");
    EXPECT_EQ(readBytes(directory / kAycFileName), Bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  }
}

TEST_F(YmCaptureTest, YmFileThatCannotBeCreatedIsReportedAndNothingRecords) {
  EXPECT_EQ(startYmCapture(ymCapture, "no/such/folder/tune.ym"), 0);
  EXPECT_EQ(messages,
            std::vector<std::string>{"error: Impossible de créer le fichier no/such/folder/tune.ym"
                                     "\nNo such file or directory"});
  EXPECT_EQ(ymCapture.active, 0);
  // With no recording active, a frame end does nothing and returns 0.
  EXPECT_EQ(recordYmFrame(ymCapture, cpc), 0);
}

// Fails the way rename does, with -1 and errno set, because the error reports take their last line
// from errno.
int refuseRename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

// A rename the system refuses stands for any failure once the file was created; the AYC file,
// put in place the same way, fails too.
TEST_F(YmCaptureTest, YmFileThatCannotBeWrittenIsReportedInsteadOfTheCount) {
  ASSERT_EQ(startYmCapture(ymCapture, "taken.ym"), 1);
  recordYmFrame(ymCapture, cpc);
  frameWith(0, 1);
  fileSystemCalls.rename = refuseRename;
  // The check between the two assignments is an EXPECT: an ASSERT would leave the test with
  // refuseRename still installed, and the fixture resets platform but not fileSystemCalls.
  EXPECT_EQ(stopYmCapture(ymCapture), 0);
  fileSystemCalls.rename = rename;
  const std::string reason = std::string("\n") + std::strerror(EXDEV);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "error: Erreur écriture fichier le fichier taken.ym." + reason,
                          "Sauvegarde AYC: Writing file ...",
                          "error: Erreur écriture fichier le fichier Crunched_tune.ayc." + reason}));
  // Neither output was put in place, so the folder must be empty.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 0)
      << "no temporary file left";
}

// The AYC file goes beside the YM file, wherever the program runs; a folder in its place is
// not replaced, and the recording then fails.
TEST_F(YmCaptureTest, AycFileGoesBesideTheYmFileAndItsFailureFailsTheRecording) {
  const fs::path folder = directory / "music";
  fs::create_directory(folder);
  fs::create_directory(directory / "elsewhere");
  fs::current_path(directory / "elsewhere");
  // The plain round comes first; the second removes its AYC file and puts a folder of that name
  // there.
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked);
    if (blocked) {
      fs::remove(folder / kAycFileName);
      fs::create_directory(folder / kAycFileName);
    }
    messages.clear();
    const fs::path ymPath = folder / "tune.ym";
    ASSERT_EQ(startYmCapture(ymCapture, ymPath.c_str()), 1);
    recordYmFrame(ymCapture, cpc);
    // The PSG keeps R0 between the rounds, so writing 1 again would be no change and no frame
    // would be recorded.
    frameWith(0, blocked ? 2 : 1);  // a change from the round before
    // Here the AYC failure does make the result 0, yet the YM file is already written and is
    // checked below.
    EXPECT_EQ(stopYmCapture(ymCapture), blocked ? 0 : 1);
    EXPECT_EQ(music::ymFrames(readBytes(ymPath)).size(), 1u);
    EXPECT_EQ(messages.front(),
              "Sauvegarde YM: Sauvegarde YM terminée. Nombre de trames écrites : 1");
    EXPECT_EQ(messages.back(), blocked ? "error: Impossible de créer le fichier AYC " +
                                             (folder / kAycFileName).string() +
                                             "\nA folder, not a regular file"
                                       : "Sauvegarde AYC: Writing file ...");
    EXPECT_EQ(fs::is_directory(folder / kAycFileName), blocked);
    EXPECT_TRUE(fs::is_empty(directory / "elsewhere"));
  }
}

TEST_F(YmCaptureTest, NewRecordingOverwritesTheEarlierFile) {
  std::ofstream(directory / "tune.ym") << "an older and longer file than the new one, by far";
  ASSERT_EQ(startYmCapture(ymCapture, "tune.ym"), 1);
  EXPECT_EQ(readBytes(directory / "tune.ym").size(), 49u) << "kept until the recording ends";
  recordYmFrame(ymCapture, cpc);
  frameWith(7, 0x38);
  stopYmCapture(ymCapture);
  // The reader demands the exact size for the frame count, so remains of the earlier text would be
  // noticed.
  EXPECT_EQ(music::ymFrames(readBytes(directory / "tune.ym")).size(), 1u);
}

}  // namespace
