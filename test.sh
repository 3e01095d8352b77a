#!/usr/bin/env bash
# Sets up the machine, builds the engine and runs every test; then builds the
# thread tests (locks, threads, start-up and shutdown) with ThreadSanitizer in
# a second build folder and runs them there.
#
#   ./test.sh            everything
#   ./test.sh --no-tsan  skip the ThreadSanitizer pass (quicker while editing)
#
# BUILD_DIR (default build) and TSAN_BUILD_DIR (default build-tsan) choose the
# build folders; JOBS (default: the number of processors) the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")"

tsan=1
for arg in "$@"; do
  case "$arg" in
    --no-tsan) tsan=0 ;;
    *) echo "test.sh: unknown option $arg (known: --no-tsan)" >&2; exit 2 ;;
  esac
done

./scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build}
TSAN_BUILD_DIR=${TSAN_BUILD_DIR:-build-tsan}
JOBS=${JOBS:-$(nproc)}

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"

if [ "$tsan" = 1 ]; then
  echo "test.sh: ThreadSanitizer pass (tests labelled tsan)"
  cmake -S . -B "$TSAN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_TSAN=ON -DORVIK_BENCH=OFF
  cmake --build "$TSAN_BUILD_DIR" -j "$JOBS" --target orvik_tsan_tests
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    ctest --test-dir "$TSAN_BUILD_DIR" -L tsan --output-on-failure -j "$JOBS"
fi
echo "test.sh: all tests passed"
