// vireon: the emulator in a desktop window.
#include <cstdio>
#include <memory>

#include "host/gdb_server.h"
#include "platform/sdl_platform.h"
#include "platform/sdl_signals.h"
#include "shell/command_line.h"
#include "shell/session.h"
#include "shell/startup.h"

namespace {

// Tells a bad command line apart from the 1 returned when the debug server cannot start.
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  ProgramArguments arguments;
  switch (parseProgramArguments(argc, argv, arguments)) {
    case ArgumentsVerdict::help:
      std::fputs(kProgramUsage, stdout);
      return 0;
    case ArgumentsVerdict::bad:
      std::fprintf(stderr, "vireon: %s\n%s", arguments.error.c_str(), kProgramHint);
      return kExitUsage;
    case ArgumentsVerdict::run:
      break;
  }
  const auto session = std::make_unique<Session>();
  // A negative port means no debug server; a failed start can return at once, as the platform is
  // not installed yet.
  if (arguments.debugPort >= 0 && !startDebugServer(*session, arguments.debugPort, "vireon")) {
    return 1;
  }
  // From here this thread holds the machine's lock outside modal dialogs, so a signal only sets
  // quitRequested and runEmulator still returns here.
  catchSdlStopSignals(session->machine);
  installSdlPlatform();
  // Kept until the shutdown is done; a stop signal replaces it: SIGINT (2) gives 130, SIGTERM (15)
  // gives 143.
  const int status = runEmulator(*session, arguments.options, arguments.bench);
  stopGdbServer(session->debugServer, session->machine);
  shutdownSdlPlatform();
  // Ended by a signal, the status says so as a shell reports it.
  return sdlStopSignal() ? 128 + sdlStopSignal() : status;
}
