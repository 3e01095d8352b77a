// Speed of every row kernel of the drawing primitives at 1280 x 720, beside
// memcpy of the same bytes and pixman's OVER of an x8r8g8b8 source through an
// a8 mask onto a8r8g8b8, each cache-hot (one set of planes, used again and
// again) and cache-cold (a ring of plane sets several times the last-level
// cache, as ten real layers are); and frame composition, rebuilt and cached,
// at 1280 x 720 and 1920 x 1080.
//
// Blends count bytes as the pixel formats have them: 3 a pixel here, 4 for
// pixman, so the bytes-per-second figures compare the memory moved and the
// time figures compare pixels.
//
//   graphics_bench [--benchmark_min_time=0.1] [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/figures.h"
#include "graphics/graphics.h"
#include "graphics/internal.h"
#include "state/state.h"

namespace orvik {
namespace {

constexpr int kW = 1280, kH = 720;
constexpr std::int64_t kPixels = std::int64_t{kW} * kH;

// Mask kinds: a sprite (opaque inside, clear outside, a soft edge), and a
// worst case of every weight mixed at random.
enum MaskKind { kSprite = 0, kMixed = 1 };

void FillPlane(const Plane& p, std::uint32_t seed, MaskKind kind) {
  std::mt19937 rng(seed);
  const int w = p.LogicalWidth(), h = p.LogicalHeight();
  for (std::int64_t i = 0; i < std::int64_t{w} * h * 3; ++i) p.ColorBits[i] = static_cast<std::uint8_t>(rng());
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
      p.MaskBits[std::int64_t{y} * w + x] = m;
    }
}

// The colour key (blue 0, green 255, red 0) on every tenth pixel.
void SprinkleKeys(const Plane& p) {
  const std::int64_t n = std::int64_t{p.LogicalWidth()} * p.LogicalHeight();
  for (std::int64_t i = 0; i < n; i += 10) {
    p.ColorBits[i * 3] = 0;
    p.ColorBits[i * 3 + 1] = 255;
    p.ColorBits[i * 3 + 2] = 0;
  }
}

// What one operation works on: a destination, a masked source and a second
// source (the cross-fade's other picture, the keyed copy's source).
struct PlaneSet {
  Plane dst, src, second;
};

std::size_t LastLevelCacheBytes() {
  std::size_t most = 0;
  for (const auto& c : benchmark::CPUInfo::Get().caches) most = std::max<std::size_t>(most, c.size);
  return most ? most : std::size_t{32} << 20;
}

// One set for the cache-hot runs, or a ring of sets together four times the
// last-level cache for the cold ones, so that each use finds its planes
// evicted by the others.
std::vector<PlaneSet>& Sets(MaskKind kind, bool cold) {
  static std::map<std::pair<int, bool>, std::vector<PlaneSet>> all;
  auto& sets = all[{kind, cold}];
  if (!sets.empty()) return sets;
  const std::size_t setBytes = static_cast<std::size_t>(kPixels) * (3 + 1) * 3;
  const std::size_t count = cold ? std::max<std::size_t>(4, 4 * LastLevelCacheBytes() / setBytes + 1) : 1;
  for (std::size_t i = 0; i < count; ++i) {
    PlaneSet s{CreatePlane(kW, kH), CreatePlane(kW, kH), CreatePlane(kW, kH)};
    const auto seed = static_cast<std::uint32_t>(i * 3);
    FillPlane(s.dst, seed + 1, kind);
    FillPlane(s.src, seed + 2, kind);
    FillPlane(s.second, seed + 3, kind);
    SprinkleKeys(s.second);
    s.src.MaskFlg = kMaskOn;
    sets.push_back(s);
  }
  return sets;
}

void Count(benchmark::State& state, int bytesPerPixel) {
  state.SetItemsProcessed(state.iterations() * kPixels);
  state.SetBytesProcessed(state.iterations() * kPixels * bytesPerPixel);
}

// Runs `op` on the sets in turn with the vector paths on or off.
template <typename Op>
void RunOnSets(benchmark::State& state, MaskKind kind, bool cold, bool vector, int bytesPerPixel, Op op) {
  auto& sets = Sets(kind, cold);
  SetVectorPathsEnabled(vector);
  std::size_t i = 0;
  for (auto _ : state) {
    op(sets[i]);
    benchmark::ClobberMemory();
    if (++i == sets.size()) i = 0;
  }
  SetVectorPathsEnabled(true);
  Count(state, bytesPerPixel);
}

// Args of the kernel benchmarks: cold, vector (and the mask kind where there is one).
void BM_Blend(benchmark::State& state) {
  RunOnSets(state, static_cast<MaskKind>(state.range(0)), state.range(1) != 0, state.range(2) != 0, 3,
            [](PlaneSet& s) { BlendPlaneRect(s.dst, 0, 0, kW, kH, s.src, 0, 0, 255); });
}
void BM_BlendHalf(benchmark::State& state) {
  RunOnSets(state, kSprite, state.range(0) != 0, state.range(1) != 0, 3,
            [](PlaneSet& s) { BlendPlaneRect(s.dst, 0, 0, kW, kH, s.src, 0, 0, 128); });
}
void BM_CrossFade(benchmark::State& state) {
  RunOnSets(state, kMixed, state.range(0) != 0, state.range(1) != 0, 3,
            [](PlaneSet& s) { CrossFade(s.dst, 0, 0, kW, kH, s.src, 0, 0, s.second, 0, 0, 100); });
}
// A tenth of the source pixels are the colour key.
void BM_CopyKeyed(benchmark::State& state) {
  RunOnSets(state, kSprite, state.range(0) != 0, state.range(1) != 0, 3,
            [](PlaneSet& s) { CopyPlaneRect(s.dst, 0, 0, kW, kH, s.second, 0, 0, kCopyKeyed | kCopyNoMask); });
}
void BM_Bright(benchmark::State& state) {
  RunOnSets(state, kMixed, state.range(0) != 0, state.range(1) != 0, 3,
            [](PlaneSet& s) { CopyPlaneRectBright(s.dst, s.src, 0, 0, kW, kH, 37); });
}
void BM_Invert(benchmark::State& state) {
  RunOnSets(state, kMixed, state.range(0) != 0, state.range(1) != 0, 3,
            [](PlaneSet& s) { InvertRect(s.dst, 0, 0, kW, kH); });
}
// Mask-byte loops over the sprite mask (runs of zero and non-zero bytes).
void BM_MaskCopyNonZero(benchmark::State& state) {
  RunOnSets(state, kSprite, state.range(0) != 0, state.range(1) != 0, 1,
            [](PlaneSet& s) { MaskCopyNonZero(s.dst, 0, 0, kW, kH, s.src, 0, 0); });
}
void BM_FillMaskWhere(benchmark::State& state) {
  RunOnSets(state, kSprite, state.range(0) != 0, state.range(1) != 0, 1,
            [](PlaneSet& s) { FillMaskWhere(s.dst, 0, 0, kW, kH, s.src, 0, 0, 42); });
}
void BM_MaskAdd(benchmark::State& state) {
  RunOnSets(state, kSprite, state.range(0) != 0, state.range(1) != 0, 1,
            [](PlaneSet& s) { MaskAdd(s.dst, 0, 0, kW, kH, s.src, 0, 0); });
}

// memcpy of the colour bytes (3 a pixel) or of the mask bytes (1 a pixel).
void BM_Memcpy(benchmark::State& state) {
  const int bytes = static_cast<int>(state.range(0));
  RunOnSets(state, kMixed, state.range(1) != 0, true, bytes, [bytes](PlaneSet& s) {
    if (bytes == 3)
      std::memcpy(s.dst.ColorBits, s.src.ColorBits, static_cast<std::size_t>(kPixels) * 3);
    else
      std::memcpy(s.dst.MaskBits, s.src.MaskBits, static_cast<std::size_t>(kPixels));
  });
}

// The peer: pixman OVER, x8r8g8b8 source, a8 mask, a8r8g8b8 destination.
struct PixmanSet {
  std::vector<std::uint32_t> src, dst;
  std::vector<std::uint8_t> mask;
  pixman_image_t *ps = nullptr, *pm = nullptr, *pd = nullptr;
};

std::vector<PixmanSet>& PixmanSets(MaskKind kind, bool cold) {
  static std::map<std::pair<int, bool>, std::vector<PixmanSet>> all;
  auto& sets = all[{kind, cold}];
  if (!sets.empty()) return sets;
  const std::size_t setBytes = static_cast<std::size_t>(kPixels) * (4 + 4 + 1);
  const std::size_t count = cold ? std::max<std::size_t>(4, 4 * LastLevelCacheBytes() / setBytes + 1) : 1;
  const PlaneSet& like = Sets(kind, false)[0];
  sets.resize(count);
  for (PixmanSet& p : sets) {
    p.src.resize(static_cast<std::size_t>(kPixels));
    p.dst.resize(p.src.size());
    p.mask.assign(like.src.MaskBits, like.src.MaskBits + kPixels);
    for (std::size_t i = 0; i < p.src.size(); ++i) {
      std::memcpy(&p.src[i], like.src.ColorBits + i * 3, 3);
      std::memcpy(&p.dst[i], like.dst.ColorBits + i * 3, 3);
      p.dst[i] |= 0xFF000000u;
    }
    p.ps = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, p.src.data(), kW * 4);
    p.pm = pixman_image_create_bits(PIXMAN_a8, kW, kH, reinterpret_cast<std::uint32_t*>(p.mask.data()), kW);
    p.pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, p.dst.data(), kW * 4);
  }
  return sets;
}

