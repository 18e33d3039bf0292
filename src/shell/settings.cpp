/*
 * Turns a text file of "#KEY value" lines into a Settings, and a Settings into the configuration a
 * machine runs with. readConfiguration collects the lines first, then matches each against the
 * ConfigKeys table, where the kind of the entry decides how the value is parsed and which member
 * receives it. Empty ROM names are filled only after the last line, since the choice depends on
 * model, language and disc interface together. An unknown name or an out-of-bounds number is
 * reported through showError and the reading goes on. The machine takes the result only through
 * copySettingsToDevices.
 */
#include "shell/settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "disc/disc.h"
#include "media/rom_files.h"
#include "hostio/platform.h"
#include "hostio/user_file.h"
#include "tape/cassette.h"
#include "ui/texts.h"
#include "video/crtc.h"
#include "z80/z80.h"

// Index i names line i / 8, bit i % 8. The pound sign is the Windows-1252 byte 0xA3.
const char* const KeyNameTable[80] = {
    "KEY_UP",   "KEY_RIGHT", "KEY_DOWN",   "KEY_F9",    "KEY_F6",    "KEY_F3",    "KEY_ENTER", "KEY_UNDEF",
    "KEY_LEFT", "KEY_COPY",  "KEY_F7",     "KEY_F8",    "KEY_F5",    "KEY_F1",    "KEY_F2",    "KEY_F0",
    "KEY_CLR",  "KEY_[",     "KEY_RETURN", "KEY_]",     "KEY_F4",    "KEY_SHIFT", "KEY_\\",    "KEY_CTRL",
    "KEY_\xA3", "KEY_=",     "KEY_@",      "KEY_P",     "KEY_+",     "KEY_*",     "KEY_?",     "KEY_>",
    "KEY_0",    "KEY_9",     "KEY_O",      "KEY_I",     "KEY_L",     "KEY_K",     "KEY_M",     "KEY_<",
    "KEY_8",    "KEY_7",     "KEY_U",      "KEY_Y",     "KEY_H",     "KEY_J",     "KEY_N",     "KEY_SPC",
    "KEY_6",    "KEY_5",     "KEY_R",      "KEY_T",     "KEY_G",     "KEY_F",     "KEY_B",     "KEY_V",
    "KEY_4",    "KEY_3",     "KEY_E",      "KEY_Z",     "KEY_S",     "KEY_D",     "KEY_C",     "KEY_X",
    "KEY_2",    "KEY_1",     "KEY_ESC",    "KEY_Q",     "KEY_TAB",   "KEY_A",     "KEY_CAPS",  "KEY_W",
    "JOY_UP",   "JOY_DOWN",  "JOY_LEFT",   "JOY_RIGHT", "JOY_FIRE1", "JOY_FIRE2", "JOY_FIRE3", "KEY_DEL",
};

