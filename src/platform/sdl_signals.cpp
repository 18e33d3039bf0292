#include "platform/sdl_signals.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "capture/avi.h"
#include "capture/ym.h"
#include "disc/disc.h"
#include "host/pc_drive.h"
#include "hostio/platform.h"
#include "media/tape_file.h"
#include "machine/cpc.h"
#include "machine/cpc.h"
#include "tape/cassette.h"
#include "shell/session.h"
#include "ui/texts.h"

namespace {

constexpr int kExitSignalBase = 128;  // as a shell reports a program a signal ended

// Held by the main thread while it may change the machine: everywhere but inside a modal
// dialog.
std::mutex machineHeld;
std::atomic<bool> caught{false};
std::atomic<int> stopSignal{0};

void printLine(const char* text) { std::fprintf(stderr, "vireon: %s\n", text); }
void printReport(const char*, const char* text) { printLine(text); }

// The parent of a process, from /proc/PID/stat, whose second field (the name) may hold
// blanks and parentheses; 0 when it cannot be read.
pid_t parentOf(const char* pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
  std::FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  const char* nameEnd = read ? std::strrchr(line, ')') : nullptr;
  return nameEnd ? static_cast<pid_t>(std::atol(nameEnd + 4)) : 0;  // ") S PPID"
}

// SDL shows its message boxes from a child process that shares the window's connection:
// the box, and with it the window, would outlive the program.
void endChildren() {
  DIR* processes = opendir("/proc");
  if (!processes) return;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(processes)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    if (parentOf(entry->d_name) == self) kill(static_cast<pid_t>(std::atol(entry->d_name)), SIGKILL);
  }
  closedir(processes);
}

// The main thread waits in a dialog and cannot come back into the machine: the outputs are
// finished from here, with every message on stderr, and the disc images are left alone.
[[noreturn]] void endDuringDialog(Cpc& c, int signal) {
  platform.showError = printLine;
  platform.showWarning = printLine;
  platform.showMessage = printReport;
  const char* name = signal == SIGINT ? "SIGINT" : "SIGTERM";
  for (const DiscImage& drive : c.discDrives) {
    if (!drive.discModified) continue;
    std::fprintf(stderr, text(TextId::signalDuringDialog), name, drive.path);
  }
  closePcDriveFiles(c);
  closeTapeOutput(c);
  Session& s = sessionOf(c);
  if (s.aviCapture.active) stopAviCapture(s.aviCapture);
  if (s.ymCapture.active) stopYmCapture(s.ymCapture);
  std::fflush(stderr);
  endChildren();
  _exit(kExitSignalBase + signal);
}

void waitForSignals(Cpc* c, sigset_t signals) {
  for (;;) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) continue;
    stopSignal = signal;
    c->events.quitRequested = 1;
    // Free only while a dialog runs; taken, it keeps the main thread out for good.
    if (machineHeld.try_lock()) endDuringDialog(*c, signal);
  }
}

}  // namespace

void catchSdlStopSignals(Cpc& c) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  machineHeld.lock();
  caught = true;
  std::thread(waitForSignals, &c, signals).detach();
}

int sdlStopSignal() { return stopSignal; }

ModalDialog::ModalDialog() {
  if (caught) machineHeld.unlock();
}

ModalDialog::~ModalDialog() {
  if (caught) machineHeld.lock();
}
