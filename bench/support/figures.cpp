/*
 * Runs a benchmark program with shared defaults and turns its timings into a table of figures.
 * Main builds the argument list and runs the benchmarks through a Reporter, which keeps one sample
 * per repetition; PrintFigures then evaluates every registered figure from the medians of those
 * samples. The reporter is a local of Main reached through g_reporter, so results can be looked up
 * only while Main is running. Figures must be registered before the table is printed. The scratch
 * folder is separate from all this: it is made on first use and removed at exit.
 */
#include "bench/support/figures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

namespace orvik::bench {
namespace {

constexpr const char* kDefaultRepetitions = "--benchmark_repetitions=5";
constexpr const char* kDefaultInterleaving = "--benchmark_enable_random_interleaving=true";

// A static inside a function is built on first use, so AddFigure can be called from static
// initialisers in other source files, whatever order they run in.
std::vector<Figure>& Figures() {
  static std::vector<Figure> figures;
  return figures;
}

struct Samples {
  std::vector<double> seconds;          // per iteration, one entry per repetition
  std::vector<double> bytesPerSecond;  // where the benchmark counts bytes
};

// Takes a copy because it sorts. With an even count it averages the middle two: 1, 2, 3, 4 gives
// 2.5. An empty list gives 0, which Evaluate treats as no result.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Records every repetition for the medians and hands the console what the
// command line asked to see. The library itself is never told to keep the
// repetitions to itself, so the figures always have them.
class Reporter : public benchmark::ConsoleReporter {
 public:
  explicit Reporter(bool aggregatesOnly) : aggregatesOnly_(aggregatesOnly) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& r : runs) {
      // Aggregate rows are left out because they would count the same repetitions again. Failed
      // runs carry no usable time, and zero iterations would divide by zero.
      if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0) {
        Samples& s = samples_[r.run_name.str()];
        // The accumulated time is in seconds over all iterations, whatever unit the benchmark
        // displays: 0.5 s over 1000 iterations is stored as 0.0005.
        s.seconds.push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
        // The library adds this counter only for benchmarks that call SetBytesProcessed, so
        // bytesPerSecond can stay empty while seconds fills.
        auto bytes = r.counters.find("bytes_per_second");
        if (bytes != r.counters.end()) s.bytesPerSecond.push_back(bytes->second.value);
      }
      // Without repetitions there are no aggregates: the single run is shown.
      if (!aggregatesOnly_ || r.run_type == Run::RT_Aggregate || r.repetitions <= 1) shown.push_back(r);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  // The pointer leads into samples_ and is valid only as long as the reporter lives.
  const Samples* Find(const std::string& name) const {
    auto it = samples_.find(name);
    return it == samples_.end() || it->second.seconds.empty() ? nullptr : &it->second;
  }

  // The runs whose names start with `prefix`.
  std::vector<std::pair<std::string, const Samples*>> Matching(const std::string& prefix) const {
    std::vector<std::pair<std::string, const Samples*>> out;
    // The map is sorted, so names with a common prefix lie side by side and the walk can stop at
    // the first that differs.
    for (auto it = samples_.lower_bound(prefix); it != samples_.end() && it->first.starts_with(prefix); ++it)
      if (!it->second.seconds.empty()) out.emplace_back(it->first, &it->second);
    return out;
  }

  std::size_t MostRepetitions() const {
    std::size_t n = 0;
    for (const auto& [name, s] : samples_) n = std::max(n, s.seconds.size());
    return n;
  }

 private:
  bool aggregatesOnly_;
  std::map<std::string, Samples> samples_;
};

// Null except while Main has a reporter. FindRun and Evaluate use it unchecked, so they may only
// run within that time.
Reporter* g_reporter = nullptr;

// Compares prefixes, so "--benchmark_repetitions=20" counts as having "--benchmark_repetitions".
bool HasFlag(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).starts_with(flag)) return true;
  return false;
}