namespace {

// One more than the characters kept of a line, which are 79: after the 9 characters of "#DIR_DISC"
// and two separators, at most 68 remain for the path.
constexpr int kLineSize = 80;

enum class ValueKind { Number, Text, UpperRom, JoystickKey, Choice };

// The kind tells which of the other members count: number for Number and Choice, text for Text,
// joystickEntry for JoystickKey, choices for Choice. UpperRom uses none of them, as its slot
// number stands in the line itself. Member pointers let one constant table serve whichever
// Settings is being filled.
struct ConfigKey {
  const char* key;
  ValueKind kind;
  int Settings::* number;
  char (Settings::* text)[kTextSize];
  int joystickEntry;
  const char* const* choices;  // Choice: the names, null-ended; the number is 1 + the index
};

// The order of the names fixes the numbers stored, so it must agree with those listed beside the
// fields in settings.h. "UK" is 2 here but 3 for the host keyboard, where "US" comes before it.
constexpr const char* CpcKeyboardNames[] = {"FR", "UK", "ES", nullptr};
constexpr const char* HostKeyboardNames[] = {"FR", "US", "UK", nullptr};
constexpr const char* LanguageNames[] = {"FR", "EN", nullptr};
// The same order as in settingModel and in the ROM table of fillModelRomNames: "664" is stored as
// 2 and becomes index 1 there.
constexpr const char* ModelNames[] = {"464", "664", "6128", nullptr};

// Searched from the top by prefix, the first match winning: a key that begins with the whole of
// another key must stand before it.
const ConfigKey ConfigKeys[] = {
    {"#FRAMESKIP", ValueKind::Number, &Settings::frameSkip, nullptr, 0, nullptr},
    {"#SMALL_SCREEN", ValueKind::Number, &Settings::smallScreen, nullptr, 0, nullptr},
    {"#DOUBLE_LINES", ValueKind::Number, &Settings::doubleLines, nullptr, 0, nullptr},
    {"#BORDERLESS", ValueKind::Number, &Settings::borderless, nullptr, 0, nullptr},
    {"#RESO_X", ValueKind::Number, &Settings::resolutionX, nullptr, 0, nullptr},
    {"#RESO_Y", ValueKind::Number, &Settings::resolutionY, nullptr, 0, nullptr},
    {"#ROM_INF", ValueKind::Text, nullptr, &Settings::lowerRomPath, 0, nullptr},
    {"#ROM_EXT", ValueKind::UpperRom, nullptr, nullptr, 0, nullptr},
    {"#MULTIFACE", ValueKind::Number, &Settings::multifaceEnabled, nullptr, 0, nullptr},
    {"#ROM_MULTI", ValueKind::Text, nullptr, &Settings::multifaceRomPath, 0, nullptr},
    {"#DIR_SNAP", ValueKind::Text, nullptr, &Settings::snapshotDir, 0, nullptr},
    {"#DIR_TAPE", ValueKind::Text, nullptr, &Settings::tapeDir, 0, nullptr},
    {"#DIR_DISC", ValueKind::Text, nullptr, &Settings::discDir, 0, nullptr},
    {"#DIR_EMU_DISC", ValueKind::Text, nullptr, &Settings::pcDriveDir, 0, nullptr},
    {"#USE_PRINTER", ValueKind::Number, &Settings::printerEnabled, nullptr, 0, nullptr},
    {"#USE_SOUND_CAS", ValueKind::Number, &Settings::tapeSoundEnabled, nullptr, 0, nullptr},
    {"#FREQ_WAV_OUT", ValueKind::Number, &Settings::wavOutputRate, nullptr, 0, nullptr},
    {"#DIR_AVI_FILE", ValueKind::Text, nullptr, &Settings::aviDir, 0, nullptr},
    {"#DIR_YM_FILE", ValueKind::Text, nullptr, &Settings::ymDir, 0, nullptr},
    {"#USE_512KO", ValueKind::Number, &Settings::ramExpansion, nullptr, 0, nullptr},
    {"#USE_PC_VBL", ValueKind::Number, &Settings::useMonitorVbl, nullptr, 0, nullptr},
    {"#KEYBOARD_MODE", ValueKind::Number, &Settings::keyboardMode, nullptr, 0, nullptr},
    {"#SINGLE_SIDED", ValueKind::Number, &Settings::singleSided, nullptr, 0, nullptr},
    {"#HOST_TRAPS", ValueKind::Number, &Settings::hostTraps, nullptr, 0, nullptr},
    {"#STOP_ON_UNKNOWN", ValueKind::Number, &Settings::stopOnUnknown, nullptr, 0, nullptr},
    {"#CRTC_TYPE", ValueKind::Number, &Settings::crtcType, nullptr, 0, nullptr},
    {"#CPC_MODEL", ValueKind::Choice, &Settings::cpcModel, nullptr, 0, ModelNames},
    {"#DISC_INTERFACE", ValueKind::Number, &Settings::discInterface, nullptr, 0, nullptr},
    {"#SPEED", ValueKind::Number, &Settings::speed, nullptr, 0, nullptr},
    {"#TAPE_TURBO", ValueKind::Number, &Settings::tapeTurbo, nullptr, 0, nullptr},
    {"#REWIND_SECONDS", ValueKind::Number, &Settings::rewindSeconds, nullptr, 0, nullptr},
    {"#REWIND_MEMORY", ValueKind::Number, &Settings::rewindMegabytes, nullptr, 0, nullptr},
    {"#RUN_AHEAD", ValueKind::Number, &Settings::runAhead, nullptr, 0, nullptr},
    {"#JOY_ON_KEYS", ValueKind::Number, &Settings::joystickOnKeys, nullptr, 0, nullptr},
    {"#CPC_KEYBOARD", ValueKind::Choice, &Settings::cpcKeyboard, nullptr, 0, CpcKeyboardNames},
    {"#HOST_KEYBOARD", ValueKind::Choice, &Settings::hostKeyboard, nullptr, 0, HostKeyboardNames},
    {"#LANGUAGE", ValueKind::Choice, &Settings::language, nullptr, 0, LanguageNames},
    {"#JOY_UP_KEY", ValueKind::JoystickKey, nullptr, nullptr, 0, nullptr},
    {"#JOY_DOWN_KEY", ValueKind::JoystickKey, nullptr, nullptr, 1, nullptr},
    {"#JOY_LEFT_KEY", ValueKind::JoystickKey, nullptr, nullptr, 2, nullptr},
    {"#JOY_RIGHT_KEY", ValueKind::JoystickKey, nullptr, nullptr, 3, nullptr},
    {"#JOY_FIRE1_KEY", ValueKind::JoystickKey, nullptr, nullptr, 4, nullptr},
    {"#JOY_FIRE2_KEY", ValueKind::JoystickKey, nullptr, nullptr, 5, nullptr},
    {"#JOY_FIRE3_KEY", ValueKind::JoystickKey, nullptr, nullptr, 6, nullptr},
    {"#JOY_FIRE4_KEY", ValueKind::JoystickKey, nullptr, nullptr, 7, nullptr},
    {"#JOY_FIRE5_KEY", ValueKind::JoystickKey, nullptr, nullptr, 8, nullptr},
    {"#JOY_FIRE6_KEY", ValueKind::JoystickKey, nullptr, nullptr, 9, nullptr},
    {"#JOY_FIRE7_KEY", ValueKind::JoystickKey, nullptr, nullptr, 10, nullptr},
    {"#JOY_FIRE8_KEY", ValueKind::JoystickKey, nullptr, nullptr, 11, nullptr},
    {"#JOY_FIRE9_KEY", ValueKind::JoystickKey, nullptr, nullptr, 12, nullptr},
    {"#JOY_FIREA_KEY", ValueKind::JoystickKey, nullptr, nullptr, 13, nullptr},
};

// The value field starts at a fixed column; a line too short to reach it has an empty value.
const char* valueField(const char* line, size_t column) {
  const size_t length = std::strlen(line);
  // A column past the end is brought back to the closing NUL, which gives an empty value instead
  // of a read beyond the line.
  const char* field = line + (column < length ? column : length);
  while (*field == ' ') ++field;
  return field;
}

// Decimal digits as atoi reads them, held within the range of an int.
int decimalValue(const char* text) {
  // strtol stops at its own limits, but where long has 64 bits these are wider than an int:
  // 3000000000 is brought to 2147483647. Text without leading digits gives 0.
  const long value = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

int numberValue(const char* field) {
  // Only the first two letters count. "OFF" needs no test of its own: it has no digits, so it
  // reads as 0.
  if (field[0] == 'O' && field[1] == 'N') return 1;
  return decimalValue(field);
}

// A text value ends at the line end or at any byte outside 0x20..0x7F.
void copyTextValue(const char* field, char* text) {
  int length = 0;
  // The destination must hold kTextSize bytes, the last one kept for the NUL. A carriage return is
  // below 0x20 and ends the value too, so files with CR LF line ends read the same. Spaces at the
  // end are kept.
  while (length < kTextSize - 1) {
    const unsigned char byte = static_cast<unsigned char>(field[length]);
    if (byte < 0x20 || byte > 0x7F) break;
    text[length++] = static_cast<char>(byte);
  }
  text[length] = '\0';
}

// The numbers that hold only within bounds: another value is shown and brought to the
// nearest bound.
struct NumberRange {
  int Settings::* number;
  int low;
  int high;
};
const NumberRange NumberRanges[] = {{&Settings::speed, kLowestSpeed, kHighestSpeed},
                                    {&Settings::runAhead, 0, kMostFramesAhead}};

// Called once the number is stored, and corrects it in place; a number without an entry in
// NumberRanges is left alone. A "#SPEED" of 5000 becomes 1000, and the message quotes the text as
// the file has it.
void keepInRange(Settings& settings, const ConfigKey& key, const char* field) {
  for (const NumberRange& range : NumberRanges) {
    if (range.number != key.number) continue;
    int& number = settings.*key.number;
    const int value = number;
    if (value >= range.low && value <= range.high) return;
    number = std::clamp(value, range.low, range.high);
    // The field still carries the line end, which must not reach the message.
    char shown[kTextSize];
    copyTextValue(field, shown);
    char message[2 * kTextSize];
    std::snprintf(message, sizeof message, text(TextId::valueOutOfRange), shown, key.key,
                  range.low, range.high, number);
    showError(message);
  }
}

// The name starts two characters after the key, or after the separator that follows a
// three-digit slot number, whose last digit would otherwise open the name.
void applyUpperRom(Settings& settings, const char* line, size_t keyLength) {
  // The slot number follows the key directly, and a number outside 0 to 255 is dropped without a
  // message, as it would index past upperRomPaths.
  const int slot = decimalValue(line + keyLength);
  if (slot < 0 || slot > 255) return;
  size_t digitsEnd = keyLength;
  while (line[digitsEnd] >= '0' && line[digitsEnd] <= '9') ++digitsEnd;
  // The key has 8 characters. With "#ROM_EXT7 a.rom" the digits end at 9 and both terms give
  // column 10, the "a". With "#ROM_EXT128 a.rom" they end at 11, and the second term moves the
  // column to 12.
  const size_t column = std::max(keyLength + 2, digitsEnd + 1);
  copyTextValue(valueField(line, column), settings.upperRomPaths[slot]);
}

// A name of the list, in capitals; any other value is shown and leaves the setting as it was.
void applyChoice(Settings& settings, const ConfigKey& key, const char* field) {
  char name[kTextSize];
  copyTextValue(field, name);
  // copyTextValue keeps spaces at the end of the line, and the exact comparison below would fail
  // on them.
  for (char* end = name + std::strlen(name); end > name && end[-1] == ' ';) *--end = '\0';
  for (int i = 0; key.choices[i]; ++i) {
    if (std::strcmp(key.choices[i], name) == 0) {
      // Counted from 1, so that 0 stays free to mean that the file named nothing.
      settings.*key.number = i + 1;
      return;
    }
  }
  std::string names;
  for (int i = 0; key.choices[i]; ++i) names += (i ? ", " : "") + std::string(key.choices[i]);
  char message[2 * kTextSize];
  std::snprintf(message, sizeof message, text(TextId::unknownValue), name, key.key, names.c_str());
  showError(message);
}

void applyKey(Settings& settings, const ConfigKey& key, const char* line) {
  const size_t keyLength = std::strlen(key.key);
  // The two characters after the key are passed over unread: for "#SPEED", 6 long, the value is
  // looked for from index 8.
  const char* field = valueField(line, keyLength + 2);
  char name[kTextSize];
  switch (key.kind) {
    case ValueKind::Number:
      settings.*key.number = numberValue(field);
      keepInRange(settings, key, field);
      break;
    case ValueKind::Text:
      copyTextValue(field, settings.*key.text);
      break;
    case ValueKind::UpperRom:
      applyUpperRom(settings, line, keyLength);
      break;
    case ValueKind::JoystickKey:
      copyTextValue(field, name);
      // A name that is not in KeyNameTable leaves the joystick entry as it was.
      lookUpKeyName(settings, key.joystickEntry, name);
      break;
    case ValueKind::Choice:
      applyChoice(settings, key, field);
      break;
  }
}

enum class LineRead { line, end, notText };

// Reads one line cut to kLineSize - 1 characters, the line end kept when it fits. The rest of
// a longer line is skipped: read as a line of its own, a long comment could set a value. A
// NUL byte or a read error (a folder opens but cannot be read) means the file is no text.
LineRead readLine(std::FILE* file, std::string& line) {
  line.clear();
  // An int, not a char: the byte 0xFF must stay distinct from EOF.
  int c = EOF;
  while ((c = std::getc(file)) != EOF) {
    if (c == '\0') return LineRead::notText;
    // Characters past the limit are still read, only not stored, so that the next call starts on a
    // new line.
    if (line.size() < kLineSize - 1) line += static_cast<char>(c);
    if (c == '\n') break;
  }
  // getc returns EOF for an error as well as for the end, and only ferror tells them apart.
  if (std::ferror(file)) return LineRead::notText;
  // A last line without a line end is still returned as a line; the call after it finds nothing
  // and reports the end.
  return line.empty() && c == EOF ? LineRead::end : LineRead::line;
}

// The setting lines of the file, all read before any is applied so that a file refused
// halfway changes nothing. 0 when the file cannot be opened or is no text.
int readSettingLines(const char* path, std::vector<std::string>& lines) {
  std::FILE* file = openRegularFile(path, nullptr);
  if (!file) return 0;
  std::string line;
  LineRead read;
  while ((read = readLine(file, line)) == LineRead::line) {
    if (line[0] == '#') lines.push_back(line);
  }
  std::fclose(file);
  // False after notText: the lines gathered so far are then not to be applied.
  return read == LineRead::end;
}

void applyLine(Settings& settings, const char* line) {
  // A line whose key is not in the table is passed over silently. When a key comes twice, the
  // later line is applied over the earlier one.
  for (const ConfigKey& key : ConfigKeys) {
    if (std::strncmp(line, key.key, std::strlen(key.key)) == 0) {
      applyKey(settings, key, line);
      return;
    }
  }
}

}  // namespace

// The name must match exactly, capitals included, and entry must be an index of joystickKeys, 0 to
// 13.
void lookUpKeyName(Settings& settings, int entry, const char* name) {
  for (int i = 0; i < 80; ++i) {
    if (std::strcmp(KeyNameTable[i], name) == 0) {
      settings.joystickKeys[entry] = {static_cast<uint8_t>(0xFF & ~(1 << (i % 8))),
                               static_cast<uint8_t>(i / 8)};
      return;
    }
  }
  char message[kTextSize + 32];
  std::snprintf(message, sizeof message, text(TextId::unknownKey), name);
  showError(message);
}

namespace {

void useSettingsLanguage(const Settings& settings) {
  setLanguage(settings.language == 2 ? Language::english : Language::french);
}

}  // namespace

int readConfiguration(Settings& settings, const char* path) {
  for (char* slot : settings.upperRomPaths) slot[0] = '\0';
  std::vector<std::string> lines;
  if (!readSettingLines(path, lines)) return 0;
  // Messages shown while lines are applied still use the language set before, since the new one is
  // taken up only at the end.
  for (const std::string& line : lines) applyLine(settings, line.c_str());
  // Must follow all the lines: "#LANGUAGE" or "#DISC_INTERFACE" may come after "#CPC_MODEL" in the
  // file.
  fillModelRomNames(settings);
  useSettingsLanguage(settings);
  return 1;
}

CpcConfig machineConfig(const Settings& settings) {
  CpcConfig config;
  config.roms = &romSet;
  config.model = settingModel(settings.cpcModel);
  config.discInterface = settings.discInterface != 0;
  config.ramExpansion = settings.ramExpansion;
  config.printerEnabled = settings.printerEnabled;
  config.multifaceEnabled = settings.multifaceEnabled;
  config.tapeSoundEnabled = settings.tapeSoundEnabled;
  config.wavOutputRate = settings.wavOutputRate;
  config.debuggerPresent = !settings.smallScreen;
  config.stopOnUnknownOpcodes = settings.stopOnUnknown;
  config.singleSidedDrives = settings.singleSided;
  config.crtcType = settings.crtcType;
  return config;
}

int modelSetting(CpcModel model) { return static_cast<int>(model) + 1; }

// A number outside 1 to 3 gives the 6128, so the result can index a table of three models.
CpcModel settingModel(int setting) {
  return setting >= 1 && setting <= 3 ? static_cast<CpcModel>(setting - 1) : CpcModel::cpc6128;
}

void fillModelRomNames(Settings& settings) {
  struct ModelRoms {
    const char* os[2];  // French, English
    const char* basic[2];
  };
  constexpr ModelRoms kModelRoms[] = {
      {{"roms/os464fr.rom", "roms/os464uk.rom"}, {"roms/basic10fr.rom", "roms/basic10uk.rom"}},
      {{"roms/os664uk.rom", "roms/os664uk.rom"}, {"roms/basic664uk.rom", "roms/basic664uk.rom"}},
      {{"roms/os6128fr.rom", "roms/os6128uk.rom"}, {"roms/basic11fr.rom", "roms/basic11uk.rom"}},
  };
  if (!settings.cpcModel) return;
  const CpcModel model = settingModel(settings.cpcModel);
  const ModelRoms& roms = kModelRoms[static_cast<int>(model)];
  const int english = settings.language == 2;
  // A name already set is kept, so the file's own ROMs win over the model's.
  const auto fill = [](char* name, const char* rom) {
    if (!name[0]) std::snprintf(name, kTextSize, "%s", rom);
  };
  fill(settings.lowerRomPath, roms.os[english]);
  fill(settings.upperRomPaths[0], roms.basic[english]);
  // The 664 and the 6128 have their disc interface built in; the 464 gets AMSDOS only when the
  // setting adds one.
  if (model != CpcModel::cpc464 || settings.discInterface) {
    fill(settings.upperRomPaths[7], "roms/amsdos.rom");
  }
}

void copySettingsToDevices(Cpc& c, const Settings& settings) {
  configure(c, machineConfig(settings));
  useSettingsLanguage(settings);
}
