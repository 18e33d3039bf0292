#include "support/program_session.h"

// Constant-initialised, so that it holds its first state before any test runs.
constinit Session programSession{};
