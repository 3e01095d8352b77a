#!/bin/sh
# Idle cost and start-up time of the real engine (bin/orvik) in a 640 x 480
# window under an X server. Four games, each a run of its own:
#
#   click wait   one picture shown with a cut, then the script waits for a
#                click (command 30): the engine at rest
#   polling      the same picture, the script polling for a click with
#                command 34 every 10 ms, as scenario writers also do
#   movie        the same picture with the demo's looping clip playing on a
#                movie layer while the script waits for a click
#   demo         the bundled demo waiting at its title (after its opening
#                movie), music playing
#
# The first two use the demo's pictures and sounds with a scenario of their
# own. For each run it prints the whole process's CPU use over the measured
# seconds (from /proc/<pid>/stat) as a share of one core, and the time from
# starting the process to the first frame of the first scene on the screen
# (the engine's --timing report, in wall-clock time against the start here).
#
#   bench/display/idle.sh [build folder] [seconds]
#
# Without a display it runs itself under xvfb-run (a real X server). With
# ORVIK_BENCH_SUMMARY naming a file, each figure is also appended to it as a
# tab-separated line (program, figure, value, goal, verdict) for bench/run.sh.
set -eu
BUILD=$(cd "${1:-build}" && pwd)
SECONDS_MEASURED=${2:-10}
ORVIK=$BUILD/bin/orvik
TOOL=$BUILD/bin/orvik-tool
DEMO=$BUILD/demo-game
for need in "$ORVIK" "$TOOL"; do
  [ -x "$need" ] || { echo "build the engine first ($need is missing)" >&2; exit 2; }
done
[ -f "$DEMO/ORVIK.INI" ] || { echo "build the demo game first ($DEMO)" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ]; then
  # -noreset: a desktop's X server never resets between programs (the window
  # manager and the panels stay connected). An Xvfb of its own resets each
  # time its last client leaves, and the next engine then waits for that
  # restart, which no player's start ever does.
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"
fi
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# The engine in a real window: a dummy video driver inherited from the
# caller (bench/run.sh sets one for the other programs) would measure
# something else.
unset SDL_VIDEODRIVER

WORK=$(mktemp -d)
PID=
trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; rm -rf "$WORK"' EXIT
# The engines measured here own their one-instance lock and settings folder:
# another engine of the same user elsewhere on the machine must not end them.
mkdir -p "$WORK/config" "$WORK/home"
mkdir -m 700 "$WORK/run"
export XDG_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/home/.cache HOME=$WORK/home
HZ=$(getconf CLK_TCK)

# The engine runs as a player runs it, not as the superuser: the X library
# keeps no compose table cache for root, and parsing the table at every
# start is a third of the video start. Run by root, the engines measured
# here run as the user nobody, with the X server's cookie and the game
# folders handed over to it.
RUN_AS=
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1; then
  NOBODY_UID=$(id -u nobody)
  NOBODY_GID=$(id -g nobody)
  if [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ]; then
    cp "$XAUTHORITY" "$WORK/home/.Xauthority"
    export XAUTHORITY=$WORK/home/.Xauthority
  fi
  RUN_AS="setpriv --reuid=$NOBODY_UID --regid=$NOBODY_GID --clear-groups"
fi
STARTUP_GOAL_MS=50
IDLE_GOAL_PERCENT=1

# summary <figure> <value> <goal> <met: 1 or 0>
summary() {
  [ -n "${ORVIK_BENCH_SUMMARY:-}" ] || return 0
  verdict=MISSED
  [ "$4" = 1 ] && verdict=met
  printf 'idle.sh\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$verdict" >>"$ORVIK_BENCH_SUMMARY"
}

# game <name> <scenario text>: a game folder with the demo's CG and WAVE
# archives and movies, and the scenario as its primary script.
game() {
  dir=$WORK/$1
  mkdir -p "$dir/Script"
  cp "$DEMO/ORVIK.INI" "$dir/"
  # Copies, not links: the engine refuses links that lead out of a game folder.
  cp -r "$DEMO/CG" "$dir/CG"
  cp -r "$DEMO/WAVE" "$dir/WAVE"
  cp -r "$DEMO/movie" "$dir/movie"
  printf '%s' "$2" >"$WORK/$1.txt"
  "$TOOL" script compile "$WORK/$1.txt" "$WORK/IniScriptPri.dat" >/dev/null
  "$TOOL" pack create --seed 7 "$dir/Script/SCPACK" "$WORK/IniScriptPri.dat" >/dev/null
}

