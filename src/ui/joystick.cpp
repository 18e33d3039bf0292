#include "ui/joystick.h"

#include "bus/ports.h"
#include "hostio/platform.h"
#include "shell/session.h"
#include "ui/keymap.h"


namespace {

constexpr int kJoystickButtons = 10;

void setJoystickKey(Cpc& c, int entry, bool pressed) {
  if (pressed) {
    pressMatrixKey(c, sessionOf(c).settings.joystickKeys[entry]);
  } else {
    releaseMatrixKey(c, sessionOf(c).settings.joystickKeys[entry]);
  }
}

int readJoystick(int index, int& dx, int& dy, unsigned& buttons) {
  int x = 0;
  int y = 0;
  if (!platform.readJoystick || !platform.readJoystick(index, &x, &y, &buttons)) return 0;
  dx = joystickDirection(static_cast<unsigned>(x));
  dy = joystickDirection(static_cast<unsigned>(y));
  return 1;
}

// Only changes reach the matrix, so host keys sharing a joystick's keys still work while
// the stick rests.
void pollFirstJoystick(Cpc& c) {
  UiState& ui = sessionOf(c).ui;
  int dx = 0;
  int dy = 0;
  unsigned buttons = 0;
  if (!readJoystick(0, dx, dy, buttons)) return;
  if (dy != ui.joystickState.dy) {
    setJoystickKey(c, 0, dy == -1);
    setJoystickKey(c, 1, dy == 1);
  }
  if (dx != ui.joystickState.dx) {
    setJoystickKey(c, 2, dx == -1);
    setJoystickKey(c, 3, dx == 1);
  }
  if (buttons != ui.joystickState.buttons) {
    for (int i = 0; i < kJoystickButtons; ++i) setJoystickKey(c, 4 + i, buttons & (1u << i));
  }
  ui.joystickState = {dx, dy, buttons};
}

// The CPC's second joystick has its own line; while it is present it owns that line but for
// bit 7, the key V.
void pollSecondJoystick(Cpc& c) {
  int dx = 0;
  int dy = 0;
  unsigned buttons = 0;
  if (!readJoystick(1, dx, dy, buttons)) return;
  uint32_t line = (c.keyboardMatrix[6] & 0x80) | 0x0F;
  if (!(buttons & 4)) line |= 0x40;
  if (!(buttons & 2)) line |= 0x20;
  if (!(buttons & 1)) line |= 0x10;
  if (dx == 1) {
    line &= ~0x08u;
  } else if (dx == -1) {
    line &= ~0x04u;
  }
  if (dy == 1) {
    line &= ~0x02u;
  } else if (dy == -1) {
    line &= ~0x01u;
  }
  c.keyboardMatrix[6] = line;
}

}  // namespace

int joystickDirection(unsigned axis) {
  if (axis < kJoystickLow) return -1;
  return axis >= kJoystickHigh ? 1 : 0;
}

void pollJoysticks(Cpc& c) {
  pollFirstJoystick(c);
  pollSecondJoystick(c);
}
