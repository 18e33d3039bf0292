// End-to-end runs of the desktop program on a private X server: what the window shows, what
// the keys of a French keyboard do, and what the sound output plays.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "desktop/desktop_session.h"
#include "desktop/screen_fixture.h"
#include "desktop/window_picture.h"
#include "support/tone.h"
#include "platform/sdl_text.h"
#include "ui/debugger.h"
#include "ui/status_line.h"
#include "ui/texts.h"

namespace {

using namespace desktop;

class DesktopProgram : public ScreenFixture {
 protected:
  bool waitForScreen(Window window, const std::function<bool(const std::vector<std::string>&)>& test,
                     double seconds) const {
    return waitFor([&] { return test(screen(window)); }, seconds);
  }

  // Pixels of the status font's text at (x, y) that the window shows otherwise, over the first
  // twelve rows (the next text line may cover the rest).
  int differencesFrom(Window window, int x, int y, const char* text) const {
    const TextComparison comparison = compareText(grab(x_, window), kStatusFontHeight, x, y, text, 12);
    return comparison.litPixels > 0 ? comparison.differences : -1;
  }

  // Keys pressed in order, each a separate xdotool call so SHIFT goes up after the key.
  void press(std::initializer_list<const char*> commands) const {
    for (const char* command : commands) ASSERT_TRUE(x_.xdotool(command)) << command;
  }

  // Answers the file dialog "Ouvrir" with the path typed into its location field.
  void openInDialog(const fs::path& path) const {
    ASSERT_TRUE(desktop::openInDialog(x_, path)) << programOutput();
  }

  // Answers the file dialog "Enregistrer sous" with the path typed as the name.
  void saveInDialog(const fs::path& path) const {
    ASSERT_TRUE(desktop::typePathInDialog(x_, x_.waitForWindow("Enregistrer sous", 20), path,
                                          false)) << programOutput();
  }

};

TEST_F(DesktopProgram, BootsTypesAndAnswersTheFunctionKeys) {
  ProgramRun program(folder_.path(), x_.name(), {});
  ASSERT_TRUE(program.started());
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();
  EXPECT_EQ(x_.windowSize(window), std::make_pair(768, 568));
  ASSERT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "Ready"); }, 20))
      << joined(screen(window));
  x_.focus(window);

  // PRINT 6*7 as a French user types it: SHIFT for capitals and digits, '*' right of the u
  // grave key, where a US keyboard has its backslash.
  press({"keydown shift", "key --delay 80 p r i n t", "keyup shift", "key space",
         "keydown shift", "key 6", "keyup shift", "key backslash", "keydown shift", "key 7",
         "keyup shift", "key Return"});
  ASSERT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, " 42"); }, 20))
      << joined(screen(window));
  const Picture typed = grab(x_, window);
  EXPECT_TRUE(mentions(screenLines(typed, font_), "PRINT 6*7")) << joined(screenLines(typed, font_));

  // The status area: the banner above the disc line, which then starts "Disquette=".
  const TextComparison banner =
      compareText(typed, kStatusFontHeight, kBannerX, kBannerY, text(TextId::statusBanner), kDiscLineY - kBannerY);
  EXPECT_EQ(banner.differences, 0);
  EXPECT_GT(banner.litPixels, 100);
  // The lower row lies whole inside the window, its characters' full cells.
  ASSERT_LE(kDiscLineY + kStatusFontHeight, typed.height);
  const TextComparison disc =
      compareText(typed, kStatusFontHeight, kDiscLineX, kDiscLineY, "Disquette=", kStatusFontHeight);
  EXPECT_EQ(disc.differences, 0);
  EXPECT_GT(disc.litPixels, 30);

  // SHIFT+F2: a screen shot of the whole frame buffer in the working folder.
  press({"keydown shift", "key F2", "keyup shift"});
  const fs::path shot = folder_.path() / "CPC_0000.BMP";
  EXPECT_TRUE(waitFor([&] { return readFile(shot).size() == 1671222; }, 10));

  // SHIFT+F3: the small window and back.
  press({"keydown shift", "key F3", "keyup shift"});
  EXPECT_TRUE(waitFor([&] { return x_.windowSize(window) == std::make_pair(384, 272); }, 10));
  press({"keydown shift", "key F3", "keyup shift"});
  EXPECT_TRUE(waitFor([&] { return x_.windowSize(window) == std::make_pair(768, 568); }, 10));

  // F1: the help window, closed by a key, after which the keys reach the emulator again.
  press({"key F1"});
  const Window help = x_.waitForWindow("Aide", 10);
  ASSERT_NE(help, 0u);
  EXPECT_EQ(x_.windowSize(help), std::make_pair(370, 240));
  // The window may show before its text is drawn.
  TextComparison helpLine;
  waitFor(
      [&] {
        helpLine = compareText(grab(x_, help), kHelpFontHeight, 2, 38, "F1  = Aide", 12);
        return helpLine.differences == 0;
      },
      5);
  EXPECT_EQ(helpLine.differences, 0);
  EXPECT_GT(helpLine.litPixels, 20);
  press({"key Escape"});
  EXPECT_TRUE(waitFor([&] { return x_.findWindow("Aide") == 0; }, 10));

  // F8: the machine starts again from its boot screen.
  press({"key F8"});
  EXPECT_TRUE(waitForScreen(window,
                            [](const auto& lines) {
                              return mentions(lines, "BASIC 1.1") && hasLine(lines, "Ready") &&
                                     !hasLine(lines, " 42");
                            },
                            20))
      << joined(screen(window));

  // F6 stops the machine and shows the debugger lines over the picture's last rows; F6 again
  // runs it and redraws the status area they covered.
  press({"key F6"});
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kDebuggerTextX, kDebuggerLine1Y, " PC=") == 0; }, 10));
  press({"key F6"});
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kBannerX, kBannerY, text(TextId::statusBanner)) == 0; }, 10));

  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
}

