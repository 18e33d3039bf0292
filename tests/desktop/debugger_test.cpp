// The debugger window of the desktop program through its keys, on a private X server: a
// breakpoint typed as a label of -symbols, a byte typed into the memory view, and the
// BASIC program that reads it.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "desktop/desktop_session.h"
#include "desktop/screen_fixture.h"
#include "desktop/window_picture.h"
#include "platform/sdl_text.h"
#include "ui/debugger.h"
#include "ui/debugger_panel.h"
#include "ui/status_line.h"
#include "ui/texts.h"
#include "video/video_state.h"

namespace {

using namespace desktop;

// The advance of the panel's characters, all one width.
int panelAdvance() {
  TTF_Font* font = openFixedFont(kStatusFontHeight);
  int advance = 0;
  int height = 0;
  if (font) TTF_SizeUTF8(font, " ", &advance, &height);
  closeFixedFont(font);
  return advance;
}

class DesktopDebugger : public ScreenFixture {
 protected:
  explicit DesktopDebugger(int width = 1024, int height = 768) : ScreenFixture(width, height) {}

  // Pixels of the text drawn at (x, y) with the status font that the window shows otherwise.
  int differencesFrom(Window window, int x, int y, const std::string& text) const {
    const TextComparison comparison = compareText(grab(x_, window), kStatusFontHeight, x, y, text.c_str(), 12);
    return comparison.litPixels > 0 ? comparison.differences : -1;
  }
  // The panel's text from the row's column, in the picture shown at place.
  bool panelShows(Window window, int row, int column, const std::string& text, double seconds,
                  PicturePlace place = {}) const {
    const int x = kDebuggerTextX + column * panelAdvance();
    return waitFor([&] {
      const TextComparison comparison = compareText(grab(x_, window), kStatusFontHeight, x,
                                                    kPanelTop + row * kPanelRowPitch, text.c_str(), 12, place);
      return comparison.litPixels > 0 && comparison.differences == 0;
    }, seconds);
  }

  void xdotool(const std::string& command) const { ASSERT_TRUE(x_.xdotool(command)) << command; }
};

TEST_F(DesktopDebugger, BreaksAtALabelAndTheBasicProgramReadsTheByteTypedInMemory) {
  const fs::path symbols = folder_.path() / "firmware.sym";
  std::ofstream(symbols) << "; the firmware's text output\ntxt_output equ &BB5A\n";
  ProgramRun program(folder_.path(), x_.name(), {"-symbols", symbols.string()});
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();
  ASSERT_TRUE(waitFor([&] { return hasLine(screen(window), "Ready"); }, 20)) << joined(screen(window));
  x_.focus(window);

  for (const std::string& key : frenchKeys("10 PRINT PEEK(&9000):GOTO 10\rRUN\r")) xdotool(key);
  ASSERT_TRUE(waitFor([&] { return hasLine(screen(window), " 0"); }, 20)) << joined(screen(window));

  // F6, then a breakpoint at the label, and on: the machine stops in the firmware's jump block.
  xdotool("key F6");
  ASSERT_TRUE(waitFor([&] { return differencesFrom(window, kDebuggerTextX, kDebuggerLine1Y, " PC=") == 0; }, 10));
  // F1 lists the debugger's keys while it holds the machine.
  xdotool("key F1");
  const Window help = x_.waitForWindow(text(TextId::helpDebuggerTitle), 10);
  ASSERT_NE(help, 0u);
  TextComparison helpLine;
  EXPECT_TRUE(waitFor([&] {
    helpLine = compareText(grab(x_, help), kHelpFontHeight, 2, 38, text(TextId::helpDebuggerStep), 12);
    return helpLine.differences == 0 && helpLine.litPixels > 20;
  }, 10)) << helpLine.differences;
  x_.focus(help);
  xdotool("key Escape");
  EXPECT_TRUE(waitFor([&] { return x_.findWindow(text(TextId::helpDebuggerTitle)) == 0; }, 10));
  x_.focus(window);

  xdotool("type --delay 50 ptxt_output");
  xdotool("key Return");
  EXPECT_TRUE(panelShows(window, kInputRow, 0, "Point d'arret 0 a BB5A", 10)) << programOutput();
  xdotool("type g");
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kDebuggerTextX, kDebuggerLine1Y, " PC=BB5A") == 0; }, 10));
  EXPECT_TRUE(panelShows(window, 0, 8, "Arret: point d'arret 0 a BB5A", 10));
  // The code cursor stands at PC: the breakpoint goes.
  xdotool("type t");
  EXPECT_TRUE(panelShows(window, kInputRow, 0, "Point d'arret a BB5A enleve", 10));

  // The memory view at &9000, and &AB typed there.
  xdotool("key Tab");
  xdotool("key Tab");
  xdotool("type --delay 50 'j&9000'");
  xdotool("key Return");
  xdotool("type --delay 50 ab");
  EXPECT_TRUE(panelShows(window, kMemoryRow, 0, "9000  AB", 10));

  // F6 runs on: the program prints the new byte.
  xdotool("key F6");
  EXPECT_TRUE(waitFor([&] { return hasLine(screen(window), " 171"); }, 20)) << joined(screen(window));
  EXPECT_TRUE(waitFor([&] { return differencesFrom(window, kBannerX, kBannerY, text(TextId::statusBanner)) == 0; }, 10));

  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
}

