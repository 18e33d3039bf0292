#!/usr/bin/env bash
# ThreadSanitizer over the desktop program: builds vireon with -fsanitize=thread into
# build-tsan/, plays a BASIC program of SOUND commands in it for SECONDS (default 60) on a
# private Xvfb server, with the sound on SDL's disk driver (the audio thread runs against the
# emulation as on a sound card), then closes it as the window manager would. Fails when
# ThreadSanitizer reported anything; its reports stay in build-tsan/tsan.log.*.
# Usage: scripts/tsan-desktop.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/copy-roms.sh
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVIREON_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$(nproc)" --target vireon

work=$(mktemp -d)
xvfb=
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/audio.raw
rm -f build-tsan/tsan.log.*
export TSAN_OPTIONS="log_path=$PWD/build-tsan/tsan.log second_deadlock_stack=1"
# Three tone channels and the noise, with a volume envelope, changing every few frames.
program='ENV 1,15,-1,2:FOR I=1 TO 1E9:SOUND 1,50+I MOD 300,6,15:SOUND 2,400-I MOD 300,6,12,1:SOUND 4,200,6,15,0,0,I MOD 31:NEXT'
# The kernel's wide address randomisation leaves ThreadSanitizer no room for its shadow
# memory: the program runs without it.
setarch "$(uname -m)" -R build-tsan/bin/vireon -cmd "$program" &
vireon=$!
sleep "$seconds"
# SDL turns SIGTERM into the quit request of a closed window: the exit sequence runs, the
# audio thread is stopped and joined.
kill -TERM "$vireon"
status=0
wait "$vireon" || status=$?

sound=$(stat -c %s "$work/audio.raw" 2>/dev/null || echo 0)
echo "vireon exited with status $status after ${seconds} s; ${sound} bytes of sound played"
if compgen -G "build-tsan/tsan.log.*" >/dev/null; then
  cat build-tsan/tsan.log.*
  echo "ThreadSanitizer reported the above (build-tsan/tsan.log.*)" >&2
  exit 1
fi
if [[ $status -ne 0 || $sound -eq 0 ]]; then
  echo "the run did not play and close normally" >&2
  exit 1
fi
echo "ThreadSanitizer: nothing reported"