TEST_F(DesktopProgram, InsertsTheDiscChosenInTheFileDialog) {
  const fs::path disc = folder_.path() / "HELLO.DSK";
  fs::copy_file(testDataPath("dsk/printer-hello.dsk"), disc);
  // GTK keeps the dialog's settings in memory: the test machine has no session bus.
  ProgramRun program(folder_.path(), x_.name(), {}, {{"GSETTINGS_BACKEND", "memory"}});
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();
  ASSERT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "Ready"); }, 20));
  x_.focus(window);

  press({"key F7"});
  openInDialog(disc);
  EXPECT_TRUE(waitFor([&] { return x_.findWindow("Ouvrir") == 0; }, 10));
  const std::string discLine = "Disquette=" + disc.string();
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kDiscLineX, kDiscLineY, discLine.c_str()) == 0; }, 10));

  // The keys come back to the CPC, which reads the disc: cat, with the French A where a US
  // keyboard has its Q.
  press({"key --delay 80 c q t Return"});
  EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return mentions(lines, "K free"); }, 20))
      << joined(screen(window));

  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
}

// ED 10 hands the machine to the debugger after one more instruction: the panel shows the
// registers in white on 16,16,16 at rows 530 and 542, Return steps one instruction, F6 runs on.
TEST_F(DesktopProgram, DebuggerStopsAndStepsOneInstruction) {
  ProgramRun program(folder_.path(), x_.name(), {});
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();
  ASSERT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "Ready"); }, 20));
  x_.focus(window);

  // &4002 and &4003 hold NOPs (RAM starts cleared), &4004 the RET back to BASIC.
  for (const std::string& key : frenchKeys("POKE &4000,&ED:POKE &4001,&10:POKE &4004,&C9:CALL &4000\r")) {
    ASSERT_TRUE(x_.xdotool(key)) << key;
  }
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kDebuggerTextX, kDebuggerLine1Y, " PC=4003") == 0; }, 20))
      << joined(screen(window));

  press({"key Return"});
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kDebuggerTextX, kDebuggerLine1Y, " PC=4004") == 0; }, 10));
  press({"key F6"});
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kBannerX, kBannerY, text(TextId::statusBanner)) == 0; }, 10));

  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
}

