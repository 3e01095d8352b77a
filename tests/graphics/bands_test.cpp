// A frame rebuilt in bands on the composition workers is the frame rebuilt on
// one thread, byte for byte (colours, the frame's mask and the click map), for
// scenes that use every way of drawing a layer and the background, at every
// vector level and every thread count.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/internal.h"
#include "state/state.h"
#include "tests/graphics/fixture.h"

namespace orvik::test {
namespace {

constexpr int kW = 320, kH = 200;  // seven bands, the last one short

bool OneMouth(int slot, MouthFrame* out) {
  if (slot != 4) return false;
  *out = MouthFrame{};
  out->active = true;
  out->sourceX = 12, out->sourceY = 0;
  const std::int32_t v[] = {9, 30, 25, 220, 12, 8, 2, 0, 0, 0};
  std::memcpy(out->values, v, sizeof v);
  return true;
}

class BandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlaneTableSettings s;
    s.windowWidth = kW, s.windowHeight = kH;
    s.maxPlane = 12, s.maxFlipPlane = 0, s.largePlane = 1;
    s.lastWindowWidth = 512, s.lastWindowHeight = 512;
    s.maxLayer = 20, s.maxChildLayer = 5, s.maxCharLayer = 4;
    ASSERT_EQ(InitGraphics(s), 1);
    Paint(P(2), [](int x, int y) { return std::array<int, 4>{x * 255 / kW, y * 255 / kH, (x ^ y) & 255, 255}; });
    P(2).MaskFlg = kMaskOn;
    SetLogicalSize(&P(3), 90, 70);
    Paint(P(3), [](int x, int y) {
      const double d = std::hypot(x - 44.5, y - 34.5);
      const int m = d < 20 ? 255 : (d > 34 ? 0 : static_cast<int>((34 - d) * 255 / 14));
      return std::array<int, 4>{(x * 7) & 255, 60 + y * 2, (x / 9 + y / 7) % 2 ? 220 : 20, m};
    });
    P(3).MaskFlg = kMaskOn;
    SetLogicalSize(&P(4), 60, 40);
    Paint(P(4), [](int x, int y) {
      const bool on = (x / 5 + y / 6) % 2 == 0;
      return std::array<int, 4>{on ? 255 : 0, on ? 200 : 0, on ? (x * 4) & 255 : 0, on ? 255 : 0};
    });
    P(4).MaskFlg = kMaskOn;
    PaintRandom(P(6), 6);
    P(6).MaskFlg = kMaskOn;
    SetLogicalSize(&P(9), 24, 8);
    Paint(P(9), [](int x, int y) { return std::array<int, 4>{x * 10, 255 - y * 20, 128, (x + y) % 3 ? 255 : 90}; });
    P(9).MaskFlg = kMaskOn;
  }
  void TearDown() override {
    SetMouthSource(nullptr);
    StopCompositionWorkers();
    gfx::ForceKernelLevel(nullptr);
    SetVectorPathsEnabled(true);
    TeardownGraphics();
  }
  Plane& P(int n) { return *PlaneByNumber(n); }

  static BackGround& Background(int plane) {
    BackGround& bg = LayerTables().pendingBackground;
    bg = BackGround{};
    bg.BGPlaneNum = static_cast<std::uint16_t>(plane);
    bg.DstWidth = bg.SrcWidth = kW;
    bg.DstHeight = bg.SrcHeight = kH;
    bg.BGFade = 255;
    return bg;
  }
  static Layer& SetLayer(int i, int kind, int plane, int dx, int dy, int dw, int dh, int sw, int sh, int alpha = 255,
                         int radian = 0, int click = 0) {
    Layer& l = LayerTables().pending[i];
    l = Layer{};
    l.kind = static_cast<std::uint8_t>(kind);
    l.GraLayerPlaneNum = static_cast<std::uint16_t>(plane);
    l.DstLayerPointX = dx, l.DstLayerPointY = dy;
    l.DstWidth = static_cast<std::uint16_t>(dw), l.DstHeight = static_cast<std::uint16_t>(dh);
    l.SrcWidth = static_cast<std::uint16_t>(sw), l.SrcHeight = static_cast<std::uint16_t>(sh);
    l.Alpha = static_cast<std::uint8_t>(alpha);
    l.Radian = static_cast<std::uint16_t>(radian);
    l.CenterPointX = dw / 3, l.CenterPointY = dh / 2;
    l.ClickFlg = static_cast<std::uint8_t>(click);
    return l;
  }

