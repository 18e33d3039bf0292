#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in the plain build (build/).
# Usage: test.sh [--sanitize]   (--sanitize: then the same tests again in the sanitizer build,
#                                build-asan/, with the regression fuzzers: scripts/sanitize.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0
for argument in "$@"; do
  case $argument in
    --sanitize) sanitize=1 ;;
    *) echo "usage: scripts/test.sh [--sanitize]" >&2; exit 2 ;;
  esac
done
bash scripts/install-deps.sh test
bash scripts/copy-roms.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
if [[ $sanitize -eq 1 ]]; then
  bash scripts/sanitize.sh
fi