TEST_F(DesktopProgram, PlaysTheToneOfASoundCommand) {
  const fs::path recording = folder_.path() / "sound.raw";
  ProgramRun program(folder_.path(), x_.name(), {"-cmd", "SOUND 1,284,200,15"},
                     {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", recording.string()}});
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();

  // The tone lasts two seconds; half a second of silence after it shows it has ended.
  std::string samples;
  size_t first = std::string::npos;
  size_t last = 0;
  const bool ended = waitFor(
      [&] {
        samples = readFile(recording);
        first = samples.find_first_not_of('\x80');
        last = samples.find_last_not_of('\x80');
        return first != std::string::npos && samples.size() > last + 22050;
      },
      40);
  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
  ASSERT_TRUE(ended) << samples.size() << " samples recorded";

  const std::string tone = samples.substr(first, last + 1 - first);
  EXPECT_GT(tone.size(), 44100u);
  // Period 284 of the 1 MHz generator clock over 16 is 220 Hz, 219.4 Hz in 44.1 kHz steps.
  EXPECT_NEAR(strongestFrequency(tone, 100, 500), 219.0, 219.0 * 0.02);
}

// Runs a vireon-dsk command and returns what it printed; status in *status.
std::string dskTool(const std::string& arguments, int* status) {
  const std::string command = std::string(VIREON_BIN_DIR) + "/vireon-dsk " + arguments + " 2>&1";
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int result = pclose(pipe);
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  }
  return output;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A blank disc made by vireon-dsk, at a path with a dash and a blank as users' paths have.
fs::path blankDisc(const fs::path& folder, const std::string& name) {
  fs::create_directories(folder / "my discs");
  const fs::path disc = folder / "my discs" / name;
  int status = -1;
  dskTool("new " + quoted(disc), &status);
  EXPECT_EQ(status, 0);
  return disc;
}

// The text as the X server's core fonts draw it, one row of lit pixels per line, with the font
// set that SDL's own question box asks for.
std::vector<std::vector<bool>> coreFontText(Display* display, const char* pattern, const char* text) {
  char** missing = nullptr;
  int missingCount = 0;
  char* fallback = nullptr;
  XFontSet fonts = XCreateFontSet(display, pattern, &missing, &missingCount, &fallback);
  if (missing) XFreeStringList(missing);
  if (!fonts) return {};
  const int length = static_cast<int>(std::strlen(text));
  XRectangle ink;
  XRectangle logical;
  XmbTextExtents(fonts, text, length, &ink, &logical);
  const int width = logical.width;
  const int height = logical.height;
  std::vector<std::vector<bool>> lit;
  if (width > 0 && height > 0) {
    const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display), width, height,
                                        DefaultDepth(display, DefaultScreen(display)));
    const GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XSetForeground(display, gc, BlackPixel(display, DefaultScreen(display)));
    XFillRectangle(display, pixmap, gc, 0, 0, width, height);
    XSetForeground(display, gc, WhitePixel(display, DefaultScreen(display)));
    XmbDrawString(display, pixmap, fonts, gc, -logical.x, -logical.y, text, length);
    if (XImage* image = XGetImage(display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap)) {
      lit.assign(height, std::vector<bool>(width));
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) lit[y][x] = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
      }
      XDestroyImage(image);
    }
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
  }
  XFreeFontSet(display, fonts);
  return lit;
}

// Whether the box shows the text, light on its dark ground, somewhere.
bool boxShows(const XvfbServer& x, Window box, const char* text) {
  const Picture picture = grab(x, box);
  const auto lit = [&](int px, int py) {
    const uint32_t c = picture.at(px, py);
    return ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) > 3 * 0x80;
  };
  const auto glyphs = coreFontText(x.display(), "-*-*-medium-r-normal--*-120-*-*-*-*-*-*", text);
  if (glyphs.empty() || !picture.complete()) return false;
  const int height = static_cast<int>(glyphs.size());
  const int width = static_cast<int>(glyphs[0].size());
  for (int top = 0; top + height <= picture.height; ++top) {
    for (int left = 0; left + width <= picture.width; ++left) {
      bool same = true;
      for (int y = 0; y < height && same; ++y) {
        for (int px = 0; px < width && same; ++px) same = glyphs[y][px] == lit(left + px, top + y);
      }
      if (same) return true;
    }
  }
  return false;
}

bool savedThen(const std::vector<std::string>& lines, const std::string& command) {
  bool typed = false;
  for (const std::string& line : lines) {
    if (line == command) typed = true;
    else if (typed && line == "Ready") return true;
  }
  return false;
}

class DiscQuestion : public DesktopProgram {
 protected:
  // Starts vireon with the disc, checks the status line names it, and saves a one-line BASIC
  // program onto it as ASCII, typed on the window's keyboard.
  Window startAndSave(const fs::path& disc, const std::string& discLabel = "Disquette=") {
    const Window window = x_.waitForWindow(kTitle, 20);
    EXPECT_NE(window, 0u) << programOutput();
    if (!window) return 0;
    const std::string discLine = discLabel + disc.string();
    EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kDiscLineX, kDiscLineY, discLine.c_str()) == 0; }, 10));
    EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "Ready"); }, 20));
    x_.focus(window);
    for (const std::string& key : frenchKeys("10 PRINT 7\rSAVE\"T\",A\r")) {
      EXPECT_TRUE(x_.xdotool(key)) << key;
    }
    EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return savedThen(lines, "SAVE\"T\",A"); }, 30))
        << joined(screen(window));
    return window;
  }

  // Waits for "Sauvegarde fichier disquette ?" and answers it with Return (Oui) or Escape (Non).
  void answerQuestion(bool yes) {
    const Window box = x_.waitForWindow("Orvane", 20);
    ASSERT_NE(box, 0u) << programOutput();
    // The box takes keys once it has drawn its buttons; a key sent before is lost, so the
    // answer is given again until the box goes.
    bool answered = false;
    for (int attempt = 0; attempt < 4 && !answered; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      x_.focus(box);
      press({yes ? "key Return" : "key Escape"});
      answered = waitFor([&] { return x_.findWindow("Orvane") == 0; }, 5);
    }
    EXPECT_TRUE(answered);
  }

  void expectSavedProgram(const fs::path& disc) {
    int status = -1;
    const std::string listing = dskTool("ls " + quoted(disc), &status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_EQ(listing.rfind("T ", 0), 0u) << listing;  // an ASCII save keeps the bare name
    const fs::path out = folder_.path() / "T.TXT";
    dskTool("get " + quoted(disc) + " T " + quoted(out) + " --crlf", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(out).rfind("10 PRINT 7\r\n", 0), 0u) << readFile(out);
  }
};

