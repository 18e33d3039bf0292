#include "shell/loop_state.h"

// Its own unit so that the verbs can return the loop to its start without calling into it.
LoopState loopState = {};

void resetLoopState() { loopState = {}; }
