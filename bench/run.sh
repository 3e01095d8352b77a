#!/bin/sh
# Runs every benchmark program of a build and prints one table: each figure
# with its goal, from the medians of interleaved repetitions of the same run
# (a ratio's two sides are measured side by side, not in separate runs).
# With an X server or xvfb-run it also runs bench/display/idle.sh for the
# engine's start-up time and idle cost.
#
#   bench/run.sh [build folder]
#
# ORVIK_BENCH_MIN_TIME (seconds per repetition, default 0.1) and
# ORVIK_BENCH_REPETITIONS (default 5) trade time for steadier figures;
# ORVIK_BENCH_LOGS names a folder that keeps every program's full output.
# Nothing is written to the current folder.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-build}" && pwd)
MIN_TIME=${ORVIK_BENCH_MIN_TIME:-0.1}
REPETITIONS=${ORVIK_BENCH_REPETITIONS:-5}
PROGRAMS="archive_bench graphics_bench display_bench text_bench sound_bench mixer_bench script_interpreter_bench
script_registers_bench"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SUMMARY=$WORK/summary.tsv
: >"$SUMMARY"
mkdir -m 700 "$WORK/run"
cd "$WORK"
export ORVIK_BENCH_SUMMARY="$SUMMARY" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$WORK/run"

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "$(nproc) processors; load average before: $(load)"
start=$(date +%s)
for program in $PROGRAMS; do
  exe=$BUILD/bin/$program
  if [ ! -x "$exe" ]; then
    printf '%s\t(not built)\t-\t-\t-\n' "$program" >>"$SUMMARY"
    continue
  fi
  printf '%s ... ' "$program"
  t0=$(date +%s)
  if "$exe" --benchmark_min_time="$MIN_TIME" --benchmark_repetitions="$REPETITIONS" \
      --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
      --benchmark_color=false >"$WORK/$program.txt" 2>&1; then
    echo "$(($(date +%s) - t0)) s"
  else
    echo "failed (exit $?)"
    printf '%s\t(the program failed)\t-\t-\tMISSED\n' "$program" >>"$SUMMARY"
  fi
done
if command -v xvfb-run >/dev/null 2>&1 || [ -n "${DISPLAY:-}" ]; then
  printf 'idle.sh ... '
  t0=$(date +%s)
  if ORVIK_BENCH_SUMMARY="$SUMMARY" "$HERE/display/idle.sh" "$BUILD" 10 >"$WORK/idle.txt" 2>&1; then
    echo "$(($(date +%s) - t0)) s"
  else
    echo "failed"
    printf 'idle.sh\t(failed)\t-\t-\tMISSED\n' >>"$SUMMARY"
  fi
fi
if [ -n "${ORVIK_BENCH_LOGS:-}" ]; then
  mkdir -p "$ORVIK_BENCH_LOGS"
  cp "$WORK"/*.txt "$ORVIK_BENCH_LOGS"/
fi
echo "load average after: $(load); $(($(date +%s) - start)) s in all"
echo
awk -F'\t' '
  { prog[NR] = $1; fig[NR] = $2; val[NR] = $3; goal[NR] = $4; verdict[NR] = $5
    if (length($2) > w) w = length($2)
    if ($5 == "MISSED") missed++
    if ($5 == "met") met++ }
  END {
    fmt = "%-26s %-" w "s  %-12s %-14s %s\n"
    printf fmt, "program", "figure", "value", "goal", ""
    for (i = 1; i <= NR; i++) printf fmt, prog[i], fig[i], val[i], goal[i] == "-" ? "" : goal[i], verdict[i] == "-" ? "" : verdict[i]
    printf "\n%d goals met, %d missed\n", met, missed
  }' "$SUMMARY"
