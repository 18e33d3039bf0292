/*
 * Checks how the lines of a configuration file become settings, machine state and messages to the
 * user. Most tests write a short text to a temporary file, read it with readConfiguration, hand
 * the result to the machine with copySettingsToDevices, then compare fields with a table of
 * expected values. Messages are caught by a function put in the platform's place for showing
 * errors. A reading changes little beyond what the file names, so the tables usually put the
 * defaults back before each row. The platform and the language are shared by the whole process and
 * are restored after each test.
 */
#include "shell/settings.h"
#include "support/power_on.h"

#include <array>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "disc/disc.h"
#include "hostio/platform.h"
#include "shell/input_files.h"
#include "shell/session.h"
#include "ui/status_line.h"
#include "ui/texts.h"
#include "video/crtc.h"

namespace fs = std::filesystem;

namespace {

// The joystick map as the program starts, before any file changed it.
const std::array<KeyPosition, 14> kDefaultJoystickMap = Settings{}.joystickKeys;

// Kept outside the fixture because recordError is a plain function with no fixture to reach.
// Messages add up until a test clears the list.
std::vector<std::string> shownErrors;
void recordError(const char* text) { shownErrors.emplace_back(text); }

// Gives each test a fresh session and a folder of its own, with short names bound to the parts of
// the settings and the machine it checks.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied before showError is replaced, so TearDown can give back the functions that were
    // there.
    savedPlatform = platform;
    powerOnForTest(*session);
    shownErrors.clear();
    platform.showError = recordError;
    // The process number keeps test programs running at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("vireon_settings_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    platform = savedPlatform;
    // The language is not part of the session, so a test that chose English would otherwise change
    // the messages expected by the next one.
    setLanguage(Language::french);
    fs::remove_all(dir);
  }

  // Writes the bytes exactly as given and reads them as the settings file.
  // Read as start-up reads it: the settings, then the machine takes them.
  int readText(const std::string& text) {
    const fs::path path = dir / "CONFIG.CPC";
    // Binary mode keeps "\r\n" and odd bytes as written. The stream is a temporary, destroyed at
    // the end of this statement, so the file is flushed and closed before it is read.
    std::ofstream(path, std::ios::binary) << text;
    const int read = readConfiguration(settings, path.c_str());
    // Done even when the reading returned 0; the caller checks the returned value, 1 for a file
    // that was read.
    copySettingsToDevices(cpc, settings);
    return read;
  }

  std::unique_ptr<Session> session = std::make_unique<Session>();
  Cpc& cpc = session->machine;
  // These references stay valid when a test assigns Settings{} to settings, because the object is
  // overwritten in place.
  Settings& settings = session->settings;
  std::array<KeyPosition, 14>& JoystickKeyMap = settings.joystickKeys;
  Crtc& crtc = cpc.crtc;
  int& singleSidedDrives = cpc.singleSidedDrives;
  Platform savedPlatform{};
  fs::path dir;
};

// Makes a line fill the 79 characters that are kept, so anything appended before a newline falls
// in the part to be skipped. A longer text would be cut by resize.
std::string padTo79(std::string text) {
  text.resize(79, ' ');
  return text;
}

TEST_F(SettingsTest, OneLineChangesOnlyItsFieldAndEveryDefaultHolds) {
  ASSERT_EQ(readText("#FRAMESKIP = 2\n"), 1);
  Settings expected{};
  expected.frameSkip = 2;
  // Comparing the bytes of the whole structure catches a change to a setting that no line below
  // names.
  EXPECT_EQ(std::memcmp(&settings, &expected, sizeof settings), 0);
  EXPECT_EQ(settings.multifaceEnabled, 1);
  EXPECT_EQ(settings.wavOutputRate, 11025);
  for (int entry = 0; entry < 7; ++entry) {
    EXPECT_EQ(JoystickKeyMap[entry].line, 9) << entry;
    // A key is the one cleared bit of its matrix line: entry 2 gives 0xFF & ~4 = 0xFB.
    EXPECT_EQ(JoystickKeyMap[entry].mask, 0xFF & ~(1 << entry)) << entry;
  }
  for (int entry = 7; entry < 14; ++entry) {
    EXPECT_EQ(JoystickKeyMap[entry].line, 15) << entry;
    EXPECT_EQ(JoystickKeyMap[entry].mask, 0xFF) << entry;
  }
}

