// The drawing primitives: blend arithmetic, keyed and region copies, scaled
// and rotated drawing, effects, motion helpers, and that no member writes
// outside its planes whatever rectangle it is given.
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/internal.h"
#include "tests/graphics/fixture.h"

namespace orvik::test {
namespace {

// Paints small planes with known per-pixel values, runs one drawing primitive and compares pixels
// and mask bytes with values worked out by hand or by a second method. The painting functions give
// four numbers per pixel: the three colour bytes, blue first, and then the mask byte. Blended
// results are predicted from the same table the engine uses, so rounding matches exactly. Most
// tests repaint before a new call, because a primitive changes its destination and later checks
// would otherwise see the earlier result. The motion helpers need no planes, and the last test
// builds its own with guard bytes behind the pixels.
class PrimitiveTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    src = &P(2);
    dst = &P(3);
    // Both masks start in use, so a test that wants a source drawn without its mask has to switch
    // the flag off itself.
    src->MaskFlg = dst->MaskFlg = kMaskOn;
  }
  Plane* src = nullptr;
  Plane* dst = nullptr;
  const std::uint8_t* T = BlendTable();
  // The row of the table is the colour value and the column its weight, and the two weights add up
  // to 255. Mix(200, 10, 128) adds T[51328], which is 200 at weight 128, and T[2687], which is 10
  // at weight 127. All three arguments must lie in 0 to 255.
  int Mix(int s, int d, int a) const { return T[s * 256 + a] + T[d * 256 + 255 - a]; }
};

TEST_F(PrimitiveTest, BlendThroughMask) {
  Paint(*src, [](int x, int y) { return std::array<int, 4>{200, x * 3, y * 5, 0}; });
  Paint(*dst, [](int x, int) { return std::array<int, 4>{10, 20, x, 0}; });
  // The snapshot holds the colour bytes alone, three per pixel; the mask is not compared here.
  std::vector<std::uint8_t> before(dst->ColorBits, dst->ColorBits + kW * kH * 3);
  ASSERT_EQ(BlendPlaneRect(*dst, 0, 0, kW, kH, *src, 0, 0, 255), 1);
  EXPECT_EQ(std::memcmp(before.data(), dst->ColorBits, before.size()), 0) << "mask 0 changes nothing";

  FillMaskRows(*src, 0, 0, kW, kH, 255);
  ASSERT_EQ(BlendPlaneRect(*dst, 0, 0, kW, kH, *src, 0, 0, 255), 1);
  EXPECT_EQ(std::memcmp(src->ColorBits, dst->ColorBits, before.size()), 0) << "mask 255, A 255 copies";

  Paint(*dst, [](int x, int) { return std::array<int, 4>{10, 20, x, 0}; });
  ASSERT_EQ(BlendPlaneRect(*dst, 0, 0, kW, kH, *src, 0, 0, 128), 1);
  for (int x = 0; x < kW; x += 7) {
    // In row 9 the source's third byte is 9 * 5 = 45, which is the constant expected below; the
    // other bytes depend on x or are fixed.
    const Bgr p = PixelOf(*dst, x, 9);
    EXPECT_EQ(p[0], Mix(200, 10, 128));
    EXPECT_EQ(p[1], Mix(x * 3, 20, 128));
    EXPECT_EQ(p[2], Mix(45, x, 128));
  }
  // Mask 200 at A 128 blends with weight 100.
  Paint(*dst, [](int, int) { return std::array<int, 4>{10, 20, 30, 0}; });
  FillMaskRows(*src, 0, 0, kW, kH, 200);
  // The weight comes from mask times A: 200 * 128 / 256 = 100.
  ASSERT_EQ(BlendPlaneRect(*dst, 4, 4, 1, 1, *src, 4, 4, 128), 1);
  EXPECT_EQ(PixelOf(*dst, 4, 4)[0], Mix(200, 10, 100));
  // A source whose mask is not in use draws opaque.
  src->MaskFlg = kMaskOff;
  // The mask bytes still hold 200 here, which would give a blend, so an exact copy shows that the
  // flag decides and not the bytes.
  ASSERT_EQ(BlendPlaneRect(*dst, 5, 5, 1, 1, *src, 5, 5, 255), 1);
  EXPECT_EQ(PixelOf(*dst, 5, 5), PixelOf(*src, 5, 5));
}