TEST_F(DiscQuestion, ClosingTheWindowAsksAndYesWritesTheDisc) {
  const fs::path disc = blankDisc(folder_.path(), "save-yes.dsk");
  ProgramRun program(folder_.path(), x_.name(), {"-disk", disc.string()});
  const Window window = startAndSave(disc);
  ASSERT_NE(window, 0u);
  x_.requestClose(window);
  answerQuestion(true);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
  expectSavedProgram(disc);
}

// The window stays on the screen, its picture readable, while the exit question is asked.
TEST_F(DiscQuestion, TheWindowStaysShownWhileTheExitQuestionIsAsked) {
  const fs::path disc = blankDisc(folder_.path(), "save-shown.dsk");
  ProgramRun program(folder_.path(), x_.name(), {"-disk", disc.string()});
  const Window window = startAndSave(disc);
  ASSERT_NE(window, 0u);
  x_.requestClose(window);
  const Window box = x_.waitForWindow("Orvane", 20);
  ASSERT_NE(box, 0u) << programOutput();
  EXPECT_TRUE(waitFor([&] { return boxShows(x_, box, "Sauvegarde fichier disquette ?"); }, 5));
  // The box sits over the middle of the picture; the lines above it still read.
  const std::vector<std::string> shown = screen(window);
  EXPECT_TRUE(hasLine(shown, "10 PRINT 7") && hasLine(shown, "SAVE\"T\",A")) << joined(shown);
  answerQuestion(false);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
}

// With "#LANGUAGE EN" the status line, the help window and the exit question are in English.
TEST_F(DiscQuestion, InEnglishTheHelpWindowAndTheExitQuestionAreInEnglish) {
  std::ofstream(folder_.path() / "CONFIG.CPC", std::ios::app) << "#LANGUAGE  EN\n";
  const fs::path disc = blankDisc(folder_.path(), "save-english.dsk");
  ProgramRun program(folder_.path(), x_.name(), {"-disk", disc.string()});
  const Window window = startAndSave(disc, "Disc=");
  ASSERT_NE(window, 0u);

  press({"key F1"});
  const Window help = x_.waitForWindow("Help", 10);
  ASSERT_NE(help, 0u) << programOutput();
  for (const auto& line : {std::pair{38, "F1  = Help"}, std::pair{164, "F10 = Full screen ON/OFF"}}) {
    const int y = line.first;
    const char* row = line.second;
    TextComparison shown;
    EXPECT_TRUE(waitFor([&] {
      shown = compareText(grab(x_, help), kHelpFontHeight, 2, y, row, 12);
      return shown.differences == 0;
    }, 5)) << row << ": " << shown.differences;
    EXPECT_GT(shown.litPixels, 20) << row;
  }
  x_.focus(help);
  press({"key Escape"});
  EXPECT_TRUE(waitFor([&] { return x_.findWindow("Help") == 0; }, 10));

  x_.focus(window);
  x_.requestClose(window);
  const Window box = x_.waitForWindow("Orvane", 20);
  ASSERT_NE(box, 0u) << programOutput();
  EXPECT_TRUE(waitFor([&] { return boxShows(x_, box, "Save the disc file?"); }, 5));
  EXPECT_FALSE(boxShows(x_, box, "Sauvegarde fichier disquette ?"));
  answerQuestion(false);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
}

TEST_F(DiscQuestion, ClosingTheWindowAsksAndNoLeavesTheImageAsItWas) {
  const fs::path disc = blankDisc(folder_.path(), "save-no.dsk");
  const std::string before = readFile(disc);
  ProgramRun program(folder_.path(), x_.name(), {"-disk", disc.string()});
  const Window window = startAndSave(disc);
  ASSERT_NE(window, 0u);
  x_.requestClose(window);
  answerQuestion(false);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
  EXPECT_EQ(readFile(disc), before);
}

// F7 onto another disc asks about the written one first; the new disc, only read, is not
// offered again when the window closes.
TEST_F(DiscQuestion, F7AsksBeforeTheNextDisc) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    const std::string tag = yes ? "yes" : "no";
    const fs::path first = blankDisc(folder_.path(), "first-" + tag + ".dsk");
    const fs::path second = blankDisc(folder_.path(), "second-" + tag + ".dsk");
    const std::string firstBefore = readFile(first);
    const std::string secondBefore = readFile(second);
    ProgramRun program(folder_.path(), x_.name(), {"-disk", first.string()},
                       {{"GSETTINGS_BACKEND", "memory"}});
    const Window window = startAndSave(first);
    ASSERT_NE(window, 0u);

    press({"key F7"});
    openInDialog(second);
    answerQuestion(yes);
    const std::string discLine = "Disquette=" + second.string();
    EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kDiscLineX, kDiscLineY, discLine.c_str()) == 0; }, 10));
    if (yes) {
      expectSavedProgram(first);
    } else {
      EXPECT_EQ(readFile(first), firstBefore);
    }

    x_.requestClose(window);
    EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
    EXPECT_EQ(readFile(second), secondBefore);
  }
}

