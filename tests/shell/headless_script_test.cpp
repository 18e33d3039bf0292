// Scripted runs of vireon-headless: each command of the script language on small programs
// written here, the exit statuses and their messages, the JSON summary read by Python's json,
// several scripts at once, and the host calls that print and end the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/headless_runner.h"
#include "support/paths.h"

namespace {

namespace fs = std::filesystem;
using headless::hasLine;
using headless::ToolResult;
using headless::report;
using namespace std::string_literals;

// Waits for each key the CPC's matrix reports down, prints its number, waits for it to come
// up and prints that too; a round over the 80 keys takes some 20 frames. The pause first lets the RETURN of RUN come up; "WATCHING" then
// shows that the typing is over.
const char kKeyWatcher[] =
    "10 FOR i=1 TO 300:NEXT:PRINT \"WATCH\";\"ING\"\r"
    "20 FOR k=0 TO 79:IF INKEY(k)>=0 THEN 40\r"
    "30 NEXT:GOTO 20\r"
    "40 PRINT \"KEY\";k\r"
    "50 IF INKEY(k)>=0 THEN 50\r"
    "60 PRINT \"UP\";k:GOTO 20\r"
    "run\r";

// Turns a BASIC program into a script that waits for the firmware's "Ready", types the program and
// goes on with the commands in rest. The \r and quote characters must reach the script as escapes,
// since type takes a text in double quotes on one line: PRINT "A" and a return become PRINT
// \"A\"\r. A backslash in the program is not doubled, so a program that holds one would be read as
// an escape.
std::string basicScript(const std::string& program, const std::string& rest) {
  std::string typed;
  for (char c : program) typed += c == '\r' ? std::string("\\r") : c == '"' ? "\\\"" : std::string(1, c);
  // The comparison is by content, so it holds for the watcher's text wherever it comes from. Its
  // program prints "WATCH";"ING" in two parts so that the typed listing on the screen never holds
  // "WATCHING" itself; the wait therefore ends at the program's output and not at its echo.
  const std::string started = program == kKeyWatcher ? "wait text \"WATCHING\" within 3000\n" : "";
  return "wait text \"Ready\" within 200\ntype \"" + typed + "\"\n" + started + rest;
}

// At &4000: LD A,&55; LD (&4100),A; RET.
const std::string kStoreCode = "\x3E\x55\x32\x00\x41\xC9"s;
// At &4000: LD A,&66; LD (&4101),A; loop: JR loop.
const std::string kLoopCode = "\x3E\x66\x32\x01\x41\x18\xFE";
// At &4000: ED 00 (A = &AA), LD (&4102),A; LD HL,&4010; ED 20 (print); LD A,7; ED 21 (exit);
// at &4010 the text.
std::string reportingCode() {
  // The s suffix keeps the &00 of ED 00, at which a plain C string would end. The code is 14
  // bytes: 2 + 3 + 3 + 2 + 2 + 2.
  std::string code = "\xED\x00\x32\x02\x41\x21\x10\x40\xED\x20\x3E\x07\xED\x21"s;
  // Two NULs pad the 14 bytes to 16, which puts the text at &4010, the address the code loads into
  // HL. Code longer than 16 bytes would be cut here without a word.
  code.resize(0x10, '\0');
  return code + "Z80 SAYS HELLO" + std::string(1, '\0');
}

// Runs one script in the test's own directory. The tests expect status 0 when the script is done,
// 1 for a load file that cannot be read, 2 for a script that is missing or refused, 3 for a
// debugger stop, and 4 for a failed expectation, an expired wait or the frame limit. A Z80 program
// that ends the run gives its own status instead.
class Script : public headless::RunnerDirectory {
 protected:
  // The script always goes into t.script, so messages name it as t.script:LINE, and a second call
  // in the same test replaces the first script. Options in extra follow --script on the command
  // line.
  ToolResult run(const std::string& script, std::vector<std::string> extra = {}) {
    writeFile("t.script", script);
    extra.insert(extra.begin(), {"--script", "t.script"});
    return headless(extra);
  }
};

// A key and the number the watcher program must print for it.
struct KeyCase {
  const char* name;  // as the script names it
  int number;        // the key's number for INKEY
};

class ScriptKeys : public Script, public ::testing::WithParamInterface<KeyCase> {};

// The watcher prints KEY and UP with the number, and BASIC puts a space before a positive number
// or zero, hence "KEY 9" for COPY.
TEST_P(ScriptKeys, PressForFramesIsSeenDownThenUp) {
  const KeyCase key = GetParam();
  const std::string number = std::to_string(key.number);
  // Fifty frames cover more than two of the watcher's rounds of some 20 frames, so the key is met
  // while down wherever the round stands. The wait for UP comes first; the KEY line printed before
  // it is then still on the screen.
  const ToolResult result =
      run(basicScript(kKeyWatcher, "press " + std::string(key.name) +
                                       " for 50\nwait text \"UP " + number + "\" within 200\n" +
                                       "expect text \"KEY " + number + "\"\n"));
  EXPECT_EQ(result.status, 0) << report(result);
}

// INKEY gives -1 for a key that is up and adds 32 for SHIFT and 128 for CONTROL, so the watcher's
// test for 0 or more also catches those two keys themselves. The numbers 0 and 79 are the two ends
// of its loop.
INSTANTIATE_TEST_SUITE_P(
    Names, ScriptKeys,
    ::testing::Values(KeyCase{"COPY", 9}, KeyCase{"KEY_F5", 12}, KeyCase{"F0", 15},
                      KeyCase{"CONTROL", 23}, KeyCase{"SHIFT", 21}, KeyCase{"TAB", 68},
                      KeyCase{"a", 69}, KeyCase{"SPACE", 47}, KeyCase{"UP", 0},
                      KeyCase{"JOY0_FIRE", 76}, KeyCase{"JOY0_LEFT", 74},
                      KeyCase{"JOY1_UP", 48}, KeyCase{"JOY1_FIRE2", 53}, KeyCase{"DEL", 79}),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
      // GoogleTest accepts letters, digits and underscores in these names and wants each one
      // different, so a new key's name must keep to that.
      return std::string(info.param.name);
    });

