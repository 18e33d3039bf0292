// vireon: the emulator in a desktop window.
#include <cstdio>

#include "platform/sdl_platform.h"
#include "shell/command_line.h"
#include "shell/startup.h"

namespace {

constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  ProgramArguments arguments;
  switch (parseProgramArguments(argc, argv, arguments)) {
    case ArgumentsVerdict::help:
      std::fputs(kProgramUsage, stdout);
      return 0;
    case ArgumentsVerdict::bad:
      std::fprintf(stderr, "vireon: %s\n%s", arguments.error.c_str(), kProgramUsage);
      return kExitUsage;
    case ArgumentsVerdict::run:
      break;
  }
  installSdlPlatform();
  const int status = runEmulator(arguments.options, arguments.bench);
  shutdownSdlPlatform();
  return status;
}