TEST_F(PrimitiveTest, AccumulateBuildsMaskAndBlendsOverCoveredPixels) {
  Paint(*dst, [](int x, int) { return std::array<int, 4>{50, 50, 50, x < 10 ? 0 : 100}; });
  // Together the two pictures form four bands of source mask over destination mask: columns 0-9
  // are 255 over 0, 10-19 are 255 over 100, 20-29 are 60 over 100, and from 30 on 0 over 100. The
  // columns checked below pick one from each band.
  Paint(*src, [](int x, int) { return std::array<int, 4>{250, 150, 0, x < 20 ? 255 : (x < 30 ? 60 : 0)}; });
  ASSERT_EQ(AccumulatePlaneRect(*dst, 0, 0, kW, kH, *src, 0, 0), 1);
  EXPECT_EQ(PixelOf(*dst, 5, 0), (Bgr{250, 150, 0}));   // m 255: copied
  EXPECT_EQ(MaskOf(*dst, 5, 0), 255);
  EXPECT_EQ(PixelOf(*dst, 25, 0)[0], Mix(250, 50, 60));  // m 60 over a covered pixel: blended
  // The masks add up: 100 + 60 = 160.
  EXPECT_EQ(MaskOf(*dst, 25, 0), 160);
  EXPECT_EQ(MaskOf(*dst, 15, 0), 255);                   // 100 + 255 saturates
  EXPECT_EQ(PixelOf(*dst, 40, 0), (Bgr{50, 50, 50}));    // m 0: left alone
  EXPECT_EQ(MaskOf(*dst, 40, 0), 100);
  // m below 255 over an uncovered pixel is copied outright.
  Paint(*dst, [](int, int) { return std::array<int, 4>{50, 50, 50, 0}; });
  ASSERT_EQ(AccumulatePlaneRect(*dst, 25, 0, 1, 1, *src, 25, 0), 1);
  // A blend would have given Mix(250, 50, 60) in the first byte, so the full 250 tells the copy
  // from a blend.
  EXPECT_EQ(PixelOf(*dst, 25, 0), (Bgr{250, 150, 0}));
  EXPECT_EQ(MaskOf(*dst, 25, 0), 60);
}

