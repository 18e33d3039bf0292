// Tapes through the firmware: programs saved by one run of vireon-headless and loaded by
// the next, as recorded or turned into CSW files, and CDT images made by vireon-tape, each
// read with RUN"" or LOAD"".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/headless_runner.h"
#include "tape/csw_writer.h"

namespace {

using headless::hasLine;
using headless::report;

// The firmware asks for a key once it has started the motor; the empty lines type that key
// (RETURN) after BASIC has had time to ask.
std::string typedLines(const std::string& commands) { return "|tape\n" + commands + "\n\n\n"; }

// 10 PRINT "TEXT" as BASIC stores it: line length, line number, PRINT's token, the text.
std::string tokenisedPrint(const std::string& text) {
  const std::string line = "\xBF \"" + text + "\"" + std::string(1, '\0');
  const std::string number = {static_cast<char>(line.size() + 4), 0, 10, 0};
  return number + line + std::string(2, '\0');
}

// At &4000: prints the text through TXT OUTPUT, then loops for ever.
std::string printingCode(const std::string& text) {
  const std::string code = "\x21\x0F\x40"      // LD HL,&400F
                           "\x7E\xB7\x28\x06"  // loop: LD A,(HL); OR A; JR Z,done
                           "\xCD\x5A\xBB"      // CALL &BB5A
                           "\x23\x18\xF6"      // INC HL; JR loop
                           "\x18\xFE";         // done: JR done
  return code + text + std::string(1, '\0');
}

uint32_t le(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

void putLe(std::string& bytes, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes += static_cast<char>(value >> (8 * i));
}

// The same signal as 16-bit stereo: each 8-bit sample centred and widened on both channels.
std::string toStereo16(const std::string& wav) {
  const uint32_t rate = le(wav, 24);
  const std::string samples = wav.substr(44);
  std::string out = "RIFF";
  putLe(out, static_cast<uint32_t>(36 + samples.size() * 4), 4);
  out += "WAVEfmt ";
  putLe(out, 16, 4);
  putLe(out, 1, 2);
  putLe(out, 2, 2);
  putLe(out, rate, 4);
  putLe(out, rate * 4, 4);
  putLe(out, 4, 2);
  putLe(out, 16, 2);
  out += "data";
  putLe(out, static_cast<uint32_t>(samples.size() * 4), 4);
  for (const char sample : samples) {
    const auto value = static_cast<uint16_t>((static_cast<uint8_t>(sample) - 128) * 256);
    putLe(out, value, 2);
    putLe(out, value, 2);
  }
  return out;
}

// The recording's samples as CSW pulses, each run of one level a pulse: version 1 RLE or
// version 2 Z-RLE at the recording's rate, the first pulse's level in the flags.
std::string toCsw(const std::string& wav, int major) {
  const std::string samples = wav.substr(44);
  auto high = [&samples](size_t i) { return static_cast<uint8_t>(samples[i]) > 133; };
  std::vector<uint32_t> pulses;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (i == 0 || high(i) != high(i - 1)) pulses.push_back(0);
    ++pulses.back();
  }
  const csw_test::Bytes file = csw_test::cswOfPulses(major, le(wav, 24), high(0), pulses);
  return std::string(file.begin(), file.end());
}

class TapeRun : public headless::RunnerDirectory {
 protected:
  headless::ToolResult tape(const std::vector<std::string>& arguments) {
    return runTool("tape", arguments);
  }
  // Plays the tape and types the commands; 1 when the screen then shows the line.
  headless::ToolResult load(const std::string& tapeName, const std::string& commands,
                            const std::string& frames) {
    writeFile("load.txt", typedLines(commands));
    return headless({"--tape", tapeName, "--file", "load.txt", "--frames", frames, "--screen-text"});
  }
};

class SpeedWrite : public TapeRun, public ::testing::WithParamInterface<int> {};

TEST_P(SpeedWrite, ProgramSavedToTapeLoadsInTheNextRun) {
  const std::string speed = std::to_string(GetParam());
  writeConfig("#FREQ_WAV_OUT  22050\n");
  writeFile("save.txt", "10 PRINT \"TAPE\"+\"ROUND\"+\"TRIP\"\n" +
                            typedLines("speed write " + speed + "\nsave\"trip\""));
  const headless::ToolResult saved =
      headless({"--record-tape", "trip.wav", "--file", "save.txt", "--frames", "1500",
                "--screen-text"});
  ASSERT_EQ(saved.status, 0) << report(saved);
  ASSERT_TRUE(hasLine(saved.out, "Saving TRIP block 1")) << report(saved);

  const headless::ToolResult loaded = load("trip.wav", "run\"\"", "1500");
  EXPECT_EQ(loaded.status, 0) << report(loaded);
  EXPECT_TRUE(hasLine(loaded.out, "Loading TRIP block 1")) << report(loaded);
  EXPECT_TRUE(hasLine(loaded.out, "TAPEROUNDTRIP")) << report(loaded);

  writeFile("stereo.wav", toStereo16(read("trip.wav")));
  const headless::ToolResult stereo = load("stereo.wav", "run\"\"", "1500");
  EXPECT_TRUE(hasLine(stereo.out, "TAPEROUNDTRIP")) << report(stereo);

  // As CSW files the same pulses stand on the same cycles: the runs show the same screen.
  for (const int major : {1, 2}) {
    const std::string name = "trip" + std::to_string(major) + ".csw";
    writeFile(name, toCsw(read("trip.wav"), major));
    const headless::ToolResult csw = load(name, "run\"\"", "1500");
    EXPECT_TRUE(hasLine(csw.out, "TAPEROUNDTRIP")) << report(csw);
    EXPECT_EQ(csw.out, loaded.out) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(TapeRun, SpeedWrite, ::testing::Values(0, 1));

class ToolBaud : public TapeRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(ToolBaud, BasicFileLoadsWithLoadAndRuns) {
  writeFile("hello.bas", tokenisedPrint("CDT BASIC"));
  const headless::ToolResult made = tape({"--baud", GetParam(), "hello.cdt", "hello.bas"});
  ASSERT_EQ(made.status, 0) << report(made);
  EXPECT_EQ(made.out, "HELLO.BAS: 0 s\n");
  // RUN is typed once the tape has loaded, some 30 s later: the bytes 0x01 press no key and
  // so wait, two steps of two frames each.
  const std::string wait(200, '\x01');
  const headless::ToolResult loaded =
      load("hello.cdt", "load\"\"\n\n" + wait + "\n" + wait + "\nrun", "3000");
  EXPECT_TRUE(hasLine(loaded.out, "Loading HELLO.BAS block 1")) << report(loaded);
  EXPECT_TRUE(hasLine(loaded.out, "CDT BASIC")) << report(loaded);
}

TEST_P(ToolBaud, BinaryFileRunsFromItsEntryAddress) {
  writeFile("code.bin", printingCode("CDT BINARY"));
  const headless::ToolResult made = tape({"--baud", GetParam(), "code.cdt", "--name", "CODE",
                                          "--type", "binary", "--load", "4000", "--exec",
                                          "&4000", "code.bin"});
  ASSERT_EQ(made.status, 0) << report(made);
  const headless::ToolResult loaded = load("code.cdt", "run\"\"", "1500");
  EXPECT_TRUE(hasLine(loaded.out, "CDT BINARY")) << report(loaded);
}

INSTANTIATE_TEST_SUITE_P(TapeRun, ToolBaud, ::testing::Values("1000", "2000"));

// Eight blocks: the first starts the program (which clears the screen), the last holds its
// final bytes.
TEST_F(TapeRun, SixteenKilobytesLoadAt2000Baud) {
  std::string code = printingCode("CDT 16K");
  code.resize(0x4000 - 3, '\xE5');
  writeFile("big.bin", code + "\xC3\x34\x12");
  const headless::ToolResult made =
      tape({"--baud", "2000", "big.cdt", "--type", "binary", "--load", "4000", "big.bin"});
  ASSERT_EQ(made.status, 0) << report(made);
  writeFile("load.txt", typedLines("run\"\""));
  const headless::ToolResult loaded = headless({"--tape", "big.cdt", "--file", "load.txt",
                                                "--frames", "8000", "--screen-text",
                                                "--disassemble", "7FFD:1", "--tape-place"});
  EXPECT_TRUE(hasLine(loaded.out, "CDT 16K")) << report(loaded);
  EXPECT_NE(loaded.out.find("7FFD  C3 34 12"), std::string::npos) << report(loaded);
  // The counter went on through the eight blocks: 16 kilobytes at 2000 baud take a minute.
  const size_t place = loaded.out.find("tape: bande ");
  ASSERT_NE(place, std::string::npos) << report(loaded);
  EXPECT_GT(std::atoi(loaded.out.c_str() + place + 12), 60) << report(loaded);
}

// A script's tape command takes a CSW file too; LOAD"" puts the bytes that were saved in
// memory.
TEST_F(TapeRun, ScriptLoadsTheBytesOfACswFile) {
  writeConfig("#FREQ_WAV_OUT  44100\n");
  writeFile("save.txt", "for i=0 to 15:poke &4000+i,i*16+3:next\n" +
                            typedLines("save\"data\",b,&4000,16"));
  const headless::ToolResult saved =
      headless({"--record-tape", "data.wav", "--file", "save.txt", "--frames", "1500"});
  ASSERT_EQ(saved.status, 0) << report(saved);
  writeFile("data.csw", toCsw(read("data.wav"), 2));
  writeFile("load.script", R"(tape data.csw
wait text "Ready" within 200
type "memory &3fff\r|tape\rload\"\"\r"
wait text "Press PLAY then any key:" within 300
press SPACE for 3
wait tape stopped within 3000
wait text "Loading DATA block 1" within 100
dump &4000 16 data.bin
)");
  const headless::ToolResult loaded = headless({"--script", "load.script"});
  EXPECT_EQ(loaded.status, 0) << report(loaded);
  std::string bytes;
  for (int i = 0; i < 16; ++i) bytes += static_cast<char>(i * 16 + 3);
  EXPECT_EQ(read("data.bin"), bytes);
}

TEST_F(TapeRun, TapeFailuresStopTheRunWithTheirMessage) {
  writeFile("bad.cdt", "ZXTape!\x1A\x01\x14\x18");
  headless::ToolResult result = headless({"--tape", "bad.cdt", "--frames", "10"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Format de fichier .CDT non supporté : bloc 0x18 tronqué à l'octet 10"),
            std::string::npos)
      << report(result);
  result = headless({"--record-tape", "missing/out.wav", "--frames", "10"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Impossible de créer le fichier missing/out.wav."), std::string::npos)
      << report(result);
}

TEST_F(TapeRun, ToolExplainsItselfAndRefusesBadArguments) {
  headless::ToolResult result = tape({"--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("usage: vireon-tape"), std::string::npos);
  result = tape({"--baud", "300", "out.cdt", "x"});
  EXPECT_EQ(result.status, 2);
  result = tape({"out.cdt", "missing.bin"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("cannot read missing.bin"), std::string::npos);
}

// A listing written on a Linux host, LF line ends and no end mark, recorded as an ASCII file:
// RUN"" loads it as the CPC's own CR LF text and runs it. A listing given as tokenised
// BASIC is refused with the option to use.
TEST_F(TapeRun, AsciiListingWithLfLineEndsLoadsAndRuns) {
  writeFile("hello.txt", "10 PRINT \"LF\"+\"LISTING\"\n20 PRINT 6*7\n");
  headless::ToolResult made = tape({"list.cdt", "--type", "ascii", "hello.txt"});
  ASSERT_EQ(made.status, 0) << report(made);
  const headless::ToolResult loaded = load("list.cdt", "run\"\"", "2000");
  EXPECT_TRUE(hasLine(loaded.out, "LFLISTING")) << report(loaded);
  EXPECT_TRUE(hasLine(loaded.out, " 42")) << report(loaded);

  made = tape({"list2.cdt", "hello.txt"});
  EXPECT_EQ(made.status, 1);
  EXPECT_NE(made.err.find("hello.txt: a text listing, not tokenised BASIC: give --type ascii"),
            std::string::npos)
      << report(made);
  EXPECT_FALSE(std::filesystem::exists(directory / "list2.cdt"));
}

// The data records of an image: each turbo block's bytes after its sync byte, CRCs dropped.
std::string dataOf(const std::string& image) {
  std::string data;
  for (size_t at = 10; at + 19 <= image.size();) {
    if (image[at] != 0x11) {
      at += 3;  // a pause block
      continue;
    }
    const size_t length = uint8_t(image[at + 16]) | uint8_t(image[at + 17]) << 8 |
                          uint8_t(image[at + 18]) << 16;
    const std::string record = image.substr(at + 19, length);
    if (record[0] == 0x16) {
      for (size_t segment = 1; segment + 258 <= record.size(); segment += 258) {
        data += record.substr(segment, 256);
      }
    }
    at += 19 + length;
  }
  return data;
}

// A CR LF listing is recorded byte for byte; an LF one gains its CRs; a ^Z ends the text.
TEST_F(TapeRun, AsciiTypeRecordsCpcText) {
  struct Case {
    std::string text;
    std::string recorded;
  } cases[] = {
      {"10 CLS\r\n20 END\r\n", "10 CLS\r\n20 END\r\n"},
      {"10 CLS\n20 END\n", "10 CLS\r\n20 END\r\n"},
      {"10 CLS\r\n\x1A\x1A\x1A", "10 CLS\r\n"},
  };
  for (const Case& c : cases) {
    writeFile("text.txt", c.text);
    const headless::ToolResult made = tape({"text.cdt", "--type", "ascii", "text.txt"});
    ASSERT_EQ(made.status, 0) << report(made);
    std::string expected = c.recorded;
    expected.resize(256, '\0');  // one segment, padded with zeros
    EXPECT_EQ(dataOf(read("text.cdt")), expected) << c.text;
  }
}

// The image is replaced whole or not at all, and never when it is one of the files to record,
// something other than a tape image, or read-only; each refusal says why and exits 1.
TEST_F(TapeRun, ToolLeavesFilesItMustNotReplaceUnchanged) {
  const std::string program = tokenisedPrint("KEPT");
  struct Case {
    std::vector<std::string> arguments;
    std::string shell;  // run before the tool
    std::string said;
  } cases[] = {
      {{"t.bas", "x.bas"}, "", "t.bas is not a tape image, left unchanged (the first name is the "
                               "tape image to write: vireon-tape OUT.CDT FILE...)"},
      {{"x.bas", "x.bas"}, "", "x.bas is also a FILE to record, left unchanged"},
      {{"link.cdt", "--type", "binary", "old.cdt"}, "", "link.cdt is also a FILE to record"},
      {{"readonly.cdt", "x.bas"}, "", "readonly.cdt: read-only file (no write permission), not written"},
      {{"pipe", "x.bas"}, "", "pipe: a FIFO, not a regular file, not written"},
      {{"new.cdt", "pipe"}, "", "cannot read pipe: a FIFO, not a regular file"},
      {{"new.cdt", "folder"}, "", "cannot read folder: a folder, not a regular file"},
      // A full disc: the file-size limit stops the image part way.
      {{"old.cdt", "--type", "binary", "big.bin"}, "trap '' XFSZ; ulimit -f 2; ",
       "old.cdt: File too large, not written"},
  };
  writeFile("t.bas", program);
  writeFile("x.bas", program);
  writeFile("big.bin", std::string(8192, '\xE5'));
  writeFile("old.cdt", "ZXTape!\x1A\x01\x14");
  writeFile("readonly.cdt", "ZXTape!\x1A\x01\x14");
  std::filesystem::permissions(directory / "readonly.cdt", std::filesystem::perms::owner_read);
  std::filesystem::create_symlink("old.cdt", directory / "link.cdt");
  std::filesystem::create_directory(directory / "folder");
  ASSERT_EQ(mkfifo((directory / "pipe").c_str(), 0644), 0);
  auto state = [&] {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      const std::string name = entry.path().filename().string();
      if (name == "stdout.txt" || name == "stderr.txt") continue;
      all.push_back(name + (entry.is_regular_file() ? "=" + read(name) : ""));
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  const auto before = state();
  for (const Case& c : cases) {
    shellPrefix = c.shell;
    const headless::ToolResult result = tape(c.arguments);
    EXPECT_EQ(result.status, 1) << c.arguments[0] << "\n" << report(result);
    EXPECT_NE(result.err.find("vireon-tape: " + c.said), std::string::npos) << report(result);
    EXPECT_EQ(state(), before) << c.arguments[0];
  }
  shellPrefix = "";
  // Through the link, the image it names is replaced and the link kept.
  const headless::ToolResult made = tape({"link.cdt", "x.bas"});
  EXPECT_EQ(made.status, 0) << report(made);
  EXPECT_TRUE(std::filesystem::is_symlink(directory / "link.cdt"));
  EXPECT_GT(read("old.cdt").size(), 100u);
}

}  // namespace
