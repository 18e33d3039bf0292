#!/usr/bin/env bash
# The sanitizer pass: builds everything with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/, with the regression fuzzers of tests/fuzz, and
# runs every test there, the fuzzers over their seeds among them (label fuzz).
# VIREON_ZEX_GROUPS (default 8 here) shortens the two instruction exercisers to their first
# groups; 0 runs them whole. VIREON_SKIP_LONG_RUNS (default 1 here) leaves out the runs of a
# million frames. Arguments are passed on to ctest, such as -L fuzz or -R Disc. Then
# ThreadSanitizer over two machines run in two threads (scripts/tsan-machines.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVIREON_SANITIZE=address >/dev/null
cmake --build build-asan -j"$(nproc)"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export VIREON_ZEX_GROUPS=${VIREON_ZEX_GROUPS:-8}
export VIREON_SKIP_LONG_RUNS=${VIREON_SKIP_LONG_RUNS:-1}
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" "$@"
bash scripts/tsan-machines.sh
