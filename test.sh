#!/usr/bin/env bash
# Sets up the machine, builds the engine and runs every test; then builds the
# thread tests (locks, threads, start-up and shutdown) and the engine itself
# with ThreadSanitizer in a second build folder and runs them there (the
# engine plays the demo's whole autoplay); then builds the fuzz targets and
# the engine with clang, AddressSanitizer and UndefinedBehaviorSanitizer in a
# third, runs each fuzz target over its seed corpus for a short smoke time
# and the engine through the demo's autoplay once more.
#
#   ./test.sh            everything
#   ./test.sh --no-tsan  skip the ThreadSanitizer pass (quicker while editing)
#   ./test.sh --no-fuzz  skip the fuzz smoke pass
#
# BUILD_DIR (default build), TSAN_BUILD_DIR (default build-tsan) and
# FUZZ_BUILD_DIR (default build-fuzz) choose the build folders; JOBS (default:
# the number of processors) the parallel jobs; FUZZ_SECONDS (default 10) the
# smoke time of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")"

tsan=1
fuzz=1
for arg in "$@"; do
  case "$arg" in
    --no-tsan) tsan=0 ;;
    --no-fuzz) fuzz=0 ;;
    *) echo "test.sh: unknown option $arg (known: --no-tsan, --no-fuzz)" >&2; exit 2 ;;
  esac
done

./scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build}
TSAN_BUILD_DIR=${TSAN_BUILD_DIR:-build-tsan}
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-10}
JOBS=${JOBS:-$(nproc)}

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"

if [ "$tsan" = 1 ]; then
  echo "test.sh: ThreadSanitizer pass (tests labelled tsan)"
  cmake -S . -B "$TSAN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_TSAN=ON -DORVIK_BENCH=OFF
  cmake --build "$TSAN_BUILD_DIR" -j "$JOBS" --target orvik_tsan_tests
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/cmake/tsan.supp ${TSAN_OPTIONS:-}" \
    ctest --test-dir "$TSAN_BUILD_DIR" -L tsan --output-on-failure -j "$JOBS"
fi
if [ "$fuzz" = 1 ]; then
  echo "test.sh: fuzz smoke pass (tests labelled fuzz, ${FUZZ_SECONDS} s each) and the engine under AddressSanitizer (labelled asan)"
  CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVIK_FUZZ=ON -DORVIK_ASAN=ON -DORVIK_BENCH=OFF -DORVIK_FUZZ_SMOKE_SECONDS="$FUZZ_SECONDS"
  cmake --build "$FUZZ_BUILD_DIR" -j "$JOBS" --target orvik_fuzz_targets orvik_asan_tests
  ctest --test-dir "$FUZZ_BUILD_DIR" -L 'fuzz|asan' --output-on-failure -j "$JOBS"
fi
echo "test.sh: all tests passed"
