// The vector paths give exactly the bytes of the plain paths, on random planes
// and rectangles with odd widths and positions; and the tables and weights.
#include <cstring>
#include <functional>
#include <random>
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
  gfx::KernelLevel levels[gfx::kMaxKernelLevels];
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

INSTANTIATE_TEST_SUITE_P(Levels, KernelLevelTest, ::testing::Range(0, gfx::kMaxKernelLevels));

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
      gfx::KernelLevel levels[gfx::kMaxKernelLevels];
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

// Every (source, destination, mask) byte triple, at full and partial
// opacity, through each level's blend kernel against the plain one.
TEST(RowKernels, BlendMatchesPlainKernelOnEveryByteTriple) {
  BuildBlendTables();
  constexpr int kPairs = 256 * 256;
  std::vector<std::uint8_t> s(kPairs * 3), d0(kPairs * 3), d1(kPairs * 3), m(kPairs), start(kPairs * 3);
  for (int j = 0; j < kPairs; ++j)
    for (int c = 0; c < 3; ++c) {
      s[j * 3 + c] = static_cast<std::uint8_t>(c == 1 ? j >> 8 : j);
      start[j * 3 + c] = static_cast<std::uint8_t>(c == 1 ? j : j >> 8);
    }
  gfx::KernelLevel levels[gfx::kMaxKernelLevels];
  const int count = gfx::AvailableKernelLevels(levels);
  for (int alpha : {255, 200}) {
    for (int mask = 0; mask < 256; ++mask) {
      std::fill(m.begin(), m.end(), static_cast<std::uint8_t>(mask));
      d0 = start;
      gfx::ScalarKernels().blend(d0.data(), s.data(), m.data(), kPairs, alpha);
      for (int l = 0; l < count; ++l) {
        d1 = start;
        levels[l].kernels->blend(d1.data(), s.data(), m.data(), kPairs, alpha);
        ASSERT_EQ(d0, d1) << levels[l].name << " mask " << mask << " A " << alpha;
      }
    }
  }
}

// Rows of every length up to a few blocks, at every offset of a 64-byte
// line: the same bytes as the plain kernels, and nothing written past the row.
TEST(RowKernels, EveryRowLengthMatchesAndStaysInsideTheRow) {
  BuildBlendTables();
  constexpr int kMaxPixels = 200, kGuard = 64, kCanary = 0xA5;
  std::mt19937 rng(7);
  std::vector<std::uint8_t> s(kMaxPixels * 3 + 2 * kGuard), b(s.size()), m(kMaxPixels + 2 * kGuard);
  for (auto& v : s) v = static_cast<std::uint8_t>(rng());
  for (auto& v : b) v = static_cast<std::uint8_t>(rng());
  for (int i = 0; i < kMaxPixels * 3; i += 7) s[kGuard + i] = 0, s[kGuard + i + 1] = 255, s[kGuard + i + 2] = 0;
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : rng());
  gfx::KernelLevel levels[gfx::kMaxKernelLevels];
  const int count = gfx::AvailableKernelLevels(levels);
  // op 0 blend, 1 blend at opacity 99, 2 keyed copy, 3 cross-fade over the row's bytes.
  auto run = [&](const gfx::RowKernels& k, int op, int n, int offset, std::vector<std::uint8_t>* out) {
    out->assign(s.size(), kCanary);
    for (int i = 0; i < n * 3; ++i) (*out)[kGuard + offset + i] = static_cast<std::uint8_t>(i * 31 + n);
    std::uint8_t* d = out->data() + kGuard + offset;
    if (op == 0) k.blend(d, s.data() + kGuard, m.data() + kGuard, n, 255);
    if (op == 1) k.blend(d, s.data() + kGuard, m.data() + kGuard, n, 99);
    if (op == 2) k.keyedCopy(d, s.data() + kGuard, n);
    if (op == 3) k.crossFade(d, s.data() + kGuard, b.data() + kGuard, n * 3, 77);
  };
  std::vector<std::uint8_t> plain, vector;
  for (int op = 0; op < 4; ++op)
    for (int n = 0; n <= kMaxPixels; ++n)
      for (int offset : {0, 1, 17, 63}) {
        run(gfx::ScalarKernels(), op, n, offset, &plain);
        for (int l = 0; l < count; ++l) {
          run(*levels[l].kernels, op, n, offset, &vector);
          ASSERT_EQ(plain, vector) << levels[l].name << " op " << op << " pixels " << n << " offset " << offset;
        }
      }
}

