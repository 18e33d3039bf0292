// The CRTC types end to end: a program loaded by the real firmware and AMSDOS in
// vireon-headless reads the CRTC back and times its vertical sync, as software that tells the
// chips apart does.
#include <sstream>
#include <string>
#include <vector>

#include "support/headless_runner.h"

namespace {

using headless::splitLines;
using headless::ToolResult;

// At &4000, with the interrupts off: R12 and R31 as read through &BFxx, the status at &BExx
// during a vertical sync, just after it and about 100 lines later in the displayed rows, then
// the vertical sync's length in lines with the firmware's R3 (&8E) and with R3 = &0E, into
// &5000-&5006. The length is counted by polling the 8255's port B once a line: the loop from
// m1 takes 64 microseconds.
const std::vector<unsigned char> kProgram = {
    0xF3,                          // 4000 DI
    0x01, 0x0C, 0xBC,              // 4001 LD BC,&BC0C
    0xED, 0x49,                    // 4004 OUT (C),C      select R12
    0x06, 0xBF,                    // 4006 LD B,&BF
    0xED, 0x78,                    // 4008 IN A,(C)
    0x32, 0x00, 0x50,              // 400A LD (&5000),A
    0x01, 0x1F, 0xBC,              // 400D LD BC,&BC1F
    0xED, 0x49,                    // 4010 OUT (C),C      select R31
    0x06, 0xBF,                    // 4012 LD B,&BF
    0xED, 0x78,                    // 4014 IN A,(C)
    0x32, 0x01, 0x50,              // 4016 LD (&5001),A
    0xCD, 0x60, 0x40,              // 4019 CALL vsyncStart
    0x06, 0xBE,                    // 401C LD B,&BE
    0xED, 0x78,                    // 401E IN A,(C)       status in the vertical sync
    0x32, 0x02, 0x50,              // 4020 LD (&5002),A
    0xCD, 0x69, 0x40,              // 4023 CALL vsyncEnd
    0x06, 0xBE,                    // 4026 LD B,&BE
    0xED, 0x78,                    // 4028 IN A,(C)       status just after it
    0x32, 0x03, 0x50,              // 402A LD (&5003),A
    0x21, 0x93, 0x03,              // 402D LD HL,915      about 100 lines
    0x2B,                          // 4030 delay: DEC HL
    0x7C,                          // 4031 LD A,H
    0xB5,                          // 4032 OR L
    0x20, 0xFB,                    // 4033 JR NZ,delay
    0x06, 0xBE,                    // 4035 LD B,&BE
    0xED, 0x78,                    // 4037 IN A,(C)       status in the displayed rows
    0x32, 0x04, 0x50,              // 4039 LD (&5004),A
    0xCD, 0x71, 0x40,              // 403C CALL measure   with the firmware's R3
    0x7B,                          // 403F LD A,E
    0x32, 0x05, 0x50,              // 4040 LD (&5005),A
    0x01, 0x03, 0xBC,              // 4043 LD BC,&BC03
    0xED, 0x49,                    // 4046 OUT (C),C
    0x01, 0x0E, 0xBD,              // 4048 LD BC,&BD0E
    0xED, 0x49,                    // 404B OUT (C),C      R3 = &0E
    0xCD, 0x71, 0x40,              // 404D CALL measure
    0x7B,                          // 4050 LD A,E
    0x32, 0x06, 0x50,              // 4051 LD (&5006),A
    0x01, 0x03, 0xBC,              // 4054 LD BC,&BC03
    0xED, 0x49,                    // 4057 OUT (C),C
    0x01, 0x8E, 0xBD,              // 4059 LD BC,&BD8E
    0xED, 0x49,                    // 405C OUT (C),C      R3 = &8E again
    0xFB,                          // 405E EI
    0xC9,                          // 405F RET
    0xCD, 0x69, 0x40,              // 4060 vsyncStart: CALL vsyncEnd
    0xED, 0x78,                    // 4063 w2: IN A,(C)
    0x1F,                          // 4065 RRA
    0x30, 0xFB,                    // 4066 JR NC,w2
    0xC9,                          // 4068 RET
    0x06, 0xF5,                    // 4069 vsyncEnd: LD B,&F5
    0xED, 0x78,                    // 406B w1: IN A,(C)
    0x1F,                          // 406D RRA
    0x38, 0xFB,                    // 406E JR C,w1
    0xC9,                          // 4070 RET
    0xCD, 0x60, 0x40,              // 4071 measure: CALL vsyncStart
    0x1E, 0xFF,                    // 4074 LD E,&FF       the poll that ends it counts too
    0xED, 0x78,                    // 4076 m1: IN A,(C)   4
    0x1C,                          // 4078 INC E         1
    0x16, 0x0D,                    // 4079 LD D,13       2
    0x15,                          // 407B m2: DEC D      1
    0x20, 0xFD,                    // 407C JR NZ,m2      3, 2 the last time
    0x00,                          // 407E NOP
    0x00,                          // 407F NOP
    0x1F,                          // 4080 RRA           1
    0x38, 0xF3,                    // 4081 JR C,m1       3
    0xC9,                          // 4083 RET
};

// MODE 2 puts the screen back at &C000 (R12 = &30) and leaves the whole line for the answers.
constexpr char kBasic[] =
    "10 MODE 2:MEMORY &3FFF:LOAD\"CRTC.BIN\",&4000:CALL &4000\r\n"
    "20 PRINT \"CRTC:\";:FOR i=0 TO 6:PRINT PEEK(&5000+i);:NEXT:PRINT\r\n";

struct Answers {
  int r12, r31;
  int statusInVsync, statusAfterVsync, statusInDisplay;
  int vsyncLines8E, vsyncLines0E;
};

constexpr Answers kFirstModel = {0x30, 0xFF, 0x20, 0, 0, 8, 1};
constexpr Answers kHd6845s = {0x30, 0, 0xFF, 0xFF, 0xFF, 8, 16};
constexpr Answers kUm6845r = {0, 0xFF, 0x20, 0x20, 0, 16, 16};

class CrtcTypeRun : public headless::RunnerDirectory {
 protected:
  void SetUp() override {
    RunnerDirectory::SetUp();
    ASSERT_EQ(dsk({"new", "crtc.dsk"}).status, 0);
    writeFile("crtc.bin", std::string(kProgram.begin(), kProgram.end()));
    writeFile("crtc.bas", kBasic);
    ASSERT_EQ(dsk({"put", "crtc.dsk", "crtc.bin", "--load", "&4000"}).status, 0);
    ASSERT_EQ(dsk({"put", "crtc.dsk", "crtc.bas"}).status, 0);
  }

