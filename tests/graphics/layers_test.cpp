// Frame composition: the pending and live tables, the cache, the click map,
// character layers, movie layers and the hooks; and golden images of known
// scenes, compared with the reference PNGs in tests/graphics/golden.
//
// ORVIK_UPDATE_GOLDEN=1 rewrites the references from the current output.
// A mismatch saves actual, expected and difference images under
// <bin>/golden-failures/.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/locks.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/png.h"
#include "state/state.h"
#include "sound/sound.h"
#include "tests/graphics/fixture.h"
#include "tests/support/golden.h"
#include "tests/support/test_support.h"

namespace orvik::test {
namespace {

BgrImage ToImage(const Plane& p, int w, int h) {
  BgrImage img;
  img.width = w, img.height = h;
  img.pixels.resize(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) std::memcpy(&img.pixels[static_cast<std::size_t>(y) * w * 3], p.PixelAt(0, y), w * 3);
  return img;
}

// Compares with a small tolerance for the rounding of sine and cosine; a few
// pixels on rotated edges may differ more.
void ExpectGolden(const Plane& p, int w, int h, const std::string& name) {
  ExpectMatchesGolden(name, ToImage(p, w, h), "tests/graphics/golden", "golden-failures", 2, w * h / 500);
}

class LayerTest : public GraphicsTest {
 protected:
  static constexpr int kGW = 160, kGH = 120;  // window of the golden scenes
  void SetUp() override {
    PlaneTableSettings s;
    s.windowWidth = kGW, s.windowHeight = kGH;
    s.maxPlane = 12, s.maxFlipPlane = 2, s.largePlane = 1;
    s.lastWindowWidth = 256, s.lastWindowHeight = 256;
    s.maxLayer = 20, s.maxChildLayer = 5, s.maxCharLayer = 4;
    ASSERT_EQ(InitGraphics(s), 1);
    BuildScenePlanes();
  }
  void TearDown() override {
    SetMessageWindowHook(nullptr);
    SetOverlayHook(nullptr);
    SetMovieFrameQuery(nullptr);
    TeardownGraphics();
  }

  // Plane 2: a background gradient. Plane 3: a 48 x 48 sprite with a soft
  // round mask. Plane 4: a 40 x 24 keyed picture (black is transparent).
  // Plane 5: an empty composition plane for children. Plane 6: a stripe picture.
  void BuildScenePlanes() {
    Paint(P(2), [](int x, int y) { return std::array<int, 4>{x * 255 / kGW, y * 255 / kGH, 96, 255}; });
    SetLogicalSize(&P(3), 48, 48);
    Paint(P(3), [](int x, int y) {
      const double d = std::hypot(x - 23.5, y - 23.5);
      const int m = d < 16 ? 255 : (d > 24 ? 0 : static_cast<int>((24 - d) * 255 / 8));
      return std::array<int, 4>{(x / 8) % 2 ? 240 : 30, 60 + y * 3, (y / 8) % 2 ? 220 : 20, m};
    });
    P(3).MaskFlg = kMaskOn;
    SetLogicalSize(&P(4), 40, 24);
    Paint(P(4), [](int x, int y) {
      const bool on = (x / 5 + y / 6) % 2 == 0;
      return std::array<int, 4>{on ? 255 : 0, on ? 200 : 0, on ? 20 : 0, 0};
    });
    Paint(P(6), [](int x, int y) { return std::array<int, 4>{(x % 20) * 12, 200, (y % 10) * 25, x < 80 ? 255 : 128}; });
    P(6).MaskFlg = kMaskOn;
  }

