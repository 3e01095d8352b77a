#!/usr/bin/env bash
# Hours of play: one engine plays the demo's chapter over and over (its
# autoplay, without the snapshots, each round from the title back to the
# title) for the given time, headless, and every minute this prints the
# process's resident memory, open file descriptors, thread count and CPU use.
# At the end it says whether they stayed flat: memory within 2 MB of the
# tenth minute's (the first minutes fill caches), and no growth of
# descriptors or threads: the fewest of the last ten minutes no more than the
# most of the first ten (threads come and go with the voices).
#
#   scripts/soak.sh MINUTES [build folder]
#
# Not part of test.sh. The exit code is 0 when the engine played the whole
# time and the figures stayed flat, 1 otherwise.
set -euo pipefail

MINUTES=${1:?usage: scripts/soak.sh MINUTES [build folder]}
BUILD=$(cd "${2:-build}" && pwd)
ORVIK=$BUILD/bin/orvik
DEMO=$BUILD/demo-game
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$ORVIK" ] || { echo "soak: build the engine first ($ORVIK is missing)" >&2; exit 2; }
[ -f "$DEMO/ORVIK.INI" ] || { echo "soak: build the demo game first ($DEMO)" >&2; exit 2; }
case "$MINUTES" in '' | *[!0-9]*) echo "soak: MINUTES is a whole number" >&2; exit 2 ;; esac

WORK=$(mktemp -d)
PID=
trap '[ -n "$PID" ] && kill -KILL "$PID" 2>/dev/null; rm -rf "$WORK"' EXIT
cp -r "$DEMO" "$WORK/game"
mkdir -p "$WORK/runtime" "$WORK/config"

# One round: the demo's autoplay up to the click that leaves the end for the
# title, without snapshots. Rounds enough for the time even at one a second.
ROUND=$WORK/round.txt
sed -e '/^snap /d' -e '/^quit$/d' "$SOURCE/demo/autoplay.txt" | sed '$d' >"$ROUND"
grep -q 'click' "$ROUND" || { echo "soak: demo/autoplay.txt has no rounds to play" >&2; exit 2; }
SCRIPT=$WORK/soak.txt
for _ in $(seq $((MINUTES * 60))); do cat "$ROUND"; done >"$SCRIPT"
printf 'wait click\nquit\n' >>"$SCRIPT"

HZ=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$PID/stat"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$PID/status"; }
threads() { awk '/^Threads:/ { print $2 }' "/proc/$PID/status"; }
fds() { ls "/proc/$PID/fd" | wc -l; }

(cd "$WORK" && XDG_RUNTIME_DIR=$WORK/runtime XDG_CONFIG_HOME=$WORK/config SDL_AUDIODRIVER=dummy \
  exec "$ORVIK" --game "$WORK/game" --autoplay "$SCRIPT" --headless >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
PID=$!
echo "soak: engine $PID plays the demo for $MINUTES minutes ($ORVIK)"
printf '%6s %10s %5s %8s %8s\n' minute rss_kb fds threads cpu_%

ticks=$(cpu_ticks)
ended=0
RSS10=
FDS10=
THREADS10=
MAX_RSS_AFTER=0
MIN_RSS_AFTER=
for minute in $(seq "$MINUTES"); do
  sleep 60
  if ! kill -0 "$PID" 2>/dev/null; then ended=$minute; break; fi
  now=$(cpu_ticks)
  rss=$(rss_kb)
  f=$(fds)
  t=$(threads)
  cpu=$(awk -v a="$ticks" -v b="$now" -v hz="$HZ" 'BEGIN { printf "%.1f", (b - a) * 100.0 / hz / 60 }')
  ticks=$now
  printf '%6d %10d %5d %8d %8s\n' "$minute" "$rss" "$f" "$t" "$cpu"
  if [ "$minute" -le 10 ]; then
    { [ -z "$FDS10" ] || [ "$f" -gt "$FDS10" ]; } && FDS10=$f
    { [ -z "$THREADS10" ] || [ "$t" -gt "$THREADS10" ]; } && THREADS10=$t
  fi
  if [ "$minute" -eq 10 ]; then RSS10=$rss; fi
  if [ "$minute" -ge 10 ]; then
    [ "$rss" -gt "$MAX_RSS_AFTER" ] && MAX_RSS_AFTER=$rss
    { [ -z "$MIN_RSS_AFTER" ] || [ "$rss" -lt "$MIN_RSS_AFTER" ]; } && MIN_RSS_AFTER=$rss
  fi
  echo "$f $t" >>"$WORK/counts.txt"
done

status=0
if [ "$ended" -ne 0 ]; then
  wait "$PID" || code=$?
  PID=
  echo "soak: the engine ended during minute $ended (exit code ${code:-0}) before the time was up" >&2
  tail -n 20 "$WORK/stderr.txt" >&2
  exit 1
fi
kill -TERM "$PID"  # the game ends through its shutdown
code=0
wait "$PID" || code=$?
PID=
echo "soak: stopped after $MINUTES minutes; the engine ended with exit code $code"
# Stopped by the signal, the autoplay names the step it was at; any other
# failure is one.
failure=$(grep "autoplay failed" "$WORK/stderr.txt" || true)
if [ -n "$failure" ] && ! echo "$failure" | grep -q "the engine ended during this step"; then
  echo "$failure" >&2
  status=1
fi
at=$(echo "$failure" | sed -n 's/.*line \([0-9]*\):.*/\1/p')
if [ -n "$at" ]; then
  echo "soak: rounds of the chapter played: $(( (at - 1) / $(wc -l <"$ROUND") ))"
fi
if [ -n "$RSS10" ]; then
  awk -v r10="$RSS10" -v hi="$MAX_RSS_AFTER" -v lo="$MIN_RSS_AFTER" 'BEGIN {
    d = (hi - r10 > r10 - lo) ? hi - r10 : r10 - lo
    printf "soak: resident memory at minute 10: %d kB; from then on %d to %d kB (largest distance %d kB, limit 2048 kB)\n", r10, lo, hi, d
    exit d > 2048 ? 1 : 0
  }' || status=1
  LAST_FDS=$(tail -n 10 "$WORK/counts.txt" | awk 'NR == 1 || $1 < m { m = $1 } END { print m }')
  LAST_THREADS=$(tail -n 10 "$WORK/counts.txt" | awk 'NR == 1 || $2 < m { m = $2 } END { print m }')
  RANGE=$(awk 'NR == 1 { a = b = $1; c = d = $2 } { if ($1 < a) a = $1; if ($1 > b) b = $1; if ($2 < c) c = $2; if ($2 > d) d = $2 }
    END { printf "descriptors %d to %d, threads %d to %d", a, b, c, d }' "$WORK/counts.txt")
  echo "soak: over the run $RANGE"
  echo "soak: most in the first ten minutes: $FDS10 descriptors, $THREADS10 threads; fewest in the last ten: $LAST_FDS, $LAST_THREADS"
  [ "$LAST_FDS" -le "$FDS10" ] || status=1
  [ "$LAST_THREADS" -le "$THREADS10" ] || status=1
else
  echo "soak: shorter than ten minutes: no verdict on the figures"
fi
if [ "$status" -eq 0 ]; then echo "soak: flat"; else echo "soak: NOT flat (see above)"; fi
exit "$status"