SCENE='0("bg_station",2)
20(2,0,0,640,480,0,0,640,480,0,0,0,255,0)
4(0,"0",0,0,1)
'
game clickwait "${SCENE}30(0)
%
"
# The cape's looping lamp (160 x 128 at 30 pictures a second) on layer 2.
game movie "${SCENE}61(1,\"beacon.mpg\",420,76,160,128,0,41)
19(2,4,41,420,76,\\,\\,0,0,\\,\\,255,0,0,0,0)
4(0,\"0\",0,0,1)
62(1,1,1)
30(0)
%
"
game polling "${SCENE}50(\"_r\",0)
50(\"_x\",0)
50(\"_y\",0)
123(_r,1,=){
34(0,_r,_x,_y,1)
46(10)
}
%
"

# start_once <game folder>: starts the engine, sets FIRST_MS to the
# milliseconds from the start to its first scene frame on the screen, and
# leaves it running ($PID).
start_once() {
  err=$WORK/stderr.txt
  rm -f "$err"
  start_ns=$(date +%s%N)
  $RUN_AS "$ORVIK" --game "$1" --timing >/dev/null 2>"$err" &
  PID=$!
  i=0
  while ! grep -q "first scene frame" "$err" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -ge 500 ] || ! kill -0 "$PID" 2>/dev/null; then
      echo "no scene on the screen within 5 s" >&2
      cat "$err" >&2
      exit 1
    fi
    sleep 0.01
  done
  first_ns=$(sed -n 's/.*wall clock \([0-9]*\) ns.*/\1/p' "$err")
  FIRST_MS=$(awk -v a="$start_ns" -v b="$first_ns" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')
}

stop() {
  kill "$PID"  # SIGTERM ends the game through its usual shutdown
  wait "$PID" || true
  PID=
}

# startup <label> <game folder> <runs>: the median start-up time of several
# runs (one is at the mercy of everything else the machine does).
startup() {
  times=
  n=0
  while [ $n -lt "$3" ]; do
    start_once "$2"
    stop
    times="$times $FIRST_MS"
    sleep 1  # a start right after a quit meets the X server still cleaning up after it
    n=$((n + 1))
  done
  median=$(echo "$times" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  echo "$times" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk -v what="$1" -v goal="$STARTUP_GOAL_MS" '{ v[NR] = $1 } END {
    printf "%s\n  process start to the first scene frame on screen, median of %d: %.1f ms (%.1f to %.1f; goal: at most %d ms)\n",
      what, NR, v[int((NR + 1) / 2)], v[1], v[NR], goal
  }'
  summary "$1: start to first scene, windowed, median of $3" "$median ms" "<= $STARTUP_GOAL_MS ms" \
    "$(awk -v m="$median" -v g="$STARTUP_GOAL_MS" 'BEGIN { print (m <= g) ? 1 : 0 }')"
}

# measure <label> <game folder> [settle seconds] [goal]: one run of the
# engine, measured after the first scene's transition and the music's
# fade-in (and for the demo its opening movie).
measure() {
  start_once "$2"
  sleep "${3:-2}"
  t0=$(awk '{ print $14 + $15 }' "/proc/$PID/stat")
  sleep "$SECONDS_MEASURED"
  t1=$(awk '{ print $14 + $15 }' "/proc/$PID/stat")
  stop
  cpu=$(awk -v t0="$t0" -v t1="$t1" -v hz="$HZ" -v s="$SECONDS_MEASURED" 'BEGIN { printf "%.2f", (t1 - t0) * 100.0 / hz / s }')
  printf '%s\n  idle CPU (whole process, %d s): %s%% of one core (goal: below %d%%)\n' "$1" "$SECONDS_MEASURED" "$cpu" \
    "$IDLE_GOAL_PERCENT"
  printf '  process start to the first scene frame on screen: %s ms\n' "$FIRST_MS"
  if [ -n "${4:-}" ]; then
    # A run with its own note instead of the idle goal (the movie plays on).
    printf '  %s\n' "$4"
    [ -n "${ORVIK_BENCH_SUMMARY:-}" ] && printf 'idle.sh\t%s\t%s\t-\t-\n' "$1: CPU of one core" "$cpu%" >>"$ORVIK_BENCH_SUMMARY"
    return 0
  fi
  summary "$1: idle CPU of one core" "$cpu%" "< $IDLE_GOAL_PERCENT%" \
    "$(awk -v c="$cpu" -v g="$IDLE_GOAL_PERCENT" 'BEGIN { print (c < g) ? 1 : 0 }')"
}

# The demo runs from a copy, so that its save folder is made there and not
# in the build tree.
cp -r "$DEMO" "$WORK/demo"
if [ -n "$RUN_AS" ]; then
  chown -R "$NOBODY_UID:$NOBODY_GID" "$WORK"
fi
echo "X server: $DISPLAY, sound driver: $SDL_AUDIODRIVER, the engine run by $([ -n "$RUN_AS" ] && echo nobody || id -un)"
measure "click wait (command 30) on one picture" "$WORK/clickwait"
measure "polling for a click (command 34 every 10 ms) on one picture" "$WORK/polling"
measure "a looping movie on a layer (160 x 128, 30 pictures a second) over one picture" "$WORK/movie" 2 \
  "no goal: the frame is composed and presented at the processor level's pace while the movie plays"
measure "the demo at its title, music playing" "$WORK/demo" 7
startup "start-up of the click-wait game" "$WORK/clickwait" 7
