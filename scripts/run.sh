#!/usr/bin/env bash
# Installs what is missing, builds, and starts the emulator with ./CONFIG.CPC.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh desktop
bash scripts/copy-roms.sh
bash scripts/build.sh
if [[ -x build/bin/vireon ]]; then
  exec build/bin/vireon "$@"
fi
exec build/bin/vireon-headless --frames 150 --screen-text "$@"
