// The desktop window as users of today's desktops expect it: the picture scaled by whole
// numbers in a larger window and on a full screen, files dropped on it, the host keyboard
// read by character or with the English ROMs by place, turbo shown and typed in, and the
// speed of the settings shown and kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/desktop_session.h"
#include "desktop/window_picture.h"
#include "support/zip_writer.h"
#include "ui/status_line.h"
#include "ui/texts.h"

namespace {

using namespace desktop;

constexpr int kPictureWidth = 768;
constexpr int kPictureHeight = 544;

// The picture at scale s centred with the status area of its own size below it.
PicturePlace centredPlace(int windowWidth, int windowHeight, int scale) {
  return {(windowWidth - kPictureWidth * scale) / 2,
          (windowHeight - kPictureHeight * scale - kStatusAreaHeight) / 2, scale};
}

class DesktopWindow : public ::testing::Test {
 protected:
  explicit DesktopWindow(int width = 1024, int height = 768, const char* lowerRom = "os6128fr.rom")
      : x_(width, height) {
    const std::string rom = readFile(romPath(lowerRom));
    if (rom.size() >= static_cast<size_t>(kFontOffset + kFontSize)) {
      font_ = rom.substr(kFontOffset, kFontSize);
    }
  }

  void SetUp() override {
    SKIP_WITHOUT_DESKTOP_TOOLS();
    ASSERT_EQ(font_.size(), static_cast<size_t>(kFontSize));
    ASSERT_FALSE(x_.name().empty()) << "Xvfb did not start";
    ASSERT_NE(x_.display(), nullptr) << "cannot open display " << x_.name();
  }

  std::string programOutput() const { return readFile(folder_.path() / "vireon-output.txt"); }

  void addSetting(const std::string& line) const {
    std::ofstream(folder_.path() / "CONFIG.CPC", std::ios::app) << line << "\n";
  }

  std::vector<std::string> screen(Window window, PicturePlace place = {}) const {
    return screenLines(grab(x_, window), font_, place);
  }

  bool waitForScreen(Window window, const std::function<bool(const std::vector<std::string>&)>& test,
                     double seconds, PicturePlace place = {}) const {
    return waitFor([&] { return test(screen(window, place)); }, seconds);
  }

  // Pixels of the status font's text at (x, y) that the window shows otherwise, over the first
  // twelve rows; -1 for a text with nothing lit.
  int differencesFrom(Window window, int x, int y, const char* text) const {
    const TextComparison comparison = compareText(grab(x_, window), kStatusFontHeight, x, y, text, 12);
    return comparison.litPixels > 0 ? comparison.differences : -1;
  }

  void press(std::initializer_list<const char*> commands) const {
    for (const char* command : commands) ASSERT_TRUE(x_.xdotool(command)) << command;
  }

  // Starts the program and waits for BASIC's Ready at the window's top-left corner.
  Window startAndWaitForReady(ProgramRun& program) {
    EXPECT_TRUE(program.started());
    const Window window = x_.waitForWindow(kTitle, 20);
    EXPECT_NE(window, 0u) << programOutput();
    if (!window) return 0;
    EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "Ready"); }, 30))
        << joined(screen(window));
    x_.focus(window);
    return window;
  }

  void close(ProgramRun& program, Window window) {
    x_.requestClose(window);
    EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
  }

  XvfbServer x_;
  WorkFolder folder_;
  std::string font_;
};

class LargeScreen : public DesktopWindow {
 protected:
  LargeScreen() : DesktopWindow(1920, 1200) {}
};

