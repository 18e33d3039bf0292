#!/usr/bin/env bash
# The desktop program's speed in turbo, in a real window on a private Xvfb server: the machine
# boots at its own pace, F2 switches the turbo on, and after SECONDS the window is closed as a
# window manager closes it (a question about a modified disc is answered "Non"). The program's
# --bench report gives the turbo period's emulated and host seconds.
#
#   bench/turbo-xvfb.sh [FOLDER [SECONDS]]
#
# FOLDER holds CONFIG.CPC and the ROMs it names (default /tmp/bench), SECONDS defaults to 20;
# VIREON names the program (default build/bin/vireon beside this folder). Needs Xvfb, xdotool
# and a C compiler with the X11 headers. Prints the program's report, the load average at the
# start and the end, and last "turbo_speed=S turbo_cpu_speed=C": the emulated seconds of the
# turbo period divided by its host seconds, and by the processor seconds the program used.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${VIREON:-$repo/build/bin/vireon}")
folder=${1:-/tmp/bench}
seconds=${2:-20}
boot_seconds=3

work=$(mktemp -d)
xvfb=
vireon=
cleanup() {
  [ -n "$vireon" ] && kill "$vireon" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# What a window manager sends when the user closes a window.
cat >"$work/close.c" <<'C'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  if (!display || argc < 2) return 1;
  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = strtoul(argv[1], NULL, 0);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return 0;
}
C
cc -O -o "$work/close" "$work/close.c" -lX11

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$work/display")

echo "load_start=$(cut -d' ' -f1-3 /proc/loadavg)"
(cd "$folder" && exec "$program" --bench) >"$work/out" 2>"$work/err" &
vireon=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vireon - ' | head -1) || true
if [ -z "$window" ]; then
  echo "no window:" >&2
  cat "$work/err" >&2
  exit 1
fi
sleep "$boot_seconds"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key F2
sleep "$seconds"
"$work/close" "$window"
for _ in $(seq 200); do
  kill -0 "$vireon" 2>/dev/null || break
  question=$(xdotool search --onlyvisible --name '^Orvane$' 2>/dev/null | head -1) || true
  if [ -n "$question" ]; then
    xdotool windowfocus "$question" 2>/dev/null || true
    xdotool key Escape
  fi
  sleep 0.1
done
if kill -0 "$vireon" 2>/dev/null; then
  echo "the program did not end" >&2
  exit 1
fi
status=0
wait "$vireon" || status=$?
vireon=
echo "load_end=$(cut -d' ' -f1-3 /proc/loadavg)"
cat "$work/out"
[ "$status" -eq 0 ] || { echo "exit status $status" >&2; cat "$work/err" >&2; exit 1; }
# The speed on the processor time the program had: what it gives on an idle machine.
awk '/^period=turbo / {
  split($2, e, "="); split($5, c, "="); sub("speed=", "", $4)
  printf "turbo_speed=%s turbo_cpu_speed=%.2fx\n", $4, e[2] / c[2]
}' "$work/out"
