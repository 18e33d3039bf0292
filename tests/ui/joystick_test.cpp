// The two host joysticks polled at the frame end.
#include "ui/joystick.h"

#include <gtest/gtest.h>

#include <memory>

#include "bus/ports.h"
#include "hostio/platform.h"
#include "shell/session.h"
#include "shell/settings.h"
#include "support/power_on.h"

namespace {

// What each host joystick reports; absent ones fail the query.
struct FakeJoystick {
  int present;
  int x;
  int y;
  unsigned buttons;
};
FakeJoystick sticks[2];

constexpr int kCentre = 0x8000;

class Joysticks : public ::testing::Test {
 protected:
  void SetUp() override {
    powerOnForTest(*session);
    platform.readJoystick = [](int index, int* x, int* y, unsigned* buttons) {
      const FakeJoystick& stick = sticks[index];
      if (!stick.present) return 0;
      *x = stick.x;
      *y = stick.y;
      *buttons = stick.buttons;
      return 1;
    };
    sticks[0] = {1, kCentre, kCentre, 0};
    sticks[1] = {0, kCentre, kCentre, 0};
  }
  void TearDown() override { platform = {}; }

  std::unique_ptr<Session> session = std::make_unique<Session>();
  JoystickState& joystickState = session->ui.joystickState;
  Cpc& cpc = session->machine;
  uint32_t (&KeyboardMatrix)[16] = cpc.keyboardMatrix;
};

// The default map puts the first joystick on line 9: up, down, left, right, fire 1, 2, 3.
TEST_F(Joysticks, AxisThresholds) {
  struct Case {
    int axis;
    uint32_t line9;  // with the reading on X; on Y the up and down bits instead
  };
  const Case cases[] = {
      {0, 0xFB}, {30719, 0xFB}, {30720, 0xFF}, {38911, 0xFF}, {38912, 0xF7}, {65535, 0xF7},
  };
  for (const Case& c : cases) {
    SetUp();
    sticks[0].x = c.axis;
    pollJoysticks(cpc);
    EXPECT_EQ(KeyboardMatrix[9], c.line9) << "x " << c.axis;

    SetUp();
    sticks[0].y = c.axis;
    pollJoysticks(cpc);
    const uint32_t upDown = c.line9 == 0xFB ? 0xFE : c.line9 == 0xF7 ? 0xFD : 0xFF;
    EXPECT_EQ(KeyboardMatrix[9], upDown) << "y " << c.axis;
  }
}

TEST_F(Joysticks, OnlyChangesReachTheMatrix) {
  // A host key on the same position stays pressed while the stick rests.
  KeyboardMatrix[9] = 0xFE;
  pollJoysticks(cpc);
  EXPECT_EQ(KeyboardMatrix[9], 0xFEu);

  sticks[0].y = 0;
  pollJoysticks(cpc);
  EXPECT_EQ(KeyboardMatrix[9], 0xFEu);
  sticks[0].y = 65535;
  pollJoysticks(cpc);
  EXPECT_EQ(KeyboardMatrix[9], 0xFDu);
  sticks[0].y = kCentre;
  sticks[0].buttons = 0x3;
  pollJoysticks(cpc);
  EXPECT_EQ(KeyboardMatrix[9], 0xCFu);
  sticks[0].buttons = 0x2;
  pollJoysticks(cpc);
  EXPECT_EQ(KeyboardMatrix[9], 0xDFu);
  EXPECT_EQ(joystickState.buttons, 0x2u);
  EXPECT_EQ(joystickState.dy, 0);
}

TEST_F(Joysticks, ButtonsUseTheirOwnMapEntries) {
  session->settings.joystickKeys[13] = {0xBF, 5};  // button 10 on the CPC's N
  sticks[0].buttons = 1u << 9;
  pollJoysticks(cpc);
  EXPECT_EQ(KeyboardMatrix[5], 0xBFu);
  sticks[0].buttons = 0;
  pollJoysticks(cpc);
  EXPECT_EQ(KeyboardMatrix[5], 0xFFu);
}

TEST_F(Joysticks, AbsentJoysticksLeaveTheMatrixAlone) {
  sticks[0].present = 0;
  KeyboardMatrix[9] = 0xFE;
  KeyboardMatrix[6] = 0xFB;
  pollJoysticks(cpc);
  EXPECT_EQ(KeyboardMatrix[9], 0xFEu);
  EXPECT_EQ(KeyboardMatrix[6], 0xFBu);
  platform.readJoystick = nullptr;
  pollJoysticks(cpc);
  EXPECT_EQ(KeyboardMatrix[9], 0xFEu);
  EXPECT_EQ(KeyboardMatrix[6], 0xFBu);
}

TEST_F(Joysticks, SecondJoystickRewritesLineSix) {
  sticks[0].present = 0;
  sticks[1] = {1, 65535, 0, 0x5};  // right, up, buttons 1 and 3
  KeyboardMatrix[6] = 0x7B;        // V and R held on the host
  pollJoysticks(cpc);
  // V kept; buttons 3 and 1 on bits 6 and 4; right on bit 3, up on bit 0.
  EXPECT_EQ(KeyboardMatrix[6], 0x26u);

  sticks[1] = {1, 0, 65535, 0x2};  // left, down, button 2
  KeyboardMatrix[6] |= 0x80;       // V released
  pollJoysticks(cpc);
  EXPECT_EQ(KeyboardMatrix[6], 0xD9u);

  // A host key on line 6 lasts only until the next poll.
  sticks[1] = {1, kCentre, kCentre, 0};
  KeyboardMatrix[6] = 0xFB;
  pollJoysticks(cpc);
  EXPECT_EQ(KeyboardMatrix[6], 0xFFu);
}

}  // namespace
