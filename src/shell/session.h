// One run of the emulator: the machine, the main loop's counters, the typing, the remote
// debugger's port and the debugger window's state. The desktop
// program, the headless runner and vireon-cpm each make one (with std::make_unique: it holds
// the machine's memory) and hand it down to what they call.
#pragma once
#include "host/gdb_server.h"
#include "machine/cpc.h"
#include "shell/loop_state.h"
#include "shell/typing.h"
#include "ui/debugger_state.h"

struct Session {
  Cpc machine;
  LoopState loop;
  Typing typing;
  GdbServer debugServer;  // closed unless asked for
  DebuggerState debugger;
};

// Returns the loop to its start values, with the machine's counts of the frame under way.
void resetLoopState(Session& s);