// "--flag", "--flag=true" and the like; false for "--flag=false" or "=0".
bool FlagValue(std::string_view arg) {
  const auto eq = arg.find('=');
  if (eq == std::string_view::npos) return true;
  const std::string_view v = arg.substr(eq + 1);
  // Only these four spellings, in lower case, turn a flag off; any other value leaves it on.
  return !(v == "false" || v == "0" || v == "no" || v == "off");
}

std::string Format(double v, const char* unit) {
  char buf[64];
  if (v >= 100)
    std::snprintf(buf, sizeof buf, "%.0f%s", v, unit);
  else if (v >= 10)
    std::snprintf(buf, sizeof buf, "%.1f%s", v, unit);
  else
    std::snprintf(buf, sizeof buf, "%.2f%s", v, unit);
  return buf;
}

struct Row {
  std::string label, value, goal, verdict;
};

// `run` ending in '*' names the slowest of the runs it starts; the label
// then says which one that was.
const Samples* FindRun(const std::string& run, std::string* label) {
  if (run.empty() || run.back() != '*') return g_reporter->Find(run);
  const std::string prefix = run.substr(0, run.size() - 1);
  const Samples* slowest = nullptr;
  std::string which;
  for (const auto& [name, samples] : g_reporter->Matching(prefix))
    if (!slowest || Median(samples->seconds) > Median(slowest->seconds)) slowest = samples, which = name;
  if (slowest) *label += " (" + which.substr(prefix.size()) + ")";
  return slowest;
}

// The row starts as "not run", and a case that lacks its samples breaks out with value still 0, so
// the row is returned as it started.
Row Evaluate(const Figure& f) {
  Row row{f.label, "not run", "", "-"};
  const Samples* a = FindRun(f.run, &row.label);
  const Samples* b = f.against.empty() ? nullptr : g_reporter->Find(f.against);
  double value = 0;
  const char* unit = "x";
  bool atMost = true;
  switch (f.kind) {
    case FigureKind::kTimeRatio:
      if (!a || !b) break;
      value = Median(a->seconds) / Median(b->seconds);
      break;
    case FigureKind::kSpeedup:
      if (!a || !b) break;
      // The reverse of the time ratio: 2 ms for the run against 4 ms for the other is a speedup of
      // 2.00x, where kTimeRatio would give 0.50x.
      value = Median(b->seconds) / Median(a->seconds);
      atMost = false;
      break;
    case FigureKind::kMilliseconds:
      if (!a) break;
      value = Median(a->seconds) * 1e3;
      unit = " ms";
      break;
    case FigureKind::kBytesRatio:
      if (!a || !b || a->bytesPerSecond.empty() || b->bytesPerSecond.empty()) break;
      value = Median(a->bytesPerSecond) / Median(b->bytesPerSecond);
      atMost = false;
      break;
    case FigureKind::kGigabytesPerSecond:
      if (!a || a->bytesPerSecond.empty()) break;
      value = Median(a->bytesPerSecond) / 1e9;
      unit = " GB/s";
      atMost = false;
      break;
  }
  // Also catches a division by a zero median, which gives infinity or NaN.
  if (value <= 0 || !std::isfinite(value)) return row;
  row.value = Format(value, unit);
  if (f.goal > 0) {
    row.goal = std::string(atMost ? "<= " : ">= ") + Format(f.goal, unit);
    // The verdict uses the unrounded value: 50.04 ms against a goal of 50 prints as "50.0 ms" and
    // is still MISSED.
    row.verdict = (atMost ? value <= f.goal : value >= f.goal) ? "met" : "MISSED";
  }
  return row;
}