// The pointer to member lets one table check any int field of the settings.
struct NumberCase {
  const char* text;
  int Settings::*field;
  int expected;
};

// The value begins two characters after the keyword, whatever those two are. It is read as a
// number after leading blanks and up to the first character that cannot belong to it; too large a
// number stops at 2147483647. A value starting with capital ON counts as 1, and the last of
// repeated lines wins. A keyword must start the line exactly, but a longer word beginning with it
// is accepted. Rows that set another field show a default, such as 100 for the speed.
TEST_F(SettingsTest, NumberValues) {
  const NumberCase cases[] = {
      {"#FRAMESKIP = 2\n", &Settings::frameSkip, 2},
      {"#FRAMESKIP 2\n", &Settings::frameSkip, 0},  // the field starts after the 2
      {"#FRAMESKIP  2\n", &Settings::frameSkip, 2},
      {"#FRAMESKIP::7", &Settings::frameSkip, 7},  // any two characters, no line end
      {"#FRAMESKIP  2\n#FRAMESKIP  3\n", &Settings::frameSkip, 3},
      {"#MULTIFACE: ON\n", &Settings::multifaceEnabled, 1},
      {"#MULTIFACE: OFF\n", &Settings::multifaceEnabled, 0},
      {"#MULTIFACE: on\n", &Settings::multifaceEnabled, 0},
      {"#RESO_X  ONE\n", &Settings::resolutionX, 1},
      {"#FREQ_WAV_OUT  22050\r\n", &Settings::wavOutputRate, 22050},
      {"#FREQ_WAV_OUT  \t-5x\n", &Settings::wavOutputRate, -5},
      {"#FREQ_WAV_OUT  99999999999\n", &Settings::wavOutputRate, 2147483647},
      {"#FREQ_WAV_OUT\n", &Settings::wavOutputRate, 0},  // too short: empty value
      {"#FREQ_WAV_OUT ", &Settings::wavOutputRate, 0},
      {"#FREQ_WAV_OUT", &Settings::wavOutputRate, 0},
      {" #FRAMESKIP  2\n", &Settings::frameSkip, 0},
      {"FRAMESKIP  2\n", &Settings::frameSkip, 0},
      {"#FRAMESKIPPED  2\n", &Settings::frameSkip, 0},  // the value field is "D  2"
      {"#FRAMESKIX  2\n", &Settings::frameSkip, 0},
      {"#SMALL_SCREEN  1\n", &Settings::smallScreen, 1},
      {"#DOUBLE_LINES  1\n", &Settings::doubleLines, 1},
      {"#BORDERLESS  1\n", &Settings::borderless, 1},
      {"#RESO_X  800\n", &Settings::resolutionX, 800},
      {"#RESO_Y  600\n", &Settings::resolutionY, 600},
      {"#USE_PRINTER  ON\n", &Settings::printerEnabled, 1},
      {"#USE_SOUND_CAS  1\n", &Settings::tapeSoundEnabled, 1},
      {"#USE_512KO  1\n", &Settings::ramExpansion, 1},
      {"#USE_PC_VBL  1\n", &Settings::useMonitorVbl, 1},
      {"#KEYBOARD_MODE  1\n", &Settings::keyboardMode, 1},
      {"#SINGLE_SIDED  1\n", &Settings::singleSided, 1},
      {"#CRTC_TYPE  1\n", &Settings::crtcType, 1},
      {"#CRTC_TYPE  0\n", &Settings::crtcType, 0},
      {"#FRAMESKIP  2\n", &Settings::crtcType, -1},
      {"#SPEED  250\n", &Settings::speed, 250},
      {"#SPEED  10\n", &Settings::speed, 10},
      {"#SPEED  1000\n", &Settings::speed, 1000},
      {"#FRAMESKIP  2\n", &Settings::speed, 100},
      {"#TAPE_TURBO  0\n", &Settings::tapeTurbo, 0},
      {"#TAPE_TURBO  1\n", &Settings::tapeTurbo, 1},
      {"#FRAMESKIP  2\n", &Settings::tapeTurbo, 1},
  };
  for (const NumberCase& c : cases) {
    // Without this the 3 set by the repeated #FRAMESKIP lines would still be there for the row
    // with a leading space, which expects the default 0.
    settings = Settings{};
    ASSERT_EQ(readText(c.text), 1);
    EXPECT_EQ(settings.*c.field, c.expected) << '"' << c.text << '"';
  }
}

