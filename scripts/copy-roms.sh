#!/usr/bin/env bash
# Fills roms/ from ../shared/roms with the images that CONFIG.CPC names, where they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p roms
for f in os6128fr.rom basic11fr.rom amsdos.rom mf2.rom os6128uk.rom basic11uk.rom; do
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