void PrintFigures(const char* program) {
  if (Figures().empty()) return;
  std::vector<Row> rows;
  std::size_t width = 6;
  for (const Figure& f : Figures()) {
    rows.push_back(Evaluate(f));
    // Measured after Evaluate, because a '*' run lengthens its label there.
    width = std::max(width, rows.back().label.size());
  }
  std::printf("\nFigures from the medians of %zu interleaved repetitions:\n", g_reporter->MostRepetitions());
  std::printf("  %-*s  %-12s %-14s %s\n", static_cast<int>(width), "figure", "value", "goal", "");
  for (const Row& r : rows)
    std::printf("  %-*s  %-12s %-14s %s\n", static_cast<int>(width), r.label.c_str(), r.value.c_str(),
                r.goal.c_str(), r.goal.empty() ? "" : r.verdict.c_str());
  std::fflush(stdout);

  const char* summary = std::getenv("ORVIK_BENCH_SUMMARY");
  if (!summary || !*summary) return;
  // Opened for appending, so several programs can add to one summary in turn. If it cannot be
  // opened, only the printed table remains.
  if (std::FILE* out = std::fopen(summary, "a")) {
    const std::string name = std::filesystem::path(program).filename().string();
    for (const Row& r : rows)
      std::fprintf(out, "%s\t%s\t%s\t%s\t%s\n", name.c_str(), r.label.c_str(), r.value.c_str(),
                   r.goal.empty() ? "-" : r.goal.c_str(), r.goal.empty() ? "-" : r.verdict.c_str());
    std::fclose(out);
  }
}

struct Scratch {
  std::string path;
  ~Scratch() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

Scratch& ScratchState() {
  static Scratch scratch;
  return scratch;
}

}  // namespace

void AddFigure(Figure figure) { Figures().push_back(std::move(figure)); }

double MedianSeconds(const std::string& run) {
  const Samples* s = g_reporter ? g_reporter->Find(run) : nullptr;
  return s ? Median(s->seconds) : 0;
}

const std::string& ScratchFolder() {
  Scratch& s = ScratchState();
  if (s.path.empty()) {
    std::random_device rd;
    std::mt19937_64 rng((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
      char name[40];
      std::snprintf(name, sizeof name, "orvik-bench-%016llx", static_cast<unsigned long long>(rng()));
      std::error_code ec;
      // An existing folder of that name gives false without an error, and the loop then tries
      // another name.
      if (std::filesystem::create_directory(base / name, ec)) {
        s.path = (base / name).string();
        break;
      }
      if (ec) {  // the temporary folder itself is unusable: fall back to a fresh subfolder here
        s.path = (std::filesystem::current_path() / name).string();
        std::filesystem::create_directories(s.path);
        break;
      }
    }
  }
  return s.path;
}

int Main(int argc, char** argv, void (*before)(), void (*after)()) {
  // Our defaults first, so that anything on the command line wins; the
  // aggregates-only flags are taken out and honoured by the reporter.
  std::vector<char*> args{argv[0]};
  if (!HasFlag(argc, argv, "--benchmark_repetitions")) args.push_back(const_cast<char*>(kDefaultRepetitions));
  if (!HasFlag(argc, argv, "--benchmark_enable_random_interleaving"))
    args.push_back(const_cast<char*>(kDefaultInterleaving));
  bool aggregatesOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a(argv[i]);
    if (a.starts_with("--benchmark_report_aggregates_only") || a.starts_with("--benchmark_display_aggregates_only")) {
      aggregatesOnly = FlagValue(a);
      continue;
    }
    args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  // The list ends with a null pointer, as argv does; count was taken before it and leaves it out.
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  // Initialize has removed the flags it knows, so whatever is left is unknown. This exit comes
  // before the hooks, so neither of them runs.
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  if (before) before();
  Reporter reporter(aggregatesOnly);
  g_reporter = &reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintFigures(argv[0]);
  // Runs while g_reporter is still set, so the hook can call MedianSeconds.
  if (after) after();
  benchmark::Shutdown();
  g_reporter = nullptr;
  return 0;
}

}  // namespace orvik::bench