// 1600 x 1200 holds the picture twice over (1536 x 1088) with the status area below: every
// picture pixel becomes a 2 x 2 block, centred on black, and the text reads at that scale.
TEST_F(LargeScreen, ALargerWindowShowsThePictureAtTwiceItsSizeCentred) {
  ProgramRun program(folder_.path(), x_.name(), {});
  const Window window = startAndWaitForReady(program);
  ASSERT_NE(window, 0u);
  // On the screen whole: a window partly outside it cannot be read back.
  ASSERT_TRUE(x_.xdotool("windowmove " + std::to_string(window) + " 0 0"));
  ASSERT_TRUE(x_.xdotool("windowsize " + std::to_string(window) + " 1600 1200"));
  ASSERT_TRUE(waitFor([&] { return x_.windowSize(window) == std::make_pair(1600, 1200); }, 10));

  const PicturePlace place = centredPlace(1600, 1200, 2);
  ASSERT_EQ(place.left, 32);
  ASSERT_EQ(place.top, 44);
  ASSERT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "Ready"); }, 20, place))
      << joined(screen(window, place));
  Picture picture;
  ASSERT_TRUE(waitFor(
      [&] {
        picture = grab(x_, window);
        return compareText(picture, kStatusFontHeight, place.left + kBannerX,
                           place.top + 2 * kPictureHeight, text(TextId::statusBanner), 12).differences == 0;
      },
      10));

  const int right = place.left + 2 * kPictureWidth;
  const int bottom = place.top + 2 * kPictureHeight;
  int unpairedColumns = 0;
  int unpairedRows = 0;
  int litPixels = 0;
  for (int y = place.top; y < bottom; ++y) {
    for (int x = place.left; x < right; x += 2) {
      if (picture.at(x, y) != picture.at(x + 1, y)) ++unpairedColumns;
      if (picture.at(x, y)) ++litPixels;
    }
  }
  for (int y = place.top; y < bottom; y += 2) {
    for (int x = place.left; x < right; ++x) {
      if (picture.at(x, y) != picture.at(x, y + 1)) ++unpairedRows;
    }
  }
  EXPECT_EQ(unpairedColumns, 0);
  EXPECT_EQ(unpairedRows, 0);
  EXPECT_GT(litPixels, 100000);  // the border and the text, not an empty window

  // Black all round: the columns beside the picture, the rows above it and below the status.
  int litMargin = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x : {0, place.left - 1, right, picture.width - 1}) litMargin += picture.at(x, y) != 0;
  }
  for (int x = 0; x < picture.width; ++x) {
    for (int y : {0, place.top - 1, bottom + kStatusAreaHeight, picture.height - 1}) {
      litMargin += picture.at(x, y) != 0;
    }
  }
  EXPECT_EQ(litMargin, 0);
  close(program, window);
}

class FullHdScreen : public DesktopWindow {
 protected:
  FullHdScreen() : DesktopWindow(1920, 1080) {}
};

// F10 fills the 1920 x 1080 screen: 1080 rows hold the picture once (twice would need 1112
// with the status area), centred; F10 again gives the window back at its own size.
TEST_F(FullHdScreen, F10TogglesFullScreenWithThePictureCentred) {
  FullScreenResponder windowManager(x_.name());
  ProgramRun program(folder_.path(), x_.name(), {});
  const Window window = startAndWaitForReady(program);
  ASSERT_NE(window, 0u);

  press({"key F10"});
  ASSERT_TRUE(waitFor([&] { return x_.windowSize(window) == std::make_pair(1920, 1080); }, 10))
      << x_.windowSize(window).first << " x " << x_.windowSize(window).second;
  const PicturePlace place = centredPlace(1920, 1080, 1);
  ASSERT_EQ(place.left, 576);
  ASSERT_EQ(place.top, 256);
  EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "Ready"); }, 20, place))
      << joined(screen(window, place));
  EXPECT_TRUE(waitFor([&] {
    return differencesFrom(window, place.left + kBannerX, place.top + kPictureHeight, text(TextId::statusBanner)) == 0;
  }, 10));
  const Picture picture = grab(x_, window);
  int litMargin = 0;
  for (int y = 0; y < picture.height; ++y) {
    litMargin += (picture.at(place.left - 1, y) != 0) + (picture.at(place.left + kPictureWidth, y) != 0);
  }
  EXPECT_EQ(litMargin, 0);

  // The keys still reach the CPC on the full screen.
  x_.focus(window);
  press({"key --delay 80 c q t Return"});
  EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return mentions(lines, "cat"); }, 20, place))
      << joined(screen(window, place));

  press({"key F10"});
  EXPECT_TRUE(waitFor([&] { return x_.windowSize(window) == std::make_pair(768, 568); }, 10))
      << x_.windowSize(window).first << " x " << x_.windowSize(window).second;
  EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return mentions(lines, "cat"); }, 20))
      << joined(screen(window));
  close(program, window);
}

