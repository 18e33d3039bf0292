#!/usr/bin/env bash
# Installs what is missing, builds the program it starts, and starts the emulator with
# ./CONFIG.CPC (scripts/test.sh builds everything else).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh desktop
bash scripts/copy-roms.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Without SDL2, SDL2_ttf or GTK the desktop program is not configured: the runner stands in.
if grep -q '^VIREON_DESKTOP_FOUND:INTERNAL=1' build/CMakeCache.txt; then
  program=vireon
else
  program=vireon-headless
fi
echo "Building $program (the first build takes a few minutes), then starting it..."
cmake --build build -j"$(nproc)" --target "$program"
if [[ $program == vireon ]]; then
  exec build/bin/vireon "$@"
fi
exec build/bin/vireon-headless --frames 150 --screen-text "$@"
