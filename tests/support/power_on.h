// Every test starts from the machine as the program switches it on: no host operations, the
// default settings, every device at its power-on state (powerOnMachine). A fixture switches
// its own session on with powerOnForTest, then sets only what its own cases need.
#pragma once
#include "hostio/platform.h"
#include "shell/machine.h"
#include "shell/session.h"
#include "shell/settings.h"

inline void powerOnForTest(Session& s) {
  platform = {};
  s.settings = Settings{};
  powerOnMachine(s);
}
