// The plane table, the rectangle copy with its clipping and mode bits, the
// brightness copy and the mask reads.
#include <cstring>
#include <vector>

#include "graphics/graphics.h"
#include "tests/graphics/fixture.h"

namespace orvik::test {
namespace {

// The tests use the planes at once, without a call to InitGraphics, so they rely on the base
// fixture to have built the table. The two tests that call TeardownGraphics start graphics again
// before they end.
class PlaneTest : public GraphicsTest {};

TEST_F(PlaneTest, TableHasTheShapeOfTheSettings) {
  EXPECT_EQ(PlaneNumberCount(), 14);
  EXPECT_EQ(P(0).MaskFlg, kMaskNone);
  EXPECT_EQ(P(0).MaskBits, nullptr);
  EXPECT_EQ(P(1).Width, kW);
  EXPECT_EQ(P(11).Width, 128);  // the one large plane is the last GraPlane
  EXPECT_EQ(P(12).PlaneKind, kPlaneFlip);
  EXPECT_NE(P(12).FlipBits[2], nullptr);
  // The 14 valid numbers run from 0 to 13, so 14 is the first one past the end. Numbers outside
  // the range give a null pointer rather than the nearest plane.
  EXPECT_EQ(PlaneByNumber(14), nullptr);
  EXPECT_EQ(PlaneByNumber(-1), nullptr);
  EXPECT_EQ(GetSpecialPlane(SpecialPlane::kOverlay0).MaskFlg, kMaskOn);
  EXPECT_EQ(GetSpecialPlane(SpecialPlane::kDecode).Width, 2048);
  EXPECT_EQ(GetSpecialPlane(SpecialPlane::kThumbnail).Height, 96);
  EXPECT_NE(WndPlane(6), nullptr);
  EXPECT_EQ(WndPlane(7), nullptr);
}

TEST_F(PlaneTest, SettingsAreBroughtIntoRange) {
  // The fixture's table has to go first, so that InitGraphics builds a new one from these
  // settings. They ask for 90 + 40 = 130 planes, and the count has to come out as 100.
  TeardownGraphics();
  PlaneTableSettings s;
  s.windowWidth = 32, s.windowHeight = 32;
  s.maxPlane = 90, s.maxFlipPlane = 40, s.largePlane = 95;
  ASSERT_EQ(InitGraphics(s), 1);
  EXPECT_EQ(PlaneNumberCount(), 100);  // MaxPlane + MaxFlipPlane never pass the name table
  EXPECT_LE(GraphicsSettings().largePlane, 87);
}

// The copy is checked against a per-pixel model of what each mode must do.
struct CopyCase {
  const char* what;
  int dx, dy, w, h, sx, sy, mode;
  // 0 when clipping leaves nothing to draw. The model below then expects the whole destination to
  // be unchanged.
  int expectResult;
};

TEST_F(PlaneTest, CopyClipsAndAppliesModes) {
  // Clipping must not shift the picture. With dx = -5 and sx = 10, destination column 0 is offset
  // 5 of the request and reads source column 15. In the mirrored case with sx = 58 and w = 12,
  // offset i reads column 69 - i, so the source columns past the plane's edge belong to the left
  // of the rectangle, not to its right.
  const CopyCase cases[] = {
      {"plain", 3, 4, 10, 7, 2, 5, 0, 1},
      {"dx = -5 draws 5 columns from sx + 5", -5, 0, 10, 4, 10, 0, 0, 1},
      {"dy negative", 0, -3, 4, 5, 0, 7, 0, 1},
      {"right and bottom edges", 60, 44, 10, 10, 0, 0, 0, 1},
      {"dx at the width draws nothing", kW, 0, 4, 4, 0, 0, 0, 0},
      {"width clipped to nothing", -4, 0, 4, 4, 0, 0, 0, 0},
      {"zero height", 0, 0, 4, 0, 0, 0, 0, 0},
      {"source beyond its plane is clipped", 0, 0, 20, 20, 56, 40, 0, 1},
      {"source left of its plane is clipped", 0, 0, 8, 8, -3, -2, 0, 1},
      {"mirror", 5, 5, 9, 6, 1, 1, kCopyMirror, 1},
      {"flip", 5, 5, 9, 6, 1, 1, kCopyFlipV, 1},
      {"flip and mirror", 5, 5, 9, 6, 1, 1, kCopyFlipV | kCopyMirror, 1},
      {"keyed", 0, 0, kW, kH, 0, 0, kCopyKeyed, 1},
      {"keyed, flipped, mirrored", 2, 3, 17, 9, 4, 2, kCopyKeyed | kCopyFlipV | kCopyMirror, 1},
      {"flip with clipped source", 0, 0, 12, 12, 58, 40, kCopyFlipV | kCopyMirror, 1},
      {"whole plane", 0, 0, kW, kH, 0, 0, 0, 1},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.what);
    Plane& src = P(2);
    Plane& dst = P(3);
    PaintRandom(src, 1);
    src.MaskFlg = kMaskOn;
    dst.MaskFlg = kMaskOn;
    // Some pure key pixels and near-key pixels in the source.
    for (int i = 0; i < 40; ++i) {
      // The near-key colour differs from the key by one step of green, so a keyed copy that
      // compared with a tolerance would fail. At i = 0 both writes land on (0, 0), where the
      // near-key pixel wins.
      SetPixel(src, (i * 7) % kW, (i * 5) % kH, {0, 255, 0});
      SetPixel(src, (i * 11) % kW, (i * 3) % kH, {0, 254, 0});
    }
    // The colour holds the coordinates, so a pixel written to the wrong place or wrongly left
    // alone shows up. The constant mask 33 marks mask bytes that were not touched.
    Paint(dst, [](int x, int y) { return std::array<int, 4>{x, y, 7, 33}; });
    // The old contents are saved as raw bytes because the copy overwrites the plane itself. Rows
    // are stored from the bottom up without padding, so pixel (x, y) is found at (kH - 1 - y) * kW
    // + x in the lookups below.
    std::vector<std::uint8_t> beforeColour(dst.ColorBits, dst.ColorBits + kW * kH * 3);
    std::vector<std::uint8_t> beforeMask(dst.MaskBits, dst.MaskBits + kW * kH);
    ASSERT_EQ(CopyPlaneRect(dst, c.dx, c.dy, c.w, c.h, src, c.sx, c.sy, c.mode), c.expectResult);

    const bool mirror = c.mode & kCopyMirror, flip = c.mode & kCopyFlipV, keyed = c.mode & kCopyKeyed;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Destination (x, y) is at offset (i, j) of the requested rectangle.
        const int i = x - c.dx, j = y - c.dy;
        const bool inside = c.expectResult && i >= 0 && j >= 0 && i < c.w && j < c.h;
        // Mirroring turns the requested rectangle, not the part left after clipping. In the
        // "mirror" case, with dx = 5, w = 9 and sx = 1, column 5 reads source column 9 and column
        // 13 reads column 1.
        const int sxp = c.sx + (mirror ? c.w - 1 - i : i);
        const int syp = c.sy + (flip ? c.h - 1 - j : j);
        const bool sourceOk = sxp >= 0 && syp >= 0 && sxp < kW && syp < kH;
        const Bgr old = {beforeColour[((kH - 1 - y) * kW + x) * 3], beforeColour[((kH - 1 - y) * kW + x) * 3 + 1],
                         beforeColour[((kH - 1 - y) * kW + x) * 3 + 2]};
        const int oldMask = beforeMask[(kH - 1 - y) * kW + x];
        // A pixel whose source lies outside the source plane keeps its old colour and mask; it is
        // not filled with black or with the nearest edge pixel.
        if (!inside || !sourceOk) {
          ASSERT_EQ(PixelOf(dst, x, y), old) << x << "," << y;
          ASSERT_EQ(MaskOf(dst, x, y), oldMask) << x << "," << y;
          continue;
        }
        const Bgr s = PixelOf(src, sxp, syp);
        const bool isKey = s == Bgr{0, 255, 0};
        // The key holds back only the colour. The next check makes no exception for key pixels, so
        // their mask byte is copied even where the old colour stays.
        ASSERT_EQ(PixelOf(dst, x, y), keyed && isKey ? old : s) << x << "," << y;
        ASSERT_EQ(MaskOf(dst, x, y), MaskOf(src, sxp, syp)) << x << "," << y;
      }
  }
}