// A press without "for" leaves the key down until a release. COPY is let go by name and CTRL, a
// second name for key 23, by "release all"; each UP line shows that the program saw the release.
TEST_F(Script, PressHoldsUntilReleasedAndReleaseAllLetsGo) {
  const ToolResult result = run(basicScript(
      kKeyWatcher,
      "press COPY\nwait frames 50\nexpect text \"KEY 9\"\n"
      "release COPY\nwait text \"UP 9\" within 50\n"
      "press CTRL\nwait text \"KEY 23\" within 100\nrelease all\nwait text \"UP 23\" within 50\n"));
  EXPECT_EQ(result.status, 0) << report(result);
  EXPECT_EQ(result.err, "");
}

TEST_F(Script, ExpectationsOnBasicTextAndMemory) {
  // The typed line does not contain 42, so finding it shows that the command ran. The three memory
  // checks are the same one in different notations: &4000, 16384 and 0x4000 are one address, and
  // &5A, 90 and $5a one value.
  const ToolResult result =
      run(basicScript("POKE &4000,&5A:PRINT 6*7\r",
                      "wait text \" 42\"\nexpect text \"42\"\nexpect memory &4000 = &5A\n"
                      "expect memory 16384 = 90\nexpect memory 0x4000 = $5a\n"),
          {"--json"});
  EXPECT_EQ(result.status, 0) << report(result);
}

TEST_F(Script, LoadCallAndWaitForTheAddressAndTheByte) {
  writeFile("store.bin", kStoreCode);
  writeFile("loop.bin", kLoopCode);
  // The store code is LD A at &4000, LD (&4100),A at &4002 and RET at &4005, so the byte is
  // already written when the wait for &4005 ends. The loop code has a relative jump and runs
  // equally well from &4010; its JR then stands at &4010 + 5 = &4015, where the processor stays.
  const ToolResult result = run(
      "wait text \"Ready\" within 200\nload store.bin &4000\ncall &4000\n"
      "wait pc &4005 ram within 2\nexpect memory &4100 = &55\n"
      "load loop.bin &4010\nwait frames 1\njump &4010\nwait memory &4101 = &66 within 2\n"
      "wait pc &4015 within 1\nexpect memory &4101 = &66\n"
      "dump &4000 6 out.bin\nwait frames 20\nexpect text \"Ready\"\n");
  ASSERT_EQ(result.status, 0) << report(result);
  EXPECT_EQ(read("out.bin"), kStoreCode);
}

