// The speed's steps, when the machine runs unpaced, and the speed in the status line.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bus/ports.h"
#include "capture/avi.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "support/power_on.h"
#include "tape/cassette.h"
#include "tape/deck_fixture.h"
#include "ui/speed.h"
#include "ui/status_line.h"
#include "ui/texts.h"

namespace {

TEST(SpeedSteps, StepThroughTheListAndStayAtItsEnds) {
  struct Case {
    int from;
    int down;
    int up;
  };
  const Case cases[] = {
      {10, 10, 25},     {25, 10, 50},    {50, 25, 75},    {75, 50, 100},    {100, 75, 150},
      {150, 100, 200},  {200, 150, 300}, {300, 200, 500}, {500, 300, 1000}, {1000, 500, 1000},
      {120, 100, 150},  {11, 10, 25},    {999, 500, 1000},  // a value of the file between steps
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nextSpeedStep(c.from, -1), c.down) << c.from;
    EXPECT_EQ(nextSpeedStep(c.from, 1), c.up) << c.from;
  }
}

class Unpaced : public ::testing::Test {
 protected:
  void SetUp() override { powerOnForTest(s); }
  void TearDown() override { setLanguage(Language::french); }

  // A tape of 0.1 s, played from its start with the motor as given.
  void playTape(int motor) {
    tape_test::Bytes samples(2205, 0xE0);
    writePort(cpc, 0xF782, 0x82);
    writePort(cpc, 0xF600, motor ? 0x10 : 0x00);
    ASSERT_EQ(playWavTape(cpc, tape_test::makeWav({}, samples)), 1);
  }

  std::string indicator() {
    char out[kSpeedIndicatorSize];
    formatSpeedIndicator(cpc, out);
    return out;
  }

  std::unique_ptr<Session> session = std::make_unique<Session>();
  Session& s = *session;
  Cpc& cpc = s.machine;
  Settings& settings = s.settings;
  int& turboMode = s.turboMode;
};

// The turbo, or "#TAPE_TURBO" while a tape plays with the motor on, runs the machine
// unpaced; a video capture keeps the CPC's own speed. The status line says which.
TEST_F(Unpaced, TurboOrAPlayingTapeUnlessAVideoIsRecorded) {
  struct Case {
    int turbo;
    int tapeTurbo;
    int tape;  // 0 none, 1 in with the motor off, 2 in with the motor on
    int video;
    int speed;
    bool unpaced;
    const char* shown;
  };
  const Case cases[] = {
      {0, 1, 0, 0, 100, false, "         "},
      {1, 1, 0, 0, 100, true, "TURBO    "},
      {1, 1, 0, 1, 100, false, "TURBO    "},
      {0, 1, 1, 0, 100, false, "         "},
      {0, 1, 2, 0, 100, true, "K7 RAPIDE"},
      {0, 1, 2, 0, 50, true, "K7 RAPIDE"},
      {0, 0, 2, 0, 100, false, "         "},
      {0, 0, 2, 0, 300, false, "300 %    "},
      {0, 1, 2, 1, 100, false, "         "},
      {1, 1, 2, 0, 100, true, "TURBO    "},
      {0, 1, 0, 0, 10, false, "10 %     "},
      {0, 1, 0, 0, 1000, false, "1000 %   "},
  };
  for (const Case& c : cases) {
    SetUp();
    turboMode = c.turbo;
    settings.tapeTurbo = c.tapeTurbo;
    settings.speed = c.speed;
    s.aviCapture.active = c.video;
    if (c.tape) playTape(c.tape == 2);
    const std::string where = "turbo " + std::to_string(c.turbo) + ", #TAPE_TURBO " +
                              std::to_string(c.tapeTurbo) + ", tape " + std::to_string(c.tape) +
                              ", video " + std::to_string(c.video) + ", " +
                              std::to_string(c.speed) + " %";
    EXPECT_EQ(runsUnpaced(cpc), c.unpaced) << where;
    EXPECT_EQ(indicator(), c.shown) << where;
  }
  setLanguage(Language::english);
  playTape(1);
  EXPECT_EQ(indicator(), "FAST TAPE");
}

}  // namespace
