#!/usr/bin/env bash
# Installs the Debian packages that Vireon needs and that this machine lacks.
# Usage: install-deps.sh [build|desktop|test]   (each level includes the ones before it)
set -euo pipefail
level=${1:-test}

# python3 runs the include-graph check among the tests; libzip reads media inside ZIP archives;
# zstd compresses the rewind states.
packages=(g++ cmake ninja-build pkg-config python3 libgtest-dev libgmock-dev libbenchmark-dev
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev zlib1g-dev libzip-dev
          libzstd-dev)
if [[ $level == desktop || $level == test ]]; then
  # The vireon program: SDL window and sound, its TrueType text, GTK file dialogs, and the
  # X core fonts that SDL's message boxes draw with.
  packages+=(libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core libgtk-3-dev xfonts-base)
fi
if [[ $level == test ]]; then
  # The desktop tests: a private X server, key presses, its keyboard layout (setxkbmap),
  # window pictures, Xlib; ffprobe and ffmpeg read the captured videos back.
  packages+=(xvfb xdotool x11-xkb-utils imagemagick x11-apps libx11-dev ffmpeg)
  # strace makes the system fail a writer's write, sync or rename in the writer tests.
  packages+=(strace)
  # The sanitizer pass and the fuzzers: clang with its sanitizer and libFuzzer runtimes.
  packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
