#!/usr/bin/env bash
# Long fuzzing runs: every fuzz target for SECONDS each, in the clang
# sanitizer build (built here first), with a corpus of its own that is kept
# between runs, so that each run goes on where the last one stopped. The seed
# corpora under fuzz/ are read, never written.
#
#   fuzz/run.sh SECONDS [target ...]
#
# FUZZ_BUILD_DIR (default build-fuzz) is the build folder; FUZZ_CORPUS_DIR
# (default ${XDG_CACHE_HOME:-~/.cache}/orvik-fuzz) holds the kept corpora,
# one folder per target, with each run's log and anything it found (crash-*,
# leak-*, timeout-*, oom-*) under <target>/findings/<time>; FUZZ_JOBS (default 1)
# targets run at a time. Prints, per target, the executions, the corpus size
# and the findings; the exit code is 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:?usage: fuzz/run.sh SECONDS [target ...]}
shift
case "$SECONDS_EACH" in '' | *[!0-9]*) echo "fuzz/run.sh: SECONDS is a whole number" >&2; exit 2 ;; esac
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
KEPT=${FUZZ_CORPUS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/orvik-fuzz}
JOBS=${FUZZ_JOBS:-1}

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVIK_FUZZ=ON -DORVIK_ASAN=ON -DORVIK_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "${BUILD_JOBS:-$(nproc)}" --target orvik_fuzz_targets >/dev/null
LIST=$BUILD/fuzz_targets.txt

# run_one NAME SEEDS: one target's run; its summary line goes to its log's end.
run_one() {
  local name=$1 seeds=$2
  local corpus=$KEPT/$name/corpus findings
  findings=$KEPT/$name/findings/$(date +%Y%m%d-%H%M%S)
  mkdir -p "$corpus" "$findings"
  local log=$findings/run.log
  local status=0
  # The first folder is the one libFuzzer adds new inputs to: the kept one.
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$BUILD/bin/$name" -max_total_time="$SECONDS_EACH" \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  local found
  found=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-30s %12s executions  %6d inputs kept  %3d findings  (exit %d, %s)\n' "$name" "${runs:-?}" \
    "$(find "$corpus" -type f | wc -l)" "$found" "$status" "$log"
}

wanted=("$@")
pids=()
summaries=()
while IFS=$'\t' read -r name seeds; do
  [ -n "$name" ] || continue
  if [ ${#wanted[@]} -gt 0 ] && ! printf '%s\n' "${wanted[@]}" | grep -qx "$name"; then continue; fi
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do sleep 1; done
  out=$(mktemp)
  summaries+=("$out")
  run_one "$name" "$seeds" >"$out" &
  pids+=($!)
done <"$LIST"
for p in "${pids[@]}"; do wait "$p" || true; done

echo "fuzz/run.sh: ${SECONDS_EACH} s per target; corpora and findings in $KEPT"
status=0
for s in "${summaries[@]}"; do
  cat "$s"
  if ! grep -q '  0 findings' "$s"; then status=1; fi
  rm -f "$s"
done
exit "$status"
