// vireon: the emulator in a desktop window.
#include <string>

#include "platform/sdl_platform.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  // The emulator reads one command line, as a windowed program receives it.
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  installSdlPlatform();
  const int status = runEmulator(commandLine.c_str());
  shutdownSdlPlatform();
  return status;
}
