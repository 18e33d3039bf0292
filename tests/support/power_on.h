// Every test starts from the machine as the program switches it on: no host operations, the
// default settings, every device at its power-on state (powerOnMachine). A fixture then sets
// only what its own cases need. powerOnForTest switches on the tests' program session; a
// fixture's own session is switched on with powerOnForTest(session).
#pragma once
#include "hostio/platform.h"
#include "shell/machine.h"
#include "shell/settings.h"
#include "support/program_session.h"

inline void powerOnForTest(Session& s = programSession) {
  platform = {};
  settings = Settings{};
  powerOnMachine(s);
}