TEST_F(Script, FirstInstructionIsReachedInRom) {
  // The Z80 starts at &0000 after a reset, so the wait is met before a single frame has passed and
  // the summary counts 0 frames.
  const ToolResult result = run("wait pc &0000 within 1\n", {"--json"});
  EXPECT_EQ(result.status, 0) << report(result);
  EXPECT_NE(result.out.find("\"frames\": 0,"), std::string::npos) << result.out;
}

TEST_F(Script, FramesCountFromPowerOn) {
  const ToolResult waited = run("wait frames 123\n", {"--json"});
  EXPECT_EQ(waited.status, 0) << report(waited);
  // The comma belongs to the search: without it 123 would also match 1230.
  EXPECT_NE(waited.out.find("\"frames\": 123,"), std::string::npos) << waited.out;
  // The frame given to "at" counts from power-on and not from the step before: the run ends at 77,
  // where a relative count would give 20 + 77 = 97.
  const ToolResult at = run("wait frames 20\nat 77 release all\n", {"--json"});
  EXPECT_NE(at.out.find("\"frames\": 77,"), std::string::npos) << at.out;
}

TEST_F(Script, ScreenshotSnapshotAndDumpFiles) {
  const ToolResult result = run(
      "wait text \"Ready\" within 200\nscreenshot shot.bmp\nsave-snapshot end.sna\n"
      "dump &C000 16384 screen.bin\n");
  ASSERT_EQ(result.status, 0) << report(result);
  EXPECT_EQ(read("shot.bmp").substr(0, 2), "BM");
  // A 256-byte header and the 128 KiB of RAM.
  EXPECT_EQ(read("end.sna").size(), 256u + 131072u);
  // RAM address A stands at offset 256 + A of the snapshot, so the screen at &C000 starts at 256 +
  // 0xC000. No wait separates the snapshot from the dump in the script, and the two must agree
  // byte for byte.
  EXPECT_EQ(read("screen.bin"), read("end.sna").substr(256 + 0xC000, 16384));
}

TEST_F(Script, DiscInDriveA) {
  // The disc must exist before the script names it, so a failure here ends the test.
  ASSERT_EQ(dsk({"new", "blank.dsk"}).status, 0);
  const ToolResult result = run(
      "wait text \"Ready\" within 200\ndisc blank.dsk\ntype \"cat\\r\"\n"
      "wait text \"Drive A: user  0\" within 300\n");
  EXPECT_EQ(result.status, 0) << report(result);
}

TEST_F(Script, TapeLoadWaitsForThePromptBeforeTheKey) {
  // At &4000: prints "SCRIPTED TAPE" through TXT OUTPUT, then loops.
  const std::string text = "SCRIPTED TAPE";
  // The loop reads a byte at &4003, leaves for the closing JR at &400D when it is zero, and
  // otherwise calls &BB5A and jumps back. The code is 15 bytes long, so the text follows at &400F,
  // the address loaded into HL; a change in the code's length must be carried into that address.
  const std::string code = std::string("\x21\x0F\x40\x7E\xB7\x28\x06\xCD\x5A\xBB\x23\x18\xF6\x18\xFE", 15) +
                           text + std::string(1, '\0');
  writeFile("code.bin", code);
  // The code's HL address is absolute, so the file has to load at &4000: the 4000 given to --load
  // without a sign must be read as hexadecimal.
  const ToolResult made = runTool("tape", {"--baud", "2000", "code.cdt", "--name", "CODE", "--type",
                                           "binary", "--load", "4000", "--exec", "&4000",
                                           "code.bin"});
  ASSERT_EQ(made.status, 0) << report(made);
  // |tape turns the firmware from disc to tape, and run"" then asks for a key before it starts the
  // motor. A key pressed before the prompt could be lost or taken as typing, so SPACE follows the
  // wait for it.
  const ToolResult result = run(
      "tape code.cdt\nwait text \"Ready\" within 200\ntype \"|tape\\rrun\\\"\\\"\\r\"\n"
      "wait text \"Press PLAY then any key:\" within 300\npress SPACE for 3\n"
      "wait tape stopped within 3000\nwait text \"SCRIPTED TAPE\" within 100\n");
  EXPECT_EQ(result.status, 0) << report(result);
}

