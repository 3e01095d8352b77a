#!/usr/bin/env bash
# Sets up the machine, builds the engine and the demo game, and plays the
# demo in a window. Without a display the demo's chapter is played by its
# autoplay script headless; the snapshots it takes are kept in a folder named
# at the end.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$(nproc)"
# The build assembles the game folder (scripts compiled, pictures painted,
# sounds synthesised, all packed) in $BUILD_DIR/demo-game.
cmake --build "$BUILD_DIR" --target orvik_demo_game

# The demo is played from a copy, so that its save files and logs never land
# in the source tree nor in the assembled folder.
GAME_DIR="$BUILD_DIR/demo-play"
rm -rf "$GAME_DIR"
cp -r "$BUILD_DIR/demo-game" "$GAME_DIR"

status=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$BUILD_DIR/bin/orvik" --game "$GAME_DIR" || status=$?
  echo "run.sh: the engine ended with exit code $status (1 is a normal quit)"
else
  SHOTS="$BUILD_DIR/demo-snapshots"
  LOG="$BUILD_DIR/demo-headless.log"
  rm -rf "$SHOTS"
  mkdir -p "$SHOTS"
  echo "run.sh: no display found; playing the demo's chapter headless with demo/autoplay.txt"
  ORVIK_BIN="$(cd "$BUILD_DIR/bin" && pwd)/orvik"
  GAME_ABS="$(cd "$GAME_DIR" && pwd)"
  AUTOPLAY="$(pwd)/demo/autoplay.txt"
  (cd "$SHOTS" && "$ORVIK_BIN" --headless --game "$GAME_ABS" --autoplay "$AUTOPLAY") >"$LOG" 2>&1 || status=$?
  echo "run.sh: the autoplay ended with exit code $status (0 passed, 3 a step failed)"
  echo "run.sh: its messages are in $LOG:"
  sed 's/^/  | /' "$LOG"
  echo "run.sh: the snapshots of the chapter are in $SHOTS:"
  ls "$SHOTS" | sed 's/^/  | /'
  echo "run.sh: the game folder it played (saves, ErrorLog.txt) is $GAME_DIR"
  exit "$status"
fi
