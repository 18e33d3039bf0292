// Whole runs replayed frame by frame: the picture, the registers and the RAM at every frame end
// must stay exactly those recorded under tests/shell/frame_hashes/. The workloads press on
// the video's timing: the boot, BASIC changing modes and inks and scrolling, a machine-code
// routine that reprograms the CRTC, the mode and the inks in mid-frame and writes the screen
// around the beam, and a program loaded and run from a disc that also writes to it.
// VIREON_RECORD_FRAME_HASHES=1 records the files anew instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/headless_runner.h"
#include "support/paths.h"
#include "support/workloads.h"

namespace {

namespace fs = std::filesystem;
using headless::splitLines;

// Z80 code laid down byte by byte, with labels and the relative and absolute jumps to them
// filled in at the end.
class Assembly {
 public:
  explicit Assembly(int origin) : origin_(origin) {}

  Assembly& op(std::initializer_list<int> bytes) {
    for (int b : bytes) code_.push_back(static_cast<char>(b));
    return *this;
  }
  Assembly& label(const std::string& name) {
    labels_[name] = static_cast<int>(code_.size());
    return *this;
  }
  // JR, JR NZ, JR NC... (opcode 0x18, 0x20, 0x30...) to a label.
  Assembly& relative(int opcode, const std::string& target) {
    op({opcode, 0});
    relatives_.push_back({static_cast<int>(code_.size()) - 1, target});
    return *this;
  }
  // JP, JP NZ... (opcode 0xC3, 0xC2...) to a label.
  Assembly& absolute(int opcode, const std::string& target) {
    op({opcode, 0, 0});
    absolutes_.push_back({static_cast<int>(code_.size()) - 2, target});
    return *this;
  }

  std::string bytes() {
    for (const auto& [at, target] : relatives_) {
      const int distance = labels_.at(target) - (at + 1);
      EXPECT_TRUE(distance >= -128 && distance <= 127) << target;
      code_[at] = static_cast<char>(distance);
    }
    for (const auto& [at, target] : absolutes_) {
      const int address = origin_ + labels_.at(target);
      code_[at] = static_cast<char>(address & 0xFF);
      code_[at + 1] = static_cast<char>(address >> 8);
    }
    return code_;
  }