TEST_F(PrimitiveTest, KeyedCopiesDifferOnWhatCountsAsTransparent) {
  struct {
    Bgr source;
    // Both results start from a background of 9, 9, 9, so a 9 marks a byte that was skipped. The
    // zero key is tested byte by byte, the green key once for the whole pixel.
    Bgr zeroKeyResult, greenKeyResult;
  } cases[] = {
      {{0, 50, 0}, {9, 50, 9}, {0, 50, 0}},      // only green non-zero: ZeroKeyCopy changes only green
      {{0, 0, 255}, {9, 9, 255}, {9, 9, 9}},     // pure red: green 0, so the green-key copy skips it
      {{0, 0, 0}, {9, 9, 9}, {9, 9, 9}},         // black is transparent to both
      {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
  };
  for (auto c : cases) {
    // The source mask is 255 and the destination mask 0, so a mask copied by mistake would show.
    Paint(*src, [&](int, int) { return std::array<int, 4>{c.source[0], c.source[1], c.source[2], 255}; });
    Paint(*dst, [](int, int) { return std::array<int, 4>{9, 9, 9, 0}; });
    ZeroKeyCopy(*dst, 0, 0, 4, 4, *src, 0, 0);
    EXPECT_EQ(PixelOf(*dst, 1, 1), c.zeroKeyResult);
    EXPECT_EQ(MaskOf(*dst, 1, 1), 0) << "ZeroKeyCopy leaves the mask";
    Paint(*dst, [](int, int) { return std::array<int, 4>{9, 9, 9, 0}; });
    // Doubling 4 x 4 to 8 x 8 makes the pixel checked next, (7, 7), come from the last source
    // pixel, (3, 3).
    GreenKeyScaled(*dst, 0, 0, 8, 8, *src, 0, 0, 4, 4);
    EXPECT_EQ(PixelOf(*dst, 7, 7), c.greenKeyResult);
  }
}

TEST_F(PrimitiveTest, ScaledDrawingRepeatsPixels) {
  Paint(*src, [](int x, int y) { return std::array<int, 4>{x, y, 100, 255}; });
  // 16 pixels spread over 32 repeat each one twice, so offset 31 reads source column 3 + 31 / 2 =
  // 18. Mask 255 with A 255 keeps the colours exact.
  ASSERT_EQ(BlendScaled(*dst, 10, 5, 32, 32, *src, 3, 4, 16, 16, 255), 1);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(PixelOf(*dst, 10 + x, 5 + y), (Bgr{static_cast<std::uint8_t>(3 + x / 2),
                                                                             static_cast<std::uint8_t>(4 + y / 2), 100}))
        << x << "," << y;
  // Window clipping: drawing past the window's right edge stops there.
  Paint(*dst, [](int, int) { return std::array<int, 4>{0, 0, 0, 0}; });
  ASSERT_EQ(ScaledCopy(*dst, 50, 40, 40, 40, *src, 0, 0, 20, 20), 1);
  // Offsets 13 and 7 from the corner (50, 40) halve to source pixel (6, 3): clipping cuts the
  // picture but leaves its scale unchanged.
  EXPECT_EQ(PixelOf(*dst, 63, 47), (Bgr{6, 3, 100}));
}

TEST_F(PrimitiveTest, RotationByZeroIsTheIdentity) {
  Plane& s = *src;
  SetLogicalSize(&s, 20, 10);  // a plane holding one 20 x 10 image
  // Within 20 x 10 the products stay below 256 and no two pixels share a colour, so a pixel taken
  // from the wrong place cannot pass.
  Paint(s, [](int x, int y) { return std::array<int, 4>{x * 10, y * 20, 7, 255}; });
  Paint(*dst, [](int, int) { return std::array<int, 4>{1, 1, 1, 0}; });
  ASSERT_EQ(BlendRotated(*dst, 5, 6, 20, 10, s, 0, 0, 0, 255), 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(PixelOf(*dst, 5 + x, 6 + y), PixelOf(s, x, y)) << x << "," << y;
  EXPECT_EQ(PixelOf(*dst, 4, 6), (Bgr{1, 1, 1}));
  // 180 degrees about (10, 5) turns the picture upside down and back to front:
  // column i takes column 20 - i, and row k above the bottom takes row 10 - k.
  Paint(s, [](int x, int y) { return std::array<int, 4>{x * 10, y * 20 + 1, 7, 255}; });
  Paint(*dst, [](int, int) { return std::array<int, 4>{1, 1, 1, 0}; });
  // The picture was repainted with 1 added to green because this function skips pixels whose green
  // is 0, which would have lost row 0.
  ASSERT_EQ(GreenKeyRotated(*dst, 5, 6, 20, 10, s, 10, 5, 180), 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      // Row y is k = 9 - y above the bottom and takes row 10 - k = y + 1 above the bottom, which
      // is 8 - y from the top. Column 0 asks for 20 and row 9 for -1, both outside the picture, so
      // the left column and the bottom row keep the background.
      const int sx = 20 - x, sy = 8 - y;
      const bool inside = sx < 20 && sy >= 0;
      ASSERT_EQ(PixelOf(*dst, 5 + x, 6 + y), (inside ? PixelOf(s, sx, sy) : Bgr{1, 1, 1})) << x << "," << y;
    }
  // The background form honours the source point.
  Paint(*dst, [](int, int) { return std::array<int, 4>{1, 1, 1, 0}; });
  SetLogicalSize(&s, kW, kH);
  Paint(s, [](int x, int y) { return std::array<int, 4>{x, y, 9, 255}; });
  ASSERT_EQ(RotatedCopy(*dst, 0, 0, 16, 16, s, 8, 4, 0, 0, 0), 1);
  // The source point (8, 4) is added to the offset (3, 2); a version that ignored it would return
  // the pixel at (3, 2).
  EXPECT_EQ(PixelOf(*dst, 3, 2), PixelOf(s, 11, 6));
}

TEST_F(PrimitiveTest, RegionMembers) {
  Plane& region = P(4);
  // The region plane's mask byte serves as a region number: 1 in the left half, 2 in the right.
  Paint(region, [](int x, int) { return std::array<int, 4>{0, 0, 0, x < 32 ? 1 : 2}; });
  Paint(*src, [](int, int) { return std::array<int, 4>{100, 110, 120, 90}; });
  Paint(*dst, [](int, int) { return std::array<int, 4>{0, 0, 0, 10}; });
  ASSERT_EQ(RegionCopy(*dst, 0, 0, kW, kH, *src, 0, 0, region, 2), 1);
  EXPECT_EQ(PixelOf(*dst, 10, 3), (Bgr{0, 0, 0}));
  EXPECT_EQ(PixelOf(*dst, 40, 3), (Bgr{100, 110, 120}));
  EXPECT_EQ(MaskOf(*dst, 40, 3), 90);
  EXPECT_EQ(MaskOf(*dst, 10, 3), 10);
  // This runs on the result of the copy above: the right half must still hold the copied 90 while
  // the left half's 10 is cleared.
  ASSERT_EQ(RegionClearMask(*dst, 0, 0, kW, kH, region, 1), 1);
  EXPECT_EQ(MaskOf(*dst, 10, 3), 0);
  EXPECT_EQ(MaskOf(*dst, 40, 3), 90);
  Paint(*dst, [](int, int) { return std::array<int, 4>{0, 0, 0, 10}; });
  ASSERT_EQ(RegionBlend(*dst, 0, 0, kW, kH, *src, 0, 0, region, 1, 128), 1);
  // The source mask scales the given alpha: 90 * 128 / 256 = 45.
  EXPECT_EQ(PixelOf(*dst, 10, 3)[0], Mix(100, 0, 90 * 128 / 256));
  EXPECT_EQ(PixelOf(*dst, 40, 3)[0], 0);
}

TEST_F(PrimitiveTest, FillsAndCrossFade) {
  ASSERT_EQ(FillColorRect(*dst, 2, 2, 3, 3, 0x00112233u), 1);
  // The fill value's low byte, 0x33, lands in the third colour byte and 0x11 in the first, so the
  // number reads blue, green, red from its high end.
  EXPECT_EQ(PixelOf(*dst, 3, 3), (Bgr{0x11, 0x22, 0x33}));
  ASSERT_EQ(FillMaskRows(*dst, 0, 0, 4, 4, 99), 1);
  EXPECT_EQ(MaskOf(*dst, 3, 3), 99);
  EXPECT_EQ(MaskOf(*dst, 4, 4), 0);
  Paint(*src, [](int, int) { return std::array<int, 4>{200, 100, 0, 0}; });
  Paint(*dst, [](int, int) { return std::array<int, 4>{0, 100, 200, 0}; });
  // The destination is also the first picture, at the same place, so the expected values hold only
  // if a pixel is read before it is overwritten. Weight 64 belongs to the second picture.
  ASSERT_EQ(CrossFade(*dst, 0, 0, kW, kH, *dst, 0, 0, *src, 0, 0, 64), 1);
  EXPECT_EQ(PixelOf(*dst, 9, 9), (Bgr{static_cast<std::uint8_t>(Mix(200, 0, 64)),
                                      static_cast<std::uint8_t>(Mix(100, 100, 64)),
                                      static_cast<std::uint8_t>(Mix(0, 200, 64))}));
}

TEST_F(PrimitiveTest, ScreenEffects) {
  // Mosaic level 0: 2 x 2 blocks of the pixel at their centre.
  Paint(*dst, [](int x, int y) { return std::array<int, 4>{x, y, x ^ y, 0}; });
  ASSERT_EQ(Mosaic(*dst, 0), 1);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Blocks are counted from the bottom line; their centre is one up and one right.
      const int bx = x / 2 * 2 + 1;
      // With 48 lines, y 47 and 46 both give 46, and y 45 and 44 both give 44: the pair is counted
      // from the bottom and its upper line is the one shown.
      const int by = kH - 1 - (((kH - 1 - y) / 2) * 2 + 1);
      ASSERT_EQ(PixelOf(*dst, x, y), (Bgr{static_cast<std::uint8_t>(bx), static_cast<std::uint8_t>(by),
                                          static_cast<std::uint8_t>(bx ^ by)}))
          << x << "," << y;
    }
  // Level 7 (160 x 120) has no whole block in a 64 x 48 window: nothing changes.
  Paint(*dst, [](int x, int y) { return std::array<int, 4>{x, y, 0, 0}; });
  // This snapshot also serves the wave of amplitude 0 below. The first byte of each pixel is its
  // column, which lets the later wave check read off where a pixel came from.
  std::vector<std::uint8_t> before(dst->ColorBits, dst->ColorBits + kW * kH * 3);
  Mosaic(*dst, 7);
  EXPECT_EQ(std::memcmp(before.data(), dst->ColorBits, before.size()), 0);
  // Wave with amplitude 0 leaves the plane; a wave shifts rows and keeps the uncovered end.
  Wave(*dst, 5, 100, 0);
  EXPECT_EQ(std::memcmp(before.data(), dst->ColorBits, before.size()), 0);
  Wave(*dst, 0, 250, 3);  // row i: o = trunc(sin(i * 1.57075) * 3)
  for (int i = 0; i < 4; ++i) {
    // The offsets for rows 0 to 3 are 0, 2, 0 and -2. The factor 6.283 falls just short of a full
    // turn, so the sine stays just under 1 and 2.99... is cut to 2; a more exact pi could give 3
    // instead.
    const int o = static_cast<int>(std::sin(i * 250 * 6.283 / 1000) * 3);
    const int y = kH - 1 - i;
    for (int x = 0; x < kW; ++x) {
      const int from = x + o;
      // In row 1 with offset 2, column 61 takes 63, while columns 62 and 63 would read past the
      // edge and keep their own pixels.
      const int expect = (from >= 0 && from < kW) ? from : x;
      ASSERT_EQ(PixelOf(*dst, x, y)[0], expect) << "row " << i << " x " << x;
    }
  }
  // Blur, in place from the bottom row up: a flat area stays flat, the edge
  // between 90 and 0 softens, the rectangle's border pixels stay.
  Paint(*dst, [](int x, int) { return std::array<int, 4>{x < 32 ? 90 : 0, 255, 0, 0}; });
  // The rectangle covers columns 0-39 and rows 0-11, so its inner rows are 1 to 10. At (31, 10)
  // the 3 x 3 neighbourhood has six pixels of 90 and three of 0, which gives 540 / 9 = 60.
  ASSERT_EQ(BoxBlur(*dst, 0, 0, 40, 12), 1);
  EXPECT_EQ(PixelOf(*dst, 5, 5), (Bgr{90, 255, 0}));
  EXPECT_EQ(PixelOf(*dst, 32, 0), (Bgr{0, 255, 0}));
  EXPECT_EQ(PixelOf(*dst, 32, 20), (Bgr{0, 255, 0}));
  // Further up, the row below has already been blurred in place, so these checks give a direction
  // and no exact value.
  EXPECT_LT(PixelOf(*dst, 31, 5)[0], 90);
  EXPECT_GT(PixelOf(*dst, 32, 5)[0], 0);
  // The bottom row of the rectangle is its first blurred row: (31, 10) sees only unblurred neighbours.
  EXPECT_EQ(PixelOf(*dst, 31, 10)[0], 90 * 6 / 9);
  // Invert through an effect entry; an inactive entry does nothing.
  ScreenEffect e{};
  e.type = kEffectInvert, e.x = 0, e.y = 0, e.width = 2, e.height = 2;
  EXPECT_EQ(DrawScreenEffect(*dst, &e), 0);
  e.active = 1;
  ASSERT_EQ(DrawScreenEffect(*dst, &e), 1);
  // The pixel lies in the flat area the blur left at 90, 255, 0, and each byte v becomes 255 - v.
  EXPECT_EQ(PixelOf(*dst, 1, 1), (Bgr{165, 0, 255}));
  ScreenEffect wave{};
  wave.active = 1, wave.type = kEffectWave, wave.interval = -1, wave.amplitude = 2, wave.frequency = 10;
  DrawScreenEffect(*dst, &wave);
  // The count is kept in the entry passed by pointer, so it carries over from one draw to the
  // next; it starts at 0 from the empty initialiser.
  EXPECT_EQ(wave.counter, 1);
}

TEST_F(PrimitiveTest, LinesThumbnailsAndBrightness) {
  Paint(*src, [](int, int) { return std::array<int, 4>{255, 255, 255, 255}; });
  Paint(*dst, [](int, int) { return std::array<int, 4>{0, 0, 0, 0}; });
  ASSERT_EQ(DrawLine(*dst, 0, 0, 20, 10, *src, 1), 1);
  // Both end points belong to the line, and the white source is mixed in at weight 128 even though
  // its mask is 255.
  EXPECT_EQ(PixelOf(*dst, 0, 0)[0], Mix(255, 0, 128));
  EXPECT_EQ(PixelOf(*dst, 20, 10)[0], Mix(255, 0, 128));
  EXPECT_EQ(PixelOf(*dst, 0, 10)[0], 0);

  Paint(*src, [](int x, int y) { return std::array<int, 4>{(x % 4) * 10 + (y % 4), 0, 255, 0}; });
  std::uint8_t avg[3];
  ReduceBlock(*src, 4, 4, avg);
  // The pattern repeats every 4 pixels both ways, so any 4 x 4 block has the sum 240 + 24 = 264.
  // Divided by 16 that is 16.5, cut to 16, which equals the two integer parts 15 + 1.
  EXPECT_EQ(avg[0], (0 + 10 + 20 + 30) * 4 / 16 + (0 + 1 + 2 + 3) * 4 / 16);
  EXPECT_EQ(avg[2], 255);
  Plane& thumb = GetSpecialPlane(SpecialPlane::kThumbnail);
  // 64 x 48 into 16 x 12 gives one 4 x 4 block per thumbnail pixel, so the result must agree with
  // ReduceBlock.
  ASSERT_EQ(ThumbnailCopy(thumb, 0, 0, 16, 12, *src, 0, 0, kW, kH), 1);
  EXPECT_EQ(PixelOf(thumb, 3, 3)[0], avg[0]);

  Paint(*src, [](int, int) { return std::array<int, 4>{100, 10, 200, 0}; });
  // A byte is multiplied by 256 and divided by the last argument: 100 becomes 200, 10 becomes 20,
  // and 200 would be 400 but stops at 255.
  ASSERT_EQ(ScaleBrightness(*dst, *src, 0, 0, 8, 8, 0, 128), 1);
  EXPECT_EQ(PixelOf(*dst, 1, 1), (Bgr{200, 20, 255}));
  ASSERT_EQ(ScaleBrightness(*dst, *src, 0, 0, 8, 8, -20, 256), 1);
  // Divisor 256 leaves the scale at one, so only the -20 counts; 10 - 20 stops at 0 and does not
  // wrap.
  EXPECT_EQ(PixelOf(*dst, 1, 1), (Bgr{80, 0, 180}));
  ASSERT_EQ(ScaleBrightness(*dst, *src, 0, 0, 8, 8, 0, 0), 1);  // divisor 0 does not divide by zero
  EXPECT_EQ(PixelOf(*dst, 1, 1), (Bgr{255, 255, 255}));
}

TEST(MotionHelpers, CurvesAndSteps) {
  EXPECT_EQ(BezierPoint2(0, {3, 4}, {100, 100}, {7, 8}).x, 3);
  const Point mid2 = BezierPoint2(0.5, {0, 0}, {100, 0}, {100, 100});
  // At the middle the weights are 1/4, 1/2, 1/4, so x is 50 + 25 = 75 and y is 25.
  EXPECT_EQ(mid2.x, 75);
  EXPECT_EQ(mid2.y, 25);
  const Point mid3 = BezierPoint3(0.5, {0, 0}, {0, 100}, {100, 100}, {100, 0});
  EXPECT_EQ(mid3.x, 50);
  // The four weights at the middle are 1/8, 3/8, 3/8, 1/8, so y is 37.5 + 37.5 = 75.
  EXPECT_EQ(mid3.y, 75);
  const Point end3 = BezierPoint3(1, {0, 0}, {0, 100}, {100, 100}, {30, 40});
  EXPECT_EQ(end3.x, 30);
  // The start value is neither 0 nor 1, so a call that failed to set it would be noticed.
  int inside = -5;
  struct {
    Point from, to;
    // Steps count along the longer axis. From (2, 3) to (12, 8) there are 10, so step 10 is the
    // end point and step 11 is past it, reported as (-1, -1) with inside 0.
    int n;
    Point expect;
    int inside;
  } steps[] = {
      {{2, 3}, {12, 8}, 0, {2, 3}, 1},     {{2, 3}, {12, 8}, 10, {12, 8}, 1}, {{2, 3}, {12, 8}, 4, {6, 5}, 1},
      {{2, 3}, {12, 8}, 11, {-1, -1}, 0},  {{5, 5}, {5, -5}, 3, {5, 2}, 1},
  };
  for (auto s : steps) {
    const Point p = LineStepPoint(s.from, s.to, s.n, &inside);
    EXPECT_EQ(p.x, s.expect.x) << s.n;
    EXPECT_EQ(p.y, s.expect.y) << s.n;
    EXPECT_EQ(inside, s.inside);
  }
  // Every step of many lines agrees with a plain Bresenham walk.
  std::mt19937 rng(7);
  for (int line = 0; line < 200; ++line) {
    // Coordinates run from -30 to 30. The cast comes before the subtraction because the
    // generator's unsigned result would wrap below zero.
    const Point a{static_cast<int>(rng() % 61) - 30, static_cast<int>(rng() % 61) - 30};
    const Point b{static_cast<int>(rng() % 61) - 30, static_cast<int>(rng() % 61) - 30};
    const int ax = std::abs(b.x - a.x), ay = std::abs(b.y - a.y), sx = b.x >= a.x ? 1 : -1, sy = b.y >= a.y ? 1 : -1;
    const bool steep = ay > ax;
    // The error starts at half the longer distance. For distances 10 and 5 it goes 5, 0, then -5,
    // where the shorter axis moves and 10 is added back; exactly 0 does not move it.
    int err = (steep ? ay : ax) / 2;
    Point walk = a;
    // The bound is inclusive so that the end point is compared too; when both points coincide the
    // body runs once, for step 0.
    for (int n = 0; n <= std::max(ax, ay); ++n) {
      const Point p = LineStepPoint(a, b, n, &inside);
      ASSERT_EQ(p.x, walk.x) << line << " step " << n;
      ASSERT_EQ(p.y, walk.y) << line << " step " << n;
      if (steep) {
        walk.y += sy;
        err -= ax;
        if (err < 0) walk.x += sx, err += ay;
      } else {
        walk.x += sx;
        err -= ay;
        if (err < 0) walk.y += sy, err += ax;
      }
    }
  }
  // Extreme coordinates neither overflow nor take long.
  const Point far = LineStepPoint({-2000000000, 0}, {2000000000, 5}, 2000000000, &inside);
  // The x distance is 4000000000, more than a 32-bit int holds, and step 2000000000 is half of it,
  // so x ends at 0.
  EXPECT_EQ(far.x, 0);
  EXPECT_EQ(inside, 1);
}

// Every member, with rectangles far outside both planes, leaves the bytes
// beyond the planes' pixels alone and does not crash.
TEST_F(PrimitiveTest, NothingIsWrittenOutsideAPlane) {
  constexpr int kS = 16;
  Plane a = CreateMemoryPlane(kS, kS), b = CreateMemoryPlane(kS, kS), r = CreateMemoryPlane(kS, kS);
  a.MaskFlg = b.MaskFlg = r.MaskFlg = kMaskOn;
  // The sizes rely on CreateMemoryPlane reserving (16 + 10) squared pixels: 2028 colour bytes, of
  // which 768 are pixels and 1260 are guard, and 420 guard bytes for the mask. If that reserve
  // shrinks, these formulas must follow, or the fills below would themselves run past the buffers.
  const std::size_t colour = kS * kS * 3, slack = (kS + 10) * (kS + 10) * 3 - colour;
  const std::size_t mask = kS * kS, maskSlack = (kS + 10) * (kS + 10) - mask;
  std::memset(a.ColorBits + colour, 0xAB, slack);
  std::memset(a.MaskBits + mask, 0xCD, maskSlack);
  PaintRandom(b, 5);
  PaintRandom(r, 6);
  // The values are destination x and y, width, height, then source x and y. They cover starts
  // before and ends after the plane, the single last pixel (15, 15), a rectangle that ends left of
  // the plane, and sizes of about a million.
  const int rects[][6] = {{-30, -30, 100, 100, -40, -40}, {10, 10, 50, 50, 12, 14}, {-5, 3, 9, 90, 30, -20},
                          {15, 15, 1, 1, 15, 15},         {-100, 0, 50, 5, 0, 0},  {0, 0, 1 << 20, 1 << 20, 0, 0}};
  for (auto& q : rects) {
    const int dx = q[0], dy = q[1], w = q[2], h = q[3], sx = q[4], sy = q[5];
    for (int mode : {0, 1, 2, 4, 6, 7, 8, 0x10, 0x20, 0x40, 0x80}) CopyPlaneRect(a, dx, dy, w, h, b, sx, sy, mode);
    CopyPlaneRectBright(a, b, dx, dy, w, h, 40);
    BlendPlaneRect(a, dx, dy, w, h, b, sx, sy, 100);
    AccumulatePlaneRect(a, dx, dy, w, h, b, sx, sy);
    ZeroKeyCopy(a, dx, dy, w, h, b, sx, sy);
    FillMaskWhere(a, dx, dy, w, h, b, sx, sy, 3);
    MaskAdd(a, dx, dy, w, h, b, sx, sy);
    MaskCopyNonZero(a, dx, dy, w, h, b, sx, sy);
    InvertRect(a, dx, dy, w, h);
    RegionCopy(a, dx, dy, w, h, b, sx, sy, r, 7);
    RegionClearMask(a, dx, dy, w, h, r, 7);
    RegionBlend(a, dx, dy, w, h, b, sx, sy, r, 7, 50);
    // The destination doubles as the first picture at another offset, and the second takes its
    // source point with x and y swapped, so the three rectangles can be cut by different amounts.
    CrossFade(a, dx, dy, w, h, a, sx, sy, b, sy, sx, 99);
    FillColorRect(a, dx, dy, w, h, 0xFFFFFF);
    FillMaskRows(a, dx, dy, w, h, 1);
    // The remainder turns 1 << 20 into 0 and leaves the smaller sizes alone; large sizes for
    // scaled drawing follow after the loop.
    BlendScaled(a, dx, dy, w % 4096, h % 4096, b, sx, sy, 7, 9, 200);
    GreenKeyScaled(a, dx, dy, w % 4096, h % 4096, b, sx, sy, 30, 2);
    ScaledCopy(a, dx, dy, w % 4096, h % 4096, b, sx, sy, 3, 50);
    BlendRotated(a, dx, dy, w % 4096, h % 4096, b, sx, sy, 33, 180);
    GreenKeyRotated(a, dx, dy, w % 4096, h % 4096, b, sx, sy, 271);
    RotatedCopy(a, dx, dy, w % 4096, h % 4096, b, sx, sy, 2, 3, 45);
    DrawLine(a, dx, dy, dx + w % 64, dy + h % 64, b, 3);
    ThumbnailCopy(a, dx, dy, w % 4096, h % 4096, b, sx, sy, 40, 40);
    ScaleBrightness(a, b, dx, dy, w, h, 5, 128);
    BoxBlur(a, dx, dy, w, h);
  }
  // Damaged records may carry huge sizes: only the part inside the plane is walked.
  BlendScaled(a, -30000, -30000, 65535, 65535, b, 0, 0, 16, 16, 255);
  ThumbnailCopy(a, -30000, -30000, 65535, 65535, b, 0, 0, 16, 16);
  BlendRotated(a, -30000, -30000, 65535, 65535, b, 3, 3, 90, 255);
  // The distances, 4000000000 and 2000000000, test the line's arithmetic as well as its clipping.
  DrawLine(a, -2000000000, -1000000000, 2000000000, 1000000000, b, 2);
  Mosaic(a, 0);
  Mosaic(a, 8);
  Wave(a, 1, 50, 100);
  // The guard bytes are checked once after all the calls, so a failure gives the position of the
  // stray byte but not the call that wrote it.
  for (std::size_t i = 0; i < slack; ++i) ASSERT_EQ(a.ColorBits[colour + i], 0xAB) << i;
  for (std::size_t i = 0; i < maskSlack; ++i) ASSERT_EQ(a.MaskBits[mask + i], 0xCD) << i;
  // A record whose logical size claims more than its capacity draws nothing.
  Plane liar = a;
  // 64 x 64 needs 4096 pixels where the buffers have room for 676; the calls must refuse and
  // return 0.
  SetLogicalSize(&liar, 64, 64);
  EXPECT_EQ(CopyPlaneRect(liar, 0, 0, 64, 64, b, 0, 0, 0), 0);
  EXPECT_EQ(BlendPlaneRect(liar, 0, 0, 8, 8, b, 0, 0, 255), 0);
  // The copied record liar gets no release of its own; the three created planes are released once
  // each.
  ReleasePlane(a);
  ReleasePlane(b);
  ReleasePlane(r);
  EXPECT_EQ(a.ValidFlg, 0);
}

}  // namespace
}  // namespace orvik::test
