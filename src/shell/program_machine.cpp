#include "shell/program_machine.h"

// Constant-initialised, so that it holds its first state before any code of the program runs.
constinit Cpc cpc;
