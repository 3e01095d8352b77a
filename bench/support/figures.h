// What every benchmark program shares: repetitions interleaved at random by
// default, medians taken over them, and a table of figures, each the median
// of one benchmark against a goal or against the median of another
// benchmark measured in the same run.
//
// A program registers its figures before calling Main. With the variable
// ORVIK_BENCH_SUMMARY naming a file, every figure is also appended to it as
// one tab-separated line (program, figure, value, goal, verdict), which is
// how bench/run.sh builds its single table.
#pragma once

#include <string>

namespace orvik::bench {

enum class FigureKind {
  kTimeRatio,         // median time of `run` / median time of `against` (x)
  kSpeedup,           // median time of `against` / median time of `run` (x)
  kMilliseconds,      // median time of `run`
  kBytesRatio,        // median bytes per second of `run` / that of `against` (x)
  kGigabytesPerSecond // median bytes per second of `run`
};

struct Figure {
  std::string label;
  FigureKind kind = FigureKind::kTimeRatio;
  std::string run;      // benchmark name as reported, e.g. "BM_Blend/mask:1/cold:0/vector:1";
                        // ending in '*': the slowest of the runs whose names start so
  std::string against;  // the other benchmark of a ratio or speedup
  // The goal: the value must be at most (time ratios, milliseconds) or at
  // least (speedups, throughput) this much. Zero: no goal, for information.
  double goal = 0;
};

void AddFigure(Figure figure);

// Median seconds per iteration of a benchmark in the finished run; 0 when it
// did not run (filtered out or failed).
double MedianSeconds(const std::string& run);

// Initialises the library with this program's defaults (5 repetitions,
// interleaved at random) unless the command line says otherwise, runs the
// benchmarks, prints the figure table and returns the exit status.
// `before` runs after the library read its flags and before any benchmark
// (set-up that must see the parsed command line); `after` runs at the end.
int Main(int argc, char** argv, void (*before)() = nullptr, void (*after)() = nullptr);

// A fresh folder of this process under the system's temporary folder,
// removed with everything in it when the program ends.
const std::string& ScratchFolder();

}  // namespace orvik::bench