// Without the line the CRTC keeps its first model; a number other than 0 or 1 as well.
TEST_F(SettingsTest, CrtcTypeReachesTheCrtc) {
  const std::pair<const char*, int> cases[] = {
      {"#CRTC_TYPE  1\n", kCrtcType1},
      {"#CRTC_TYPE  0\n", kCrtcType0},
      {"#CRTC_TYPE  2\n", kCrtcTypeDefault},
      {"#FRAMESKIP  0\n", kCrtcTypeDefault},
  };
  for (const auto& [text, type] : cases) {
    settings = Settings{};
    // The starting type differs from the expected one in every row, so a pass means the reading
    // set it, including the rows that fall back to the default.
    setCrtcType(cpc, type == kCrtcType1 ? kCrtcType0 : kCrtcType1);  // another type before
    ASSERT_EQ(readText(text), 1);
    EXPECT_EQ(crtc.crtcType, type) << text;
  }
}

TEST_F(SettingsTest, SingleSidedReachesTheDrives) {
  ASSERT_EQ(readText("#SINGLE_SIDED  1\n"), 1);
  EXPECT_EQ(singleSidedDrives, 1);
  // The second reading shows that the file can also switch the option back off in a machine that
  // has it on.
  ASSERT_EQ(readText("#SINGLE_SIDED  0\n"), 1);
  EXPECT_EQ(singleSidedDrives, 0);
}

// The text is a std::string because some rows join padded pieces; the field is a pointer to one of
// the fixed-size character arrays.
struct TextCase {
  std::string text;
  char (Settings::*field)[kTextSize];
  std::string expected;
};

// Blanks before a value are dropped and those after it are kept. The value ends at a control
// character such as a tab or carriage return, or at a byte of 0x80 or above, while 0x7F is still
// accepted. A keyword with nothing after it empties the field.
TEST_F(SettingsTest, TextValues) {
  // In the long rows the keyword and its two separators use up part of the 79 characters:
  // "#ROM_INF  " takes 10 and leaves 69 for the value, padding included. The row of 1000 dashes
  // shows that skipping goes on to the newline, however far away. The literal holding \x7F is
  // split because the b after it would be taken as another hexadecimal digit.
  const TextCase cases[] = {
      {"#ROM_INF  roms/os6128fr.rom\n", &Settings::lowerRomPath, "roms/os6128fr.rom"},
      {"#ROM_INF  x.rom\n#ROM_INF\n", &Settings::lowerRomPath, ""},
      {"#ROM_MULTI    mf2.rom\r\n", &Settings::multifaceRomPath, "mf2.rom"},
      {"#DIR_SNAP  snaps  \n", &Settings::snapshotDir, "snaps  "},
      {"#DIR_TAPE  tap\xE9s\\old\n", &Settings::tapeDir, "tap"},
      {"#DIR_DISC  a\tb\n", &Settings::discDir, "a"},
      {"#DIR_DISC  a~\x7F" "b", &Settings::discDir, "a~\x7F" "b"},
      {"#DIR_EMU_DISC  C:\\CPC\\PC DRIVE\n", &Settings::pcDriveDir, "C:\\CPC\\PC DRIVE"},
      {"#DIR_AVI_FILE  avi\n", &Settings::aviDir, "avi"},
      {"#DIR_YM_FILE  ym\n", &Settings::ymDir, "ym"},
      // A line longer than 79 characters keeps its first 79; the rest is skipped, never read
      // as a line of its own.
      {padTo79("#ROM_INF  a.rom") + "#ROM_MULTI  m.rom\n", &Settings::multifaceRomPath, ""},
      {padTo79("#ROM_INF  a.rom") + "#ROM_MULTI  m.rom\n", &Settings::lowerRomPath,
       padTo79("a.rom").substr(0, 79 - 10)},
      {padTo79("#DIR_SNAP  s") + "#DIR_TAPE  t\n", &Settings::snapshotDir,
       padTo79("s").substr(0, 79 - 11)},
      {padTo79("#DIR_SNAP  s") + "#DIR_TAPE  t\n", &Settings::tapeDir, ""},
      {padTo79("# comment") + "DIR_TAPE  t\n", &Settings::tapeDir, ""},
      {padTo79("# comment") + "#ROM_INF  junk.rom\n#ROM_INF  os.rom\n", &Settings::lowerRomPath,
       "os.rom"},
      {padTo79("#DIR_SNAP  s") + "\n#DIR_TAPE  t\n", &Settings::tapeDir, "t"},
      {std::string(1000, '-') + "\n#DIR_TAPE  t\n", &Settings::tapeDir, "t"},
  };
  for (const TextCase& c : cases) {
    settings = Settings{};
    ASSERT_EQ(readText(c.text), 1);
    EXPECT_EQ(std::string(settings.*c.field), c.expected) << '"' << c.text << '"';
  }
}

