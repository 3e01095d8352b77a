// LZSS speed: the engine's decoder against the textbook byte-at-a-time ring
// decoder and against a plain memcpy of the same output, and the engine's
// encoder against a straight transcription of the classic tree encoder (the
// outputs must be identical), each figure from the medians of interleaved
// repetitions.
//
//   archive_bench [--benchmark_min_time=0.1]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/lzss_internal.h"
#include "bench/support/figures.h"
#include "tests/archive/reference_lzss.h"

namespace orvik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Inputs shaped like the game's data: a 24-bit picture (smooth areas, edges,
// noise) and scenario text (repeated commands and names).
Bytes Picture(std::size_t size) {
  // A fixed seed makes the same bytes on each run, so figures from different runs compare like
  // with like.
  std::mt19937 rng(1);
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Three bytes to a pixel and 800 pixels to a row make 2400 bytes a row: i = 2403 is x = 1, y =
    // 1.
    std::size_t x = (i / 3) % 800, y = i / 2400;
    int v = static_cast<int>((x * 255 / 800 + y / 3) & 0xFF);
    // Picks the 40 x 40 pixel blocks whose block column and row add up to a multiple of 7 and
    // fills them with random bytes, which leave the encoder few repeats to find.
    if ((x / 40 + y / 40) % 7 == 0) v = static_cast<int>(rng() & 0xFF);  // busy patches
    // The sum may pass 255; the cast below then wraps it, 255 + 4 becoming 3.
    if (rng() % 16 == 0) v += static_cast<int>(rng() % 5);
    b[i] = static_cast<std::uint8_t>(v);
  }
  return b;
}

Bytes ScenarioText(std::size_t size) {
  static const char* kLines[] = {"#主人公=v0001,1\r\n", "&12「おはよう。今日はいい天気だね」\r\n", "102,1,bg01,0,0\r\n",
                                 "@flag=@flag+1\r\n", "{\r\n", "}\r\n", "&13「……そうかな？」\r\n", "110,0,3\r\n"};
  std::mt19937 rng(2);
  Bytes b;
  while (b.size() < size) {
    const char* line = kLines[rng() % 8];
    b.insert(b.end(), line, line + std::strlen(line));
  }
  // The last line appended can overshoot; the cut gives the exact size, even in the middle of a
  // line.
  b.resize(size);
  return b;
}

// Both inputs are built on the first call and kept for the rest of the run, so the references
// handed out stay valid and the benchmarks share identical bytes. Callers fetch them before their
// timing loops, so generating them is not timed.
const Bytes& Input(int which) {
  static const Bytes picture = Picture(2400 * 600);
  static const Bytes text = ScenarioText(400000);
  return which == 0 ? picture : text;
}

const Bytes& Encoded(int which) {
  static std::map<int, Bytes> cache;
  auto it = cache.find(which);
  if (it == cache.end()) {
    const Bytes& in = Input(which);
    Bytes out(LzssEncodeBound(in.size()));
    // The buffer starts at the worst-case bound and is then cut to the bytes the encoder wrote,
    // because its size is what the decoders are given as the input length.
    out.resize(LzssEncode(in.data(), in.size(), out.data(), out.size()));
    it = cache.emplace(which, std::move(out)).first;
  }
  return it->second;
}

const char* Label(int which) { return which == 0 ? "picture" : "text"; }

// Decodes the shared compressed input into a buffer of exactly the original size. The output of
// the last pass is compared after the loop, so that checking costs no measured time. Throughput
// counts decoded bytes, not compressed ones.
void BM_LzssDecode(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Bytes& in = Encoded(which);
  Bytes out(Input(which).size());
  for (auto _ : state) {
    int n = LzssDecode(out.data(), out.size(), in.data(), in.size());
    benchmark::DoNotOptimize(n);
    // Makes the compiler treat the buffer as read, so the decoder's stores cannot be dropped as
    // unused.
    benchmark::ClobberMemory();
  }
  if (out != Input(which)) state.SkipWithError("decoded output differs from the input");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
  state.SetLabel(Label(which));
}

