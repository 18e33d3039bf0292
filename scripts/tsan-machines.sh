#!/usr/bin/env bash
# ThreadSanitizer over two machines in two threads: builds the machine tests with
# -fsanitize=thread into build-tsan/ and runs them there. Fails when a test fails or
# ThreadSanitizer reports anything.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVIREON_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$(nproc)" --target test_machine
# The kernel's wide address randomisation leaves ThreadSanitizer no room for its shadow
# memory: the tests run without it.
TSAN_OPTIONS="halt_on_error=1 exitcode=66" setarch "$(uname -m)" -R build-tsan/bin/test_machine