class LargeScreenDebugger : public DesktopDebugger {
 protected:
  LargeScreenDebugger() : DesktopDebugger(1920, 1200) {}
};

// In a window of 1600 x 1200 the picture is shown twice over: the panel is too, over the
// whole of it, its characters 2 x 2 blocks; the two lines stay the status area's size.
TEST_F(LargeScreenDebugger, ThePanelCoversThePictureAtTwiceItsSize) {
  ProgramRun program(folder_.path(), x_.name(), {});
  const Window window = x_.waitForWindow(kTitle, 20);
  ASSERT_NE(window, 0u) << programOutput();
  ASSERT_TRUE(waitFor([&] { return hasLine(screen(window), "Ready"); }, 20)) << joined(screen(window));
  ASSERT_TRUE(x_.xdotool("windowmove " + std::to_string(window) + " 0 0"));
  ASSERT_TRUE(x_.xdotool("windowsize " + std::to_string(window) + " 1600 1200"));
  ASSERT_TRUE(waitFor([&] { return x_.windowSize(window) == std::make_pair(1600, 1200); }, 10));
  // Centred with the status area below: (1600 - 2 * 768) / 2, (1200 - 2 * 544 - 24) / 2.
  const PicturePlace place = {32, 44, 2};
  ASSERT_TRUE(waitFor([&] { return hasLine(screenLines(grab(x_, window), font_, place), "Ready"); }, 20));
  x_.focus(window);

  xdotool("key F6");
  EXPECT_TRUE(panelShows(window, 0, 8, text(TextId::debuggerStopped), 10, place));
  EXPECT_TRUE(panelShows(window, 0, kRightColumn, text(TextId::debuggerRegisters), 10, place));
  EXPECT_TRUE(panelShows(window, kMemoryRow - 1, kRightColumn, text(TextId::debuggerTitle), 10, place));
  const int right = place.left + 2 * kFrameWidth - 1;
  const int bottom = place.top + 2 * kFrameHeight - 1;
  const Picture picture = grab(x_, window);
  ASSERT_TRUE(picture.complete());
  for (const auto& [x, y] : {std::pair{place.left, place.top}, {right, place.top}, {place.left, bottom},
                             {right, bottom}}) {
    EXPECT_EQ(picture.at(x, y), kDebuggerBackgroundColour) << x << ", " << y;
  }
  EXPECT_EQ(differencesFrom(window, place.left + kDebuggerTextX, bottom + 1 - (kFrameHeight - kDebuggerLine1Y),
                            " PC="), 0);

  // F6 runs on: the picture comes back at its scale.
  xdotool("key F6");
  EXPECT_TRUE(waitFor([&] { return hasLine(screenLines(grab(x_, window), font_, place), "Ready"); }, 20));
  x_.requestClose(window);
  EXPECT_EQ(program.waitForExit(20), 0) << programOutput();
}

}  // namespace
