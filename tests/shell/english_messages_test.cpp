// With "#LANGUAGE EN" the messages of the tape, the disc and the captures reach the user in
// English, through the headless runner as through the desktop's boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless_runner.h"

namespace {

using headless::RunnerDirectory;
using headless::ToolResult;

// Runs the headless program on damaged, empty or missing files and on captures, under a
// configuration that asks for English, and checks its exit status and the messages it prints. The
// configuration and the input files are written first, then the cases run in order in the same
// directory.
class EnglishMessages : public RunnerDirectory {};

TEST_F(EnglishMessages, TheTapeDiscAndCaptureMessagesAreInEnglish) {
  writeConfig("#LANGUAGE  EN\n");
  // The tape header takes 10 bytes, so the block number 0x18 is at byte 10, the place the message
  // names, and nothing follows it. The next file is the header alone, which is accepted as an
  // empty tape.
  writeFile("bad.cdt", std::string("ZXTape!\x1A\x01\x14\x18", 11));
  writeFile("empty.cdt", std::string("ZXTape!\x1A\x01\x14", 10));
  // The length is needed because of the zero bytes in the size field.
  writeFile("bad.wav", std::string("RIFF\x10\x00\x00\x00WAVEjunk", 16));
  ASSERT_EQ(dsk({"new", "side.dsk"}).status, 0);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* shown;  // in what the run prints, stdout then stderr
  };
  const Case cases[] = {
      {{"--tape", "bad.cdt", "--frames", "10"}, 1,
       "Unsupported .CDT file format: block 0x18 cut short at byte 10 (bad.cdt).\n"},
      {{"--tape", "bad.wav", "--frames", "10"}, 1, "Unsupported .WAV file format.\n"},
      {{"--tape", "empty.cdt", "--frames", "10", "--tape-place"}, 0, "tape: tape 0 s\n"},
      {{"--record-tape", "missing/out.wav", "--frames", "10"}, 1,
       "Cannot create the file missing/out.wav.\nNo such file or directory\n"},
      {{"--disk", "missing.dsk", "--frames", "10"}, 1,
       "Error reading the file missing.dsk.\nFile not found.\n"},
      {{"--disk", "side.dsk", "--cmd", "save \"x\"", "--frames", "400", "--save-disc", "no"}, 0,
       "vireon-headless: Save the disc file? no\n"},
      {{"--screenshot", "missing/shot.bmp", "--frames", "10"}, 1,
       "Cannot create the file missing/shot.bmp.\nNo such file or directory\n"},
      {{"--ym", "missing/x.ym", "--frames", "10"}, 1, "Cannot create the file missing/x.ym\n"},
      {{"--ym", "music.ym", "--frames", "20"}, 0, "YM save: YM save finished. Frames written: "},
      {{"--ym", "music.ym", "--frames", "20"}, 0, "AYC save: Writing file ...\n"},
      {{"--avi", "film.avi", "--frames", "20"}, 0,
       "AVI save: AVI save finished. Frames written: 10\n"},
  };
  for (const Case& c : cases) {
    const ToolResult result = headless(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments[1] << result.err;
    // Looks for a part of the joined output, so a case can leave out what varies, such as the YM
    // frame count.
    EXPECT_NE((result.out + result.err).find(c.shown), std::string::npos)
        << c.arguments[1] << "\n" << result.out << result.err;
  }
}

}  // namespace
