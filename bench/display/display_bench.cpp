// Presenting and transition steps at 1920 x 1080: a whole picture handed to
// the presenter when it changed (copy and upload) and when it did not (the
// idle case: compare only), and one step of every transition kind drawn and
// presented, which must take less than a 60 Hz frame. idle.sh measures the
// engine itself at rest.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/support/figures.h"
#include "display/display.h"
#include "display/transition.h"
#include "platform/display.h"
#include "platform/window.h"
#include "state/state.h"

namespace orvik {
namespace {

constexpr int kW = 1920, kH = 1080;
constexpr double kFrameMs = 1000.0 / 60;

struct Pictures {
  Plane a = CreatePlane(kW, kH), b = CreatePlane(kW, kH), r = CreatePlane(kW, kH), out = CreatePlane(kW, kH);
  Pictures() {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        a.PixelAt(x, y)[0] = static_cast<std::uint8_t>(x);
        a.PixelAt(x, y)[2] = static_cast<std::uint8_t>(y * 3);
        b.PixelAt(x, y)[1] = static_cast<std::uint8_t>(y);
        b.PixelAt(x, y)[2] = static_cast<std::uint8_t>(x ^ y);
        r.PixelAt(x, y)[0] = static_cast<std::uint8_t>((x + y) / 12);  // a diagonal rule
      }
  }
  ~Pictures() {
    ReleasePlane(a);
    ReleasePlane(b);
    ReleasePlane(r);
    ReleasePlane(out);
  }
};

Pictures& Pics() {
  static Pictures p;
  return p;
}

void SetUpGraphics() {
  static bool done = [] {
    PlaneTableSettings s;
    s.windowWidth = kW;
    s.windowHeight = kH;
    s.maxPlane = 4;
    s.maxFlipPlane = 0;
    s.largePlane = 1;
    std::string why;
    // The real presenter over the dummy video driver.
    return InitGraphics(s) == 1 && StartVideo(true, &why) && OpenSdlWindow("bench", kW, kH, &why) &&
           StartPresenter(kW, kH, false, &why);
  }();
  (void)done;
}

void Present(const Plane& picture) {
  benchmark::DoNotOptimize(SubmitFrameRect(0, 0, kW, kH, picture.ColorBits, kW, kH, 0, 0));
  PresentFrontBuffer(false);
}

void BM_SubmitFrame(benchmark::State& state) {
  SetUpGraphics();
  Pictures& p = Pics();
  const bool changing = state.range(0) != 0;
  int i = 0;
  for (auto _ : state) Present(changing && (++i & 1) ? p.b : p.a);
  state.SetLabel(changing ? "changed every time (copy and upload)" : "unchanged (compare only)");
  state.SetBytesProcessed(state.iterations() * std::int64_t{kW} * kH * 3);
}
BENCHMARK(BM_SubmitFrame)->ArgName("changed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A step from the middle of a kind, drawn and the whole picture presented:
// what one step of ShowFrame costs at most. Two neighbouring steps take
// turns, so that every present sees a changed picture.
void BM_TransitionStep(benchmark::State& state) {
  SetUpGraphics();
  Pictures& p = Pics();
  const int kind = static_cast<int>(state.range(0));
  const TransitionPlan plan = PlanTransition(kind, 0, 32, kW, kH, 1);
  TransitionPictures pics{p.a, p.b, p.r, p.out};
  Plane out = CreatePlane(kW, kH);
  const int step = TransitionStepTotal(plan) / 2;
  int i = 0;
  for (auto _ : state) {
    DrawTransitionStep(plan, pics, step + (++i & 1), out);
    Present(out);
  }
  ReleasePlane(out);
}
BENCHMARK(BM_TransitionStep)->ArgName("kind")->DenseRange(1, kTransitionKinds - 1)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state) {
  Pictures& p = Pics();
  for (auto _ : state) {
    std::memcpy(p.out.ColorBits, p.a.ColorBits, std::size_t{kW} * kH * 3);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kW} * kH * 3);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

const bool kFigures = [] {
  using bench::FigureKind;
  bench::AddFigure({"present an unchanged 1920x1080 frame: time / memcpy of the frame", FigureKind::kTimeRatio,
                    "BM_SubmitFrame/changed:0", "BM_MemcpyFrame"});
  bench::AddFigure({"present a changed 1920x1080 frame", FigureKind::kMilliseconds, "BM_SubmitFrame/changed:1", "",
                    kFrameMs});
  bench::AddFigure({"slowest transition step at 1920x1080, drawn and presented", FigureKind::kMilliseconds,
                    "BM_TransitionStep/kind:*", "", kFrameMs});
  return true;
}();

}  // namespace
}  // namespace orvik