// Uses the same input, buffer size and check as BM_LzssDecode, because a speed-up figure sets one
// time against the other. Keep the two loops alike.
void BM_LzssDecodeReference(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Bytes& in = Encoded(which);
  Bytes out(Input(which).size());
  for (auto _ : state) {
    int n = reference::ClassicDecode(out.data(), out.size(), in.data(), in.size());
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  if (out != Input(which)) state.SkipWithError("decoded output differs from the input");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
  state.SetLabel(Label(which));
}

// The picture through each of the decoders, for the machines without the
// fastest one this machine has.
const char* PathLabel(LzssDecoderPath path) {
  switch (path) {
    case LzssDecoderPath::kVbmi: return "AVX-512 VBMI";
    case LzssDecoderPath::kAvx2: return "AVX2";
    case LzssDecoderPath::kPortable: return "plain";
    case LzssDecoderPath::kBest: break;
  }
  return "best";
}

void BM_LzssDecodePath(benchmark::State& state) {
  const auto path = static_cast<LzssDecoderPath>(state.range(0));
  // Asking for an unavailable decoder ends this benchmark before its loop, with an error in place
  // of a time; the other paths still run.
  if (!LzssDecoderPathAvailable(path)) {
    state.SkipWithError("this processor lacks the decoder");
    return;
  }
  const Bytes& in = Encoded(0);
  Bytes out(Input(0).size());
  for (auto _ : state) {
    int n = LzssDecodeUsing(path, out.data(), out.size(), in.data(), in.size());
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  if (out != Input(0)) state.SkipWithError("decoded output differs from the input");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
  state.SetLabel(PathLabel(path));
}

// Copies as many bytes as the decoders produce, so dividing a decode time by this one shows what
// decoding costs beyond writing the output.
void BM_MemcpyOutput(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Bytes& src = Input(which);
  Bytes out(src.size());
  for (auto _ : state) {
    std::memcpy(out.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
  state.SetLabel(Label(which));
}

// Times `encode` on input `which`, whose output must be the classic encoder's.
template <typename Encode>
void TimeEncode(benchmark::State& state, int which, Encode encode) {
  const Bytes& in = Input(which);
  Bytes out(LzssEncodeBound(in.size()));
  int n = 0;
  for (auto _ : state) {
    n = encode(in, &out);
    benchmark::DoNotOptimize(n);
  }
  // Cuts the bound-sized buffer to the size the last pass returned; otherwise the unused tail
  // would make the comparison fail.
  out.resize(n);
  // The classic encoder runs once here, outside the timed loop, so it lengthens the run but not
  // the measured time.
  auto classic = std::make_unique<reference::ClassicLzss>();
  if (out != classic->Encode(in.data(), in.size())) state.SkipWithError("output differs from the classic encoder");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
  state.SetLabel(Label(which));
}

void BM_LzssEncode(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  TimeEncode(state, which,
             [](const Bytes& in, Bytes* out) { return LzssEncode(in.data(), in.size(), out->data(), out->size()); });
}

// The encoder with a given number of walker threads (1: the calling thread
// alone, the way small inputs are encoded), to show how it scales.
void BM_LzssEncodeWalkers(benchmark::State& state) {
  // Range 0 picks the input and range 1 the thread count, the order of the lists given to
  // ArgsProduct below.
  const int which = static_cast<int>(state.range(0));
  const int walkers = static_cast<int>(state.range(1));
  TimeEncode(state, which, [walkers](const Bytes& in, Bytes* out) {
    return LzssEncodeUsing(walkers, in.data(), in.size(), out->data(), out->size());
  });
}

void BM_LzssEncodeReference(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Bytes& in = Input(which);
  auto classic = std::make_unique<reference::ClassicLzss>();
  Bytes out;
  for (auto _ : state) {
    out = classic->Encode(in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
  state.SetLabel(Label(which));
}

// The library appends each argument to the name, as in BM_LzssDecode/0 for the picture and /1 for
// the text. The figures below refer to their runs by these names, so a changed name or argument
// must be changed there too.
BENCHMARK(BM_LzssDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzssDecodeReference)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzssDecodePath)
    ->Arg(static_cast<int>(LzssDecoderPath::kVbmi))
    ->Arg(static_cast<int>(LzssDecoderPath::kAvx2))
    ->Arg(static_cast<int>(LzssDecoderPath::kPortable))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyOutput)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LzssEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssEncodeReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Two inputs times three thread counts make six runs; BM_LzssEncodeWalkers/1/4 is the text with
// four walkers.
BENCHMARK(BM_LzssEncodeWalkers)->ArgsProduct({{0, 1}, {1, 2, 4}})->Unit(benchmark::kMillisecond);

// The initialiser runs at start-up for its side effect, registering the figures; the value is
// there just to have something to initialise.
const bool kFigures = [] {
  using bench::FigureKind;
  for (const char* arg : {"0", "1"}) {
    const std::string kind = arg[0] == '0' ? "picture" : "text";
    const std::string a = arg;
    bench::AddFigure({"LZSS decode, " + kind + " data", FigureKind::kGigabytesPerSecond, "BM_LzssDecode/" + a, "",
                      kind == "picture" ? 2.5 : 0.0});
    bench::AddFigure({"LZSS decode, " + kind + ": against the byte-at-a-time decoder", FigureKind::kSpeedup,
                      "BM_LzssDecode/" + a, "BM_LzssDecodeReference/" + a, kind == "picture" ? 4.0 : 0.0});
    bench::AddFigure({"LZSS decode, " + kind + ": time / memcpy of the output", FigureKind::kTimeRatio,
                      "BM_LzssDecode/" + a, "BM_MemcpyOutput/" + a});
    bench::AddFigure({"LZSS encode, " + kind + ": against the classic encoder (same output)", FigureKind::kSpeedup,
                      "BM_LzssEncode/" + a, "BM_LzssEncodeReference/" + a, 2.5});
    for (const std::string walkers : {"1", "2", "4"}) {
      const std::string how = walkers == "1" ? "the calling thread alone" : walkers + " walkers";
      bench::AddFigure({"LZSS encode, " + kind + ", " + how + ": against the classic encoder", FigureKind::kSpeedup,
                        "BM_LzssEncodeWalkers/" + a + "/" + walkers, "BM_LzssEncodeReference/" + a});
    }
  }
  // The enum's number goes into the name just as it was passed to Arg above, so renumbering the
  // enum keeps the two in step.
  for (LzssDecoderPath path : {LzssDecoderPath::kVbmi, LzssDecoderPath::kAvx2, LzssDecoderPath::kPortable})
    bench::AddFigure({std::string("LZSS decode, picture data, ") + PathLabel(path) + " decoder",
                      FigureKind::kGigabytesPerSecond, "BM_LzssDecodePath/" + std::to_string(static_cast<int>(path))});
  return true;
}();

}  // namespace
}  // namespace orvik
