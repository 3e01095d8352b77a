// Presenting and transition steps at 640 x 480: a whole picture handed to
// the presenter when it changed (copy and upload) and when it did not (the
// idle case: compare only), and one step of the heavier transition kinds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "display/display.h"
#include "display/transition.h"
#include "platform/display.h"
#include "platform/window.h"
#include "state/state.h"

namespace orvik {
namespace {

constexpr int kW = 640, kH = 480;

struct Pictures {
  Plane a = CreatePlane(kW, kH), b = CreatePlane(kW, kH), r = CreatePlane(kW, kH), out = CreatePlane(kW, kH);
  Pictures() {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        a.PixelAt(x, y)[0] = static_cast<std::uint8_t>(x);
        b.PixelAt(x, y)[1] = static_cast<std::uint8_t>(y);
        r.PixelAt(x, y)[0] = static_cast<std::uint8_t>((x + y) / 5);
      }
  }
  ~Pictures() {
    ReleasePlane(a);
    ReleasePlane(b);
    ReleasePlane(r);
    ReleasePlane(out);
  }
};

void SetUpGraphics() {
  static bool done = [] {
    PlaneTableSettings s;
    s.windowWidth = kW;
    s.windowHeight = kH;
    s.maxPlane = 4;
    s.maxFlipPlane = 0;
    std::string why;
    // The real presenter over the dummy video driver.
    return InitGraphics(s) == 1 && StartVideo(true, &why) && OpenSdlWindow("bench", kW, kH, &why) &&
           StartPresenter(kW, kH, false, &why);
  }();
  (void)done;
}

void BM_SubmitFrame(benchmark::State& state) {
  SetUpGraphics();
  Pictures p;
  const bool changing = state.range(0) != 0;
  int i = 0;
  for (auto _ : state) {
    const Plane& picture = changing && (++i & 1) ? p.b : p.a;
    benchmark::DoNotOptimize(SubmitFrameRect(0, 0, kW, kH, picture.ColorBits, kW, kH, 0, 0));
    PresentFrontBuffer(false);
  }
  state.SetLabel(changing ? "changed every time (copy and upload)" : "unchanged (compare only)");
}
BENCHMARK(BM_SubmitFrame)->Arg(0)->Arg(1);

void BM_TransitionStep(benchmark::State& state) {
  SetUpGraphics();
  Pictures p;
  const int kind = static_cast<int>(state.range(0));
  const TransitionPlan plan = PlanTransition(kind, 0, 32, kW, kH, 1);
  TransitionPictures pics{p.a, p.b, p.r, p.out};
  Plane out = CreatePlane(kW, kH);
  const int step = TransitionStepTotal(plan) / 2;
  for (auto _ : state) {
    DrawTransitionStep(plan, pics, step, out);
    benchmark::DoNotOptimize(out.ColorBits);
  }
  ReleasePlane(out);
}
BENCHMARK(BM_TransitionStep)->Arg(14)->Arg(15)->Arg(3)->Arg(6)->Arg(12);

}  // namespace
}  // namespace orvik

BENCHMARK_MAIN();
