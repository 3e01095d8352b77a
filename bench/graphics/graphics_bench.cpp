// Speed of the blend, the cross-fade and frame composition, measured beside
// memcpy of the same bytes and pixman's OVER of an x8r8g8b8 source through an
// a8 mask onto a8r8g8b8. After the run the ratios are printed.
//
//   graphics_bench --benchmark_min_time=0.2
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/internal.h"
#include "state/state.h"

namespace orvik {
namespace {

constexpr int kSizes[][2] = {{640, 480}, {1280, 720}};

// Mask kinds: a sprite (opaque inside, clear outside, a soft edge), and a
// worst case of every weight mixed at random.
enum MaskKind { kSprite = 0, kMixed = 1 };

struct Scene {
  Plane dst, src, second;
  int w, h;
};

void FillPlane(const Plane& p, std::uint32_t seed, MaskKind kind) {
  std::mt19937 rng(seed);
  const int w = p.LogicalWidth(), h = p.LogicalHeight();
  for (int i = 0; i < w * h * 3; ++i) p.ColorBits[i] = static_cast<std::uint8_t>(rng());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t m;
      if (kind == kMixed) {
        m = static_cast<std::uint8_t>(rng());
      } else {
        const double dx = (x - w / 2.0) / (w / 2.5), dy = (y - h / 2.0) / (h / 2.5);
        const double d = dx * dx + dy * dy;
        m = d < 0.8 ? 255 : d > 1.0 ? 0 : static_cast<std::uint8_t>((1.0 - d) * 5 * 255);
      }
      p.MaskBits[y * w + x] = m;
    }
}

Scene& SceneFor(int w, int h, MaskKind kind) {
  static std::map<std::tuple<int, int, int>, Scene> scenes;
  auto key = std::make_tuple(w, h, static_cast<int>(kind));
  auto it = scenes.find(key);
  if (it != scenes.end()) return it->second;
  Scene s{CreatePlane(w, h), CreatePlane(w, h), CreatePlane(w, h), w, h};
  FillPlane(s.dst, 1, kind);
  FillPlane(s.src, 2, kind);
  FillPlane(s.second, 3, kind);
  s.src.MaskFlg = kMaskOn;
  return scenes.emplace(key, s).first->second;
}

void Pixels(benchmark::State& state, int w, int h) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w) * h);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(w) * h * 3);
}

void BM_BlendPlaneRect(benchmark::State& state) {
  const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
  SetVectorPathsEnabled(state.range(2) != 0);
  Scene& s = SceneFor(w, h, static_cast<MaskKind>(state.range(1)));
  for (auto _ : state) {
    BlendPlaneRect(s.dst, 0, 0, w, h, s.src, 0, 0, 255);
    benchmark::ClobberMemory();
  }
  SetVectorPathsEnabled(true);
  Pixels(state, w, h);
}

void BM_CrossFade(benchmark::State& state) {
  const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
  SetVectorPathsEnabled(state.range(1) != 0);
  Scene& s = SceneFor(w, h, kMixed);
  for (auto _ : state) {
    CrossFade(s.dst, 0, 0, w, h, s.src, 0, 0, s.second, 0, 0, 100);
    benchmark::ClobberMemory();
  }
  SetVectorPathsEnabled(true);
  Pixels(state, w, h);
}

// The keyed rectangle copy, with a tenth of the source pixels the colour key.
void BM_CopyKeyed(benchmark::State& state) {
  const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
  SetVectorPathsEnabled(state.range(1) != 0);
  Scene& s = SceneFor(w, h, kSprite);
  for (int i = 0; i < w * h; i += 10) s.second.ColorBits[i * 3] = 0, s.second.ColorBits[i * 3 + 1] = 255,
                                      s.second.ColorBits[i * 3 + 2] = 0;
  for (auto _ : state) {
    CopyPlaneRect(s.dst, 0, 0, w, h, s.second, 0, 0, kCopyKeyed | kCopyNoMask);
    benchmark::ClobberMemory();
  }
  SetVectorPathsEnabled(true);
  Pixels(state, w, h);
}

void BM_Memcpy(benchmark::State& state) {
  const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
  Scene& s = SceneFor(w, h, kMixed);
  for (auto _ : state) {
    std::memcpy(s.dst.ColorBits, s.src.ColorBits, static_cast<std::size_t>(w) * h * 3);
    benchmark::ClobberMemory();
  }
  Pixels(state, w, h);
}

// The peer: pixman OVER, x8r8g8b8 source, a8 mask, a8r8g8b8 destination.
void BM_PixmanOver(benchmark::State& state) {
  const int w = kSizes[state.range(0)][0], h = kSizes[state.range(0)][1];
  Scene& s = SceneFor(w, h, static_cast<MaskKind>(state.range(1)));
  std::vector<std::uint32_t> src(static_cast<std::size_t>(w) * h), dst(src.size());
  std::vector<std::uint8_t> mask(s.src.MaskBits, s.src.MaskBits + w * h);
  for (std::size_t i = 0; i < src.size(); ++i) {
    std::memcpy(&src[i], s.src.ColorBits + i * 3, 3);
    std::memcpy(&dst[i], s.dst.ColorBits + i * 3, 3);
    dst[i] |= 0xFF000000u;
  }
  pixman_image_t* ps = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, src.data(), w * 4);
  pixman_image_t* pm = pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<std::uint32_t*>(mask.data()), w);
  pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, dst.data(), w * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, ps, pm, pd, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(ps);
  pixman_image_unref(pm);
  pixman_image_unref(pd);
  Pixels(state, w, h);
}