TEST_F(PlaneTest, MaskModes) {
  Plane& src = P(2);
  Plane& dst = P(3);
  PaintRandom(src, 2);
  // Colour 9 and mask 77 mark what a mode left alone. Each copy below works on its own area of the
  // plane, so no step sees the result of an earlier one; a new step needs a free area too.
  Paint(dst, [](int, int) { return std::array<int, 4>{9, 9, 9, 77}; });
  src.MaskFlg = kMaskOn;
  dst.MaskFlg = kMaskOn;

  // 0x20: only the mask.
  ASSERT_EQ(CopyPlaneRect(dst, 0, 0, 8, 8, src, 0, 0, kCopyMaskOnly), 1);
  EXPECT_EQ(PixelOf(dst, 3, 3), (Bgr{9, 9, 9}));
  EXPECT_EQ(MaskOf(dst, 3, 3), MaskOf(src, 3, 3));
  // 0x10: colour without the mask.
  ASSERT_EQ(CopyPlaneRect(dst, 10, 10, 4, 4, src, 10, 10, kCopyNoMask), 1);
  EXPECT_EQ(PixelOf(dst, 11, 11), PixelOf(src, 11, 11));
  EXPECT_EQ(MaskOf(dst, 11, 11), 77);
  // 0x40: clear the mask only; 0x80: clear both.
  ASSERT_EQ(CopyPlaneRect(dst, 20, 20, 4, 4, src, 0, 0, kCopyClearMask), 1);
  EXPECT_EQ(MaskOf(dst, 21, 21), 0);
  EXPECT_EQ(PixelOf(dst, 21, 21), (Bgr{9, 9, 9}));
  ASSERT_EQ(CopyPlaneRect(dst, 30, 30, 4, 4, src, 0, 0, kCopyClear), 1);
  EXPECT_EQ(PixelOf(dst, 31, 31), (Bgr{0, 0, 0}));
  EXPECT_EQ(MaskOf(dst, 31, 31), 0);
  // 0x08: the colour key.
  ASSERT_EQ(CopyPlaneRect(dst, 40, 40, 4, 4, src, 0, 0, kCopyFillKey), 1);
  EXPECT_EQ(PixelOf(dst, 43, 43), (Bgr{0, 255, 0}));
  // With MaskFlg 0 on the destination, clears leave its mask alone.
  dst.MaskFlg = kMaskOff;
  // The mask buffer still exists here; the flag alone has to protect it, so 77 survives a mode
  // that otherwise clears colour and mask.
  ASSERT_EQ(CopyPlaneRect(dst, 50, 0, 4, 4, src, 0, 0, kCopyClear), 1);
  EXPECT_EQ(MaskOf(dst, 51, 1), 77);
  // A source with MaskFlg 0 leaves the destination's mask unchanged.
  dst.MaskFlg = kMaskOn;
  src.MaskFlg = kMaskOff;
  ASSERT_EQ(CopyPlaneRect(dst, 0, 40, 8, 8, src, 0, 0, 0), 1);
  EXPECT_EQ(MaskOf(dst, 1, 41), 77);
  EXPECT_EQ(PixelOf(dst, 1, 41), PixelOf(src, 1, 1));
}

