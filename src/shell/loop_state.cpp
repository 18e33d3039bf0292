#include "shell/loop_state.h"

#include "machine/cpc.h"
#include "shell/program_machine.h"

// Its own unit so that the verbs can return the loop to its start without calling into it.
LoopState loopState = {};

void resetLoopState() {
  loopState = {};
  cpc.frameCycles = 0;
  cpc.tapeOutputAccumulator = 0;
}
