// vireon-headless: runs the CPC without a window for a number of frames, typing text into
// it, then saves or prints what the screen shows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless_platform.h"
#include "shell/command_line.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "video/render.h"
#include "video/screen_text.h"
#include "z80/z80.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 3;

const char kUsage[] =
    "usage: vireon-headless [options]\n"
    "Runs the CPC without a window from the current directory.\n"
    "  --config FILE      settings file (default ./CONFIG.CPC)\n"
    "  --run NAME         type run\"NAME and RETURN, as -run does\n"
    "  --cmd TEXT         type TEXT and RETURN, as -cmd does\n"
    "  --file PATH        type the lines of a text file, as -file does\n"
    "  --frames N         stop after N frame ends (default 250)\n"
    "  --realtime         pace the frames to the host clock (default: as fast as possible)\n"
    "  --screenshot FILE  save the frame buffer as a BMP file at the end\n"
    "  --screen-text      print the CPC screen as text at the end\n"
    "  --bench            print frames, emulated and host seconds and the speed\n"
    "  --help             this text\n"
    "Exit status: 0 after a completed run, 1 on a start-up or file failure, 2 on bad\n"
    "arguments, 3 when the machine stopped for the debugger before the last frame.\n";

enum class TextKind { run, cmd, file };

struct TypedText {
  TextKind kind;
  const char* value;
};

struct Options {
  const char* config = "CONFIG.CPC";
  std::vector<TypedText> texts;
  int frames = 250;
  bool realtime = false;
  const char* screenshot = nullptr;
  bool screenText = false;
  bool bench = false;
};

int usageError(const char* message, const char* argument) {
  std::fprintf(stderr, "vireon-headless: %s%s\n%s", message, argument, kUsage);
  return kExitUsage;
}

bool parseCount(const char* text, int& count) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end || value <= 0 || value > 100000000) return false;
  count = static_cast<int>(value);
  return true;
}

// 0 when the arguments are good, else the exit status (after printing what went wrong).
int parseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const char* option = argv[i];
    auto hasValue = [&]() { return i + 1 < argc; };
    if (std::strcmp(option, "--help") == 0) {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (std::strcmp(option, "--realtime") == 0) {
      options.realtime = true;
    } else if (std::strcmp(option, "--screen-text") == 0) {
      options.screenText = true;
    } else if (std::strcmp(option, "--bench") == 0) {
      options.bench = true;
    } else if (!hasValue()) {
      return usageError("unknown option or missing value: ", option);
    } else if (std::strcmp(option, "--config") == 0) {
      options.config = argv[++i];
    } else if (std::strcmp(option, "--run") == 0) {
      options.texts.push_back({TextKind::run, argv[++i]});
    } else if (std::strcmp(option, "--cmd") == 0) {
      options.texts.push_back({TextKind::cmd, argv[++i]});
    } else if (std::strcmp(option, "--file") == 0) {
      options.texts.push_back({TextKind::file, argv[++i]});
    } else if (std::strcmp(option, "--frames") == 0) {
      if (!parseCount(argv[++i], options.frames)) return usageError("bad frame count: ", argv[i]);
    } else if (std::strcmp(option, "--screenshot") == 0) {
      options.screenshot = argv[++i];
    } else {
      return usageError("unknown option: ", option);
    }
  }
  return 0;
}

void typeTexts(const std::vector<TypedText>& texts) {
  for (const TypedText& text : texts) {
    switch (text.kind) {
      case TextKind::run: typeRunCommand(text.value); break;
      case TextKind::cmd: typeCommand(text.value); break;
      case TextKind::file: typeFile(text.value); break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = parseArguments(argc, argv, options)) return status;

  installHeadlessPlatform(options.realtime ? HeadlessPacing::realtime : HeadlessPacing::none);
  if (!startMachine(options.config)) return kExitFailure;
  typeTexts(options.texts);

  const auto start = std::chrono::steady_clock::now();
  const int frames = runMainLoop(options.frames);
  const std::chrono::duration<double> hostSeconds = std::chrono::steady_clock::now() - start;

  int status = emulationStopped && frames < options.frames ? kExitStopped : 0;
  if (options.screenshot && !saveScreenBmp(options.screenshot)) status = kExitFailure;
  if (options.screenText) std::fputs(screenText().c_str(), stdout);
  if (options.bench) {
    const double emulatedSeconds =
        static_cast<double>(loopState.completedCycles + loopState.frameCycles) / 1e6;
    std::printf("frames=%d emulated_s=%.3f host_s=%.3f speed=%.2fx\n", frames, emulatedSeconds,
                hostSeconds.count(), emulatedSeconds / hostSeconds.count());
  }
  stopMachine();
  return status;
}