// A named model fills the ROM names the file leaves out with its own; without a named model,
// or where the file names one, the file's name stands.
struct ModelRomCase {
  const char* text;
  CpcModel model;
  int discInterface;
  const char* lower;
  const char* basic;
  const char* slot7;
};

// A 464 has no disc interface unless the file asks for one, so its slot 7 stays empty; a 664 has
// one even when the file says 0. The 664 takes the same ROMs while the language is French, whereas
// the 464 follows the language.
TEST_F(SettingsTest, ANamedModelTakesItsOwnRomsWhereTheFileNamesNone) {
  // The row after the English one expects French ROMs again, so the names must follow the settings
  // of the present reading, not those of the row before.
  const ModelRomCase cases[] = {
      {"#FRAMESKIP  0\n", CpcModel::cpc6128, 1, "", "", ""},
      {"#CPC_MODEL  6128\n", CpcModel::cpc6128, 1, "roms/os6128fr.rom", "roms/basic11fr.rom",
       "roms/amsdos.rom"},
      {"#CPC_MODEL  464\n", CpcModel::cpc464, 0, "roms/os464fr.rom", "roms/basic10fr.rom", ""},
      {"#CPC_MODEL  464\n#LANGUAGE  EN\n", CpcModel::cpc464, 0, "roms/os464uk.rom",
       "roms/basic10uk.rom", ""},
      {"#CPC_MODEL  464\n#DISC_INTERFACE  1\n", CpcModel::cpc464, 1, "roms/os464fr.rom",
       "roms/basic10fr.rom", "roms/amsdos.rom"},
      {"#CPC_MODEL  664\n", CpcModel::cpc664, 1, "roms/os664uk.rom", "roms/basic664uk.rom",
       "roms/amsdos.rom"},
      {"#CPC_MODEL  664\n#DISC_INTERFACE  0\n", CpcModel::cpc664, 1, "roms/os664uk.rom",
       "roms/basic664uk.rom", "roms/amsdos.rom"},
      {"#CPC_MODEL  464\n#ROM_INF  my464.rom\n#ROM_EXT7  maxam.rom\n", CpcModel::cpc464, 0,
       "my464.rom", "roms/basic10fr.rom", "maxam.rom"},
      {"#CPC_MODEL  6128\n#ROM_EXT0  basic.rom\n", CpcModel::cpc6128, 1, "roms/os6128fr.rom",
       "basic.rom", "roms/amsdos.rom"},
  };
  for (const ModelRomCase& c : cases) {
    // Adds the row's text to any failure below, since the comparisons themselves do not say which
    // row they belong to.
    SCOPED_TRACE(c.text);
    settings = Settings{};
    ASSERT_EQ(readText(c.text), 1);
    EXPECT_EQ(std::string(settings.lowerRomPath), c.lower);
    EXPECT_EQ(std::string(settings.upperRomPaths[0]), c.basic);
    EXPECT_EQ(std::string(settings.upperRomPaths[7]), c.slot7);
    // The model is checked twice: as worked out from the settings, and as the machine received it.
    EXPECT_EQ(machineConfig(settings).model, c.model);
    EXPECT_EQ(cpc.model, c.model);
    EXPECT_EQ(cpc.discInterface, c.discInterface);
  }
  EXPECT_TRUE(shownErrors.empty());
}