  // Runs the program with the settings lines and options given; the answers it printed.
  std::vector<int> answers(const std::string& settingLines, std::vector<std::string> options) {
    writeConfig(settingLines);
    options.insert(options.end(), {"--disk", "crtc.dsk", "--run", "crtc", "--frames", "600",
                                   "--screen-text"});
    const ToolResult result = headless(options);
    EXPECT_EQ(result.status, 0) << result.err;
    for (const std::string& line : splitLines(result.out)) {
      if (line.rfind("CRTC:", 0) != 0) continue;
      std::istringstream numbers(line.substr(5));
      std::vector<int> values;
      for (int value; numbers >> value;) values.push_back(value);
      return values;
    }
    ADD_FAILURE() << "no answers on the screen:\n" << result.out;
    return {};
  }

  static std::vector<int> expected(const Answers& a) {
    return {a.r12, a.r31, a.statusInVsync, a.statusAfterVsync, a.statusInDisplay,
            a.vsyncLines8E, a.vsyncLines0E};
  }
};

TEST_F(CrtcTypeRun, Type1FromTheSettingsFile) {
  EXPECT_EQ(answers("#CRTC_TYPE  1\n", {}), expected(kUm6845r));
}

TEST_F(CrtcTypeRun, Type0FromTheSettingsFile) {
  EXPECT_EQ(answers("#CRTC_TYPE  0\n", {}), expected(kHd6845s));
}

TEST_F(CrtcTypeRun, WithoutATypeTheFirstModel) {
  EXPECT_EQ(answers("", {}), expected(kFirstModel));
}

// The command line comes after the settings file and wins over it.
TEST_F(CrtcTypeRun, CommandLineChoosesTheType) {
  EXPECT_EQ(answers("#CRTC_TYPE  0\n", {"--crtc", "1"}), expected(kUm6845r));
  EXPECT_EQ(answers("", {"--crtc", "0"}), expected(kHd6845s));
}

TEST_F(CrtcTypeRun, CommandLineRefusesOtherTypes) {
  for (const char* type : {"2", "x", "01", ""}) {
    const ToolResult result = headless({"--crtc", type, "--frames", "1"});
    EXPECT_EQ(result.status, 2) << type;
    EXPECT_NE(result.err.find("CRTC type 0 or 1"), std::string::npos) << result.err;
  }
}

}  // namespace
