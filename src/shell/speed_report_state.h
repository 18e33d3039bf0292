// Where a run's speed report stands (shell/speed_report.h): the marks its periods are measured
// from. The session holds one.
#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>

struct SpeedMark {
  uint64_t cycles;  // NOP cycles, one a microsecond
  std::chrono::steady_clock::time_point time;
  std::clock_t processorTime;  // of all the program's threads
};

struct SpeedReport {
  bool started;
  int turbo;  // the turbo's state through the current period
  SpeedMark runStart;
  SpeedMark periodStart;
};
