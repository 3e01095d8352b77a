// The vector paths give exactly the bytes of the plain paths, on random planes
// and rectangles with odd widths and positions; and the tables and weights.
#include <cstring>
#include <functional>
#include <vector>

#include "graphics/internal.h"
#include "tests/graphics/fixture.h"

namespace orvik::test {
namespace {

class KernelTest : public GraphicsTest {};

TEST(BlendTables, Entries) {
  BuildBlendTables();
  const std::uint8_t* t = BlendTable();
  for (int v = 0; v < 256; ++v)
    for (int a = 0; a < 256; ++a) ASSERT_EQ(t[v * 256 + a], v * a / 255);
  EXPECT_EQ(NinthTable()[2294], 254);
  EXPECT_EQ(NinthTable()[2295], 255);  // the full 3 x 3 sum of white
  EXPECT_EQ(NinthTable()[17], 1);
}

TEST(BlendTables, EffectiveWeight) {
  struct {
    int m, a, w;
  } cases[] = {{0, 255, 0}, {0, 128, 0}, {200, 255, 200}, {255, 255, 255}, {255, 128, 128}, {200, 128, 100},
               {1, 254, 0}};
  for (auto c : cases) EXPECT_EQ(EffectiveWeight(c.m, c.a), c.w) << c.m << " " << c.a;
}

// Runs `op` once with the plain paths and once with the vector paths on the
// same random planes and compares every byte of the destination.
void ExpectSameBothWays(Plane& dst, Plane& src, std::uint32_t seed, const std::function<void()>& op) {
  std::vector<std::uint8_t> colour[2], mask[2];
  for (int pass = 0; pass < 2; ++pass) {
    PaintRandom(src, seed);
    PaintRandom(dst, seed + 1000);
    src.MaskFlg = kMaskOn;
    dst.MaskFlg = kMaskOn;
    SetVectorPathsEnabled(pass == 1);
    op();
    const std::size_t n = static_cast<std::size_t>(dst.LogicalWidth()) * dst.LogicalHeight();
    colour[pass].assign(dst.ColorBits, dst.ColorBits + n * 3);
    mask[pass].assign(dst.MaskBits, dst.MaskBits + n);
  }
  ASSERT_EQ(colour[0], colour[1]);
  ASSERT_EQ(mask[0], mask[1]);
}

class KernelLevelTest : public KernelTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    gfx::ForceKernelLevel(nullptr);
    KernelTest::TearDown();
  }
};

// Each vector level this processor has (AVX2, SSSE3, SSE2) against the plain paths.
TEST_P(KernelLevelTest, VectorPathsMatchPlainPaths) {
  gfx::KernelLevel levels[4];
  const int count = gfx::AvailableKernelLevels(levels);
  if (GetParam() >= count) GTEST_SKIP() << "this processor has " << count << " vector levels";
  gfx::ForceKernelLevel(levels[GetParam()].kernels);
  SCOPED_TRACE(levels[GetParam()].name);
  Plane& dst = P(11);  // the large plane: 128 x 128
  Plane& src = P(10);
  SetLogicalSize(&src, kW, kH);
  const int rects[][4] = {{0, 0, 128, 128}, {1, 3, 127, 125}, {5, 7, 33, 17}, {17, 2, 1, 9}, {3, 3, 15, 4},
                          {-7, -3, 61, 47}, {100, 100, 50, 50}};
  std::uint32_t seed = 10;
  for (auto& r : rects) {
    for (int alpha : {255, 128, 1, 77}) {
      SCOPED_TRACE(::testing::Message() << "rect " << r[0] << "," << r[1] << " " << r[2] << "x" << r[3] << " A "
                                        << alpha);
      ExpectSameBothWays(dst, src, ++seed, [&] { BlendPlaneRect(dst, r[0], r[1], r[2], r[3], src, 2, 1, alpha); });
      ExpectSameBothWays(dst, src, ++seed,
                         [&] { CrossFade(dst, r[0], r[1], r[2], r[3], dst, r[0], r[1], src, 3, 2, alpha); });
    }
    ExpectSameBothWays(dst, src, ++seed, [&] { ZeroKeyCopy(dst, r[0], r[1], r[2], r[3], src, 1, 0); });
    ExpectSameBothWays(dst, src, ++seed, [&] {
      // Key pixels and near-key pixels among the random ones.
      for (int i = 0; i < 400; ++i)
        SetPixel(src, (i * 7) % kW, (i * 13) % kH, i % 3 ? Bgr{0, 255, 0} : Bgr{0, 255, 1});
      CopyPlaneRect(dst, r[0], r[1], r[2], r[3], src, 1, 2, kCopyKeyed);
      CopyPlaneRect(dst, r[0] + 3, r[1], r[2], r[3], src, 0, 0, kCopyKeyed | kCopyFlipV);
    });
    ExpectSameBothWays(dst, src, ++seed, [&] { FillMaskWhere(dst, r[0], r[1], r[2], r[3], src, 0, 1, 42); });
    ExpectSameBothWays(dst, src, ++seed, [&] { MaskAdd(dst, r[0], r[1], r[2], r[3], src, 0, 0); });
    ExpectSameBothWays(dst, src, ++seed, [&] { MaskCopyNonZero(dst, r[0], r[1], r[2], r[3], src, 0, 0); });
    ExpectSameBothWays(dst, src, ++seed, [&] { InvertRect(dst, r[0], r[1], r[2], r[3]); });
    for (int level : {255, -255, 37, -1, 300})
      ExpectSameBothWays(dst, dst, ++seed, [&] { CopyPlaneRectBright(dst, dst, r[0], r[1], r[2], r[3], level); });
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, KernelLevelTest, ::testing::Values(0, 1, 2));

TEST_F(KernelTest, BlendKernelMatchesTableOnEveryWeight) {
  // Every (s, d, mask) combination at several opacities, through both kernels.
  std::vector<std::uint8_t> s(256 * 3), d0(256 * 3), d1(256 * 3), m(256);
  for (int alpha : {255, 128, 3}) {
    for (int sv = 0; sv < 256; sv += 5) {
      for (int i = 0; i < 256; ++i) {
        m[i] = static_cast<std::uint8_t>(i);
        for (int c = 0; c < 3; ++c) {
          s[i * 3 + c] = static_cast<std::uint8_t>(sv);
          d0[i * 3 + c] = d1[i * 3 + c] = static_cast<std::uint8_t>(255 - i + c);
        }
      }
      gfx::ScalarKernels().blend(d0.data(), s.data(), m.data(), 256, alpha);
      gfx::KernelLevel levels[4];
      const int count = gfx::AvailableKernelLevels(levels);
      for (int l = 0; l < count; ++l) {
        for (int i = 0; i < 256 * 3; ++i) d1[i] = static_cast<std::uint8_t>(255 - i / 3 + i % 3);
        levels[l].kernels->blend(d1.data(), s.data(), m.data(), 256, alpha);
        ASSERT_EQ(d0, d1) << levels[l].name << " s " << sv << " A " << alpha;
      }
      for (int i = 0; i < 256; ++i) {
        const int a = EffectiveWeight(i, alpha);
        const int dOld = static_cast<std::uint8_t>(255 - i);
        const int expect = a == 0 ? dOld : sv * a / 255 + dOld * (255 - a) / 255;
        ASSERT_EQ(d0[i * 3], expect) << "s " << sv << " m " << i << " A " << alpha;
      }
    }
  }
}

}  // namespace
}  // namespace orvik::test
