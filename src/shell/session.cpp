#include "shell/session.h"

// Its own unit so that the verbs can return the loop to its start without calling into it.
void resetLoopState(Session& s) {
  s.loop = {};
  s.machine.frameCycles = 0;
  s.machine.tapeOutputAccumulator = 0;
}