TEST_F(PlaneTest, ScreenPlaneNeverGetsAMask) {
  Plane& src = P(2);
  PaintRandom(src, 3);
  src.MaskFlg = kMaskOn;
  // This copies the record, not the pixels: its MaskBits is still null while its flag says there
  // is a mask. A copy that trusted the flag alone would write through the null pointer.
  Plane snapshot = ScreenPlane();
  snapshot.MaskFlg = kMaskOn;  // even a record that claims a mask
  for (int mode : {0, kCopyMaskOnly, kCopyClear, kCopyClearMask})
    CopyPlaneRect(snapshot, 0, 0, kW, kH, src, 0, 0, mode);
  EXPECT_EQ(ScreenPlane().MaskFlg, kMaskNone);
  EXPECT_EQ(ScreenPlane().MaskBits, nullptr);
  EXPECT_EQ(SetPlaneMask(0, 1), 0);
  EXPECT_EQ(ScreenPlane().MaskFlg, kMaskNone);
}

TEST_F(PlaneTest, StoppedGraphicsDrawNothing) {
  // While the query answers true, a copy is refused with 0 and the suspend count goes up by one.
  // The query is global state, so it has to be removed before the copy that is expected to
  // succeed.
  SetStopRequestQuery([] { return true; });
  const int before = PresentSuspendCount();
  EXPECT_EQ(CopyPlaneRect(P(3), 0, 0, 4, 4, P(2), 0, 0, 0), 0);
  EXPECT_EQ(PresentSuspendCount(), before + 1);
  SetStopRequestQuery(nullptr);
  EXPECT_EQ(CopyPlaneRect(P(3), 0, 0, 4, 4, P(2), 0, 0, 0), 1);
  // The record is taken by value before the teardown, so that there is still a plane to pass
  // afterwards. The blend has to give up because graphics are stopped, whatever the record holds.
  Plane copy = P(3);
  TeardownGraphics();
  EXPECT_TRUE(GraphicsStopped());
  EXPECT_EQ(BlendPlaneRect(copy, 0, 0, 4, 4, copy, 0, 0, 255), 0);
  ASSERT_EQ(InitGraphics(GraphicsSettings()), 1);
}

