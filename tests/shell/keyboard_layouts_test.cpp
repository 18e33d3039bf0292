// The typing follows the keyboard of the machine being run: the French ROMs have an AZERTY
// keyboard, the English ones a QWERTY keyboard, and "#CPC_KEYBOARD" names it when the ROMs
// cannot. Each run types through the real firmware and reads the CPC's screen back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/headless_runner.h"

namespace {

using headless::RunnerDirectory;
using headless::ToolResult;

struct Machine {
  const char* name;
  const char* lowerRom;
  const char* basicRom;
  // The printable characters (0x20..0x7E) its keyboard has no key for.
  const char* missing;
};

// The French keyboard has no "`": the typing gives it the neighbour key of "^", so it is
// left out of what is read back.
const Machine kMachines[] = {
    {"English", "os6128uk.rom", "basic11uk.rom", ""},
    {"French", "os6128fr.rom", "basic11fr.rom", "`"},
    {"Spanish", "os6128es.rom", "basic11es.rom", ""},
};

std::string printableCharacters(const std::string& missing) {
  std::string text;
  for (char c = 0x20; c < 0x7F; ++c) {
    if (missing.find(c) == std::string::npos) text += c;
  }
  return text;
}

class KeyboardLayouts : public RunnerDirectory {
 protected:
  void useMachine(const Machine& machine, const std::string& extraLines) {
    const std::string roms = directory.string() + "/roms/";
    std::ofstream(directory / "CONFIG.CPC")
        << "#ROM_INF  " << roms << machine.lowerRom << "\n#ROM_EXT0  " << roms
        << machine.basicRom << "\n#ROM_EXT7  " << roms << "amsdos.rom\n#ROM_MULTI  " << roms
        << "mf2.rom\n" << extraLines;
  }

  // The screen's rows from the one after the first "Ready" up to the next message, joined:
  // the typed line as the firmware echoed it, however many rows it took.
  static std::string echoedLine(const std::string& screen) {
    const std::vector<std::string> rows = headless::splitLines(screen);
    std::string line;
    size_t row = 0;
    while (row < rows.size() && rows[row] != "Ready") ++row;
    for (++row; row < rows.size() && rows[row] != "Syntax error" && rows[row] != "Ready"; ++row) {
      line += rows[row];
    }
    return line;
  }
};

// Both keyboard modes: the -cmd text goes through the machine's table either way.
TEST_F(KeyboardLayouts, CommandTextReachesBasicOnEitherMachineInEitherMode) {
  for (const Machine& machine : kMachines) {
    for (const char* mode : {"0", "1"}) {
      const std::string context = std::string(machine.name) + " mode " + mode;
      useMachine(machine, std::string("#KEYBOARD_MODE  ") + mode + "\n");
      const ToolResult sum =
          headless({"--cmd", "print \"azqwm\";1+2*3", "--frames", "400", "--screen-text"});
      EXPECT_EQ(sum.status, 0) << context << sum.err;
      EXPECT_TRUE(headless::hasLine(sum.out, "print \"azqwm\";1+2*3")) << context << sum.out;
      EXPECT_TRUE(headless::hasLine(sum.out, "azqwm 7")) << context << sum.out;

      const std::string typed = printableCharacters(machine.missing);
      const ToolResult all = headless({"--cmd", typed, "--frames", "900", "--screen-text"});
      EXPECT_EQ(all.status, 0) << context << all.err;
      EXPECT_EQ(echoedLine(all.out), typed) << context << all.out;
    }
  }
}

// A character the English keyboard has no key for is left out, not typed as another one.
TEST_F(KeyboardLayouts, ACharacterTheEnglishKeyboardLacksIsLeftOut) {
  useMachine(kMachines[0], "");
  const ToolResult result =
      headless({"--cmd", "a\xC3\xA9" "b", "--frames", "300", "--screen-text"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(echoedLine(result.out), "ab") << result.out;
}

// -run on the English machine loads and runs a program from the disc.
TEST_F(KeyboardLayouts, RunStartsAProgramOnTheEnglishMachine) {
  useMachine(kMachines[0], "");
  writeFile("hello.bas", "10 PRINT \"Hello from the disc\"\n");
  ASSERT_EQ(dsk({"new", "hello.dsk"}).status, 0);
  ASSERT_EQ(dsk({"put", "hello.dsk", "hello.bas", "--name", "HELLO.BAS"}).status, 0);
  const ToolResult result =
      headless({"--disk", "hello.dsk", "--run", "hello", "--frames", "600", "--screen-text"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(headless::hasLine(result.out, "run\"HELLO")) << result.out;
  EXPECT_TRUE(headless::hasLine(result.out, "Hello from the disc")) << result.out;
}

// "#CPC_KEYBOARD" wins over the ROMs: the French keyboard's table on English ROMs types a
// QWERTY machine's keys at AZERTY places, so "a" arrives as "q"; the Spanish one types "*"
// and "+" with SHIFT on the keys where the English keyboard has "{" and "}".
TEST_F(KeyboardLayouts, TheSettingNamesTheKeyboardOverTheRoms) {
  struct Case {
    const char* setting;
    const char* typed;
    const char* echoed;
  };
  const Case cases[] = {{"#CPC_KEYBOARD  FR\n", "azqw", "qwaz"},
                        {"#CPC_KEYBOARD  UK\n", "azqw", "azqw"},
                        {"#CPC_KEYBOARD  ES\n", "a*+", "a{}"}};
  for (const Case& c : cases) {
    useMachine(kMachines[0], c.setting);
    const ToolResult result = headless({"--cmd", c.typed, "--frames", "300", "--screen-text"});
    EXPECT_EQ(result.status, 0) << c.setting << result.err;
    EXPECT_EQ(echoedLine(result.out), c.echoed) << c.setting << result.out;
  }
}

// An unknown value is named in the message, and the ROMs then decide.
TEST_F(KeyboardLayouts, AnUnknownKeyboardIsReported) {
  useMachine(kMachines[0], "#CPC_KEYBOARD  XX\n");
  const ToolResult result = headless({"--cmd", "azqw", "--frames", "300", "--screen-text"});
  EXPECT_NE(result.err.find("Valeur XX inconnue pour #CPC_KEYBOARD (FR, UK, ES)"), std::string::npos)
      << result.err;
  EXPECT_EQ(echoedLine(result.out), "azqw") << result.out;
}

// The headless script's "type" goes through the same table.
TEST_F(KeyboardLayouts, AScriptTypesWithTheMachinesKeyboard) {
  useMachine(kMachines[0], "");
  writeFile("typing.script", "wait frames 60\ntype \"print \\\"A\\\"+\\\"B\\\"\\r\"\nwait frames 200\n");
  const ToolResult result = headless({"--script", "typing.script", "--screen-text"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(headless::hasLine(result.out, "AB")) << result.out;
}

}  // namespace