  // Every kind of drawing the rebuild does: plain, scaled and rotated
  // backgrounds; blended, keyed, scaled and rotated layers reaching past the
  // window on every side and across band edges; the click map; a mouth; the
  // background's effects; and a layer drawn from the frame itself.
  void Scene(int which) {
    ResetLayerTables();
    SetMouthSource(nullptr);
    BackGround& bg = Background(2);
    if (which == 1) bg.DstWidth = kW + 37, bg.DstHeight = kH - 33, bg.BGDstPointY = -9;  // scaled
    if (which == 2) bg.Radian = 17, bg.CenterPointX = kW / 2, bg.CenterPointY = kH / 3;  // rotated
    SetLayer(0, kLayerAlpha, 3, 10, -20, 90, 70, 90, 70, 255, 0, 1);
    SetLayer(1, kLayerAlpha, 3, 200, 150, 90, 70, 90, 70, 128, 0, 1);
    SetLayer(2, kLayerNoAlpha, 4, -15, 31, 60, 40, 60, 40);
    SetLayer(3, kLayerAlpha, 6, 0, 0, kW, kH, kW, kH, 200, 0, 1);
    SetLayer(4, kLayerAlpha, 3, 120, 60, 90, 70, 90, 70);
    SetLayer(5, kLayerAlpha, 3, 40, 90, 170, 101, 90, 70, 230);   // scaled up
    SetLayer(6, kLayerNoAlpha, 4, 250, 5, 33, 77, 60, 40);        // scaled, keyed
    SetLayer(7, kLayerAlpha, 3, 150, 20, 90, 70, 90, 70, 255, 33);  // rotated
    SetLayer(8, kLayerNoAlpha, 4, 60, 140, 60, 40, 60, 40, 255, 300);
    if (which == 3) SetMouthSource(OneMouth);
    if (which == 4) {
      ScreenEffect* e = LayerTables().backgroundEffects;
      e[0] = ScreenEffect{};
      e[0].active = 1, e[0].type = kEffectWave, e[0].interval = 1 << 30, e[0].frequency = 3, e[0].amplitude = 4;
      e[1] = ScreenEffect{};
      e[1].active = 1, e[1].type = kEffectBlur, e[1].x = 50, e[1].y = 25, e[1].width = 100, e[1].height = 90;
      e[1].parameter = 2;
    }
    if (which == 5) SetLayer(9, kLayerAlpha, 1, 5, 7, 100, 80, 100, 80, 200);  // from the frame itself
  }

  struct Result {
    std::vector<std::uint8_t> colour, mask, hit;
  };
  // Rebuilds onto the same starting picture (what no layer covers stays).
  Result Compose(Plane& target) {
    const Plane& hit = GetSpecialPlane(SpecialPlane::kLayerHit);
    const std::size_t n = std::size_t{kW} * kH;
    for (std::size_t i = 0; i < n * 3; ++i) target.ColorBits[i] = static_cast<std::uint8_t>(i * 7 + i / 999);
    if (target.MaskBits) std::memset(target.MaskBits, 0x5A, n);
    std::memset(hit.MaskBits, 0xA5, n);
    EXPECT_EQ(RenderLayers(target, 1), 1);
    Result r;
    r.colour.assign(target.ColorBits, target.ColorBits + n * 3);
    if (target.MaskBits) r.mask.assign(target.MaskBits, target.MaskBits + n);
    r.hit.assign(hit.MaskBits, hit.MaskBits + n);
    return r;
  }
};

TEST_F(BandTest, BandsGiveTheSingleThreadedFrameAtEveryLevelAndThreadCount) {
  std::vector<const gfx::RowKernels*> levels{nullptr};  // nullptr: the plain kernels
  gfx::KernelLevel available[gfx::kMaxKernelLevels];
  const int count = gfx::AvailableKernelLevels(available);
  for (int i = 0; i < count; ++i) levels.push_back(available[i].kernels);
  const int most = std::max(4, DefaultCompositionThreads());
  for (int scene = 0; scene <= 5; ++scene) {
    for (std::size_t level = 0; level < levels.size(); ++level) {
      SCOPED_TRACE(::testing::Message() << "scene " << scene << " level " << level);
      SetVectorPathsEnabled(levels[level] != nullptr);
      gfx::ForceKernelLevel(levels[level]);
      for (bool screen : {false, true}) {
        Plane& target = screen ? ScreenPlane() : FramePlane();
        StopCompositionWorkers();
        Scene(scene);
        const Result single = Compose(target);
        // Every thread count onto the frame; the screen, where the system
        // thread composes, with the most.
        for (int threads = screen ? most : 2; threads <= most; ++threads) {
          SCOPED_TRACE(::testing::Message() << threads << " threads, " << (screen ? "screen" : "frame"));
          StartCompositionWorkers(threads);
          ASSERT_EQ(CompositionThreads(), threads);
          Scene(scene);
          const std::uint64_t before = gfx::BandedRebuilds();
          const Result banded = Compose(target);
          // Scene 5 draws from the frame itself: that one is rebuilt whole.
          ASSERT_EQ(gfx::BandedRebuilds() - before, scene == 5 && !screen ? 0u : 1u);
          ASSERT_EQ(single.colour, banded.colour);
          ASSERT_EQ(single.mask, banded.mask);
          ASSERT_EQ(single.hit, banded.hit);
        }
      }
    }
  }
}

// Workers that are started and stopped again and again while frames are
// rebuilt leave no thread behind and no band undrawn.
TEST_F(BandTest, WorkersComeAndGoBetweenFrames) {
  Scene(0);
  StopCompositionWorkers();
  const Result single = Compose(FramePlane());
  for (int round = 0; round < 20; ++round) {
    StartCompositionWorkers(2 + round % 3);
    Scene(0);
    ASSERT_EQ(Compose(FramePlane()).colour, single.colour) << "round " << round;
    if (round % 2) StopCompositionWorkers();
  }
  StopCompositionWorkers();
  EXPECT_EQ(CompositionThreads(), 1);
}

}  // namespace
}  // namespace orvik::test