// A disc image dropped on the window goes into drive A, as F7 puts it there; a file of a type
// the emulator does not open is refused with a message; a snapshot is loaded as F4 loads it.
TEST_F(DesktopWindow, ADroppedDiscIsInsertedAndCatListsIt) {
  const fs::path disc = folder_.path() / "my discs" / "HELLO.DSK";
  fs::create_directories(disc.parent_path());
  fs::copy_file(testDataPath("dsk/printer-hello.dsk"), disc);
  ProgramRun program(folder_.path(), x_.name(), {});
  const Window window = startAndWaitForReady(program);
  ASSERT_NE(window, 0u);

  ASSERT_TRUE(dropFileOn(x_, window, disc)) << programOutput();
  const std::string discLine = "Disquette=" + disc.string();
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kDiscLineX, kDiscLineY, discLine.c_str()) == 0; }, 10));
  x_.focus(window);
  press({"key --delay 80 c q t Return"});
  EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return mentions(lines, "K free"); }, 20))
      << joined(screen(window));

  const fs::path notes = folder_.path() / "notes.txt";
  std::ofstream(notes) << "not a CPC file\n";
  ASSERT_TRUE(dropFileOn(x_, window, notes)) << programOutput();
  const Window box = x_.waitForWindow("Emulateur CPC - Erreur", 20);
  ASSERT_NE(box, 0u) << programOutput();
  bool answered = false;
  for (int attempt = 0; attempt < 4 && !answered; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    x_.focus(box);
    press({"key Return"});
    answered = waitFor([&] { return x_.findWindow("Emulateur CPC - Erreur") == 0; }, 5);
  }
  EXPECT_TRUE(answered);
  // The disc stays in the drive.
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kDiscLineX, kDiscLineY, discLine.c_str()) == 0; }, 10));

  // A snapshot of a machine that printed 6*7, made by the headless runner.
  const fs::path snapshot = folder_.path() / "forty-two.sna";
  const std::string command = "cd '" + folder_.path().string() + "' && '" VIREON_BIN_DIR
                              "/vireon-headless' --cmd 'PRINT 6*7' --frames 200 --save-snapshot '" +
                              snapshot.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(dropFileOn(x_, window, snapshot)) << programOutput();
  EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, " 42"); }, 20))
      << joined(screen(window));
  close(program, window);
}

// An archive holding a disc, dropped on the window, puts its disc in drive A; an archive of
// two discs asks which, and nothing changes when the question is cancelled.
TEST_F(DesktopWindow, ADroppedArchiveInsertsItsDisc) {
  std::ifstream image(testDataPath("dsk/printer-hello.dsk"), std::ios::binary);
  const std::string disc{std::istreambuf_iterator<char>(image), std::istreambuf_iterator<char>()};
  const fs::path archive = folder_.path() / "my games" / "hello.zip";
  fs::create_directories(archive.parent_path());
  zipped::writeZip(archive.string(), {{"read me.txt", "a disc"}, {"HELLO/HELLO.DSK", disc}});
  const fs::path two = folder_.path() / "two.zip";
  zipped::writeZip(two.string(), {{"ONE.DSK", disc}, {"TWO.DSK", disc}});
  ProgramRun program(folder_.path(), x_.name(), {});
  const Window window = startAndWaitForReady(program);
  ASSERT_NE(window, 0u);

  ASSERT_TRUE(dropFileOn(x_, window, archive)) << programOutput();
  const std::string discLine = "Disquette=" + archive.string();
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kDiscLineX, kDiscLineY, discLine.c_str()) == 0; }, 10));
  x_.focus(window);
  press({"key --delay 80 c q t Return"});
  EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return mentions(lines, "K free"); }, 20))
      << joined(screen(window));

  ASSERT_TRUE(dropFileOn(x_, window, two)) << programOutput();
  const Window box = x_.waitForWindow(text(TextId::zipChoiceTitle), 20);
  ASSERT_NE(box, 0u) << programOutput();
  bool answered = false;
  for (int attempt = 0; attempt < 4 && !answered; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    x_.focus(box);
    press({"key Escape"});
    answered = waitFor([&] { return x_.findWindow(text(TextId::zipChoiceTitle)) == 0; }, 5);
  }
  EXPECT_TRUE(answered);
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kDiscLineX, kDiscLineY, discLine.c_str()) == 0; }, 10));
  close(program, window);
  // Only read: nothing was saved beside the archives.
  EXPECT_FALSE(fs::exists(archive.parent_path() / "HELLO.DSK"));
  EXPECT_FALSE(fs::exists(folder_.path() / "ONE.DSK"));
}