// A plane drawn onto itself a few pixels along the row reads what the row
// has just written; the vector kernels must give the plain kernels' bytes.
TEST(RowKernels, OverlappingRowsGiveThePlainKernelsBytes) {
  BuildBlendTables();
  constexpr int kPixels = 300;
  std::mt19937 rng(9);
  std::vector<std::uint8_t> start(kPixels * 3 + 64 * 3), m(kPixels);
  for (auto& v : start) v = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : rng());
  for (std::size_t i = 0; i + 2 < start.size(); i += 11) start[i] = 0, start[i + 1] = 255, start[i + 2] = 0;
  for (auto& v : m) v = static_cast<std::uint8_t>(rng() % 3 == 0 ? 255 : rng());
  gfx::KernelLevel levels[gfx::kMaxKernelLevels];
  const int count = gfx::AvailableKernelLevels(levels);
  for (int shift : {-5, -1, 1, 2, 5, 21, 64}) {
    const int base = shift < 0 ? -shift * 3 : 0;
    for (int op = 0; op < 2; ++op) {
      auto run = [&](const gfx::RowKernels& k) {
        std::vector<std::uint8_t> p = start;
        std::uint8_t* s = p.data() + base;
        if (op == 0) k.blend(s + shift * 3, s, m.data(), kPixels - 64, 255);
        if (op == 1) k.keyedCopy(s + shift * 3, s, kPixels - 64);
        return p;
      };
      const std::vector<std::uint8_t> plain = run(gfx::ScalarKernels());
      for (int l = 0; l < count; ++l)
        ASSERT_EQ(plain, run(*levels[l].kernels)) << levels[l].name << " op " << op << " shift " << shift;
    }
  }
}

// Drawing a plane onto itself one line lower reads lines already drawn: the
// lines go top down, so the top line runs all the way down; drawing onto
// another plane gives the same picture whatever order the lines take.
TEST_F(KernelTest, APlaneDrawnOntoItselfKeepsTheTopDownLineOrder) {
  Plane& p = P(2);
  Plane& other = P(3);
  auto paint = [&] {
    Paint(p, [](int x, int y) { return std::array<int, 4>{x * 3 + y, y * 5, (x == 4) ? 0 : x + y, 255}; });
    SetPixel(p, 4, 0, {0, 255, 0});  // one keyed pixel in the top line
    p.MaskFlg = kMaskOn;
  };
  for (bool vector : {false, true}) {
    SCOPED_TRACE(vector ? "vector" : "plain");
    SetVectorPathsEnabled(vector);
    paint();
    const Bgr top = PixelOf(p, 7, 0);
    ASSERT_EQ(CopyPlaneRect(p, 0, 1, kW, kH - 1, p, 0, 0, kCopyKeyed), 1);
    for (int y = 1; y < kH; ++y) {
      ASSERT_EQ(PixelOf(p, 7, y), top) << "line " << y;
      ASSERT_EQ(MaskOf(p, 7, y), 255);
    }
    paint();
    ASSERT_EQ(BlendPlaneRect(p, 0, 1, kW, kH - 1, p, 0, 0, 255), 1);
    for (int y = 1; y < kH; ++y) ASSERT_EQ(PixelOf(p, 7, y), top) << "line " << y;
    // Onto another plane: every line from the line above it.
    paint();
    PaintRandom(other, 3);
    ASSERT_EQ(CopyPlaneRect(other, 0, 1, kW, kH - 1, p, 0, 0, 0), 1);
    for (int y = 1; y < kH; ++y) ASSERT_EQ(PixelOf(other, 7, y), PixelOf(p, 7, y - 1)) << "line " << y;
  }
}

}  // namespace
}  // namespace orvik::test