TEST_F(Script, FailedExpectationGivesStatus4TheLineAndTheScreen) {
  const ToolResult result = run("wait text \"Ready\" within 200\n# a comment\n\nexpect text \"HELLO\"\n"
                                "expect memory &0000 = &01\n");
  EXPECT_EQ(result.status, 4) << report(result);
  EXPECT_NE(result.err.find("t.script:4: expect text \"HELLO\": not so; the screen shows:"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(hasLine(result.err, "Ready")) << result.err;
}

// A wait that cannot be met, and what the message must say was found instead.
struct TimeoutCase {
  const char* wait;
  const char* seen;  // in the message
};

class ScriptTimeout : public Script, public ::testing::WithParamInterface<TimeoutCase> {};

// The wait is the first step and starts at frame 0, so its limit of 40 is also the frame count of
// the whole run. The screenshot after it must not be taken: a failed wait ends the script.
TEST_P(ScriptTimeout, WaitEndsTheRunWithStatus4) {
  const TimeoutCase c = GetParam();
  const ToolResult result =
      run(std::string(c.wait) + "\nscreenshot never.bmp\n", {"--json"});
  EXPECT_EQ(result.status, 4) << report(result);
  EXPECT_NE(result.err.find(std::string("t.script:1: ") + c.wait + ": not seen within 40 frames"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(c.seen), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("\"frames\": 40,"), std::string::npos) << result.out;
  EXPECT_FALSE(fs::exists(directory / "never.bmp"));
}

// Address &0000 is passed at frame 0 in ROM, so the "ram" case times out only if the wait tells
// ROM from RAM. The tape case shows that a motor which has never run does not count as a stopped
// tape.
INSTANTIATE_TEST_SUITE_P(
    Waits, ScriptTimeout,
    ::testing::Values(TimeoutCase{"wait text \"NEVER\" within 40", "the screen shows:"},
                      TimeoutCase{"wait pc &4321 within 40", "the processor is at &"},
                      // The first instruction, in the lower ROM.
                      TimeoutCase{"wait pc &0000 ram within 40", "the processor is at &"},
                      TimeoutCase{"wait memory &4000 = &77 within 40", "&4000 holds &00"},
                      TimeoutCase{"wait tape stopped within 40", "the motor is off"}));

TEST_F(Script, FrameLimitEndsAnUnfinishedScript) {
  // The wait alone would succeed at frame 100; --frames 30 cuts the run off first, and a script
  // that is not finished counts as failed.
  const ToolResult result = run("wait frames 100\n", {"--frames", "30"});
  EXPECT_EQ(result.status, 4) << report(result);
  EXPECT_NE(result.err.find("limit of 30 frames"), std::string::npos) << result.err;
}

// A line the script reader must refuse, and the end of its message.
struct BadLine {
  const char* line;
  const char* reason;
};

class BadScript : public Script, public ::testing::WithParamInterface<BadLine> {};

TEST_P(BadScript, IsRefusedWithStatus2BeforeTheRun) {
  const BadLine bad = GetParam();
  const ToolResult result = run(std::string("wait frames 1\n") + bad.line + "\n", {"--screenshot", "x.bmp"});
  EXPECT_EQ(result.status, 2) << report(result);
  EXPECT_EQ(result.err, std::string("vireon-headless: t.script:2: ") + bad.line + ": " +
                            bad.reason + "\n");
  EXPECT_FALSE(fs::exists(directory / "x.bmp"));
}

// Among these are values just out of range: &10000 is one past the 16-bit addresses, 256 one past
// a byte, and "for 0" holds a key for no frames at all.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadScript,
    ::testing::Values(BadLine{"jump", "an address"}, BadLine{"fly &4000", "unknown command fly"},
                      BadLine{"press NOKEY", "no key named NOKEY"},
                      BadLine{"press A for 0", "\"for\" takes a number of frames"},
                      BadLine{"type hello", "a text in double quotes"},
                      BadLine{"type \"hello", "a text without its closing quote"},
                      BadLine{"wait pc &10000", "an address"},
                      BadLine{"wait text \"x\" within", "\"within\" and a number of frames"},
                      BadLine{"expect memory &4000 = 256", "ADDR = VALUE, a byte"},
                      BadLine{"at x press A", "\"at\" takes a frame and a command"},
                      BadLine{"dump &4000 10", "ADDR LEN FILE"},
                      BadLine{"load x.bin", "FILE ADDR"}));

TEST_F(Script, MissingScriptAndMissingLoadFile) {
  const ToolResult missing = headless({"--script", "none.script"});
  EXPECT_EQ(missing.status, 2) << report(missing);
  EXPECT_NE(missing.err.find("cannot read the script none.script"), std::string::npos);
  const ToolResult load = run("load none.bin &4000\n");
  // A missing file for "load" is a file error with the script's line, status 1, and not a fault in
  // the script's wording, status 2.
  EXPECT_EQ(load.status, 1) << report(load);
  EXPECT_NE(load.err.find("t.script:1: load none.bin &4000: cannot read none.bin"),
            std::string::npos)
      << load.err;
}

TEST_F(Script, DoOptionsFollowTheScriptFile) {
  writeFile("store.bin", kStoreCode);
  // The --do commands are counted on their own from 1, so the fourth fails as "--do 4" although
  // the script has a line before them. They rely on the script's wait: the load and the call need
  // a started firmware.
  const ToolResult result = run("wait text \"Ready\" within 200\n",
                                {"--do", "load store.bin &4000", "--do", "call &4000", "--do",
                                 "wait memory &4100 = &55 within 5", "--do", "expect text \"nope\""});
  EXPECT_EQ(result.status, 4) << report(result);
  EXPECT_NE(result.err.find("--do 4: expect text \"nope\": not so"), std::string::npos)
      << result.err;
}

// Python's json reads the summary; the checks run there.
TEST_F(Script, JsonSummaryReadsAsJson) {
  // The last expectation fails on purpose and holds an escaped quote, so the summary has both a
  // passed and a failed entry and a command with characters JSON must escape itself.
  const ToolResult result = run(
      "wait text \"Ready\" within 200\nexpect text \"Ready\"\nexpect text \"Tab\\\"le\"\n",
      {"--json"});
  ASSERT_EQ(result.status, 4) << report(result);
  // The summary is the last line of the output; lines a program prints come before it.
  writeFile("summary.json", headless::splitLines(result.out).back());
  // After the C++ and Python escapes the command compared is expect text "Tab\"le", the line as
  // written in the script with its backslash. The bound of 0.8 seconds is 40 frames at 50 per
  // second.
  writeFile("check.py",
            "import json\n"
            "s = json.load(open('summary.json'))\n"
            "assert s['status'] == 4 and s['frames'] > 40, s\n"
            "assert s['emulated_seconds'] > 0.8 and s['host_seconds'] > 0, s\n"
            "e = s['expectations']\n"
            "assert [x['passed'] for x in e] == [True, False], e\n"
            "assert e[1]['where'] == 't.script:3' and e[1]['command'] == 'expect text \"Tab\\\\\"le\"', e\n"
            "assert 'Ready' in e[1]['seen'] and s['failure'].startswith('t.script:3: '), s\n");
  // The check opens summary.json by its bare name, so it runs inside the directory. Its error
  // output goes to py.txt for a failed assertion to show what it found.
  const int status = std::system(("cd " + headless::quoted(directory.string()) +
                                  " && python3 check.py > py.txt 2>&1").c_str());
  EXPECT_EQ(status, 0) << read("py.txt") << result.out;
}

TEST_F(Script, Z80ProgramPrintsAndEndsTheRunWithItsStatus) {
  writeFile("report.bin", reportingCode());
  // The script would go on for 500 frames; the program's exit with 7 in A has to cut that short,
  // which the limit of 100 frames below checks.
  const ToolResult result = run(
      "wait text \"Ready\" within 200\nload report.bin &4000\ncall &4000\nwait frames 500\n",
      {"--json"});
  EXPECT_EQ(result.status, 7) << report(result);
  const std::vector<std::string> lines = headless::splitLines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out;
  EXPECT_EQ(lines[0], "Z80 SAYS HELLO");
  EXPECT_NE(lines[1].find("\"status\": 7,"), std::string::npos) << lines[1];
  const size_t frames = lines[1].find("\"frames\": ");
  ASSERT_NE(frames, std::string::npos) << lines[1];
  // The searched text "frames": with its space is 10 characters long, and stoi stops at the comma
  // after the number.
  EXPECT_LT(std::stoi(lines[1].substr(frames + 10)), 100) << lines[1];

  // The same from --do options alone; ED 00 answered &AA.
  const ToolResult plain = headless({"--do", "wait text \"Ready\" within 200", "--do",
                                     "load report.bin &4000", "--do", "call &4000", "--do",
                                     "wait frames 5", "--save-snapshot", "end.sna"});
  EXPECT_EQ(plain.status, 7) << report(plain);
  // The cast matters where char is signed: 0xAA would otherwise compare as a negative number. The
  // snapshot is written although the program ended the run.
  EXPECT_EQ(static_cast<uint8_t>(read("end.sna")[256 + 0x4102]), 0xAA);
}

// Without the traps the same program is what a plain CPC runs: ED 00, ED 20 and ED 21 change
// nothing: ED 00 gives no answer, nothing is printed and the run lasts its frames.
TEST_F(Script, WithoutHostTrapsTheProgramRunsOnAsOnAPlainCpc) {
  writeConfig("#HOST_TRAPS  0\n");
  writeFile("report.bin", reportingCode());
  // With ED 21 passed over, the processor runs on into the padding and the text as if they were
  // code. What it does there is of no interest, so the checks are the status, the empty output and
  // the byte stored at &4102.
  const ToolResult result = run(
      "wait text \"Ready\" within 200\nload report.bin &4000\ncall &4000\nwait frames 20\n",
      {"--save-snapshot", "end.sna"});
  EXPECT_EQ(result.status, 0) << report(result);
  EXPECT_EQ(result.out, "");
  const std::string snapshot = read("end.sna");
  EXPECT_NE(static_cast<uint8_t>(snapshot[256 + 0x4102]), 0xAA) << "ED 00 answered";
}

// A stop for the debugger ends the run, which then did not do what the script asked: status
// 3 and the place, whatever the step that was waiting.
TEST_F(Script, AStopForTheDebuggerFailsTheScript) {
  writeConfig("#STOP_ON_UNKNOWN  1\n");
  writeFile("stop.bin", "\xED\x22\x18\xFE"s);  // an unassigned opcode, then JR to itself
  // ED 22 takes two bytes at &4000, so the stop is reported at &4002, the next instruction. The
  // wait for &4100 is never met; without the stop it would end with status 4, which is why 3 tells
  // the two apart.
  const ToolResult result = run(
      "wait text \"Ready\" within 200\nload stop.bin &4000\ncall &4000\n"
      "wait pc &4100 within 50\n",
      {"--result-line"});
  EXPECT_EQ(result.status, 3) << report(result);
  EXPECT_NE(result.err.find("the processor stopped at &4002"), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("t.script: fail, status 3"), std::string::npos) << result.out;
}

// Two scripts pass and two fail, and they differ in length, so results printed as they finish
// could come in another order than the arguments.
TEST_F(Script, JobsGiveTheSameLinesAsSingleRuns) {
  writeFile("store.bin", kStoreCode);
  writeFile("a.script", "wait frames 30\n");
  writeFile("b.script", "wait text \"Ready\" within 200\nexpect text \"Absent\"\n");
  writeFile("c.script", "wait text \"Ready\" within 200\nload store.bin &4000\ncall &4000\n"
                        "wait memory &4100 = &55 within 3\n");
  writeFile("d.script", "wait text \"Nothing\" within 60\n");
  const std::vector<std::string> names = {"a.script", "b.script", "c.script", "d.script"};
  std::string single;
  for (const std::string& name : names) {
    const ToolResult one = headless({"--script", name, "--result-line"});
    // splitLines takes the line ends off, so one is put back to match the output of the joint run.
    single += headless::splitLines(one.out).back() + "\n";
    EXPECT_EQ(one.status, name == "a.script" || name == "c.script" ? 0 : 4) << report(one);
  }
  std::vector<std::string> arguments = {"--jobs", "2"};
  for (const std::string& name : names) arguments.insert(arguments.end(), {"--script", name});
  const ToolResult jobs = headless(arguments);
  // One failed script is enough for the joint run to fail, though a.script and c.script pass.
  EXPECT_EQ(jobs.status, 4) << report(jobs);
  EXPECT_EQ(jobs.out, single);
  EXPECT_TRUE(hasLine(jobs.out, "a.script: pass (30 frames)")) << jobs.out;
  EXPECT_NE(jobs.out.find("d.script: fail, status 4 (60 frames): d.script:1:"), std::string::npos)
      << jobs.out;
}

// The README's example, its command and script as written there, on the examples' files.
TEST_F(Script, ReadmeExampleRunsAsWritten) {
  const fs::path source(sourceDir());
  const std::string readme = headless::readText(source / "README.md");
  const std::string script = headless::readText(source / "examples" / "keys.script");
  std::string indented;
  // The README shows the script as a Markdown code block, so each line gets four spaces; empty
  // lines stay bare, as trailing spaces would break the match.
  for (const std::string& line : headless::splitLines(script)) {
    indented += (line.empty() ? "" : "    " + line) + "\n";
  }
  EXPECT_NE(readme.find(indented), std::string::npos) << "the README shows another script";
  const std::string prefix = "    build/bin/vireon-headless ";
  // The search includes the first argument, so another runner command in the README is not taken
  // by mistake; the arguments then start right after the prefix.
  const size_t at = readme.find(prefix + "--file examples/keys.bas");
  ASSERT_NE(at, std::string::npos);
  const size_t start = at + prefix.size();
  std::vector<std::string> arguments;
  // The command is split at white space with no regard for quotes, so the README's example has to
  // stay on one line and without quoted arguments.
  std::stringstream words(readme.substr(start, readme.find('\n', start) - start));
  for (std::string word; words >> word;) arguments.push_back(word);
  fs::create_directory(directory / "examples");
  // The command names its files relative to the run's directory, so they are copied to the same
  // places there.
  for (const char* name : {"keys.bas", "keys.script"}) {
    fs::copy_file(source / "examples" / name, directory / "examples" / name);
  }
  const ToolResult result = headless(arguments);
  EXPECT_EQ(result.status, 0) << report(result);
}

class SelfTest : public Script {
 protected:
  // Builds examples/selftest.lst with examples/listing.py into the run's folder.
  void SetUp() override {
    // The base class goes first, because the binary is written into its directory.
    Script::SetUp();
    const fs::path examples = fs::path(sourceDir()) / "examples";
    const std::string command = "python3 " + headless::quoted((examples / "listing.py").string()) +
                                " " + headless::quoted((examples / "selftest.lst").string()) +
                                " " + headless::quoted((directory / "selftest.bin").string());
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
    // binary.
    ASSERT_EQ(std::system(command.c_str()), 0);
    script = headless::readText(examples / "selftest.script");
  }
  std::string script;
};

// The program ends with the key's character less 0x20, and a space is 0x20, so SPACE gives status
// 0.
TEST_F(SelfTest, EndsTheRunWithStatus0ForSpace) {
  const ToolResult result = run(script);
  EXPECT_EQ(result.status, 0) << report(result);
  EXPECT_EQ(result.out, "SELFTEST GOT A KEY\n");
  EXPECT_EQ(read("selftest.bin").size(), 0x2Au);
}

TEST_F(SelfTest, AnotherKeyGivesItsOwnStatus) {
  const size_t at = script.find("press SPACE");
  ASSERT_NE(at, std::string::npos);
  // X types "x", 0x78; the program ends with 0x78 - 0x20.
  const ToolResult result = run(script.replace(at, 11, "press X"));
  EXPECT_EQ(result.status, 0x58) << report(result);
  EXPECT_EQ(result.out, "SELFTEST GOT A KEY\n");
}

}  // namespace
