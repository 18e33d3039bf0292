// Several scripts, each run by a child process of the runner on its own machine.
#pragma once
#include <vector>

// Runs the runner again for each script of its arguments, at most jobs at
// once, each with "--job K --result-line" added; prints each one's result line in the
// scripts' order, and what it said on stderr. The status: 0 when all passed, else that of
// the first that did not.
int runScriptJobs(int argc, char** argv, const std::vector<const char*>& scripts, int jobs);
