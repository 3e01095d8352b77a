#!/bin/sh
# How quickly the system screens answer the press that opens them, in the
# real engine (bin/orvik) playing the bundled demo headless: the menu and
# the save screen from the message window's button bar, ten times each, and
# the story's choice. The engine's --timing report gives, for each opening,
# the milliseconds from the press to the screen's first picture handed to the
# presenter (the choice: its first fade step, shown by the next frame).
# Prints every opening and the median of each screen.
#
#   bench/screens/open_latency.sh [build folder]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
ORVIK=$BUILD/bin/orvik
DEMO=$BUILD/demo-game
[ -x "$ORVIK" ] || { echo "build the engine first ($ORVIK is missing)" >&2; exit 2; }
[ -f "$DEMO/ORVIK.INI" ] || { echo "build the demo game first ($DEMO)" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp -r "$DEMO" "$WORK/game"
mkdir -p "$WORK/runtime"

{
  echo "wait click"
  echo "click 320 420"
  echo "wait click"
  i=0
  while [ $i -lt 10 ]; do
    # The bar's MENU button, then a right click closes the menu.
    echo "click 589 356"; echo "wait screen"; echo "rclick 320 240"; echo "wait click"
    # The bar's SAVE button, then a right click goes back to the game.
    echo "click 239 356"; echo "wait screen"; echo "rclick 320 240"; echo "wait click"
    i=$((i + 1))
  done
  # On to the question of the choice (seven lines on), and its click.
  for line in 1 2 3 4 5 6 7; do echo "click 320 400"; echo "sleep 150"; echo "click 320 400"; echo "wait click"; done
  echo "click 320 400"
  echo "wait screen"
  echo "quit"
} >"$WORK/latency.txt"

cd "$WORK"
XDG_RUNTIME_DIR=$WORK/runtime "$ORVIK" --game "$WORK/game" --autoplay "$WORK/latency.txt" --headless --timing \
  2>"$WORK/timing.txt" || { cat "$WORK/timing.txt" >&2; exit 1; }
grep 'after the press' "$WORK/timing.txt"
for screen in menu save choice; do
  grep "timing: $screen .*after the press" "$WORK/timing.txt" | awk '{print $4}' | sort -n |
    awk -v s="$screen" '{v[NR]=$1} END {if (NR) printf "%-8s median %d ms over %d openings\n", s, v[int((NR+1)/2)], NR}'
done