TEST_F(PlaneTest, BrightnessCopy) {
  Plane& src = P(2);
  Plane& dst = P(3);
  PaintRandom(src, 4);
  src.MaskFlg = dst.MaskFlg = kMaskOn;
  Paint(dst, [](int, int) { return std::array<int, 4>{1, 2, 3, 4}; });
  struct {
    int level;
    // The result saturates instead of wrapping: 300 turns every channel to 255, -255 turns every
    // channel to 0, and 40 takes 230 to 255.
    int expect(int s) const { return level > 0 ? std::min(255, s + level) : std::max(0, s + level); }
  } levels[] = {{300}, {-255}, {40}, {-17}};
  for (auto l : levels) {
    // Even levels run with the vector paths and odd ones without: 300 and 40 with them, -255 and
    // -17 without. The last level leaves them off for the level 0 copy after the loop.
    SetVectorPathsEnabled(l.level % 2 == 0);
    // One rectangle serves both planes: x, y, width and height are 3, 2, 37 and 11, so columns 3
    // to 39 and rows 2 to 12 change. A row of 37 * 3 = 111 bytes does not divide into 16-byte
    // blocks, so the leftover bytes are checked too.
    ASSERT_EQ(CopyPlaneRectBright(dst, src, 3, 2, 37, 11, l.level), 1);
    for (int y = 2; y < 13; ++y)
      for (int x = 3; x < 40; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(PixelOf(dst, x, y)[c], std::clamp(l.expect(PixelOf(src, x, y)[c]), 0, 255));
    EXPECT_EQ(MaskOf(dst, 5, 5), 4);  // brightness leaves the mask
  }
  ASSERT_EQ(CopyPlaneRectBright(dst, src, 0, 0, 8, 8, 0), 1);  // level 0 copies the mask too
  EXPECT_EQ(MaskOf(dst, 5, 5), MaskOf(src, 5, 5));
}

TEST_F(PlaneTest, MaskReads) {
  Plane& p = P(2);
  Paint(p, [](int x, int y) { return std::array<int, 4>{0, 0, 0, (x + y * 3) & 255}; });
  EXPECT_EQ(GetPlaneMaskAt(p, 5, 7), 26);
  // A position outside the plane reads as 254, and so does a plane that has no mask.
  EXPECT_EQ(GetPlaneMaskAt(p, kW, 0), 254);
  EXPECT_EQ(GetPlaneMaskAt(p, 0, kH), 254);
  EXPECT_EQ(GetPlaneMaskAt(p, -1, 0), 254);
  EXPECT_EQ(GetPlaneMaskAt(ScreenPlane(), 1, 1), 254);

  // A 10 x 6 map at (20, 10): byte (col, row from bottom) = row * 10 + col.
  std::uint8_t map[60];
  // Values start at 1, so no cell holds 0 and a result of 0 can only mean a miss.
  for (int i = 0; i < 60; ++i) map[i] = static_cast<std::uint8_t>(i + 1);
  struct {
    int cx, cy, expect;
  } hits[] = {
      {20, 12, 0},                         // on the left edge
      {22, 10, 0},                         // on the top edge
      {30, 12, 0},                         // on the right edge
      {22, 16, 0},                         // on the bottom edge
      {21, 11, (6 + 10 - 11 - 1) * 10 + 1 + 1},  // top-left inner pixel: row 4 from the bottom
      {29, 15, 0 * 10 + 9 + 1},            // bottom-right inner pixel
  };
  // Hits need 20 < cx < 30 and 10 < cy < 16, so column 0 and the top row of the map are never
  // reported. Cursor (21, 11) is column 1, row 4 from the bottom: index 41, value 42. Cursor (29,
  // 15) is column 9 of the bottom row: value 10.
  for (auto h : hits) EXPECT_EQ(GetMaskUnderCursor(map, h.cx, h.cy, 20, 10, 10, 6), h.expect) << h.cx << "," << h.cy;
  EXPECT_EQ(GetMaskUnderCursor(nullptr, 21, 11, 20, 10, 10, 6), 0);
}

TEST_F(PlaneTest, ResetKeepsColourAndRestoresSizeOnComposition) {
  Plane& p = P(4);
  Paint(p, [](int x, int) { return std::array<int, 4>{x, 1, 2, 200}; });
  // Painting comes before this, at full size, so the mask checks after the reset cover the whole
  // buffer and not just the 16 x 16 part.
  SetLogicalSize(&p, 16, 16);
  std::strcpy(PlaneName(4), "bg01");
  ASSERT_EQ(ResetPlane(4), 1);
  EXPECT_EQ(PlaneName(4)[0], '\0');
  EXPECT_EQ(p.MaskBits[0], 0);
  EXPECT_EQ(p.MaskBits[kW * kH - 1], 0);
  EXPECT_EQ(p.ColorBits[0], 0);  // the colour of (0, bottom) stays as painted
  // Blue was painted as x, so the 1 here, at x = 1, is what proves that the colour was kept; the 0
  // before it would also pass on a cleared plane.
  EXPECT_EQ(p.ColorBits[3], 1);
  EXPECT_EQ(p.LogicalWidth(), 16);
  // ResetPlane leaves the logical size at 16; only this composition with reset brings back the
  // full size.
  ASSERT_EQ(RenderLayers(FramePlane(), 1), 1);
  EXPECT_EQ(p.LogicalWidth(), kW);
  EXPECT_EQ(p.MaskHeader.biHeight, kH);
  EXPECT_EQ(p.ResizeFlg, 0);
}

TEST_F(PlaneTest, EngineResetClearsMasksNamesAndTables) {
  FillMaskRows(P(5), 0, 0, kW, kH, 9);
  std::strcpy(PlaneName(5), "bg");
  std::strcpy(WndPlaneName(2), "win");
  LayerTables().pending[3].kind = kLayerAlpha;
  LayerTables().cacheRect[2] = 5;
  Paint(P(5), [](int, int) { return std::array<int, 4>{1, 2, 3, 9}; });
  // Masks, both sets of names and the layer tables go back to their initial state, while the
  // colour of the planes stays.
  ResetPlanesAndLayers();
  EXPECT_EQ(MaskOf(P(5), 7, 7), 0);
  EXPECT_EQ(PixelOf(P(5), 7, 7), (Bgr{1, 2, 3}));
  EXPECT_STREQ(PlaneName(5), "");
  EXPECT_STREQ(WndPlaneName(2), "");
  EXPECT_EQ(LayerTables().pending[3].kind, kLayerOff);
  EXPECT_EQ(LayerTables().cacheRect[2], kW);
}

TEST(BlockHelpers, NullPointersTouchNothing) {
  std::uint8_t a[40] = {}, b[40];
  // Every third byte, from index 0, is zero and the others hold their index, so zero and non-zero
  // bytes mix within any block a helper may process at once.
  for (int i = 0; i < 40; ++i) b[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : i);
  EXPECT_EQ(CopyBytes(nullptr, b, 4), 0);
  EXPECT_EQ(StreamCopyBytes(a, nullptr, 4), 0);
  EXPECT_EQ(ZeroBytes(nullptr, 4), 0);
  EXPECT_EQ(CopyNonZeroBytes(nullptr, b, 4), 0);
  EXPECT_EQ(FillWhereNonZero(a, nullptr, 1, 4), 0);
  std::memset(a, 0xEE, sizeof a);
  ASSERT_EQ(CopyNonZeroBytes(a, b, 40), 1);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(a[i], i % 3 == 0 ? 0xEE : i);
  // This works on the result of the copy before it: the copied bytes become 9, and the 0xEE bytes,
  // where b is zero, have to survive a second time.
  ASSERT_EQ(FillWhereNonZero(a, b, 9, 40), 1);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(a[i], i % 3 == 0 ? 0xEE : 9);
}

}  // namespace
}  // namespace orvik::test
