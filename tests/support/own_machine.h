// A machine of the test's own, made fresh for each test: every chip at its power-on state and
// the default configuration, with the ROM set the program reads at start-up (one set, shared
// by every machine of the process and read only). A fixture that holds one has nothing of the
// program's machine to restore after its cases.
#pragma once
#include <memory>

#include "machine/cpc.h"
#include "machine/cpc_config.h"
#include "media/rom_files.h"
#include "shell/session.h"

inline std::unique_ptr<Cpc> ownMachine(CpcConfig config = {}) {
  auto machine = std::make_unique<Cpc>();
  if (!config.roms) config.roms = &romSet;
  powerOn(*machine, config);
  return machine;
}

// The same machine inside a session of its own, for the cases that run the host services
// (the traps reach the settings and the flags through the machine's session).
inline std::unique_ptr<Session> ownSession(CpcConfig config = {}) {
  auto session = std::make_unique<Session>();
  if (!config.roms) config.roms = &romSet;
  powerOn(session->machine, config);
  return session;
}