// A background and ten full-window alpha layers at 1280 x 720.
void SetUpComposition() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  LayerTableState& t = LayerTables();
  const int w = 1280, h = 720;
  FillPlane(*PlaneByNumber(2), 9, kSprite);
  t.pendingBackground = BackGround{};
  t.pendingBackground.BGPlaneNum = 2;
  t.pendingBackground.DstWidth = t.pendingBackground.SrcWidth = w;
  t.pendingBackground.DstHeight = t.pendingBackground.SrcHeight = h;
  t.pendingBackground.BGFade = 255;
  for (int i = 0; i < 10; ++i) {
    Plane& p = *PlaneByNumber(3 + i);
    FillPlane(p, 20 + i, kSprite);
    p.MaskFlg = kMaskOn;
    Layer& l = t.pending[i];
    l = Layer{};
    l.kind = kLayerAlpha;
    l.GraLayerPlaneNum = static_cast<std::uint16_t>(3 + i);
    l.DstWidth = l.SrcWidth = w;
    l.DstHeight = l.SrcHeight = h;
    l.Alpha = 255;
  }
  RenderLayers(FramePlane(), 1);
}

void BM_RenderLayersCached(benchmark::State& state) {
  SetUpComposition();
  for (auto _ : state) {
    RenderLayers(FramePlane(), 0);
    benchmark::ClobberMemory();
  }
  Pixels(state, 1280, 720);
}

void BM_RenderLayersRebuild(benchmark::State& state) {
  SetUpComposition();
  for (auto _ : state) {
    RenderLayers(FramePlane(), 1);
    benchmark::ClobberMemory();
  }
  Pixels(state, 1280, 720);
}

// Args: size index, mask kind, vector paths.
BENCHMARK(BM_BlendPlaneRect)->ArgsProduct({{0, 1}, {kSprite, kMixed}, {0, 1}})->ArgNames({"size", "mask", "vector"});
BENCHMARK(BM_CrossFade)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"size", "vector"});
BENCHMARK(BM_CopyKeyed)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"size", "vector"});
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->ArgNames({"size"});
BENCHMARK(BM_PixmanOver)->ArgsProduct({{0, 1}, {kSprite, kMixed}})->ArgNames({"size", "mask"});
BENCHMARK(BM_RenderLayersCached);
BENCHMARK(BM_RenderLayersRebuild);

// Keeps each run's time per iteration for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

void PrintRatio(const RatioReporter& r, const char* label, const std::string& a, const std::string& b) {
  auto ia = r.times.find(a), ib = r.times.find(b);
  if (ia == r.times.end() || ib == r.times.end()) return;
  std::printf("  %-58s %6.2f\n", label, ia->second / ib->second);
}

}  // namespace
}  // namespace orvik

int main(int argc, char** argv) {
  using namespace orvik;
  benchmark::Initialize(&argc, argv);
  PlaneTableSettings s;
  s.windowWidth = 1280, s.windowHeight = 720, s.maxPlane = 16, s.maxFlipPlane = 0, s.largePlane = 1;
  s.maxLayer = 20;
  if (!InitGraphics(s)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nVector level: %s. Time ratios (below 1 = faster than the peer):\n", gfx::VectorLevelName());
  for (int size = 0; size < 2; ++size) {
    const std::string sz = std::to_string(size);
    const std::string dims = size == 0 ? "640x480" : "1280x720";
    for (int mask = 0; mask < 2; ++mask) {
      const std::string m = std::to_string(mask);
      const std::string kind = mask == 0 ? "sprite" : "mixed";
      const std::string blend = "BM_BlendPlaneRect/size:" + sz + "/mask:" + m + "/vector:1";
      PrintRatio(reporter, ("BlendPlaneRect " + dims + " " + kind + " mask / pixman OVER").c_str(), blend,
                 "BM_PixmanOver/size:" + sz + "/mask:" + m);
      PrintRatio(reporter, ("BlendPlaneRect " + dims + " " + kind + " mask / plain loop").c_str(), blend,
                 "BM_BlendPlaneRect/size:" + sz + "/mask:" + m + "/vector:0");
      PrintRatio(reporter, ("BlendPlaneRect " + dims + " " + kind + " mask / memcpy").c_str(), blend,
                 "BM_Memcpy/size:" + sz);
    }
    PrintRatio(reporter, ("Keyed CopyPlaneRect " + dims + " / plain loop").c_str(),
               "BM_CopyKeyed/size:" + sz + "/vector:1", "BM_CopyKeyed/size:" + sz + "/vector:0");
    PrintRatio(reporter, ("Keyed CopyPlaneRect " + dims + " / memcpy").c_str(), "BM_CopyKeyed/size:" + sz + "/vector:1",
               "BM_Memcpy/size:" + sz);
    const std::string fade = "BM_CrossFade/size:" + sz + "/vector:1";
    PrintRatio(reporter, ("CrossFade " + dims + " / pixman OVER (mixed mask)").c_str(), fade,
               "BM_PixmanOver/size:" + sz + "/mask:1");
    PrintRatio(reporter, ("CrossFade " + dims + " / plain loop").c_str(), fade, "BM_CrossFade/size:" + sz + "/vector:0");
    PrintRatio(reporter, ("CrossFade " + dims + " / memcpy").c_str(), fade, "BM_Memcpy/size:" + sz);
  }
  PrintRatio(reporter, "RenderLayers 1280x720 cached / memcpy of its bytes", "BM_RenderLayersCached", "BM_Memcpy/size:1");
  PrintRatio(reporter, "RenderLayers 1280x720 rebuild, 10 layers / memcpy", "BM_RenderLayersRebuild", "BM_Memcpy/size:1");
  TeardownGraphics();
  benchmark::Shutdown();
  return 0;
}
