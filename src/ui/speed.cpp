/*
 * Steps the speed setting along a fixed list and decides from the session's settings and state
 * whether frames are paced at all.
 */
#include "ui/speed.h"

#include <iterator>

#include "capture/avi.h"
#include "shell/session.h"
#include "tape/cassette.h"

namespace {

constexpr int kSpeedSteps[] = {10, 25, 50, 75, 100, 150, 200, 300, 500, 1000};
static_assert(kSpeedSteps[0] == kLowestSpeed && std::end(kSpeedSteps)[-1] == kHighestSpeed);

}  // namespace

int nextSpeedStep(int percent, int direction) {
  if (direction > 0) {
    for (int step : kSpeedSteps) {
      if (step > percent) return step;
    }
    return kHighestSpeed;
  }
  int lower = kLowestSpeed;
  // Ascending order makes the last step below percent win: 120 gives 100, and 10 stays at 10.
  for (int step : kSpeedSteps) {
    if (step < percent) lower = step;
  }
  return lower;
}

bool loadingTapeFast(const Cpc& c) {
  const Session& s = sessionOf(c);
  return s.settings.tapeTurbo && !s.turboMode && !s.aviCapture.active && tapePlaying(c);
}

bool runsUnpaced(const Cpc& c) {
  // loadingTapeFast tests for a recording itself.
  return (sessionOf(c).turboMode && !sessionOf(c).aviCapture.active) || loadingTapeFast(c);
}