 private:
  int origin_;
  std::string code_;
  std::map<std::string, int> labels_;
  std::vector<std::pair<int, std::string>> relatives_;
  std::vector<std::pair<int, std::string>> absolutes_;
};

// OUT (C),C with BC = port.
void outPortValue(Assembly& a, int port) { a.op({0x01, port & 0xFF, port >> 8, 0xED, 0x49}); }

// When the line countdown E reaches `line`, the port-value pairs are sent.
void onLine(Assembly& a, int line, std::initializer_list<int> ports, const std::string& next) {
  a.op({0xFE, line}).relative(0x20, next);  // CP line : JR NZ,next
  for (int port : ports) outPortValue(a, port);
  a.label(next);
}

// Interrupts off and the ROMs paged out; at each vertical sync it waits for the top of the
// picture, then for 150 lines of about 85 us: writes a byte on the line the beam draws and
// on its neighbour (just ahead of or just behind the beam), sets the border and pen 1 to a
// colour of the line, and on chosen lines narrows and widens the display (R1), moves the
// horizontal sync (R2) and switches between modes 0 and 1. The bytes and colours change
// with a frame count, so every frame differs from the one before.
std::string rasterRoutine() {
  Assembly a(0x4000);
  a.op({0xF3});                             // DI
  outPortValue(a, 0x7F8D);                  // mode 1, both ROMs off
  a.op({0xFD, 0x21, 0x00, 0x00});           // LD IY,0: the frame count
  a.label("frame").op({0x06, 0xF5});        // LD B,&F5: the 8255's port B
  a.label("vsync").op({0xED, 0x78, 0x1F});  // IN A,(C) : RRA
  a.relative(0x30, "vsync");                // JR NC,vsync
  a.op({0x01, 0x8A, 0x02});                 // LD BC,650: to the top of the picture
  a.label("wait").op({0x0B, 0x78, 0xB1});   // DEC BC : LD A,B : OR C
  a.relative(0x20, "wait");                 // JR NZ,wait
  a.op({0xFD, 0x23});                       // INC IY
  a.op({0xFD, 0x7D, 0xE6, 0x3F, 0x6F});     // LD A,IYl : AND &3F : LD L,A
  a.op({0x26, 0xC0, 0x1E, 150});            // LD H,&C0 : LD E,150
  a.label("line");
  a.op({0x7B, 0xFD, 0x85, 0x77, 0x57});     // LD A,E : ADD A,IYl : LD (HL),A : LD D,A
  // LD A,H : XOR 8 : LD H,A : LD (HL),D : XOR 8 : LD H,A -- the neighbouring raster line
  a.op({0x7C, 0xEE, 0x08, 0x67, 0x72, 0xEE, 0x08, 0x67});
  a.op({0x7A, 0xE6, 0x1F, 0xF6, 0x40});     // LD A,D : AND &1F : OR &40
  outPortValue(a, 0x7F10);                  // select the border
  a.op({0xED, 0x79});                       // OUT (C),A
  a.op({0x0E, 0x01, 0xED, 0x49});           // LD C,1 : OUT (C),C -- select pen 1
  a.op({0xEE, 0x05, 0xED, 0x79});           // XOR 5 : OUT (C),A
  // The next raster line of the screen at &C000.
  a.op({0x7C, 0xC6, 0x08, 0x67, 0xE6, 0x38});  // LD A,H : ADD A,8 : LD H,A : AND &38
  a.relative(0x20, "sameRow");                 // JR NZ,sameRow
  // LD A,L : ADD A,&50 : LD L,A : LD A,H : ADC A,&C0 : LD H,A
  a.op({0x7D, 0xC6, 0x50, 0x6F, 0x7C, 0xCE, 0xC0, 0x67});
  a.label("sameRow").op({0x7B});            // LD A,E
  onLine(a, 130, {0xBC01, 0xBD20}, "r1");   // R1 = 32
  onLine(a, 60, {0xBC01, 0xBD28}, "r1back");  // R1 = 40
  onLine(a, 100, {0xBC02, 0xBD2F}, "r2");   // R2 = 47
  onLine(a, 40, {0xBC02, 0xBD2E}, "r2back");  // R2 = 46
  onLine(a, 120, {0x7F8C}, "mode0");
  onLine(a, 80, {0x7F8D}, "mode1");
  a.op({0x1D}).absolute(0xC2, "line");      // DEC E : JP NZ,line
  a.absolute(0xC3, "frame");                // JP frame
  return a.bytes();
}

class FrameHashes : public headless::RunnerDirectory {
 protected:
  // Runs the headless runner with --frame-hashes and compares its lines with the recorded
  // file NAME.txt, or records them.
  void replay(const std::string& name, std::vector<std::string> arguments) {
    arguments.push_back("--frame-hashes");
    const headless::ToolResult result = headless(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    const fs::path recorded =
        fs::path(sourceDir()) / "tests" / "shell" / "frame_hashes" / (name + ".txt");
    const char* record = std::getenv("VIREON_RECORD_FRAME_HASHES");
    if (record && std::string(record) == "1") {
      std::ofstream(recorded, std::ios::binary) << result.out;
      return;
    }
    const std::vector<std::string> expected = splitLines(headless::readText(recorded));
    const std::vector<std::string> actual = splitLines(result.out);
    ASSERT_FALSE(expected.empty()) << recorded << " is missing or empty";
    for (size_t k = 0; k < expected.size() && k < actual.size(); ++k) {
      ASSERT_EQ(actual[k], expected[k]) << name << ": first difference at line " << k + 1
                                        << " (frame, picture, registers and RAM)";
    }
    EXPECT_EQ(actual.size(), expected.size()) << name;
  }
};

TEST_F(FrameHashes, BootToTheBasicPrompt) { replay("boot", {"--frames", "150"}); }

TEST_F(FrameHashes, TypedBasicChangesModesAndInksAndScrolls) {
  writeFile("prog.txt", kBasicProgram);
  replay("basic", {"--file", "prog.txt", "--frames", "1300"});
}

TEST_F(FrameHashes, MachineCodeReprogramsTheVideoInMidFrame) {
  writeFile("raster.bin", rasterRoutine());
  ASSERT_EQ(dsk({"new", "raster.dsk"}).status, 0);
  ASSERT_EQ(dsk({"put", "raster.dsk", "raster.bin", "--name", "RASTER.BIN", "--load", "&4000"})
                .status,
            0);
  replay("raster", {"--disk", "raster.dsk", "--run", "raster", "--frames", "300"});
}

TEST_F(FrameHashes, DiscProgramDrawsAndUsesTheDisc) {
  writeFile("demo.bas", kDiscProgram);
  ASSERT_EQ(dsk({"new", "demo.dsk"}).status, 0);
  ASSERT_EQ(dsk({"put", "demo.dsk", "demo.bas", "--name", "DEMO.BAS"}).status, 0);
  replay("disc", {"--disk", "demo.dsk", "--run", "demo", "--frames", "1000"});
}

}  // namespace
