// The speed report's periods: the emulated seconds come from the machine's cycle count, a
// period ends only when the turbo changes, and the run is the sum of its periods.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shell/session.h"
#include "shell/speed_report.h"

namespace {

struct Line {
  std::string period;
  double emulated;
  double host;
  double processor;
};

std::vector<Line> parse(const std::string& output) {
  std::vector<Line> lines;
  std::istringstream in(output);
  for (std::string text; std::getline(in, text);) {
    char name[16] = {};
    Line line;
    double speed = 0;
    EXPECT_EQ(std::sscanf(text.c_str(), "period=%15s emulated_s=%lf host_s=%lf speed=%lfx cpu_s=%lf",
                          name, &line.emulated, &line.host, &speed, &line.processor),
              5)
        << text;
    line.period = name;
    lines.push_back(line);
  }
  return lines;
}

TEST(SpeedReport, PeriodsFollowTheTurboAndAddUpToTheRun) {
  const auto session = std::make_unique<Session>();
  Session& s = *session;
  LoopState& loopState = s.loop;
  Cpc& cpc = s.machine;
  resetLoopState(s);
  loopState.completedCycles = 5'000'000;  // before the report: not counted
  testing::internal::CaptureStdout();
  followTurboMode(s, 1);  // nothing is printed before the report starts
  finishSpeedReport(s);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  testing::internal::CaptureStdout();
  startSpeedReport(s, 0);
  loopState.completedCycles += 1'500'000;
  followTurboMode(s, 0);  // no change: the period goes on
  cpc.frameCycles = 250'000;  // a frame under way counts too
  followTurboMode(s, 1);
  loopState.completedCycles += 250'000 + 40'000'000;
  cpc.frameCycles = 0;
  followTurboMode(s, 7);  // any nonzero state is the turbo
  followTurboMode(s, 0);
  loopState.completedCycles += 2'000'000;
  finishSpeedReport(s);
  followTurboMode(s, 1);  // the report has ended
  const std::vector<Line> lines = parse(testing::internal::GetCapturedStdout());

  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].period, "normal");
  EXPECT_DOUBLE_EQ(lines[0].emulated, 1.75);
  EXPECT_EQ(lines[1].period, "turbo");
  EXPECT_DOUBLE_EQ(lines[1].emulated, 40.0);
  EXPECT_EQ(lines[2].period, "normal");
  EXPECT_DOUBLE_EQ(lines[2].emulated, 2.0);
  EXPECT_EQ(lines[3].period, "run");
  EXPECT_DOUBLE_EQ(lines[3].emulated, 43.75);
  double host = 0;
  double processor = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(lines[i].host, 0.0);
    EXPECT_GE(lines[i].processor, 0.0);
    host += lines[i].host;
    processor += lines[i].processor;
  }
  EXPECT_NEAR(lines[3].host, host, 0.002);
  EXPECT_NEAR(lines[3].processor, processor, 0.002);
}

}  // namespace