void BM_PixmanOver(benchmark::State& state) {
  auto& sets = PixmanSets(static_cast<MaskKind>(state.range(0)), state.range(1) != 0);
  std::size_t i = 0;
  for (auto _ : state) {
    const PixmanSet& p = sets[i];
    pixman_image_composite32(PIXMAN_OP_OVER, p.ps, p.pm, p.pd, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
    if (++i == sets.size()) i = 0;
  }
  Count(state, 4);
}

// --- Composition ------------------------------------------------------------------

constexpr int kCompositionSizes[][2] = {{1280, 720}, {1920, 1080}};
constexpr int kCompositionLayers = 10;
constexpr int kBackgroundPlane = 2, kFirstLayerPlane = 3;
constexpr int kMessagePlane = kFirstLayerPlane + kCompositionLayers;

int g_windowSize = -1;

// A background and ten full-window alpha layers (sprite masks), and the
// message window's text as a character layer blended onto the frame on every
// tick, as the system thread composes a scene with a message shown. The
// plane table is made for the window size of the benchmark that runs.
void SetUpComposition(int size) {
  if (g_windowSize == size) return;
  const int w = kCompositionSizes[size][0], h = kCompositionSizes[size][1];
  PlaneTableSettings s;
  s.windowWidth = w, s.windowHeight = h, s.maxPlane = kMessagePlane + 1, s.maxFlipPlane = 0, s.largePlane = 1;
  s.maxLayer = 20;
  s.maxCharLayer = 4;
  if (!InitGraphics(s)) std::abort();
  g_windowSize = size;
  LayerTableState& t = LayerTables();
  FillPlane(*PlaneByNumber(kBackgroundPlane), 9, kSprite);
  t.pendingBackground = BackGround{};
  t.pendingBackground.BGPlaneNum = kBackgroundPlane;
  t.pendingBackground.DstWidth = t.pendingBackground.SrcWidth = static_cast<std::uint16_t>(w);
  t.pendingBackground.DstHeight = t.pendingBackground.SrcHeight = static_cast<std::uint16_t>(h);
  t.pendingBackground.BGFade = 255;
  for (int i = 0; i < kCompositionLayers; ++i) {
    Plane& p = *PlaneByNumber(kFirstLayerPlane + i);
    FillPlane(p, 20 + i, kSprite);
    p.MaskFlg = kMaskOn;
    Layer& l = t.pending[i];
    l = Layer{};
    l.kind = kLayerAlpha;
    l.GraLayerPlaneNum = static_cast<std::uint16_t>(kFirstLayerPlane + i);
    l.DstWidth = l.SrcWidth = static_cast<std::uint16_t>(w);
    l.DstHeight = l.SrcHeight = static_cast<std::uint16_t>(h);
    l.Alpha = 255;
  }
  Plane& text = *PlaneByNumber(kMessagePlane);
  FillPlane(text, 40, kMixed);
  text.MaskFlg = kMaskOn;
  CharLayer& c = LiveState().charLayers[0];
  c = CharLayer{};
  c.active = 1;
  c.targetPlane = 0;
  c.sourcePlane = kMessagePlane;
  c.x = w / 16, c.y = h * 3 / 4;
  c.width = static_cast<std::uint16_t>(w * 7 / 8), c.height = static_cast<std::uint16_t>(h / 5);
  c.sourceX = c.x, c.sourceY = c.y;
  c.alpha = 255;
  RenderLayers(FramePlane(), 1);
}

void CountFrame(benchmark::State& state, int size) {
  const std::int64_t pixels = std::int64_t{kCompositionSizes[size][0]} * kCompositionSizes[size][1];
  state.SetItemsProcessed(state.iterations() * pixels);
  state.SetBytesProcessed(state.iterations() * pixels * 3);
}

// Threads in all for a rebuild: 0 stands for as many as the machine suggests.
void UseCompositionThreads(int threads) {
  if (threads == 0) threads = DefaultCompositionThreads();
  if (CompositionThreads() != threads) StartCompositionWorkers(threads);
}

void BM_RenderLayersRebuild(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  SetUpComposition(size);
  UseCompositionThreads(static_cast<int>(state.range(1)));
  state.SetLabel(std::to_string(CompositionThreads()) + " threads");
  for (auto _ : state) {
    RenderLayers(FramePlane(), 1);
    benchmark::ClobberMemory();
  }
  CountFrame(state, size);
}

// A tick with nothing changed: the change detection, the cached frame
// restored and the message text blended on top. The result must be the
// frame the rebuild makes.
void BM_RenderLayersCached(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  SetUpComposition(size);
  UseCompositionThreads(0);
  const Plane frame = FramePlane();
  const std::size_t bytes = static_cast<std::size_t>(frame.LogicalWidth()) * frame.LogicalHeight() * 3;
  RenderLayers(frame, 1);
  const std::vector<std::uint8_t> rebuilt(frame.ColorBits, frame.ColorBits + bytes);
  for (auto _ : state) {
    RenderLayers(frame, 0);
    benchmark::ClobberMemory();
  }
  if (std::memcmp(rebuilt.data(), frame.ColorBits, bytes) != 0)
    state.SkipWithError("the cached frame differs from the rebuilt one");
  CountFrame(state, size);
}

// memcpy of one frame's colour bytes at the composition's size.
void BM_MemcpyFrame(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::size_t bytes = static_cast<std::size_t>(kCompositionSizes[size][0]) * kCompositionSizes[size][1] * 3;
  static std::vector<std::uint8_t> a, b;
  a.resize(bytes, 1);
  b.resize(bytes, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
  CountFrame(state, size);
}

BENCHMARK(BM_Blend)->ArgNames({"mask", "cold", "vector"})
    ->Args({kSprite, 0, 1})->Args({kSprite, 1, 1})->Args({kMixed, 0, 1})->Args({kMixed, 1, 1})
    ->Args({kSprite, 0, 0})->Args({kMixed, 0, 0});
BENCHMARK(BM_BlendHalf)->ArgNames({"cold", "vector"})->Args({0, 1})->Args({1, 1})->Args({0, 0});
BENCHMARK(BM_CrossFade)->ArgNames({"cold", "vector"})->Args({0, 1})->Args({1, 1})->Args({0, 0});
BENCHMARK(BM_CopyKeyed)->ArgNames({"cold", "vector"})->Args({0, 1})->Args({1, 1})->Args({0, 0});
BENCHMARK(BM_Bright)->ArgNames({"cold", "vector"})->Args({0, 1})->Args({1, 1})->Args({0, 0});
BENCHMARK(BM_Invert)->ArgNames({"cold", "vector"})->Args({0, 1})->Args({1, 1})->Args({0, 0});
BENCHMARK(BM_MaskCopyNonZero)->ArgNames({"cold", "vector"})->Args({0, 1})->Args({1, 1})->Args({0, 0});
BENCHMARK(BM_FillMaskWhere)->ArgNames({"cold", "vector"})->Args({0, 1})->Args({1, 1})->Args({0, 0});
BENCHMARK(BM_MaskAdd)->ArgNames({"cold", "vector"})->Args({0, 1})->Args({1, 1})->Args({0, 0});
BENCHMARK(BM_Memcpy)->ArgNames({"bytes", "cold"})->ArgsProduct({{3, 1}, {0, 1}});
BENCHMARK(BM_PixmanOver)->ArgNames({"mask", "cold"})->ArgsProduct({{kSprite, kMixed}, {0, 1}});
BENCHMARK(BM_RenderLayersRebuild)->ArgNames({"size", "threads"})->ArgsProduct({{0, 1}, {1, 2, 4, 0}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderLayersCached)->ArgNames({"size"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame)->ArgNames({"size"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void AddFigures() {
  using bench::FigureKind;
  const char* temp[] = {"hot", "cold"};
  const char* masks[] = {"sprite", "mixed"};
  for (int cold = 0; cold < 2; ++cold) {
    const std::string c = std::to_string(cold);
    const std::string memcpy3 = "BM_Memcpy/bytes:3/cold:" + c, memcpy1 = "BM_Memcpy/bytes:1/cold:" + c;
    for (int mask = 0; mask < 2; ++mask) {
      const std::string m = std::to_string(mask);
      const std::string blend = "BM_Blend/mask:" + m + "/cold:" + c + "/vector:1";
      const std::string what = std::string("masked blend, ") + masks[mask] + " mask, " + temp[cold];
      bench::AddFigure({what + ": time / memcpy of its colour bytes", FigureKind::kTimeRatio, blend, memcpy3, 2.5});
      bench::AddFigure({what + ": pixels/s against pixman OVER", FigureKind::kSpeedup, blend,
                        "BM_PixmanOver/mask:" + m + "/cold:" + c});
      bench::AddFigure({what + ": bytes/s against pixman OVER", FigureKind::kBytesRatio, blend,
                        "BM_PixmanOver/mask:" + m + "/cold:" + c});
    }
    const std::string t = temp[cold];
    bench::AddFigure({"blend at opacity 128, sprite mask, " + t + ": time / memcpy", FigureKind::kTimeRatio,
                      "BM_BlendHalf/cold:" + c + "/vector:1", memcpy3});
    bench::AddFigure({"keyed copy, " + t + ": time / memcpy of the same bytes", FigureKind::kTimeRatio,
                      "BM_CopyKeyed/cold:" + c + "/vector:1", memcpy3, 1.5});
    bench::AddFigure({"cross-fade, " + t + ": time / memcpy of its colour bytes", FigureKind::kTimeRatio,
                      "BM_CrossFade/cold:" + c + "/vector:1", memcpy3});
    bench::AddFigure({"brightness copy, " + t + ": time / memcpy", FigureKind::kTimeRatio,
                      "BM_Bright/cold:" + c + "/vector:1", memcpy3});
    bench::AddFigure({"invert, " + t + ": time / memcpy", FigureKind::kTimeRatio, "BM_Invert/cold:" + c + "/vector:1",
                      memcpy3});
    bench::AddFigure({"mask copy of non-zero bytes, " + t + ": time / memcpy of the mask", FigureKind::kTimeRatio,
                      "BM_MaskCopyNonZero/cold:" + c + "/vector:1", memcpy1});
    bench::AddFigure({"mask fill where set, " + t + ": time / memcpy of the mask", FigureKind::kTimeRatio,
                      "BM_FillMaskWhere/cold:" + c + "/vector:1", memcpy1});
    bench::AddFigure({"mask add, " + t + ": time / memcpy of the mask", FigureKind::kTimeRatio,
                      "BM_MaskAdd/cold:" + c + "/vector:1", memcpy1});
  }
  for (int mask = 0; mask < 2; ++mask)
    bench::AddFigure({std::string("masked blend, ") + masks[mask] + " mask: vector against plain loop",
                      FigureKind::kSpeedup, "BM_Blend/mask:" + std::to_string(mask) + "/cold:0/vector:1",
                      "BM_Blend/mask:" + std::to_string(mask) + "/cold:0/vector:0"});
  for (const char* op : {"BM_CopyKeyed", "BM_CrossFade", "BM_Bright", "BM_Invert", "BM_MaskCopyNonZero",
                         "BM_FillMaskWhere", "BM_MaskAdd", "BM_BlendHalf"})
    bench::AddFigure({std::string(op + 3) + ": vector against plain loop", FigureKind::kSpeedup,
                      std::string(op) + "/cold:0/vector:1", std::string(op) + "/cold:0/vector:0"});
  const std::string all = std::to_string(DefaultCompositionThreads());
  for (int size = 0; size < 2; ++size) {
    const std::string sz = std::to_string(size);
    const std::string dims = size == 0 ? "1280x720" : "1920x1080";
    const std::string rebuild = "BM_RenderLayersRebuild/size:" + sz + "/threads:";
    for (const char* threads : {"1", "2", "4"})
      bench::AddFigure({"frame rebuild, background + 10 layers, " + dims + ", " + threads + " threads",
                        FigureKind::kMilliseconds, rebuild + threads});
    bench::AddFigure({"frame rebuild, background + 10 layers, " + dims + ", all " + all + " threads",
                      FigureKind::kMilliseconds, rebuild + "0", "", size == 0 ? 1.5 : 3.5});
    bench::AddFigure({"frame rebuild " + dims + ": 2 threads / 1 thread", FigureKind::kTimeRatio, rebuild + "2",
                      rebuild + "1", 1.0});
  }
  for (int size = 0; size < 2; ++size) {
    const std::string sz = std::to_string(size);
    const std::string dims = size == 0 ? "1280x720" : "1920x1080";
    bench::AddFigure({"cached frame with message text, " + dims + ": time / memcpy of the frame",
                      FigureKind::kTimeRatio, "BM_RenderLayersCached/size:" + sz, "BM_MemcpyFrame/size:" + sz});
  }
}

void Before() {
  SetUpComposition(0);  // the plane table and locks every drawing operation needs
  AddFigures();
  std::printf("Row kernels: %s\n", gfx::VectorLevelName());
}

}  // namespace
}  // namespace orvik

int main(int argc, char** argv) {
  orvik::BuildBlendTables();
  return orvik::bench::Main(argc, argv, orvik::Before, [] {
    orvik::StopCompositionWorkers();
    orvik::TeardownGraphics();
  });
}