// F5 saves the machine under a name typed into the dialog, F8 resets it, F4 brings it back.
// F12 opens the folder browser (it has no title); the folder chosen becomes the PC drive,
// named in the status line, and a BASIC SAVE writes the program there with its header.
// Cancelling the browser switches the drive off again and the status line names the disc.
TEST_F(DesktopProgram, F12ChoosesThePcDriveFolderThatSaveWritesTo) {
  const fs::path drive = folder_.path() / "pc drive";
  fs::create_directory(drive);
  ProgramRun program(folder_.path(), x_.name(), {}, {{"GSETTINGS_BACKEND", "memory"}});
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();
  ASSERT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "Ready"); }, 20));
  x_.focus(window);

  press({"key F12"});
  Window browser = 0;
  ASSERT_TRUE(waitFor([&] { return (browser = x_.findWindow("")) != 0; }, 20)) << programOutput();
  ASSERT_TRUE(desktop::typePathInDialog(x_, browser, drive, true)) << programOutput();
  const std::string driveLine = "Repertoire=" + drive.string();
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kDiscLineX, kDiscLineY, driveLine.c_str()) == 0; }, 10));

  x_.focus(window);
  for (const std::string& key : frenchKeys("10 PRINT 7\rSAVE\"T\"\r")) EXPECT_TRUE(x_.xdotool(key)) << key;
  EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return savedThen(lines, "SAVE\"T\""); }, 30))
      << joined(screen(window));
  const std::string saved = readFile(drive / "T.BAS");
  ASSERT_GT(saved.size(), 128u);
  EXPECT_EQ(saved.substr(1, 1), "T");  // the cassette header's name

  press({"key F12"});
  ASSERT_TRUE(waitFor([&] { return (browser = x_.findWindow("")) != 0; }, 20)) << programOutput();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  x_.focus(browser);
  press({"key Escape"});
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kDiscLineX, kDiscLineY, "Disquette=") == 0; }, 10));

  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
}

TEST_F(DesktopProgram, F5SavesASnapshotThatF4LoadsAfterAReset) {
  const fs::path snapshot = folder_.path() / "my saves" / "game-1.sna";
  fs::create_directories(snapshot.parent_path());
  ProgramRun program(folder_.path(), x_.name(), {"-cmd", "PRINT 6*7"},
                     {{"GSETTINGS_BACKEND", "memory"}});
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();
  ASSERT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, " 42"); }, 30))
      << joined(screen(window));
  x_.focus(window);

  press({"key F5"});
  saveInDialog(snapshot);
  EXPECT_TRUE(waitFor([&] { return fs::exists(snapshot) && fs::file_size(snapshot) == 256 + 131072; }, 10));

  press({"key F8"});
  ASSERT_TRUE(waitForScreen(window,
                            [](const auto& lines) { return hasLine(lines, "Ready") && !hasLine(lines, " 42"); },
                            20))
      << joined(screen(window));

  press({"key F4"});
  openInDialog(snapshot);
  EXPECT_TRUE(waitForScreen(window,
                            [](const auto& lines) { return mentions(lines, "PRINT 6*7") && hasLine(lines, " 42"); },
                            20))
      << joined(screen(window));

  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
}

// SHIFT+F11 asks for a file and an encoder and records; SHIFT+F11 again ends the video and
// reports how many pictures it holds.
TEST_F(DesktopProgram, ShiftF11RecordsAVideoUntilPressedAgain) {
  const fs::path video = folder_.path() / "my videos" / "demo-1.avi";
  fs::create_directories(video.parent_path());
  ProgramRun program(folder_.path(), x_.name(), {}, {{"GSETTINGS_BACKEND", "memory"}});
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();
  ASSERT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "Ready"); }, 20));
  x_.focus(window);

  press({"keydown shift", "key F11", "keyup shift"});
  saveInDialog(video);
  const Window chooser = x_.waitForWindow("Compression vidéo", 20);
  ASSERT_NE(chooser, 0u) << programOutput();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  x_.focus(chooser);
  press({"key Return"});  // the first encoder, lossless
  EXPECT_TRUE(waitFor([&] { return x_.findWindow("Compression vidéo") == 0; }, 10));

  // About two seconds of the running machine, paced to real time.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  x_.focus(window);
  press({"keydown shift", "key F11", "keyup shift"});
  const Window report = x_.waitForWindow("Sauvegarde Avi", 20);
  ASSERT_NE(report, 0u) << programOutput();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  x_.focus(report);
  press({"key Return"});
  EXPECT_TRUE(waitFor([&] { return x_.findWindow("Sauvegarde Avi") == 0; }, 10));

  const std::string probe = [&] {
    std::string output;
    const std::string command = "ffprobe -v error -count_frames -select_streams v -show_entries "
                                "stream=codec_name,width,height,nb_read_frames -of csv '" +
                                video.string() + "'";
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
      pclose(pipe);
    }
    return output;
  }();
  EXPECT_EQ(probe.rfind("stream,ffv1,768,544,", 0), 0u) << probe;
  const int frames = std::atoi(probe.substr(probe.find_last_of(',') + 1).c_str());
  EXPECT_GT(frames, 25) << probe;

  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
}

