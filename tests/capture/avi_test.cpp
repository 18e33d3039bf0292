// Video capture: the files the headless runner records, read back with FFmpeg's own tools, and
// the capture's start, stop and failures in the machine itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture/avi.h"
#include "hostio/avi_file.h"
#include "hostio/platform.h"
#include "support/headless_runner.h"
#include "support/own_machine.h"
#include "support/tone.h"
#include "video/render.h"

namespace {

using namespace headless;

// Collects raw bytes by length, so zero bytes in pictures and sound survive. The exit status is
// dropped: a command that fails shows up only as empty or short output.
std::string commandOutput(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t length;
    while ((length = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, length);
    pclose(pipe);
  }
  return output;
}

// "key=value" pairs of the ffprobe entries asked for, one map per stream, video first.
std::vector<std::map<std::string, std::string>> probeStreams(const fs::path& file) {
  const std::string text = commandOutput(
      "ffprobe -v error -count_frames -show_entries "
      "stream=codec_type,width,height,r_frame_rate,nb_read_frames,sample_rate,channels,"
      "sample_fmt,duration_ts,duration -of default " + quoted(file.string()));
  std::vector<std::map<std::string, std::string>> streams;
  for (const std::string& line : splitLines(text)) {
    // ffprobe puts [STREAM] before the entries of each stream, so that line opens a new map. Lines
    // without an equals sign, such as the closing mark, are skipped, as is anything before the
    // first stream.
    if (line == "[STREAM]") streams.emplace_back();
    const size_t equals = line.find('=');
    if (equals != std::string::npos && !streams.empty()) {
      streams.back()[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return streams;
}

// The indices of the video packets flagged as key frames.
std::vector<int> keyFrames(const fs::path& file) {
  const std::string text = commandOutput("ffprobe -v error -select_streams v -show_entries "
                                         "packet=flags -of csv " + quoted(file.string()));
  std::vector<int> keys;
  int index = 0;
  for (const std::string& line : splitLines(text)) {
    // rfind with position 0 tests only for the prefix. The index counts each output line, so it is
    // the packet's number from 0.
    if (line.rfind("packet,K", 0) == 0) keys.push_back(index);
    ++index;
  }
  return keys;
}

// The samples come as raw unsigned bytes without a header, so for a mono track the string's length
// is the number of samples.
std::string decodedSound(const fs::path& file) {
  return commandOutput("ffmpeg -v error -i " + quoted(file.string()) + " -map 0:a -f u8 -");
}

// The picture n, top row first, 4 bytes a pixel (blue, green, red, 0).
std::string decodedPicture(const fs::path& file, int n) {
  // The backslash that reaches ffmpeg keeps the comma inside eq() from being read as the start of
  // another filter. Pictures count from 0.
  return commandOutput("ffmpeg -v error -i " + quoted(file.string()) + " -vf 'select=eq(n\\," +
                       std::to_string(n) + ")' -frames:v 1 -f rawvideo -pix_fmt bgr0 -");
}

// The top-left width x height of a screen shot, top row first, as decodedPicture gives it.
std::string screenshotPicture(const std::string& bmp, int width, int height) {
  // A 14-byte file header and a 40-byte information header come before the pixels. Rows are stored
  // bottom up, so the top row, y = 0, is the last one in the file.
  constexpr int kHeaderSize = 54;
  std::string picture;
  for (int y = 0; y < height; ++y) {
    const size_t row = kHeaderSize + static_cast<size_t>(kFrameHeight - 1 - y) * kFrameWidth * 4;
    picture += bmp.substr(row, static_cast<size_t>(width) * 4);
  }
  return picture;
}

class VideoRun : public RunnerDirectory {};

TEST_F(VideoRun, RecordsTwentyFivePicturesASecondWithTheCpcSound) {
  const ToolResult result =
      headless({"--frames", "500", "--cmd", "MODE 1:PRINT \"video\":SOUND 1,284,500,15", "--avi",
                "out.avi", "--screenshot", "last.bmp"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("Sauvegarde Avi: Sauvegarde Avi terminée. Nombre d'images écrites : 250"),
            std::string::npos)
      << result.err;

  const auto streams = probeStreams(directory / "out.avi");
  ASSERT_EQ(streams.size(), 2u);
  const auto& video = streams[0];
  EXPECT_EQ(video.at("codec_type"), "video");
  EXPECT_EQ(video.at("width"), "768");
  EXPECT_EQ(video.at("height"), "544");
  EXPECT_EQ(video.at("r_frame_rate"), "25/1");
  EXPECT_EQ(video.at("nb_read_frames"), "250");
  const auto& audio = streams[1];
  EXPECT_EQ(audio.at("codec_type"), "audio");
  EXPECT_EQ(audio.at("sample_rate"), "44100");
  EXPECT_EQ(audio.at("channels"), "1");
  EXPECT_EQ(audio.at("sample_fmt"), "u8");

  // The sound lasts as long as the pictures, within one picture: 500 frames of 19,968 us.
  const std::string sound = decodedSound(directory / "out.avi");
  // Ten seconds make 441,000 samples and the tolerance is one picture, 1,764 samples. 500 frames
  // of 19,968 us last 9.984 s, about 440,294 samples, which lies within it.
  EXPECT_NEAR(static_cast<double>(sound.size()), 10.0 * 44100, 44100 / 25.0);
  // 0x80 is silence in unsigned 8-bit sound. The search skips the silent start, so that the half
  // second measured below begins with the tone.
  const size_t first = sound.find_first_not_of('\x80');
  ASSERT_NE(first, std::string::npos) << "the tone is in the sound track";
  // Period 284 of the 1 MHz clock over 16: 220 Hz, 219.4 Hz in 44.1 kHz steps.
  EXPECT_NEAR(strongestFrequency(sound.substr(first, 22050), 100, 500), 219.0, 219.0 * 0.02);

  // The lossless encoder gives back the last picture exactly as the screen shot has it.
  const std::string last = decodedPicture(directory / "out.avi", 249);
  ASSERT_EQ(last.size(), 768u * 544 * 4);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of 1.6 million bytes
  // each.
  EXPECT_TRUE(last == screenshotPicture(read("last.bmp"), 768, 544));
}

TEST_F(VideoRun, EverySixteenthPictureIsAKeyFrame) {
  const ToolResult result = headless({"--frames", "100", "--avi", "k.avi", "--avi-codec", "mpeg4"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The first picture is one too: no decoder can start without it.
  EXPECT_EQ(keyFrames(directory / "k.avi"), (std::vector<int>{0, 15, 31, 47}));
  EXPECT_EQ(probeStreams(directory / "k.avi")[0].at("nb_read_frames"), "50");
}

TEST_F(VideoRun, SmallScreenRecordsTheSmallPicture) {
  writeConfig("#SMALL_SCREEN  1\n");
  const ToolResult result =
      headless({"--frames", "100", "--avi", "small.avi", "--screenshot", "small.bmp"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto streams = probeStreams(directory / "small.avi");
  ASSERT_FALSE(streams.empty());
  EXPECT_EQ(streams[0].at("width"), "384");
  EXPECT_EQ(streams[0].at("height"), "272");
  // The last of the 50 pictures is number 49, and it must match the screen shot taken at the end
  // of the run.
  EXPECT_TRUE(decodedPicture(directory / "small.avi", 49) ==
              screenshotPicture(read("small.bmp"), 384, 272));
}

TEST_F(VideoRun, FailuresSayWhyAndLeaveAnEarlierFileWhole) {
  writeFile("kept.avi", "an earlier video");
  struct Case {
    std::string prefix;  // shell words before the runner
    std::vector<std::string> arguments;
    std::string said;
  };
  const std::string missing = (directory / "no such folder" / "x.avi").string();
  // The last case ignores the file size signal, so that going over the limit comes back to the
  // runner as a write error instead of killing it. ulimit counts blocks of 512 bytes here: 600 of
  // them are 307,200 bytes, or 300 KiB.
  const Case cases[] = {
      {"", {"--avi", missing}, "Impossible de créer le fichier " + missing + "\n"},
      {"", {"--avi", "kept.avi", "--avi-codec", "cinepak"}, "no video encoder cinepak"},
      // A full disc: the file may not grow past 300 KiB, and the error is told once.
      {"trap '' XFSZ; ulimit -f 600; ",
       {"--avi", "kept.avi", "--frames", "400"},
       "Erreur écriture fichier le fichier kept.avi.\n"},
  };
  for (const Case& c : cases) {
    // The command changes into the test's directory first, so the relative name kept.avi means the
    // file written above.
    std::string command = "cd " + quoted(directory.string()) + " && " + c.prefix +
                          quoted(std::string(VIREON_BIN_DIR) + "/vireon-headless");
    for (const std::string& argument : c.arguments) command += " " + quoted(argument);
    const int status = std::system((command + " >stdout.txt 2>stderr.txt").c_str());
    const std::string err = read("stderr.txt");
    // A runner ended by a signal has no exit status and counts as -1, so a crash cannot pass for
    // the expected status 1.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << c.arguments[1] << "\n" << err;
    const size_t said = err.find(c.said);
    EXPECT_NE(said, std::string::npos) << err;
    // The second search starts one past the first match. If there was no match, npos + 1 wraps to
    // 0 and this search finds nothing either, leaving the failure to the check above.
    EXPECT_EQ(err.find(c.said, said + 1), std::string::npos) << "told once: " << err;
    EXPECT_EQ(read("kept.avi"), "an earlier video");
  }
  // Nothing is left behind beside the target.
  for (const auto& entry : fs::directory_iterator(directory)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

// In the machine itself: the host's choices answered here.
class VideoCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = makeShortTempDirectory();
    savedPlatform = platform;
    platform = {};
    reports.clear();
    errors.clear();
    platform.showMessage = [](const char* title, const char* text) {
      reports.push_back(std::string(title) + ": " + text);
    };
    platform.showError = [](const char* text) { errors.push_back(text); };
    platform.chooseAviCodec = [](const AviCodec*, int, int* chosen) {
      *chosen = 0;
      return answer;
    };
    answer = 1;
  }
  // The platform that takes the reports is the process's.
  void TearDown() override {
    platform = savedPlatform;
    fs::remove_all(directory);
  }

  static inline std::vector<std::string> reports;
  static inline std::vector<std::string> errors;
  static inline int answer = 1;
  std::unique_ptr<Session> session = ownSession();
  Cpc& cpc = session->machine;
  AviCapture& aviCapture = session->aviCapture;
  fs::path directory;
  Platform savedPlatform{};
};

TEST_F(VideoCapture, StoppedAtOnceTheFileHasNoPictureAndNoReport) {
  const fs::path file = directory / "empty.avi";
  ASSERT_EQ(startAviCapture(aviCapture, file.c_str(), kFrameWidth, kFrameHeight), 1);
  EXPECT_EQ(aviCapture.active, 1);
  EXPECT_EQ(stopAviCapture(aviCapture), 1);
  EXPECT_EQ(aviCapture.active, 0);
  EXPECT_TRUE(reports.empty());
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(probeStreams(file).size(), 2u);
}

TEST_F(VideoCapture, PicturesOnEverySecondFrameEndAndTheReportCountsThem) {
  const fs::path file = directory / "ten.avi";
  ASSERT_EQ(startAviCapture(aviCapture, file.c_str(), kFrameWidth, kFrameHeight), 1);
  for (int frame = 0; frame < 21; ++frame) recordAviFrame(aviCapture, cpc, 19968);
  EXPECT_EQ(aviCapture.frameCounter, 10);  // the second, fourth ... twentieth frame ends
  EXPECT_EQ(stopAviCapture(aviCapture), 1);
  EXPECT_EQ(reports,
            std::vector<std::string>{"Sauvegarde Avi: Sauvegarde Avi terminée. Nombre d'images écrites : 10"});
  EXPECT_EQ(probeStreams(file)[0].at("nb_read_frames"), "10");
}

TEST_F(VideoCapture, CancelledCodecChoiceOpensNothingAndSaysNothing) {
  answer = 0;
  const fs::path file = directory / "never.avi";
  EXPECT_EQ(startAviCapture(aviCapture, file.c_str(), kFrameWidth, kFrameHeight), 0);
  EXPECT_EQ(aviCapture.active, 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(reports.empty());
}

}  // namespace