// A bad value does not make the reading fail: it returns 1, and the model stays 0, as if none had
// been named.
TEST_F(SettingsTest, AnUnknownModelIsShownAndLeavesTheMachineA6128) {
  ASSERT_EQ(readText("#CPC_MODEL  6129\n"), 1);
  EXPECT_EQ(shownErrors, std::vector<std::string>{"Valeur 6129 inconnue pour #CPC_MODEL (464, 664, 6128)"});
  EXPECT_EQ(settings.cpcModel, 0);
  EXPECT_EQ(cpc.model, CpcModel::cpc6128);
}

// A speed outside 10 to 1000 % is shown and brought to the nearest bound.
TEST_F(SettingsTest, ASpeedOutOfRangeIsShownAndKeptInRange) {
  // The message quotes the value as it was written, so FAST appears as a word although it ends at
  // the lower bound like a number that is too small.
  const std::tuple<const char*, int, const char*> cases[] = {
      {"#SPEED  5\n", 10, "Valeur 5 hors limites pour #SPEED (10 à 1000) : 10 retenu"},
      {"#SPEED  1001\n", 1000, "Valeur 1001 hors limites pour #SPEED (10 à 1000) : 1000 retenu"},
      {"#SPEED  -50\n", 10, "Valeur -50 hors limites pour #SPEED (10 à 1000) : 10 retenu"},
      {"#SPEED  FAST\n", 10, "Valeur FAST hors limites pour #SPEED (10 à 1000) : 10 retenu"},
  };
  for (const auto& [line, speed, shown] : cases) {
    settings = Settings{};
    // The comparison is with the full list, so the message of the row before must go first.
    shownErrors.clear();
    ASSERT_EQ(readText(line), 1);
    EXPECT_EQ(settings.speed, speed) << line;
    EXPECT_EQ(shownErrors, std::vector<std::string>{shown}) << line;
  }
  // The file read next has no #LANGUAGE line, so it leaves this choice alone and the message comes
  // out in English.
  setLanguage(Language::english);
  shownErrors.clear();
  ASSERT_EQ(readText("#SPEED  2000\n"), 1);
  EXPECT_EQ(shownErrors, std::vector<std::string>{"Value 2000 out of range for #SPEED (10 to 1000): 1000 used"});
}

struct UpperRomCase {
  const char* text;
  int slot;  // -1: no slot is set
  const char* expected;
};

// The slot number follows "#ROM_EXT", and the name is taken from index 10 with leading blanks
// dropped. In "#ROM_EXT7x.rom" index 8 is the digit and index 9 the x, which is lost. Slots run
// from 0 to 255. The number 4294967303 is 2^32 + 7, so it would land in slot 7 if it were cut to
// 32 bits.
TEST_F(SettingsTest, UpperRomSlots) {
  const UpperRomCase cases[] = {
      {"#ROM_EXT7 amsdos.rom\n", 7, "amsdos.rom"},
      {"#ROM_EXT0  basic.rom\n", 0, "basic.rom"},
      {"#ROM_EXT12  maxam.rom\n", 12, "maxam.rom"},
      {"#ROM_EXT12 maxam.rom\n", 12, "maxam.rom"},
      {"#ROM_EXT255  x.rom\n", 255, "x.rom"},  // three digits push the name field back
      {"#ROM_EXT100 x.rom\n", 100, "x.rom"},
      {"#ROM_EXT7x.rom\n", 7, ".rom"},  // one digit: the name field is still column 10
      {"#ROM_EXT256 x.rom\n", -1, ""},
      {"#ROM_EXT-1 x.rom\n", -1, ""},
      {"#ROM_EXT4294967303 x.rom\n", -1, ""},
  };
  for (const UpperRomCase& c : cases) {
    // The settings are not reset between rows: each reading must empty the upper slots itself. The
    // second row would fail on slot 7 if the name from the first were still there.
    ASSERT_EQ(readText(c.text), 1);
    for (int slot = 0; slot < 256; ++slot) {
      EXPECT_STREQ(settings.upperRomPaths[slot], slot == c.slot ? c.expected : "")
          << '"' << c.text << "\" slot " << slot;
    }
  }
}

