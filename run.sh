#!/usr/bin/env bash
# Sets up the machine, builds the engine and plays the bundled demo game in a
# window. Without a display the demo runs headless and its messages go to a
# log file, named at the end.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$(nproc)"

# The demo is played from a copy inside the build folder, so that its save
# files and logs never land in the source tree. A demo built by the build
# (with generated assets) is preferred over the bare folder.
if [ -d "$BUILD_DIR/demo/game" ]; then
  GAME_DIR="$BUILD_DIR/demo/game"
else
  GAME_DIR="$BUILD_DIR/demo-game"
  rm -rf "$GAME_DIR"
  cp -r demo/game "$GAME_DIR"
fi

status=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$BUILD_DIR/bin/orvik" --game "$GAME_DIR" || status=$?
  echo "run.sh: the engine ended with exit code $status (1 is a normal quit)"
else
  LOG="$BUILD_DIR/demo-headless.log"
  echo "run.sh: no display found; running the demo headless"
  "$BUILD_DIR/bin/orvik" --headless --game "$GAME_DIR" >"$LOG" 2>&1 || status=$?
  echo "run.sh: the engine ended with exit code $status (1 is a normal quit, 0 an early end)"
  echo "run.sh: its messages are in $LOG:"
  sed 's/^/  | /' "$LOG"
  echo "run.sh: the game folder it played (saves, ErrorLog.txt) is $GAME_DIR"
fi