// An archive holding a snapshot in a folder after a text file, dropped on the window, loads
// it: the screen of the machine the headless runner saved comes back, and BASIC goes on with
// the variable it had. Nothing is written beside the archive.
TEST_F(DesktopWindow, ADroppedArchiveLoadsItsSnapshot) {
  const fs::path snapshot = folder_.path() / "mark.sna";
  const std::string command = "cd '" + folder_.path().string() + "' && '" VIREON_BIN_DIR
                              "/vireon-headless' --cmd 'm=6*7:PRINT \"ZIP\"+\"MARK\"' --frames 250 "
                              "--save-snapshot '" + snapshot.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const fs::path archive = folder_.path() / "saves" / "mark.zip";
  fs::create_directories(archive.parent_path());
  zipped::writeZip(archive.string(), {{"read me.txt", "a snapshot"}, {"SNAP/MARK.SNA", readFile(snapshot)}});
  fs::remove(snapshot);
  ProgramRun program(folder_.path(), x_.name(), {});
  const Window window = startAndWaitForReady(program);
  ASSERT_NE(window, 0u);
  EXPECT_FALSE(hasLine(screen(window), "ZIPMARK"));

  ASSERT_TRUE(dropFileOn(x_, window, archive)) << programOutput();
  EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "ZIPMARK"); }, 20))
      << joined(screen(window));
  x_.focus(window);
  // "print m" by place on the French keyboard, where M stands on the US semicolon's key.
  press({"key --delay 80 p r i n t space semicolon Return"});
  EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, " 42"); }, 20))
      << joined(screen(window));
  close(program, window);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(archive.parent_path())) files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"mark.zip"});
}

// "#KEYBOARD_MODE 1": a US layout's characters arrive as the CPC types them, RETURN by place.
TEST_F(DesktopWindow, ByCharacterAUsKeyboardTypesWhatItsKeysShow) {
  addSetting("#KEYBOARD_MODE  1");
  ASSERT_TRUE(x_.setxkbmap("us"));
  ProgramRun program(folder_.path(), x_.name(), {});
  const Window window = startAndWaitForReady(program);
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(waitFor([&] {
    return differencesFrom(window, kKeyboardModeX, kKeyboardModeY, text(TextId::characterMode)) == 0;
  }, 10));

  ASSERT_TRUE(x_.xdotool("type --delay 150 'print \"hello\"'"));
  press({"key Return"});
  ASSERT_TRUE(x_.xdotool("type --delay 150 '10 goto 10'"));
  press({"key Return"});
  EXPECT_TRUE(waitForScreen(window,
                            [](const auto& lines) {
                              return hasLine(lines, "print \"hello\"") && hasLine(lines, "hello") &&
                                     hasLine(lines, "10 goto 10");
                            },
                            30))
      << joined(screen(window));
  close(program, window);
}

class EnglishMachine : public DesktopWindow {
 protected:
  EnglishMachine() : DesktopWindow(1024, 768, "os6128uk.rom") {}
};