// The upper slots are emptied even when there is no file to read, while the other paths keep their
// values. This calls readConfiguration directly, because readText would create the file.
TEST_F(SettingsTest, MissingFileReturnsZeroWithUpperSlotsEmptied) {
  std::strcpy(settings.upperRomPaths[3], "old.rom");
  std::strcpy(settings.lowerRomPath, "os.rom");
  EXPECT_EQ(readConfiguration(settings, (dir / "missing.cpc").c_str()), 0);
  EXPECT_STREQ(settings.upperRomPaths[3], "");
  EXPECT_STREQ(settings.lowerRomPath, "os.rom");
}

// A folder can be opened like a file on some systems, so it has to be refused explicitly. One NUL
// byte refuses the whole file, including the valid lines before it, and no message is shown. The
// NUL is added as a char because inside a literal it would end the string.
TEST_F(SettingsTest, FolderOrBinaryFileReturnsZeroAndSetsNothing) {
  std::strcpy(settings.lowerRomPath, "os.rom");
  fs::create_directory(dir / "folder.cpc");
  EXPECT_EQ(readConfiguration(settings, (dir / "folder.cpc").c_str()), 0);
  // The NUL comes after a setting, which is not applied either.
  EXPECT_EQ(readText(std::string("#ROM_INF  junk.rom\n#FRAMESKIP  3\n\xFF") + '\0' + "\x01junk"), 0);
  EXPECT_STREQ(settings.lowerRomPath, "os.rom");
  EXPECT_EQ(settings.frameSkip, Settings{}.frameSkip);
  EXPECT_EQ(readText(std::string(1, '\0')), 0);
  EXPECT_TRUE(shownErrors.empty());
}

struct JoystickCase {
  const char* text;
  int entry;
  KeyPosition expected;
  const char* error;  // nullptr: no message
};

// Entries 0 to 3 are up, down, left and right, and fire button n is entry 3 + n, with A counting
// as 10 and so giving entry 13. Names must match exactly, in case and in trailing spaces. An
// unknown name leaves the entry at its default, which is why the rejected FIRE1 row expects {0xEF,
// 9}.
TEST_F(SettingsTest, JoystickKeys) {
  const JoystickCase cases[] = {
      {"#JOY_FIRE1_KEY  KEY_SPC\n", 4, {0x7F, 5}, nullptr},
      {"#JOY_UP_KEY: KEY_Q\n", 0, {0xF7, 8}, nullptr},
      {"#JOY_DOWN_KEY  KEY_\\\n", 1, {0xBF, 2}, nullptr},
      {"#JOY_LEFT_KEY  KEY_UP\n", 2, {0xFE, 0}, nullptr},
      {"#JOY_RIGHT_KEY  KEY_DEL\n", 3, {0x7F, 9}, nullptr},
      {"#JOY_FIRE2_KEY  KEY_2\n", 5, {0xFE, 8}, nullptr},
      {"#JOY_FIRE3_KEY  KEY_1\n", 6, {0xFD, 8}, nullptr},
      {"#JOY_FIRE4_KEY  JOY_FIRE1\n", 7, {0xEF, 9}, nullptr},
      {"#JOY_FIRE9_KEY  KEY_COPY\n", 12, {0xFD, 1}, nullptr},
      {"#JOY_FIREA_KEY  KEY_X\n", 13, {0x7F, 7}, nullptr},
      {"#JOY_FIRE1_KEY  key_spc\n", 4, {0xEF, 9}, "Touche key_spc inconnue"},
      {"#JOY_FIRE5_KEY  KEY_A  \n", 8, {0xFF, 15}, "Touche KEY_A   inconnue"},
      // The value stops before a byte of 0x80 or above, so the pound key cannot be named here.
      {"#JOY_FIRE6_KEY  KEY_\xA3\n", 9, {0xFF, 15}, "Touche KEY_ inconnue"},
  };
  for (const JoystickCase& c : cases) {
    // Puts back the default map so that a rejected name is seen to keep the default, not the key
    // from an earlier row for the same entry.
    JoystickKeyMap = kDefaultJoystickMap;
    shownErrors.clear();
    ASSERT_EQ(readText(c.text), 1);
    EXPECT_EQ(JoystickKeyMap[c.entry].mask, c.expected.mask) << c.text;
    EXPECT_EQ(JoystickKeyMap[c.entry].line, c.expected.line) << c.text;
    if (c.error) {
      EXPECT_EQ(shownErrors, std::vector<std::string>{c.error}) << c.text;
    } else {
      EXPECT_TRUE(shownErrors.empty()) << c.text;
    }
  }
}

