// The pitch of recorded sound: unsigned 8-bit samples at 44.1 kHz, as the audio output and the
// video capture's sound track carry them.
#pragma once
#include <cmath>
#include <string>

// The strongest frequency between low and high hertz, in quarter-hertz steps.
inline double strongestFrequency(const std::string& samples, double low, double high) {
  double best = 0;
  double bestPower = -1;
  for (double frequency = low; frequency <= high; frequency += 0.25) {
    // Goertzel: one resonator per candidate frequency.
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / 44100.0);
    double previous = 0;
    double beforePrevious = 0;
    for (unsigned char sample : samples) {
      const double current = (sample - 128.0) + coefficient * previous - beforePrevious;
      beforePrevious = previous;
      previous = current;
    }
    const double power = previous * previous + beforePrevious * beforePrevious -
                         coefficient * previous * beforePrevious;
    if (power > bestPower) {
      bestPower = power;
      best = frequency;
    }
  }
  return best;
}