// The shipped CONFIG-UK.CPC: the English boot screen, and a US keyboard by place types what
// the English CPC keyboard shows at those places (SHIFT+2 for the quote).
TEST_F(EnglishMachine, TheEnglishSettingsBootTheEnglishRomsAndTypeByPlace) {
  fs::copy_file(fs::path(VIREON_SOURCE_DIR) / "CONFIG-UK.CPC", folder_.path() / "CONFIG.CPC",
                fs::copy_options::overwrite_existing);
  ASSERT_TRUE(x_.setxkbmap("us"));
  ProgramRun program(folder_.path(), x_.name(), {});
  const Window window = startAndWaitForReady(program);
  ASSERT_NE(window, 0u);
  const std::vector<std::string> boot = screen(window);
  EXPECT_TRUE(mentions(boot, "Amstrad 128K Microcomputer  (v3)")) << joined(boot);
  EXPECT_TRUE(mentions(boot, "BASIC 1.1")) << joined(boot);

  press({"key --delay 80 p r i n t space", "keydown shift", "key 2", "keyup shift",
         "key --delay 80 h e l l o", "keydown shift", "key 2", "keyup shift", "key Return"});
  EXPECT_TRUE(waitForScreen(window,
                            [](const auto& lines) {
                              return hasLine(lines, "print \"hello\"") && hasLine(lines, "hello");
                            },
                            30))
      << joined(screen(window));
  close(program, window);
}

// The English machine on a US keyboard: by place with "#HOST_KEYBOARD US" the symbol keys type
// what their keycaps show (SHIFT+' the quote, SHIFT+= the plus), and by character whatever the
// layout makes.
TEST_F(EnglishMachine, AUsKeyboardTypesQuotesAndPlusByPlaceAndByCharacter) {
  ASSERT_TRUE(x_.setxkbmap("us"));
  struct Case {
    const char* settings;
    std::vector<const char*> keys;
  };
  const Case cases[] = {
      {"#HOST_KEYBOARD  US\n",
       {"key --delay 80 p r i n t space", "keydown shift",
        "key --delay 80 apostrophe a apostrophe equal apostrophe b apostrophe", "keyup shift",
        "key Return"}},
      {"#KEYBOARD_MODE  1\n", {"type --delay 120 'print \"A\"+\"B\"'", "key Return"}},
  };
  for (const Case& c : cases) {
    fs::copy_file(fs::path(VIREON_SOURCE_DIR) / "CONFIG-UK.CPC", folder_.path() / "CONFIG.CPC",
                  fs::copy_options::overwrite_existing);
    addSetting(c.settings);
    ProgramRun program(folder_.path(), x_.name(), {});
    const Window window = startAndWaitForReady(program);
    ASSERT_NE(window, 0u);
    for (const char* key : c.keys) ASSERT_TRUE(x_.xdotool(key)) << key;
    EXPECT_TRUE(waitForScreen(window,
                              [](const auto& lines) {
                                return hasLine(lines, "print \"A\"+\"B\"") && hasLine(lines, "AB");
                              },
                              30))
        << c.settings << joined(screen(window));
    close(program, window);
  }
}

// SHIFT+F2 as one quick chord, as xdotool sends it: a screen shot, named in the status line.
TEST_F(DesktopWindow, AQuickShiftF2ChordTakesAScreenShotAndSaysSo) {
  ProgramRun program(folder_.path(), x_.name(), {});
  const Window window = startAndWaitForReady(program);
  ASSERT_NE(window, 0u);
  press({"key shift+F2"});
  EXPECT_TRUE(waitFor([&] { return fs::exists(folder_.path() / "CPC_0000.BMP"); }, 10));
  EXPECT_TRUE(waitFor([&] {
    return differencesFrom(window, kDiscLineX, kDiscLineY, "Copie d'ecran CPC_0000.BMP enregistree") == 0;
  }, 10));
  EXPECT_GT(differencesFrom(window, kTurboX, kTurboY, kTurboText), 0) << "no turbo";
  close(program, window);
}

