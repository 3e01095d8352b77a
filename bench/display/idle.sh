#!/bin/sh
# Idle cost of the engine at rest: a 640 x 480 window showing one unchanging
# picture. Two runs: the display alone (the system thread composing and
# presenting at its pace, no scenario) and a scenario waiting for a click.
# Prints each run's whole-process CPU use over the measured seconds (from
# /proc/<pid>/stat) as a share of one core, and the time from the process's
# start to the first presented frame of the scene.
#
#   bench/display/idle.sh [build folder] [seconds]
#
# Without a display it runs itself under xvfb-run (a real X server); set
# SDL_VIDEODRIVER=dummy to measure without any X server instead.
set -eu
BUILD=${1:-build}
SECONDS_MEASURED=${2:-10}
BIN=$BUILD/bin/display_idle_engine
[ -x "$BIN" ] || { echo "build the display_idle_engine target first ($BIN)" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ] && [ "${SDL_VIDEODRIVER:-}" != dummy ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
export SDL_AUDIODRIVER=dummy
: "${SDL_VIDEODRIVER:=x11}"
export SDL_VIDEODRIVER

GAME=$(mktemp -d)
PID=
trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; rm -rf "$GAME"' EXIT
HZ=$(getconf CLK_TCK)
echo "video driver: $SDL_VIDEODRIVER"

# measure <label> [noscript]: one run of the engine at rest.
measure() {
  OUT=$GAME/out.txt
  rm -f "$OUT"
  START_NS=$(date +%s%N)
  "$BIN" "$GAME" $((SECONDS_MEASURED + 2)) ${2:-} >"$OUT" &
  PID=$!
  i=0
  while ! grep -q first-frame-ns "$OUT" 2>/dev/null; do
    i=$((i + 1))
    [ $i -lt 500 ] || { echo "no first frame within 5 s" >&2; exit 1; }
    sleep 0.01
  done
  FIRST_NS=$(sed -n 's/^first-frame-ns //p' "$OUT")
  sleep 1  # past start-up
  T0=$(awk '{ print $14 + $15 }' "/proc/$PID/stat")
  sleep "$SECONDS_MEASURED"
  T1=$(awk '{ print $14 + $15 }' "/proc/$PID/stat")
  wait "$PID" || true
  PID=
  awk -v t0="$T0" -v t1="$T1" -v hz="$HZ" -v s="$SECONDS_MEASURED" -v a="$START_NS" -v b="$FIRST_NS" -v what="$1" 'BEGIN {
    printf "%s\n", what
    printf "  idle CPU (whole process, %d s): %.2f%% of one core (goal: below 1%%)\n", s, (t1 - t0) * 100.0 / hz / s
    printf "  process start to first presented frame: %.1f ms (goal: below 100 ms)\n", (b - a) / 1e6
  }'
}

measure "display at rest (the system thread composing, no scenario)" noscript
measure "scenario waiting for a click (command 34 polled every 10 ms)"
