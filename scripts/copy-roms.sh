#!/usr/bin/env bash
# Fills roms/ from ../shared/roms with the images that CONFIG.CPC names, and those of the
# other models and languages where the shared folder has them, where they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p roms
for f in os6128fr.rom basic11fr.rom amsdos.rom mf2.rom os6128uk.rom basic11uk.rom \
    os464fr.rom basic10fr.rom os464uk.rom basic10uk.rom os664uk.rom basic664uk.rom; do
  if [[ ! -f roms/$f && -f ../shared/roms/$f ]]; then
    cp ../shared/roms/$f roms/$f
  fi
done
for f in os6128fr.rom basic11fr.rom amsdos.rom mf2.rom; do
  if [[ ! -f roms/$f ]]; then
    echo "CPC ROM image roms/$f is missing: put it in ../shared/roms/ or roms/ (see roms/README.md)." >&2
    exit 1
  fi
done