// "#JOY_ON_KEYS 1": the cursor keys and CONTROL move the CPC's joystick, as a BASIC loop reads
// it with JOY(0); SHIFT+F10 gives the keys back.
TEST_F(DesktopWindow, TheCursorKeysMoveTheJoystick) {
  addSetting("#JOY_ON_KEYS  1");
  const fs::path program_text = folder_.path() / "joy.bas";
  std::ofstream(program_text) << "10 LOCATE 1,20:PRINT JOY(0);\"  \"\n20 GOTO 10\nRUN\n";
  ProgramRun program(folder_.path(), x_.name(), {"-file", program_text.string()});
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();
  // The loop prints on one row, over and over: the row holds the last value read.
  const auto joystickShows = [&](const char* value) {
    return waitForScreen(window, [value](const auto& lines) { return hasLine(lines, value); }, 20);
  };
  ASSERT_TRUE(joystickShows(" 0")) << joined(screen(window));
  x_.focus(window);
  EXPECT_TRUE(waitFor([&] {
    return differencesFrom(window, kKeyboardModeX, kKeyboardModeY, text(TextId::joystickKeys)) == 0;
  }, 10));
  press({"keydown Up", "keydown Control_L"});
  EXPECT_TRUE(joystickShows(" 17")) << joined(screen(window));  // up 1, fire 16
  press({"keyup Control_L", "keyup Up"});
  EXPECT_TRUE(joystickShows(" 0")) << joined(screen(window));
  press({"key shift+F10"});
  EXPECT_TRUE(waitFor([&] {
    return differencesFrom(window, kKeyboardModeX, kKeyboardModeY, text(TextId::positionMode)) == 0;
  }, 10));
  press({"keydown Up"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(joystickShows(" 0")) << joined(screen(window));
  press({"keyup Up"});
  close(program, window);
}

// A dialog moved over the window and away again: the window's status area is drawn again while
// the dialog is still open.
TEST_F(DesktopWindow, TheWindowIsRepaintedWhileADialogIsOpen) {
  ProgramRun program(folder_.path(), x_.name(), {});
  const Window window = startAndWaitForReady(program);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(x_.xdotool("windowmove " + std::to_string(window) + " 0 0"));
  press({"key F4"});
  const Window dialog = x_.waitForWindow("Ouvrir", 20);
  ASSERT_NE(dialog, 0u) << programOutput();
  ASSERT_TRUE(x_.xdotool("windowmove " + std::to_string(dialog) + " 0 500"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(x_.xdotool("windowmove " + std::to_string(dialog) + " 0 900"));
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kBannerX, kBannerY, text(TextId::statusBanner)) == 0; }, 5));
  x_.focus(dialog);
  press({"key Escape"});
  EXPECT_TRUE(waitFor([&] { return x_.findWindow("Ouvrir") == 0; }, 10));
  close(program, window);
}

// F2: "TURBO" in the status line while the machine runs unpaced. A key held half a second,
// past the firmware's repeat delay in turbo but short of the X server's own (660 ms), types
// one character, not a line of them.
TEST_F(DesktopWindow, TurboIsShownAndAShortKeyPressTypesOneCharacter) {
  ProgramRun program(folder_.path(), x_.name(), {});
  const Window window = startAndWaitForReady(program);
  ASSERT_NE(window, 0u);
  EXPECT_GT(compareText(grab(x_, window), kStatusFontHeight, kTurboX, kTurboY, kTurboText, 12).differences, 0);

  EXPECT_TRUE(waitFor([&] {
    return differencesFrom(window, kKeyboardModeX, kKeyboardModeY, text(TextId::positionMode)) == 0;
  }, 10));

  press({"key F2"});
  ASSERT_TRUE(waitFor([&] { return differencesFrom(window, kTurboX, kTurboY, kTurboText) == 0; }, 10));
  press({"keydown x sleep 0.5 keyup x"});
  const auto typedLine = [](const std::vector<std::string>& lines) {
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i] == "Ready" && !lines[i + 1].empty() && lines[i + 1][0] == 'x') return lines[i + 1];
    }
    return std::string();
  };
  ASSERT_TRUE(waitForScreen(window, [&](const auto& lines) { return !typedLine(lines).empty(); }, 20))
      << joined(screen(window));
  // Whatever the held key would still repeat shows within half a second of turbo.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<std::string> lines = screen(window);
  EXPECT_EQ(typedLine(lines).find("xx"), std::string::npos) << joined(lines);

  press({"key F2"});
  EXPECT_TRUE(waitFor([&] {
    return compareText(grab(x_, window), kStatusFontHeight, kTurboX, kTurboY, kNoTurboText, 12).differences == 0;
  }, 10));
  close(program, window);
}