// -tape plays a tape made by vireon-tape and types what loads and runs its first program.
TEST_F(DesktopProgram, TapeOptionLoadsAndRunsTheTapesProgram) {
  const fs::path listing = folder_.path() / "hello.bas";
  std::ofstream(listing) << "10 PRINT \"Hello from the tape\"\n";
  const fs::path tape = folder_.path() / "hello.cdt";
  const std::string command = std::string(VIREON_BIN_DIR) + "/vireon-tape " + quoted(tape) +
                              " --name HELLO --type ascii " + quoted(listing) + " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ProgramRun program(folder_.path(), x_.name(), {"-tape", tape.string()});
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();
  EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "Hello from the tape"); }, 60))
      << joined(screen(window));
  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
}

// The README's quick start, its commands in order in a fresh folder: the disc made by
// vireon-dsk and the tape made by vireon-tape each run the program in one command.
TEST_F(DesktopProgram, TheReadmesQuickStartRunsTheProgramFromADiscAndATape) {
  const std::string readme = readFile(fs::path(VIREON_SOURCE_DIR) / "README.md");
  const size_t section = readme.find("## Quick start");
  ASSERT_NE(section, std::string::npos);
  const size_t block = readme.find("\n\n    ", readme.find("Run a BASIC program", section));
  ASSERT_NE(block, std::string::npos);
  std::vector<std::string> commands;
  std::istringstream lines(readme.substr(block + 2));
  for (std::string line; std::getline(lines, line) && line.rfind("    ", 0) == 0;) {
    commands.push_back(line.substr(4));
  }
  ASSERT_GE(commands.size(), 4u);
  int runs = 0;
  for (const std::string& command : commands) {
    if (command.rfind("cmake ", 0) == 0) continue;  // the tools are built with the tests
    const std::string program = "build/bin/vireon ";
    if (command.rfind(program, 0) != 0) {
      const std::string tools = std::string(VIREON_BIN_DIR) + "/";
      std::string line = command;
      for (size_t at = 0; (at = line.find("build/bin/", at)) != std::string::npos;) {
        line.replace(at, 10, tools);
        at += tools.size();
      }
      ASSERT_EQ(std::system(("cd " + quoted(folder_.path()) + " && (" + line + ") >/dev/null").c_str()), 0)
          << line;
      continue;
    }
    std::vector<std::string> arguments;
    std::istringstream words(command.substr(program.size()));
    for (std::string word; words >> word;) arguments.push_back(word);
    ProgramRun run(folder_.path(), x_.name(), arguments);
    const Window window = x_.waitForWindow(kTitle, 20);
    ASSERT_NE(window, 0u) << command << programOutput();
    EXPECT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "Hello from Vireon"); }, 60))
        << command << "\n" << joined(screen(window));
    x_.requestClose(window);
    EXPECT_EQ(run.waitForExit(20), 0) << programOutput();
    ++runs;
  }
  EXPECT_EQ(runs, 2);
}

// What a user sees from the command line: the usage, bad options, no display, a missing
// configuration or ROM.
TEST_F(DesktopProgram, CommandLineAndStartUpFailuresSayWhyAndExitWithTheirStatus) {
  struct Case {
    std::vector<std::string> arguments;
    std::string display;
    std::string config;  // replaces CONFIG.CPC when not empty; "-" removes it
    int status;
    std::string said;
  };
  const std::string absentRom = (folder_.path() / "absent.rom").string();
  const Case cases[] = {
      {{"--help"}, x_.name(), "", 0, "usage: vireon"},
      {{"-h"}, x_.name(), "", 0, "-disk FILE"},
      {{"-x"}, x_.name(), "", 2, "vireon: unknown option: -x\nsee vireon --help\n"},
      {{"-disk"}, x_.name(), "", 2, "missing value after -disk"},
      {{}, ":9999", "", 1, "cannot open a window:"},
      {{}, x_.name(), "-", 1, "Fichier de configuration du CPC non trouvé."},
      {{}, x_.name(), "#ROM_INF  " + absentRom + "\n", 1, "Roms du CPC non trouvées\n" + absentRom},
  };
  const fs::path config = folder_.path() / "CONFIG.CPC";
  const std::string original = readFile(config);
  for (const Case& c : cases) {
    const std::string label = c.arguments.empty() ? c.display + " " + c.config : c.arguments[0];
    std::error_code ignored;
    fs::remove(config, ignored);
    if (c.config != "-") std::ofstream(config) << original << c.config;
    // The message box of a failure shows on the display; with none it goes to stderr.
    ProgramRun program(folder_.path(), c.display, c.arguments, {{"WAYLAND_DISPLAY", ""}});
    if (c.status == 1 && c.display == x_.name()) {
      const Window box = x_.waitForWindow("Emulateur CPC - Erreur", 20);
      EXPECT_NE(box, 0u) << label;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (box) {
        x_.focus(box);
        press({"key Return"});
      }
    }
    EXPECT_EQ(program.waitForExit(20), c.status) << label << "\n" << programOutput();
    if (c.display != x_.name() || c.status != 1) {
      EXPECT_NE(programOutput().find(c.said), std::string::npos) << label << "\n" << programOutput();
    }
    // A bad argument is one line and the hint, not the whole usage.
    if (c.status == 2) {
      EXPECT_EQ(programOutput().find("usage:"), std::string::npos) << label;
    }
  }
}

