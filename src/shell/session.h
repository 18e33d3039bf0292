// One run of the emulator: the machine, the main loop's counters, the typing, the remote
// debugger's port, the settings the run was started with, the debugger window's state and the
// state of the services around the machine. The desktop program, the headless runner and
// vireon-cpm each make one (with std::make_unique: it holds the machine's memory) and hand it
// down to what they call.
#pragma once
#include "capture/capture_state.h"
#include "host/gdb_server.h"
#include "host/pc_drive_state.h"
#include "host/screen_traps_state.h"
#include "machine/cpc.h"
#include "media/media_state.h"
#include "shell/loop_state.h"
#include "shell/saved_states.h"
#include "shell/settings.h"
#include "shell/speed_report_state.h"
#include "shell/typing.h"
#include "snapshot/snapshot_state.h"
#include "ui/debugger_state.h"
#include "ui/ui_state.h"

struct Session {
  // The machine points back at its session (Cpc::host): one place, so no copies.
  Session() { machine.host = this; }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Cpc machine;
  LoopState loop;
  SpeedReport speedReport{};  // kept across resets: it covers the whole run
  Typing typing{};
  GdbServer debugServer;  // closed unless asked for
  Settings settings;
  int turboMode = 0;            // nonzero: no real-time pacing
  int hostKeyboardEnabled = 1;  // host keys reach the matrix and the function keys
  int lastJoystickOnKeys = 1;   // what switching the joystick keys on brings back
  SavedStates states;     // rewind, quick slots, run-ahead: the desktop's
  DebuggerState debugger;
  YmCapture ymCapture{};
  AviCapture aviCapture{};
  PcDrive pcDrive{};
  ScreenTraps screenTraps{};
  SnapshotBuffers snapshot{};
  MediaFiles media{};
  UiState ui{};
};

// The session of a machine that one made.
inline Session& sessionOf(Cpc& c) { return *static_cast<Session*>(c.host); }
inline const Session& sessionOf(const Cpc& c) { return *static_cast<const Session*>(c.host); }

// Returns the loop to its start values, with the machine's counts of the frame under way.
void resetLoopState(Session& s);