// SHIFT+F12 steps the speed up, SHIFT+F1 down; the status line shows any other than 100 %.
TEST_F(DesktopWindow, ShiftF1AndShiftF12StepTheSpeedShownInTheStatusLine) {
  ProgramRun program(folder_.path(), x_.name(), {});
  const Window window = startAndWaitForReady(program);
  ASSERT_NE(window, 0u);
  const std::pair<const char*, const char*> steps[] = {
      {"F12", "150 %"}, {"F12", "200 %"}, {"F1", "150 %"}, {"F1", "100 %"}, {"F1", "75 %"}};
  for (const auto& step : steps) {
    const char* const key = step.first;
    const char* const shown = step.second;
    press({"keydown shift", (std::string("key ") + key).c_str(), "keyup shift"});
    if (std::string(shown) == "100 %") {
      EXPECT_TRUE(waitFor([&] {
        return compareText(grab(x_, window), kStatusFontHeight, kTurboX, kTurboY, kNoTurboText, 12).differences == 0;
      }, 10)) << "SHIFT+" << key;
    } else {
      EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kTurboX, kTurboY, shown) == 0; }, 10))
          << "SHIFT+" << key << ": " << shown;
    }
  }
  close(program, window);
}

// "#SPEED 50" in the file: the status line says so from the start, and --bench finds the
// machine ran at half the CPC's speed.
TEST_F(DesktopWindow, TheFilesSpeedIsShownAndPacesTheRun) {
  addSetting("#SPEED  50");
  ProgramRun program(folder_.path(), x_.name(), {"--bench"});
  const Window window = startAndWaitForReady(program);
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kTurboX, kTurboY, "50 %") == 0; }, 10));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  close(program, window);
  double emulated = 0;
  double host = 0;
  std::istringstream output(programOutput());
  for (std::string line; std::getline(output, line);) {
    std::sscanf(line.c_str(), "period=run emulated_s=%lf host_s=%lf", &emulated, &host);
  }
  ASSERT_GT(host, 3.0) << programOutput();
  EXPECT_NEAR(emulated / host, 0.5, 0.05) << programOutput();
}

// --bench: each press of F2 ends a period, reported with the emulated seconds the machine
// counted in it, the host seconds it took and the processor seconds the program used; closing the window ends the last one and the
// run, whose figures are the sums of the periods'.
TEST_F(DesktopWindow, BenchReportsEachTurboPeriodAndTheRun) {
  ProgramRun program(folder_.path(), x_.name(), {"--bench"});
  const Window window = startAndWaitForReady(program);
  ASSERT_NE(window, 0u);
  press({"key F2"});
  ASSERT_TRUE(waitFor([&] { return differencesFrom(window, kTurboX, kTurboY, kTurboText) == 0; }, 10));
  press({"key F2"});
  EXPECT_TRUE(waitFor([&] {
    return compareText(grab(x_, window), kStatusFontHeight, kTurboX, kTurboY, kNoTurboText, 12).differences == 0;
  }, 10));
  close(program, window);

  struct Period {
    std::string name;
    double emulated;
    double host;
    double speed;
    double processor;
  };
  std::vector<Period> periods;
  std::istringstream output(programOutput());
  for (std::string line; std::getline(output, line);) {
    char name[16] = {};
    Period period;
    if (std::sscanf(line.c_str(), "period=%15s emulated_s=%lf host_s=%lf speed=%lfx cpu_s=%lf", name,
                    &period.emulated, &period.host, &period.speed, &period.processor) == 5) {
      period.name = name;
      periods.push_back(period);
    }
  }
  ASSERT_EQ(periods.size(), 4u) << programOutput();
  const char* const names[] = {"normal", "turbo", "normal", "run"};
  double emulated = 0;
  double host = 0;
  double processor = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(periods[i].name, names[i]) << programOutput();
    // Each period holds at least the frame whose end read the key.
    EXPECT_GT(periods[i].emulated, 0.0) << programOutput();
    EXPECT_GT(periods[i].host, 0.0) << programOutput();
    EXPECT_GE(periods[i].processor, 0.0) << programOutput();
    EXPECT_NEAR(periods[i].speed, periods[i].emulated / periods[i].host, 0.01 + 0.02 * periods[i].speed)
        << programOutput();
    if (i < 3) {
      emulated += periods[i].emulated;
      host += periods[i].host;
      processor += periods[i].processor;
    }
  }
  EXPECT_NEAR(periods[3].emulated, emulated, 0.003) << programOutput();
  EXPECT_NEAR(periods[3].host, host, 0.003) << programOutput();
  EXPECT_NEAR(periods[3].processor, processor, 0.003) << programOutput();
  EXPECT_GT(periods[3].processor, 0.0) << programOutput();
}