// Files on the command line that cannot serve: each option's file is reported in the error
// box (and on stderr) with its name and reason, and the drive and the status line stay as
// they were.
TEST_F(DesktopProgram, CommandLineFilesThatCannotServeAreReportedAndChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // null: the file is missing
    const char* fileReason;
    const char* folderReason;
  };
  const auto folder = [](const fs::path& path) { fs::create_directory(path); };
  const auto picture = [](const fs::path& path) {
    std::ofstream(path, std::ios::binary) << "BM" << std::string(100, '\0');
  };
  const Case cases[] = {
      {"missing", nullptr, "Fichier introuvable.", "Répertoire introuvable."},
      {"folder", folder, "C'est un répertoire.", nullptr},
      {"wrong", picture, nullptr, "Ce n'est pas un répertoire."},
  };
  const char* const kinds[] = {"Ce n'est pas une image de disquette (DSK).",
                               "Ce n'est pas une image de disquette (DSK).",
                               "Ce n'est pas un snapshot (SNA).", "Ce n'est pas un fichier texte."};
  const char* const options[] = {"-disk", "-diskb", "-snapshot", "-file"};
  for (const Case& c : cases) {
    std::vector<std::string> arguments;
    std::vector<std::string> wanted;
    for (int k = 0; k < 5; ++k) {
      const fs::path file = folder_.path() / (c.name + std::to_string(k) + ".dat");
      if (c.make) c.make(file);
      const bool isFolder = k == 4;
      arguments.insert(arguments.end(), {isFolder ? "-pc-drive" : options[k], file.string()});
      const char* reason = isFolder ? c.folderReason : c.fileReason ? c.fileReason : kinds[k];
      if (isFolder && !reason) {  // a folder is what -pc-drive takes
        arguments.resize(arguments.size() - 2);
        continue;
      }
      wanted.push_back(std::string(isFolder ? "Impossible d'ouvrir le répertoire "
                                            : "Erreur lecture fichier le fichier ") +
                       file.string() + ".\n" + reason);
    }
    ProgramRun program(folder_.path(), x_.name(), arguments);
    for (size_t k = 0; k < wanted.size(); ++k) {
      const Window box = x_.waitForWindow("Emulateur CPC - Erreur", 20);
      ASSERT_NE(box, 0u) << c.name << " " << k << "\n" << programOutput();
      bool answered = false;
      for (int attempt = 0; attempt < 4 && !answered; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        x_.focus(box);
        press({"key Return"});
        answered = waitFor([&] { return x_.findWindow("Emulateur CPC - Erreur") != box; }, 5);
      }
      ASSERT_TRUE(answered) << c.name;
    }
    const Window window = x_.waitForWindow(kTitle, 20);
    ASSERT_NE(window, 0u) << programOutput();
    ASSERT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "Ready"); }, 20));
    EXPECT_EQ(differencesFrom(window, kDiscLineX, kDiscLineY, "Disquette=          "), 0) << c.name;
    const std::string output = programOutput();
    for (const std::string& message : wanted) {
      EXPECT_NE(output.find(message), std::string::npos) << message << "\nin\n" << output;
    }
    x_.requestClose(window);
    EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
  }
}

