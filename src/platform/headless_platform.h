// The host of the headless runner: no window, errors on stderr, the picture kept in the
// frame buffer only.
#pragma once

enum class HeadlessPacing {
  none,      // as fast as the host runs
  realtime,  // frames paced by the host clock
};

// Installs the headless operations as the platform. Nobody is there to answer a question,
// so the caller says how questions are answered.
void installHeadlessPlatform(HeadlessPacing pacing, int (*askYesNo)(const char* text, const char* caption));