// F1 lists the keys that act, F10, SHIFT+F10, F12 and the speed's among them, each row inside the window; a larger
// help window takes larger characters.
TEST_F(DesktopWindow, HelpListsTheKeysThatActInsideItsWindow) {
  ProgramRun program(folder_.path(), x_.name(), {});
  const Window window = startAndWaitForReady(program);
  ASSERT_NE(window, 0u);
  press({"key F1"});
  const Window help = x_.waitForWindow("Aide", 10);
  ASSERT_NE(help, 0u);
  ASSERT_EQ(x_.windowSize(help), std::make_pair(370, 240));
  struct Row {
    int x;
    int y;
    const char* text;
  };
  const Row rows[] = {
      {2, 38, "F1  = Aide"},
      {178, 38, "Shift+F1/F12 = Vitesse -/+"},
      {2, 164, "F10 = Plein ecran ON/OFF"},
      {178, 164, "Shift+F10 = Joystick clavier"},
      {178, 136, "Pas a pas: Entree/Espace"},
      {2, 192, "F12 = Lecture/ecriture lecteur PC"},
      {178, 150, "Shift+F9  = Compteur cassette"},
      {178, 108, "Shift+F6  = Reduire fenetre"},
      {2, 206, "Clavier: touches a leur place (AZERTY)"},
  };
  TTF_Font* font = openFixedFont(kHelpFontHeight);
  ASSERT_NE(font, nullptr);
  for (const Row& row : rows) {
    TextComparison shown;
    EXPECT_TRUE(waitFor([&] {
      shown = compareText(grab(x_, help), kHelpFontHeight, row.x, row.y, row.text, 12);
      return shown.differences == 0;
    }, 5)) << row.text << ": " << shown.differences;
    EXPECT_GT(shown.litPixels, 20) << row.text;
    int width = 0;
    int height = 0;
    TTF_SizeUTF8(font, row.text, &width, &height);
    EXPECT_LE(row.x + width, 370) << row.text;
  }
  // Beside F12's long text, the quick slots' keys end at the window's right edge.
  int slotsWidth = 0;
  int slotsHeight = 0;
  TTF_SizeUTF8(font, "Alt+1..9 = Etat", &slotsWidth, &slotsHeight);
  TextComparison slots;
  EXPECT_TRUE(waitFor([&] {
    slots = compareText(grab(x_, help), kHelpFontHeight, 370 - 2 - slotsWidth, 192, "Alt+1..9 = Etat", 12);
    return slots.differences == 0;
  }, 5)) << slots.differences;
  EXPECT_GT(slots.litPixels, 20);
  closeFixedFont(font);

  ASSERT_TRUE(x_.xdotool("windowsize " + std::to_string(help) + " 740 480"));
  const auto textBelow = [&](int top) {
    const Picture picture = grab(x_, help);
    if (!picture.complete() || picture.height < 480) return false;
    for (int y = top; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        if ((picture.at(x, y) & 0xFF) > 0x80) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(waitFor([&] { return textBelow(400); }, 10));
  x_.focus(help);
  press({"key Escape"});
  EXPECT_TRUE(waitFor([&] { return x_.findWindow("Aide") == 0; }, 10));
  close(program, window);
}

}  // namespace