// SIGTERM and SIGINT end the program while a modal dialog holds it: the error box of a
// missing disc, the file chooser of F7. Nothing is modified, so nothing needs asking.
TEST_F(DesktopProgram, SignalEndsTheProgramWhileADialogIsOpen) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* dialog;
    const char* key;  // what opens the dialog once the machine is ready, or null
    int signal;
  };
  const Case cases[] = {
      {"error box", {"-disk", "nothere.dsk"}, "Emulateur CPC - Erreur", nullptr, SIGTERM},
      {"file chooser", {}, "Ouvrir", "key F7", SIGINT},
  };
  for (const Case& c : cases) {
    ProgramRun program(folder_.path(), x_.name(), c.arguments, {{"GSETTINGS_BACKEND", "memory"}});
    if (c.key) {
      const Window window = x_.waitForWindow(kTitle, 20);
      ASSERT_NE(window, 0u) << programOutput();
      ASSERT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "Ready"); }, 20));
      x_.focus(window);
      press({c.key});
    }
    ASSERT_NE(x_.waitForWindow(c.dialog, 20), 0u) << c.name << "\n" << programOutput();
    ASSERT_EQ(program.exitStatus(), -1);
    ASSERT_EQ(program.signal(c.signal), 0);
    // Generous: the program must end, whatever the speed of the machine under test.
    EXPECT_EQ(program.waitForExit(20), 128 + c.signal) << c.name << "\n" << programOutput();
    // The next case must not find this program's windows on their way out.
    EXPECT_TRUE(waitFor([&] { return !x_.findWindow(kTitle) && !x_.findWindow(c.dialog); }, 10));
  }
}

// F11 records the tape output; F11 again finishes the file under its name at once, with
// the program still running. After that F11 asks again, and Cancel starts nothing.
TEST_F(DesktopProgram, F11StopsTheRecordingAndCancelStartsNone) {
  const fs::path wav = folder_.path() / "my tapes" / "out-1.wav";
  fs::create_directories(wav.parent_path());
  ProgramRun program(folder_.path(), x_.name(), {}, {{"GSETTINGS_BACKEND", "memory"}});
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();
  ASSERT_TRUE(waitForScreen(window, [](const auto& lines) { return hasLine(lines, "Ready"); }, 20));
  x_.focus(window);
  // The cassette motor on: the firmware keeps port C's motor bit as it scans the keys.
  for (const std::string& key : frenchKeys("OUT &F600,&10\r")) EXPECT_TRUE(x_.xdotool(key)) << key;

  press({"key F11"});
  saveInDialog(wav);
  EXPECT_TRUE(waitFor([&] { return x_.findWindow("Enregistrer sous") == 0; }, 10));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  x_.focus(window);
  press({"key F11"});
  std::string bytes;
  ASSERT_TRUE(waitFor([&] { return (bytes = readFile(wav)).size() > 44; }, 10)) << programOutput();
  EXPECT_EQ(x_.findWindow("Enregistrer sous"), 0u) << "no dialog stops a recording";
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  const auto word = [&](size_t at) {
    uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<uint8_t>(bytes[at + k]);
    return value;
  };
  EXPECT_EQ(word(40), bytes.size() - 44);
  EXPECT_EQ(word(4), bytes.size() - 8);
  EXPECT_EQ(program.exitStatus(), -1) << "the program still runs";

  // The next F11 asks for a file; Cancel leaves no recording, so the one after asks again.
  for (int round = 0; round < 2; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    x_.focus(window);
    press({"key F11"});
    const Window dialog = x_.waitForWindow("Enregistrer sous", 20);
    ASSERT_NE(dialog, 0u) << round << "\n" << programOutput();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    x_.focus(dialog);
    press({"key Escape"});
    EXPECT_TRUE(waitFor([&] { return x_.findWindow("Enregistrer sous") == 0; }, 10));
  }
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(wav.parent_path())) ++entries;
  EXPECT_EQ(entries, 1) << "no recording was started";
  EXPECT_EQ(readFile(wav), bytes);
  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
}

}  // namespace

// A CPC program reports through the host calls: ED 20 prints the text at HL on stdout and
// ED 21 ends the program with the status in A, asking nothing while no disc was written to.
TEST_F(DesktopProgram, HostCallsPrintAndEndTheProgramWithTheirStatus) {
  const fs::path disc = blankDisc(folder_.path(), "untouched.dsk");
  const std::string before = readFile(disc);
  // LD HL,&4010: ED 20: LD A,7: ED 21, and "PASSED" at &4010.
  const std::string program =
      "a$=\"PASSED\":FOR i=1 TO 6:POKE &400F+i,ASC(MID$(a$,i,1)):NEXT:POKE &4016,0:"
      "POKE &4000,&21:POKE &4001,&10:POKE &4002,&40:POKE &4003,&ED:POKE &4004,&20:"
      "POKE &4005,&3E:POKE &4006,7:POKE &4007,&ED:POKE &4008,&21:CALL &4000";
  ProgramRun run(folder_.path(), x_.name(), {"-disk", disc.string(), "-cmd", program});
  EXPECT_EQ(run.waitForExit(60), 7) << programOutput();
  EXPECT_NE(programOutput().find("PASSED"), std::string::npos) << programOutput();
  EXPECT_EQ(x_.findWindow("Orvane"), 0u) << "no question was asked";
  EXPECT_EQ(readFile(disc), before);
}
