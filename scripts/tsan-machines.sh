#!/usr/bin/env bash
# ThreadSanitizer over two machines in two threads: builds the machine tests with
# -fsanitize=thread into build-tsan/ and runs them there. Fails when a test fails or
# ThreadSanitizer reports anything.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVIREON_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$(nproc)" --target test_machine
# A kernel's wide address randomisation can leave ThreadSanitizer no room for its shadow
# memory: the tests run without it where the host lets a process turn it off.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS="halt_on_error=1 exitcode=66" "${norandom[@]}" build-tsan/bin/test_machine
