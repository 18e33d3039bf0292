/*
 * Measures a run in periods of steady turbo state by taking marks of emulated cycles, host time
 * and processor time, and printing the differences between two marks. startSpeedReport must come
 * first; until then the other calls return at once.
 */
#include "shell/speed_report.h"

#include <cstdio>

#include "shell/session.h"

namespace {

using Clock = std::chrono::steady_clock;

SpeedMark markNow(const Session& s) {
  // The frame under way is not yet in completedCycles, so its cycles are added.
  return {s.loop.completedCycles + static_cast<uint64_t>(s.machine.frameCycles), Clock::now(),
          std::clock()};
}

void printPeriod(const char* name, const SpeedMark& start, const SpeedMark& end) {
  const double emulated = static_cast<double>(end.cycles - start.cycles) / 1e6;
  const double host = std::chrono::duration<double>(end.time - start.time).count();
  const double processor =
      static_cast<double>(end.processorTime - start.processorTime) / CLOCKS_PER_SEC;
  std::printf("period=%s emulated_s=%.3f host_s=%.3f speed=%.2fx cpu_s=%.3f\n", name, emulated,
              host, host > 0 ? emulated / host : 0.0, processor);
  std::fflush(stdout);
}

}  // namespace

void startSpeedReport(Session& s, int turbo) {
  SpeedReport& report = s.speedReport;
  report.started = true;
  report.turbo = turbo != 0;
  report.runStart = markNow(s);
  report.periodStart = report.runStart;
}

void followTurboMode(Session& s, int turbo) {
  SpeedReport& report = s.speedReport;
  if (!report.started || (turbo != 0) == report.turbo) return;
  const SpeedMark now = markNow(s);
  printPeriod(report.turbo ? "turbo" : "normal", report.periodStart, now);
  // Stored as 0 or 1, which the comparison above relies on.
  report.turbo = turbo != 0;
  report.periodStart = now;
}

void finishSpeedReport(Session& s) {
  SpeedReport& report = s.speedReport;
  if (!report.started) return;
  // The opposite state forces the last period out and leaves its end in periodStart, where the
  // whole run ends too.
  followTurboMode(s, !report.turbo);
  printPeriod("run", report.runStart, report.periodStart);
  report.started = false;
}