// The rejected line is followed by a good one for the same direction and by another setting, and
// both must take effect.
TEST_F(SettingsTest, UnknownKeyNameDoesNotStopTheReading) {
  ASSERT_EQ(readText("#JOY_UP_KEY  NOPE\n#JOY_UP_KEY  KEY_TAB\n#FRAMESKIP  1\n"), 1);
  EXPECT_EQ(shownErrors, std::vector<std::string>{"Touche NOPE inconnue"});
  EXPECT_EQ(JoystickKeyMap[0].line, 8);
  EXPECT_EQ(JoystickKeyMap[0].mask, 0xEF);
  EXPECT_EQ(settings.frameSkip, 1);
}

TEST_F(SettingsTest, EveryKeyNameMapsToItsMatrixPosition) {
  const struct {
    const char* name;
    KeyPosition position;
  } cases[] = {
      {"KEY_UP", {0xFE, 0}},   {"KEY_UNDEF", {0x7F, 0}}, {"KEY_F0", {0x7F, 1}},
      {"KEY_CTRL", {0x7F, 2}}, {"KEY_\xA3", {0xFE, 3}},  {"KEY_>", {0x7F, 3}},
      {"KEY_M", {0xBF, 4}},    {"KEY_J", {0xDF, 5}},     {"KEY_V", {0x7F, 6}},
      {"KEY_Z", {0xF7, 7}},    {"KEY_CAPS", {0xBF, 8}},  {"JOY_FIRE3", {0xBF, 9}},
  };
  for (const auto& c : cases) {
    lookUpKeyName(settings, 11, c.name);
    EXPECT_EQ(JoystickKeyMap[11].mask, c.position.mask) << c.name;
    EXPECT_EQ(JoystickKeyMap[11].line, c.position.line) << c.name;
  }
  EXPECT_TRUE(shownErrors.empty());
  // The table has 80 names, eight for each of ten lines. A repeated name could not tell its two
  // positions apart, so each pair is compared once.
  for (int i = 0; i < 80; ++i) {
    for (int j = 0; j < i; ++j) EXPECT_STRNE(KeyNameTable[i], KeyNameTable[j]) << i;
  }
}

}  // namespace

namespace {

// "#LANGUAGE EN": the status line and the messages are in English; an unknown language is
// named as any unknown value is.
TEST_F(SettingsTest, LanguageEnglishShowsTheStatusLineAndTheErrorsInEnglish) {
  ASSERT_EQ(readText("#LANGUAGE  EN\n"), 1);
  std::snprintf(session->ui.statusDiscName, kTextSize, "game.dsk");
  char line[kDiscLineSize];
  formatDiscLine(*session, line);
  // The name is padded to a field of 80 characters: 8 for "game.dsk" and 72 spaces. The label
  // comes on top of that, so the French line is longer.
  EXPECT_EQ(std::string(line), "Disc=game.dsk" + std::string(72, ' '));
  showFileError(TextId::readError, "game.dsk");
  // This one returns its text instead of showing it, so it is missing from the list checked below.
  EXPECT_EQ(inputFileProblem((dir / "none.dsk").c_str(), InputKind::disc), "File not found.");
  ASSERT_EQ(readText("#LANGUAGE  DE\n"), 1);
  // The extra parentheses stop the macro from taking the comma between the two strings as one
  // between its own arguments.
  EXPECT_EQ(shownErrors, (std::vector<std::string>{"Error reading the file game.dsk.",
                                                   "Unknown value DE for #LANGUAGE (FR, EN)"}));
  ASSERT_EQ(readText("#LANGUAGE  FR\n"), 1);
  // An unknown language keeps the one in force: DE was reported in English above, and XX is
  // reported in French after the switch.
  ASSERT_EQ(readText("#LANGUAGE  XX\n"), 1);
  formatDiscLine(*session, line);
  EXPECT_EQ(std::string(line), "Disquette=game.dsk" + std::string(72, ' '));
  // Only the last message is compared, because the two English ones are still in the list.
  EXPECT_EQ(shownErrors.back(), "Valeur XX inconnue pour #LANGUAGE (FR, EN)");
}

}  // namespace
