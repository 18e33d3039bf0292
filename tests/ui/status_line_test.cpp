// The texts of the status area.
#include "ui/status_line.h"
#include "ui/texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/pc_drive.h"
#include "machine/cpc.h"
#include "shell/settings.h"
#include "support/own_machine.h"

namespace {

// Gives each test a session of its own. The references are bound from session, so they must stay
// declared after it: members are initialised in the order of their declaration.
class StatusLine : public ::testing::Test {
 protected:
  std::string discLine() {
    char out[kDiscLineSize];
    formatDiscLine(*session, out);
    return out;
  }

  std::unique_ptr<Session> session = ownSession();
  Cpc& cpc = session->machine;
  Settings& settings = session->settings;
  int& pcDriveEnabled = session->pcDrive.enabled;
  UiState& ui = session->ui;
  char (&statusDiscName)[kTextSize] = session->ui.statusDiscName;
  char (&statusDiscNameB)[kTextSize] = session->ui.statusDiscNameB;
};

TEST_F(StatusLine, DiscNameIsPaddedToEightyCharacters) {
  EXPECT_EQ(discLine(), "Disquette=" + std::string(80, ' '));
  std::snprintf(statusDiscName, kTextSize, "/discs/game.dsk");
  // The name has 15 characters, so 65 blanks fill it up to 80.
  EXPECT_EQ(discLine(), "Disquette=/discs/game.dsk" + std::string(65, ' '));
}

TEST_F(StatusLine, LongNamesAreKeptWhole) {
  // The longest name that fits the field with its terminator. Eighty is a minimum width, not a
  // limit, so nothing is cut or padded here.
  const std::string name(kTextSize - 1, 'x');
  std::snprintf(statusDiscName, kTextSize, "%s", name.c_str());
  EXPECT_EQ(discLine(), "Disquette=" + name);
}

TEST_F(StatusLine, PcDriveShowsItsDirectory) {
  std::snprintf(statusDiscName, kTextSize, "/discs/game.dsk");
  std::snprintf(settings.pcDriveDir, kTextSize, "/home/cpc/files");
  // The disc name is still set, which shows that the enabled PC drive takes precedence over it.
  pcDriveEnabled = 1;
  EXPECT_EQ(discLine(), "Repertoire=/home/cpc/files" + std::string(65, ' '));
}

// A message takes the disc line's place for its frames, then the disc comes back.
TEST_F(StatusLine, AMessageLastsItsFramesThenTheDiscReturns) {
  std::snprintf(statusDiscName, kTextSize, "%s", "game.dsk");
  showStatusMessage(ui, "Copie d'ecran CPC_0000.BMP enregistree");
  // Advances one frame fewer than the message lasts, so it must still show; the single advance
  // after the check ends it.
  for (int frame = 1; frame < kStatusMessageFrames; ++frame) advanceStatusMessage(ui);
  // rfind with position 0 matches only at the start of the line. The two blanks at the end of the
  // expected text check that padding follows it.
  EXPECT_EQ(discLine().rfind("Copie d'ecran CPC_0000.BMP enregistree  ", 0), 0u) << discLine();
  advanceStatusMessage(ui);
  EXPECT_EQ(discLine().rfind("Disquette=game.dsk  ", 0), 0u) << discLine();
}

TEST_F(StatusLine, TrackHasAtLeastTwoDigits) {
  const std::pair<int, const char*> cases[] = {{0, "Piste:00"}, {5, "Piste:05"}, {39, "Piste:39"},
                                               {100, "Piste:100"}};
  for (const auto& [track, text] : cases) {
    char out[kTrackTextSize];
    formatTrack(track, out);
    EXPECT_STREQ(out, text);
  }
}

// Drive B's disc shows in the banner's blank tail by its file name, cut to what fits.
TEST_F(StatusLine, BannerTailNamesDriveB) {
  // The qualifier is needed because the local string already hides the function of the same name
  // inside its own initialiser.
  const std::string text = std::string(::text(TextId::statusBanner)).substr(0, 46);
  // The line is 46 characters of text and a tail of 28. "  B=" takes 4, leaving 24 for the name:
  // GAME-2.DSK uses 10 and gets 14 blanks, and the longest name is cut at 24. An empty name leaves
  // the banner as it is.
  const std::pair<const char*, std::string> cases[] = {
      {"", ::text(TextId::statusBanner)},
      {"/discs/GAME-2.DSK", text + "  B=GAME-2.DSK" + std::string(14, ' ')},
      {"SIDE.DSK", text + "  B=SIDE.DSK" + std::string(16, ' ')},
      {"/d/a-name-longer-than-the-tail.dsk", text + "  B=a-name-longer-than-the-t"},
  };
  for (const auto& [name, line] : cases) {
    std::snprintf(statusDiscNameB, kTextSize, "%s", name);
    char out[kBannerLineSize];
    formatBannerLine(cpc, out);
    EXPECT_EQ(std::string(out), line) << name;
    EXPECT_EQ(std::string(out).size(), 74u) << name;
  }
}

TEST_F(StatusLine, BannerIsTextThenBlanks) {
  const std::string banner = ::text(TextId::statusBanner);
  // Character 45 is the last of the text, so the tail for drive B can start at 46 without covering
  // any of it.
  EXPECT_NE(banner[45], ' ');
  EXPECT_EQ(banner.substr(46), std::string(28, ' '));
}

}  // namespace