  void SetBackground(int plane, int fade = 255) {
    BackGround& bg = LayerTables().pendingBackground;
    bg = BackGround{};
    bg.BGPlaneNum = static_cast<std::uint16_t>(plane);
    bg.DstWidth = bg.SrcWidth = kGW;
    bg.DstHeight = bg.SrcHeight = kGH;
    bg.BGFade = static_cast<std::uint16_t>(fade);
  }
  Layer& SetLayer(int i, int kind, int plane, int dx, int dy, int dw, int dh, int sw, int sh, int alpha = 255,
                  int radian = 0, int cx = 0, int cy = 0, int click = 0) {
    Layer& l = LayerTables().pending[i];
    l = Layer{};
    l.kind = static_cast<std::uint8_t>(kind);
    l.GraLayerPlaneNum = static_cast<std::uint16_t>(plane);
    l.DstLayerPointX = dx, l.DstLayerPointY = dy;
    l.DstWidth = static_cast<std::uint16_t>(dw), l.DstHeight = static_cast<std::uint16_t>(dh);
    l.SrcWidth = static_cast<std::uint16_t>(sw), l.SrcHeight = static_cast<std::uint16_t>(sh);
    l.Alpha = static_cast<std::uint8_t>(alpha);
    l.Radian = static_cast<std::uint16_t>(radian);
    l.CenterPointX = cx, l.CenterPointY = cy;
    l.ClickFlg = static_cast<std::uint8_t>(click);
    return l;
  }
  Plane& Frame() { return FramePlane(); }
  Plane& Hit() { return GetSpecialPlane(SpecialPlane::kLayerHit); }
};

TEST_F(LayerTest, GoldenLayeredScene) {
  SetBackground(2);
  SetLayer(0, kLayerAlpha, 3, 8, 8, 48, 48, 48, 48);                 // plain, through its mask
  SetLayer(1, kLayerAlpha, 3, 60, 4, 96, 72, 48, 48, 200);           // scaled up, semi-transparent
  SetLayer(2, kLayerAlpha, 3, 100, 64, 48, 48, 48, 48, 255, 30, 24, 24);  // rotated 30 degrees
  SetLayer(3, kLayerNoAlpha, 4, 10, 80, 40, 24, 40, 24);             // zero-keyed
  SetLayer(4, kLayerNoAlpha, 4, 60, 84, 80, 30, 40, 24, 255, 0);     // green-keyed scaled
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  ExpectGolden(Frame(), kGW, kGH, "layered_scene");
}

TEST_F(LayerTest, GoldenChildrenAndClickMap) {
  SetBackground(2);
  // Layer 0 is built from two children into plane 5: the stripes, then the sprite accumulated over them.
  Layer& l = SetLayer(0, kLayerAlpha, 5, 0, 0, kGW, kGH, kGW, kGH, 255, 0, 0, 0, 1);
  l.children[0] = ChildLayer{6, {}, 20, 20, 0, 0, 60, 40};
  l.children[2] = ChildLayer{3, {}, 50, 30, 0, 0, 48, 48};
  P(5).MaskFlg = kMaskOn;
  SetLayer(1, kLayerAlpha, 3, 100, 50, 48, 48, 48, 48, 255, 0, 0, 0, 1);  // clickable, over layer 0's corner
  SetLayer(2, kLayerAlpha, 3, 0, 70, 96, 48, 48, 24, 255, 0, 0, 0, 1);    // clickable but scaled: not in the map
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  ExpectGolden(Frame(), kGW, kGH, "children_click");

  // The click map: 1 + the topmost clickable unscaled layer with a non-zero mask.
  EXPECT_EQ(GetPlaneMaskAt(Hit(), 25, 25), 1);    // stripes of layer 0
  EXPECT_EQ(GetPlaneMaskAt(Hit(), 5, 5), 0);      // layer 0's plane is clear there
  EXPECT_EQ(GetPlaneMaskAt(Hit(), 124, 74), 2);   // layer 1 over layer 0
  EXPECT_EQ(GetPlaneMaskAt(Hit(), 100, 50), 0);   // layer 1's corner is transparent
  EXPECT_EQ(GetPlaneMaskAt(Hit(), 40, 95), 0);    // the scaled layer never enters the map
  // A layer whose children are all empty keeps its plane as it was.
  LayerTables().pending[0].children[0].PlaneNum = 0;
  LayerTables().pending[0].children[2].PlaneNum = 0;
  const std::vector<std::uint8_t> mask(P(5).MaskBits, P(5).MaskBits + kGW * kGH);
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  EXPECT_EQ(std::memcmp(mask.data(), P(5).MaskBits, mask.size()), 0);
}

TEST_F(LayerTest, GoldenBackgroundFade) {
  SetBackground(2);
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  // The next background, with BGFade 128: a half-way mix with the cached frame.
  SetBackground(6, 128);
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  const Bgr old = {static_cast<std::uint8_t>(30 * 255 / kGW), static_cast<std::uint8_t>(40 * 255 / kGH), 96};
  const Bgr now = PixelOf(P(6), 30, 40);
  const std::uint8_t* t = BlendTable();
  for (int c = 0; c < 3; ++c) EXPECT_EQ(PixelOf(Frame(), 30, 40)[c], t[now[c] * 256 + 128] + t[old[c] * 256 + 127]);
  ExpectGolden(Frame(), kGW, kGH, "bgfade_128");
}

TEST_F(LayerTest, GoldenScreenEffects) {
  struct {
    const char* name;
    int type, parameter;
  } effects[] = {{"effect_invert", kEffectInvert, 0}, {"effect_blur", kEffectBlur, 3},
                 {"effect_mosaic", kEffectMosaic, 2}, {"effect_wave", kEffectWave, 0}};
  for (auto e : effects) {
    SCOPED_TRACE(e.name);
    ResetLayerTables();
    SetBackground(2);
    SetLayer(0, kLayerAlpha, 3, 56, 36, 48, 48, 48, 48);
    ScreenEffect& fx = LayerTables().frameEffects[3];
    fx = ScreenEffect{};
    fx.active = 1, fx.type = e.type, fx.parameter = e.parameter;
    fx.x = 20, fx.y = 10, fx.width = 100, fx.height = 80;
    if (e.type == kEffectWave) fx.frequency = 20, fx.amplitude = 6, fx.counter = 3, fx.interval = 1000000;
    fx.lastStep = static_cast<std::int32_t>(0);
    ASSERT_EQ(RenderLayers(Frame(), 1), 1);
    ExpectGolden(Frame(), kGW, kGH, e.name);
  }
}

TEST_F(LayerTest, PendingChangesWaitForAReset) {
  SetBackground(2);
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  const Bgr before = PixelOf(Frame(), 20, 20);
  SetLayer(0, kLayerAlpha, 3, 0, 0, 48, 48, 48, 48);
  ASSERT_EQ(RenderLayers(Frame(), 0), 1);
  EXPECT_EQ(PixelOf(Frame(), 20, 20), before) << "not live before the update";
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  EXPECT_EQ(PixelOf(Frame(), 20, 20), PixelOf(P(3), 20, 20));
  // Without change, a call restores the cached frame over whatever the target held.
  FillColorRect(Frame(), 0, 0, kGW, kGH, 0);
  ASSERT_EQ(RenderLayers(Frame(), 0), 1);
  EXPECT_EQ(PixelOf(Frame(), 20, 20), PixelOf(P(3), 20, 20));
  // A wave on a layer rebuilds on every call, so the animation advances.
  ScreenEffect& w = LayerTables().layerEffects[0][0];
  w = ScreenEffect{};
  w.active = 1, w.type = kEffectWave, w.amplitude = 2, w.frequency = 30, w.interval = -1;
  ASSERT_EQ(RenderLayers(Frame(), 0), 1);
  ASSERT_EQ(RenderLayers(Frame(), 0), 1);
  EXPECT_EQ(w.counter, 2);
}

TEST_F(LayerTest, CharacterLayersAndHooks) {
  SetBackground(2);
  CharLayer* chars = LiveState().charLayers;
  Paint(P(7), [](int, int) { return std::array<int, 4>{250, 250, 250, 255}; });
  P(7).MaskFlg = kMaskOn;
  chars[1] = CharLayer{};
  chars[1].active = 1, chars[1].sourcePlane = 7, chars[1].x = 10, chars[1].y = 10, chars[1].width = 20,
  chars[1].height = 5, chars[1].alpha = 255;
  chars[2] = CharLayer{};
  chars[2].active = 1, chars[2].targetPlane = 8, chars[2].sourcePlane = 7, chars[2].x = 1, chars[2].y = 1,
  chars[2].width = 3, chars[2].height = 3;
  int hookCalls = 0;
  SetMessageWindowHook([&](Plane& t) {
    ++hookCalls;
    FillColorRect(t, 0, 100, 10, 10, 0x0000FF);  // red
  });
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(PixelOf(Frame(), 15, 12), (Bgr{250, 250, 250}));  // drawn over the frame
  EXPECT_NE(PixelOf(GetSpecialPlane(SpecialPlane::kCache), 15, 12), (Bgr{250, 250, 250})) << "never cached";
  EXPECT_EQ(PixelOf(Frame(), 5, 105), (Bgr{0, 0, 255}));
  EXPECT_EQ(PixelOf(P(8), 2, 2), (Bgr{250, 250, 250}));  // pass 0 copied into its target plane
}

TEST_F(LayerTest, MovieLayers) {
  SetBackground(2);
  Plane& flip = P(12);
  flip.MovieChannel = 0;
  for (int b = 0; b < 3; ++b) std::memset(flip.FlipBits[b], 40 * (b + 1), kGW * kGH * 3);
  SetLayer(0, kLayerMovie, 12, 0, 0, kGW, kGH, kGW, kGH, 255);
  // No frame yet: nothing is drawn and the cache is neither saved nor restored.
  FillColorRect(Frame(), 0, 0, kGW, kGH, 0x010203);
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  EXPECT_NE(PixelOf(Frame(), 5, 5), (Bgr{40, 40, 40}));
  int asked = -1;
  SetMovieFrameQuery([&](int channel) {
    asked = channel;
    return 1;
  });
  ASSERT_EQ(RenderLayers(Frame(), 0), 1);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(PixelOf(Frame(), 5, 5), (Bgr{80, 80, 80}));
  // At half opacity the movie is mixed with the frame.
  LayerTables().pending[0].Alpha = 128;
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  const Bgr bg = PixelOf(P(2), 5, 5);
  const std::uint8_t* t = BlendTable();
  EXPECT_EQ(PixelOf(Frame(), 5, 5)[0], t[80 * 256 + 128] + t[bg[0] * 256 + 127]);
}

// A speaking character: real lip-sync threads move the mouths of layers 1 and
// 2 while the test composes frames without reset, as the system thread does.
class MouthTest : public LayerTest {
 protected:
  static constexpr int kFrameW = 12, kFrameH = 8;
  static constexpr int kStepMs = 120;  // one mouth sub-frame; four make a frame
  void SetUp() override {
    LayerTest::SetUp();
    // Plane 9: two mouth frames side by side, red then blue, an oval mask.
    SetLogicalSize(&P(9), 2 * kFrameW, kFrameH);
    Paint(P(9), [](int x, int y) {
      const double dx = (x % kFrameW - 5.5) / 6, dy = (y - 3.5) / 4;
      const bool in = dx * dx + dy * dy <= 1;
      return x < kFrameW ? std::array<int, 4>{30, 30, 230, in ? 255 : 0} : std::array<int, 4>{230, 60, 30, in ? 255 : 0};
    });
    P(9).MaskFlg = kMaskOn;
    SetBackground(2);
    SetLayer(1, kLayerAlpha, 3, 8, 20, 48, 48, 48, 48);            // unscaled
    SetLayer(2, kLayerAlpha, 3, 60, 10, 96, 96, 48, 48, 200);      // twice the size, semi-transparent
  }
  void TearDown() override {
    StopAllLipSync();
    ClearLipSyncTable();
    LayerTest::TearDown();
  }
  // plane, x, y, opacity, frame width, height, frames, base x, base y, unused
  static void Sprite(int slot, std::array<std::int32_t, kLipSyncValues> v) { SetLipSyncSprite(slot, v.data()); }
  static void Speak(int slot) { StartLipSync(slot, "aaaaaaaaaaaaaaaaaaaa", kStepMs * 121); }
  static LipSyncMouthView Mouth(int slot) {
    LipSyncMouthView v{};
    const bool held = Locks().system.Wait(3000);
    LipSyncMouth(slot, &v);
    if (held) Locks().system.Release();
    return v;
  }
  // Composes without reset until `done` holds for a mouth that did not move
  // during the composition; false after 5 s.
  template <typename F>
  bool ComposeUntil(F done) {
    const std::uint32_t start = TickCount();
    while (TickCount() - start < 5000) {
      const LipSyncMouthView a = Mouth(1), b = Mouth(2);
      if (RenderLayers(Frame(), 0) != 1) return false;
      const LipSyncMouthView a2 = Mouth(1), b2 = Mouth(2);
      const bool still = a.active == a2.active && a.sourceX == a2.sourceX && b.active == b2.active &&
                         b.sourceX == b2.sourceX;
      if (still && done(a, b)) return true;
      SleepMs(5);
    }
    return false;
  }
};

TEST_F(MouthTest, GoldenMouthFramesFollowTheLayer) {
  Sprite(1, {9, 18, 28, 255, kFrameW, kFrameH, 2, 0, 0, 0});
  Sprite(2, {9, 18, 28, 255, kFrameW, kFrameH, 2, 0, 0, 0});
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  Speak(1);
  Speak(2);
  for (int frame = 0; frame < 2; ++frame) {
    const int x = frame * kFrameW;
    ASSERT_TRUE(ComposeUntil([&](const LipSyncMouthView& a, const LipSyncMouthView& b) {
      return a.active && b.active && a.sourceX == x && b.sourceX == x;
    })) << "mouth frame " << frame << " never shown";
    ExpectGolden(Frame(), kGW, kGH, frame == 0 ? "mouth_frame0" : "mouth_frame1");
  }
}

TEST_F(MouthTest, CacheFollowsTheMouthWithoutReset) {
  Sprite(1, {9, 18, 28, 255, kFrameW, kFrameH, 2, 0, 0, 0});
  // Another sprite on a silent slot changes nothing.
  Sprite(2, {9, 0, 0, 255, kFrameW, kFrameH, 2, 0, 0, 0});
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  const Bgr own = PixelOf(Frame(), 8 + 18 + 6, 20 + 28 + 4);  // the picture's own mouth
  const Bgr silent = PixelOf(Frame(), 60 + 6, 10 + 4);
  Speak(1);
  ASSERT_TRUE(ComposeUntil([](const LipSyncMouthView& a, const LipSyncMouthView&) { return a.active && a.sourceX == 0; }));
  EXPECT_EQ(PixelOf(Frame(), 32, 52), (Bgr{30, 30, 230}));
  EXPECT_EQ(PixelOf(GetSpecialPlane(SpecialPlane::kCache), 32, 52), (Bgr{30, 30, 230})) << "drawn with its layer";
  ASSERT_TRUE(ComposeUntil([](const LipSyncMouthView& a, const LipSyncMouthView&) { return a.sourceX == kFrameW; }));
  EXPECT_EQ(PixelOf(Frame(), 32, 52), (Bgr{230, 60, 30}));
  EXPECT_EQ(PixelOf(Frame(), 60 + 6, 10 + 4), silent);
  // A later layer over the mouth hides it: the mouth is drawn with its own layer.
  SetLayer(3, kLayerNoAlpha, 4, 28, 46, 40, 24, 40, 24);
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  EXPECT_EQ(PixelOf(Frame(), 30, 48), PixelOf(P(4), 2, 2));
  LayerTables().pending[3] = Layer{};
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  // The voice ends: the picture's own mouth comes back at the next composition.
  StopLipSync(1);
  ASSERT_EQ(RenderLayers(Frame(), 0), 1);
  EXPECT_EQ(PixelOf(Frame(), 32, 52), own);
}

TEST_F(MouthTest, BrokenSpritesDrawNothing) {
  struct Case {
    const char* what;
    std::array<std::int32_t, kLipSyncValues> values;
  };
  const Case cases[] = {
      {"no such plane", {999, 18, 28, 255, kFrameW, kFrameH, 2, 0, 0, 0}},
      {"zero width", {9, 18, 28, 255, 0, kFrameH, 2, 0, 0, 0}},
      {"negative height", {9, 18, 28, 255, kFrameW, -8, 2, 0, 0, 0}},
      {"offset far outside", {9, INT32_MAX, INT32_MAX, 255, kFrameW, kFrameH, 2, 0, 0, 0}},
      {"offset far before", {9, INT32_MIN, INT32_MIN, 255, kFrameW, kFrameH, 2, 0, 0, 0}},
      {"huge frame", {9, 18, 28, 255, INT32_MAX, INT32_MAX, 1, INT32_MAX, INT32_MAX, 0}},
  };
  const auto pixels = [&] {
    std::vector<Bgr> out;
    for (int y = 0; y < kGH; ++y)
      for (int x = 0; x < kGW; ++x) out.push_back(PixelOf(Frame(), x, y));
    return out;
  };
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  const std::vector<Bgr> before = pixels();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sprite(1, c.values);
    Sprite(2, c.values);
    Speak(1);
    Speak(2);
    ASSERT_TRUE(ComposeUntil([](const LipSyncMouthView& a, const LipSyncMouthView& b) { return a.active && b.active; }));
    EXPECT_TRUE(pixels() == before);
    StopAllLipSync();
  }
  // A rotated character keeps its own mouth.
  Sprite(1, {9, 18, 28, 255, kFrameW, kFrameH, 2, 0, 0, 0});
  LayerTables().pending[2] = Layer{};
  LayerTables().pending[1].Radian = 20;
  ASSERT_EQ(RenderLayers(Frame(), 1), 1);
  const std::vector<Bgr> rotated = pixels();
  Speak(1);
  ASSERT_TRUE(ComposeUntil([](const LipSyncMouthView& a, const LipSyncMouthView&) { return a.active; }));
  EXPECT_TRUE(pixels() == rotated);
}

}  // namespace
}  // namespace orvik::test
