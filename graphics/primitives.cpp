// The drawing primitives: blends through masks, keyed and region copies,
// cross-fades, fills, scaled and rotated drawing, lines, thumbnails,
// brightness, motion helpers and the screen effects.
//
// Every member clips what it writes to the destination's logical size and
// what it reads to the source's, including the members whose callers were
// once trusted to pass rectangles inside both planes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/internal.h"
#include "platform/clock.h"

namespace orvik {
namespace {

using gfx::Rect;

// Draws onto planes: blends, keyed and region copies, fills, scaling, rotation and screen effects,
// plus plain arithmetic for motion paths. The plane members refuse work while graphics is stopped,
// hold the layer lock, clip, and then run a kernel over whole rows or handle pixels through
// BlendPixel. When source and destination may share a buffer, LinesIndependent tells ForEachLine
// whether the order of lines matters. BuildBlendTables must have filled the two lookup tables
// before anything blends or blurs; InitGraphics does that. DrawScreenEffect sits on top and maps
// an effect record to one of the members.
std::uint8_t g_blend[256 * 256];
// One entry more than the 3 x 3 sums reach (9 x 255 = 2295).
constexpr int kNinthEntries = 2296;
std::uint8_t g_ninth[kNinthEntries];

// Mask row of a source: its own bytes while the mask is in use, else opaque.
const std::uint8_t* SourceMaskRow(const Plane& src, int storageRow, int x, int n, std::vector<std::uint8_t>* opaque) {
  if (src.MaskFlg == kMaskOn && gfx::MaskMatches(src)) return gfx::MaskRow(src, storageRow) + x;
  // The vector only grows and holds nothing but 255, so it can be reused from line to line and
  // from call to call without being refilled.
  if (static_cast<int>(opaque->size()) < n) opaque->assign(n, 255);
  return opaque->data();
}

// Takes a line counted from the top and returns its address in bottom-up storage. It checks
// nothing, so coordinates must already be clipped.
inline std::uint8_t* Px(const Plane& p, int line, int x) {
  return gfx::ColorRow(p, gfx::StorageRow(p.LogicalHeight(), line)) + x * 3;
}
inline std::uint8_t* Mk(const Plane& p, int line, int x) {
  return gfx::MaskRow(p, gfx::StorageRow(p.LogicalHeight(), line)) + x;
}

// Both products are cut to whole numbers before adding, so the sum cannot pass 255. With s = 200,
// d = 100 and a = 128, this gives 100 + 49 = 149. The early return for 255 gives the same result
// as the table would, without the lookups.
void BlendPixel(std::uint8_t* d, const std::uint8_t* s, int a) {
  if (a == 255) {
    d[0] = s[0], d[1] = s[1], d[2] = s[2];
    return;
  }
  const std::uint8_t* t = g_blend;
  for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(t[s[c] * 256 + a] + t[d[c] * 256 + 255 - a]);
}

// Prepares a clipped pair of colour rectangles; false when nothing is drawn.
bool Begin(const Plane& dst, const Plane& src, Rect* r) {
  return gfx::ColorUsable(dst) && gfx::ColorUsable(src) && gfx::ClipBoth(dst, src, r);
}

// Window clipping of the scaled and rotated members: a pixel is drawn only
// inside both the window and the destination's logical size.
struct Bounds {
  int w, h;
};
Bounds WindowBounds(const Plane& dst) {
  const auto& s = GraphicsSettings();
  return {std::min(s.windowWidth, dst.LogicalWidth()), std::min(s.windowHeight, dst.LogicalHeight())};
}

// Fixed point with ten fraction bits, cut toward zero: 45 degrees gives 724 and 0 degrees gives
// 1024.
int FixedCos(int degrees) { return static_cast<int>(std::cos(degrees * 3.141592654 / 180) * 1024); }
int FixedSin(int degrees) { return static_cast<int>(std::sin(degrees * 3.141592654 / 180) * 1024); }

// kBlend weighs by mask and alpha, kGreenKey draws where the source's green byte is not zero, and
// kOpaque writes each sampled pixel.
enum class Sampled { kBlend, kGreenKey, kOpaque };

// The walk shared by BlendScaled, GreenKeyScaled and ScaledCopy.
int ScaledWalk(Plane dst, int dx, int dy, int dw, int dh, Plane src, int sx, int sy, int sw, int sh, int alpha,
               Sampled how) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  if (!gfx::ColorUsable(dst) || !gfx::ColorUsable(src) || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 0;
  const Bounds b = WindowBounds(dst);
  const int DH = dst.LogicalHeight(), SW = src.LogicalWidth(), SH = src.LogicalHeight();
  const bool useMask = how == Sampled::kBlend && src.MaskFlg == kMaskOn && gfx::MaskMatches(src);
  // Source pixels per destination pixel in 1/1024 units. Stretching 320 to 640 gives 512, so
  // column 3 reads source column 1536 >> 10 = 1. The widening keeps the product from overflowing.
  const std::int64_t stepX = static_cast<std::int64_t>(sw) * 1024 / dw;
  const std::int64_t stepY = static_cast<std::int64_t>(sh) * 1024 / dh;
  using I64 = std::int64_t;
  const I64 srcBottom = I64{SH} - sy - sh;  // storage row of the source rectangle's bottom line
  // Rows are walked in storage order from the bottom line, so rounding of the vertical scale
  // builds up from the bottom edge.
  const I64 dstBottom = I64{DH} - dy - dh;
  int drew = 0;
  // Walk only the part of the rectangle inside the window and the plane, so a
  // huge rectangle from a damaged record costs nothing.
  const I64 jFrom = std::max<I64>(0, DH - b.h - dstBottom), jTo = std::min<I64>(dh, DH - dstBottom);
  // The index stays relative to the unclipped rectangle, so clipping does not shift the sampling.
  // With dx = -10, dw = 700 and a width limit of 640, i runs from 10 up to but not including 650.
  const I64 iFrom = std::max<I64>(0, -I64{dx}), iTo = std::min<I64>(dw, I64{b.w} - dx);
  for (I64 j = jFrom; j < jTo; ++j) {
    const int drow = static_cast<int>(dstBottom + j);
    const I64 srow = srcBottom + ((j * stepY) >> 10);
    // Parts of the source rectangle that lie off the plane are passed over, and the destination
    // there keeps its pixels.
    if (srow < 0 || srow >= SH) continue;
    std::uint8_t* drowp = gfx::ColorRow(dst, drow);
    const std::uint8_t* srowp = gfx::ColorRow(src, static_cast<int>(srow));
    const std::uint8_t* mrowp = useMask ? gfx::MaskRow(src, static_cast<int>(srow)) : nullptr;
    for (I64 i = iFrom; i < iTo; ++i) {
      const I64 x = dx + i;
      const I64 sc = sx + ((i * stepX) >> 10);
      if (sc < 0 || sc >= SW) continue;
      const std::uint8_t* s = srowp + sc * 3;
      std::uint8_t* d = drowp + x * 3;
      if (how == Sampled::kBlend) {
        const int a = EffectiveWeight(mrowp ? mrowp[sc] : 255, alpha);
        if (a) BlendPixel(d, s, a);
      } else if (how == Sampled::kGreenKey) {
        if (s[1]) d[0] = s[0], d[1] = s[1], d[2] = s[2];
      } else {
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
      }
    }
    // Set as soon as one row lies in both planes, even if its pixels all turn out transparent.
    drew = 1;
  }
  return drew;
}

// The walk shared by the rotated members. With `offset`, the sample is moved
// by the source point and bounded by the source plane (the background form).
int RotatedWalk(Plane dst, int dx, int dy, int dw, int dh, Plane src, int sx, int sy, int cx, int cy, int degrees,
                int alpha, Sampled how, bool offset) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  if (!gfx::ColorUsable(dst) || !gfx::ColorUsable(src) || dw <= 0 || dh <= 0) return 0;
  const Bounds b = WindowBounds(dst);
  const int DH = dst.LogicalHeight(), SW = src.LogicalWidth(), SH = src.LogicalHeight();
  const bool useMask = how == Sampled::kBlend && src.MaskFlg == kMaskOn && gfx::MaskMatches(src);
  using I64 = std::int64_t;
  const I64 C = FixedCos(degrees), S = FixedSin(degrees);
  // Storage row of the rectangle's bottom line; cy is therefore counted upwards from the bottom
  // edge.
  const I64 r0 = I64{DH} - dy - dh;
  // Without offset the sample must stay inside the rectangle's own size, so a turned sprite does
  // not pick up neighbouring pictures. The background form may sample anywhere on the source
  // plane.
  const I64 limitW = offset ? SW : std::min(dw, SW);
  const I64 limitH = offset ? SH : std::min(dh, SH);
  const I64 baseX = offset ? I64{sx} + cx : cx;
  // The bottom storage row of a source area dh lines high starting at line sy, moved up by the
  // centre.
  const I64 baseY = offset ? I64{SH} - sy - dh + cy : cy;
  // DH - b.h is never negative, so this also keeps the row from falling below 0.
  for (I64 r = std::max<I64>(r0, DH - b.h); r < r0 + dh && r < DH; ++r) {
    const I64 ddy = r - r0 - cy;
    std::uint8_t* drowp = gfx::ColorRow(dst, static_cast<int>(r));
    for (I64 x = std::max<I64>(dx, 0); x < I64{dx} + dw && x < b.w; ++x) {
      const I64 ddx = x - dx - cx;
      // Runs backwards, from each destination pixel to its source, so the turned picture has no
      // holes. At 90 degrees C is 0 and S is 1024: a pixel 10 to the right of the centre gives v =
      // 10240 and reads 10 rows above the centre.
      const std::int64_t u = ddx * C - ddy * S, v = ddx * S + ddy * C;
      // The shift rounds down for negative values too, so offsets just left of the centre go to -1
      // and do not share sample 0 with those just right of it.
      const std::int64_t sc = baseX + (u >> 10), sr = baseY + (v >> 10);
      if (sc < 0 || sr < 0 || sc >= limitW || sr >= limitH) continue;
      const std::uint8_t* s = gfx::ColorRow(src, static_cast<int>(sr)) + sc * 3;
      std::uint8_t* d = drowp + x * 3;
      if (how == Sampled::kBlend) {
        const int a = EffectiveWeight(useMask ? gfx::MaskRow(src, static_cast<int>(sr))[sc] : 255, alpha);
        if (a) BlendPixel(d, s, a);
      } else if (how == Sampled::kGreenKey) {
        if (s[1]) d[0] = s[0], d[1] = s[1], d[2] = s[2];
      } else {
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
      }
    }
  }
  // Reports success even if no sample fell inside the source, unlike ScaledWalk.
  return 1;
}

}  // namespace

// Entry v * 256 + a holds v * a / 255 cut to a whole number, so weight 255 returns v itself and
// weight 0 returns 0. The second table divides the sum of nine bytes, with 2295 giving 255.
void BuildBlendTables() {
  for (int v = 0; v < 256; ++v)
    for (int a = 0; a < 256; ++a) g_blend[v * 256 + a] = static_cast<std::uint8_t>(std::min(255, v * a / 255));
  for (int j = 0; j < kNinthEntries; ++j) g_ninth[j] = static_cast<std::uint8_t>(j / 9);
}

const std::uint8_t* BlendTable() { return g_blend; }
const std::uint8_t* NinthTable() { return g_ninth; }

// --- Rectangle members ---------------------------------------------------------------

int BlendPlaneRect(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy, int alpha) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  Rect r{dx, dy, w, h, sx, sy};
  if (!Begin(dst, src, &r)) return 0;
  alpha = std::clamp(alpha, 0, 255);
  // Tested after clipping, so an invisible blend of a valid rectangle returns 1 while a rectangle
  // off the plane returns 0.
  if (alpha == 0) return 1;
  const auto& k = gfx::Kernels();
  // One vector per thread, so no thread grows a buffer that another is reading.
  static thread_local std::vector<std::uint8_t> opaque;
  // Drawing a plane onto itself can overwrite lines that are still to be read; the flag tells the
  // walk whether the lines may run in any order.
  gfx::ForEachLine(r.h, gfx::LinesIndependent(dst, src, &Plane::ColorBits, r.dy, r.sy), [&](int i) {
    const int srow = gfx::StorageRow(src.LogicalHeight(), r.sy + i);
    const std::uint8_t* m = SourceMaskRow(src, srow, r.sx, r.w, &opaque);
    k.blend(Px(dst, r.dy + i, r.dx), gfx::ColorRow(src, srow) + r.sx * 3, m, r.w, alpha);
  });
  return 1;
}

// Builds up a picture from several parts, writing colour and mask together. The first part to
// reach a pixel is copied at full strength, and later ones are blended by their own mask value.
int AccumulatePlaneRect(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  Rect r{dx, dy, w, h, sx, sy};
  if (!Begin(dst, src, &r) || !gfx::MaskMatches(dst) || !gfx::MaskMatches(src)) return 0;
  for (int i = 0; i < r.h; ++i) {
    std::uint8_t* d = Px(dst, r.dy + i, r.dx);
    std::uint8_t* dm = Mk(dst, r.dy + i, r.dx);
    const std::uint8_t* s = Px(src, r.sy + i, r.sx);
    const std::uint8_t* sm = Mk(src, r.sy + i, r.sx);
    for (int x = 0; x < r.w; ++x) {
      const int m = sm[x];
      // Must read dm[x] before the next statement changes it. With dm = 0 and m = 100, the colour
      // is copied and the mask becomes 100; a following m = 200 blends at 200 and the mask stops
      // at 255.
      if (m != 0) BlendPixel(d + 3 * x, s + 3 * x, (m != 255 && dm[x] != 0) ? m : 255);
      dm[x] = static_cast<std::uint8_t>(std::min(255, dm[x] + m));
    }
  }
  return 1;
}

// The kernel is given a count of bytes, not pixels, so zero is tested for each colour byte: a
// source pixel of 0, 0, 200 replaces the third byte and keeps the other two.
int ZeroKeyCopy(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  Rect r{dx, dy, w, h, sx, sy};
  if (!Begin(dst, src, &r)) return 0;
  const auto& k = gfx::Kernels();
  if (r.dx == 0 && r.sx == 0 && r.w == dst.LogicalWidth() && r.w == src.LogicalWidth() && r.dy == 0 && r.sy == 0 &&
      r.h == dst.LogicalHeight() && r.h == src.LogicalHeight()) {
    k.copyNonZero(dst.ColorBits, src.ColorBits, r.w * r.h * 3);  // one run over the whole plane
    return 1;
  }
  gfx::ForEachLine(r.h, gfx::LinesIndependent(dst, src, &Plane::ColorBits, r.dy, r.sy),
                   [&](int i) { k.copyNonZero(Px(dst, r.dy + i, r.dx), Px(src, r.sy + i, r.sx), r.w * 3); });
  return 1;
}

namespace {
// The mask-to-mask members share their walk.
template <typename RowOp>
int MaskWalk(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy, RowOp op) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  Rect r{dx, dy, w, h, sx, sy};
  // Requires masks on both sides but does not check for usable colour, since only mask bytes are
  // touched.
  if (!gfx::MaskMatches(dst) || !gfx::MaskMatches(src)) return 0;
  if (!gfx::ClipBoth(dst, src, &r)) return 0;
  // Names MaskBits and not ColorBits, so the overlap test looks at the buffers that are written
  // here.
  gfx::ForEachLine(r.h, gfx::LinesIndependent(dst, src, &Plane::MaskBits, r.dy, r.sy),
                   [&](int i) { op(Mk(dst, r.dy + i, r.dx), Mk(src, r.sy + i, r.sx), r.w); });
  return 1;
}
}  // namespace

int FillMaskWhere(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy, int value) {
  const auto& k = gfx::Kernels();
  // Only the low byte of the value is used, so 256 writes 0 and -1 writes 255.
  return MaskWalk(dst, dx, dy, w, h, src, sx, sy,
                  [&](std::uint8_t* d, const std::uint8_t* s, int n) { k.fillWhere(d, s, value & 255, n); });
}

int MaskAdd(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy) {
  const auto& k = gfx::Kernels();
  return MaskWalk(dst, dx, dy, w, h, src, sx, sy,
                  [&](std::uint8_t* d, const std::uint8_t* s, int n) { k.addSaturate(d, s, n); });
}

int MaskCopyNonZero(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy) {
  const auto& k = gfx::Kernels();
  return MaskWalk(dst, dx, dy, w, h, src, sx, sy,
                  [&](std::uint8_t* d, const std::uint8_t* s, int n) { k.copyNonZero(d, s, n); });
}

int InvertRect(Plane dst, int x, int y, int w, int h) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  // There is no source; clipping shifts the zero source point and nobody reads it.
  Rect r{x, y, w, h, 0, 0};
  if (!gfx::ColorUsable(dst) || !gfx::ClipToDestination(dst.LogicalWidth(), dst.LogicalHeight(), &r)) return 0;
  const auto& k = gfx::Kernels();
  // A line depends on nothing but itself, so any order will do.
  gfx::ForEachLine(r.h, true, [&](int i) { k.invert(Px(dst, r.dy + i, r.dx), r.w * 3); });
  return 1;
}

namespace {
// Region members: the region map is read at the destination position.
bool RegionClip(const Plane& dst, const Plane* src, const Plane& region, Rect* r) {
  // Colour is demanded even of RegionClearMask, which goes on to write mask bytes only.
  if (!gfx::ColorUsable(dst) || !gfx::MaskMatches(region)) return false;
  if (!gfx::ClipToDestination(dst.LogicalWidth(), dst.LogicalHeight(), r)) return false;
  // Keep the destination inside the region map as well.
  Rect q{r->dx, r->dy, r->w, r->h, r->dx, r->dy};
  if (!gfx::ClipToDestination(region.LogicalWidth(), region.LogicalHeight(), &q)) return false;
  // The destination point is already non-negative, so this second clip can cut only the right and
  // bottom, and the sizes are all that must be carried back.
  r->w = q.w, r->h = q.h;
  // Comes last because it can move the destination point; it only shrinks the rectangle, so the
  // region map still covers it.
  if (src && !gfx::ClipToSource(src->LogicalWidth(), src->LogicalHeight(), r)) return false;
  return true;
}
}  // namespace

// Draws the pixels whose region byte equals code; a code outside 0 to 255 matches nothing. The
// source mask goes along when it is switched on and both masks fit.
int RegionCopy(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy, Plane region, int code) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  gfx::GuardScreenPlane(&dst);
  Rect r{dx, dy, w, h, sx, sy};
  if (!gfx::ColorUsable(src) || !RegionClip(dst, &src, region, &r)) return 0;
  const bool maskToo = src.MaskFlg == kMaskOn && gfx::MaskMatches(src) && gfx::MaskMatches(dst);
  for (int i = 0; i < r.h; ++i) {
    const std::uint8_t* rm = Mk(region, r.dy + i, r.dx);
    std::uint8_t* d = Px(dst, r.dy + i, r.dx);
    const std::uint8_t* s = Px(src, r.sy + i, r.sx);
    for (int x = 0; x < r.w; ++x) {
      if (rm[x] != code) continue;
      std::memcpy(d + 3 * x, s + 3 * x, 3);
      if (maskToo) *Mk(dst, r.dy + i, r.dx + x) = *Mk(src, r.sy + i, r.sx + x);
    }
  }
  return 1;
}

// Colour stays as it is. The region map is read at the same position as the mask being cleared.
int RegionClearMask(Plane dst, int dx, int dy, int w, int h, Plane region, int code) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  Rect r{dx, dy, w, h, dx, dy};
  if (!gfx::MaskMatches(dst) || !RegionClip(dst, nullptr, region, &r)) return 0;
  for (int i = 0; i < r.h; ++i) {
    const std::uint8_t* rm = Mk(region, r.dy + i, r.dx);
    std::uint8_t* dm = Mk(dst, r.dy + i, r.dx);
    for (int x = 0; x < r.w; ++x)
      if (rm[x] == code) dm[x] = 0;
  }
  return 1;
}

int RegionBlend(Plane dst, int dx, int dy, int w, int h, Plane src, int sx, int sy, Plane region, int code,
                int alpha) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  Rect r{dx, dy, w, h, sx, sy};
  if (!gfx::ColorUsable(src) || !RegionClip(dst, &src, region, &r)) return 0;
  alpha = std::clamp(alpha, 0, 255);
  // A source whose mask is off is blended as fully opaque, so alpha alone sets the strength. The
  // destination's mask is not updated, unlike in RegionCopy.
  const bool useMask = src.MaskFlg == kMaskOn && gfx::MaskMatches(src);
  for (int i = 0; i < r.h; ++i) {
    const std::uint8_t* rm = Mk(region, r.dy + i, r.dx);
    std::uint8_t* d = Px(dst, r.dy + i, r.dx);
    const std::uint8_t* s = Px(src, r.sy + i, r.sx);
    for (int x = 0; x < r.w; ++x) {
      if (rm[x] != code) continue;
      const int a = EffectiveWeight(useMask ? *Mk(src, r.sy + i, r.sx + x) : 255, alpha);
      if (a) BlendPixel(d + 3 * x, s + 3 * x, a);
    }
  }
  return 1;
}

int CrossFade(Plane dst, int dx, int dy, int w, int h, Plane a, int ax, int ay, Plane b, int bx, int by, int level) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  if (!gfx::ColorUsable(dst) || !gfx::ColorUsable(a) || !gfx::ColorUsable(b)) return 0;
  // Clip against the destination and both sources: the rectangle moves as one.
  Rect r{dx, dy, w, h, ax, ay};
  if (!gfx::ClipBoth(dst, a, &r)) return 0;
  // How far clipping against the destination and the first source moved the corner; the second
  // source must move by the same amount. With dx = -5 and bx = 20, the offset is 5 and reading
  // starts at column 25.
  const int offX = r.dx - dx, offY = r.dy - dy;
  Rect q{r.dx, r.dy, r.w, r.h, bx + offX, by + offY};
  if (!gfx::ClipToSource(b.LogicalWidth(), b.LogicalHeight(), &q)) return 0;
  // q may have moved right/down; bring r along.
  r.sx += q.dx - r.dx, r.sy += q.dy - r.dy;
  // Follows the adjustment of r.sx and r.sy, which needs the old corner. Swapping the two would
  // leave the first source out of step with the second.
  r.dx = q.dx, r.dy = q.dy, r.w = q.w, r.h = q.h;
  level = std::clamp(level, 0, 255);
  const auto& k = gfx::Kernels();
  // Lines may run in any order only if the destination is independent of both sources.
  const bool anyOrder = gfx::LinesIndependent(dst, a, &Plane::ColorBits, r.dy, r.sy) &&
                        gfx::LinesIndependent(dst, b, &Plane::ColorBits, r.dy, q.sy);
  gfx::ForEachLine(r.h, anyOrder, [&](int i) {
    k.crossFade(Px(dst, r.dy + i, r.dx), Px(a, r.sy + i, r.sx), Px(b, q.sy + i, q.sx), r.w * 3, level);
  });
  return 1;
}

int FillColorRect(Plane dst, int x, int y, int w, int h, std::uint32_t colour) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  Rect r{x, y, w, h, 0, 0};
  if (!gfx::ColorUsable(dst) || !gfx::ClipToDestination(dst.LogicalWidth(), dst.LogicalHeight(), &r)) return 0;
  // The highest of the three colour bytes is stored first, in the blue position, so 0x0000FF
  // becomes 0, 0, 255, which is pure red.
  const std::uint8_t px[3] = {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                              static_cast<std::uint8_t>(colour)};
  for (int i = 0; i < r.h; ++i) {
    std::uint8_t* d = Px(dst, r.dy + i, r.dx);
    for (int c = 0; c < r.w; ++c) std::memcpy(d + 3 * c, px, 3);
  }
  return 1;
}

int FillMaskRows(Plane dst, int x, int y, int w, int h, int value) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  // Done before the mask test below, so that test works on a screen plane whose flag has been
  // reset.
  gfx::GuardScreenPlane(&dst);
  Rect r{x, y, w, h, 0, 0};
  if (!gfx::MaskMatches(dst) || !gfx::ClipToDestination(dst.LogicalWidth(), dst.LogicalHeight(), &r)) return 0;
  gfx::ForEachLine(r.h, true, [&](int i) { std::memset(Mk(dst, r.dy + i, r.dx), value & 255, r.w); });
  return 1;
}

// --- Scaled and rotated members ---------------------------------------------------------

int BlendScaled(Plane dst, int dx, int dy, int dw, int dh, Plane src, int sx, int sy, int sw, int sh, int alpha) {
  // Alpha is limited here because ScaledWalk hands it to EffectiveWeight as it is.
  return ScaledWalk(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, std::clamp(alpha, 0, 255), Sampled::kBlend);
}
int GreenKeyScaled(Plane dst, int dx, int dy, int dw, int dh, Plane src, int sx, int sy, int sw, int sh) {
  return ScaledWalk(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, 255, Sampled::kGreenKey);
}
int ScaledCopy(Plane dst, int dx, int dy, int dw, int dh, Plane src, int sx, int sy, int sw, int sh) {
  return ScaledWalk(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, 255, Sampled::kOpaque);
}
// Has no source point: the picture is taken from the bottom-left corner of the source plane in
// storage order, at most dw by dh pixels.
int BlendRotated(Plane dst, int dx, int dy, int dw, int dh, Plane src, int cx, int cy, int degrees, int alpha) {
  return RotatedWalk(dst, dx, dy, dw, dh, src, 0, 0, cx, cy, degrees, std::clamp(alpha, 0, 255), Sampled::kBlend,
                     false);
}
int GreenKeyRotated(Plane dst, int dx, int dy, int dw, int dh, Plane src, int cx, int cy, int degrees) {
  return RotatedWalk(dst, dx, dy, dw, dh, src, 0, 0, cx, cy, degrees, 255, Sampled::kGreenKey, false);
}
// Uses the source point and the background form, so corners uncovered by the turn are filled from
// around the rectangle as far as the source plane reaches.
int RotatedCopy(Plane dst, int dx, int dy, int dw, int dh, Plane src, int sx, int sy, int cx, int cy, int degrees) {
  return RotatedWalk(dst, dx, dy, dw, dh, src, sx, sy, cx, cy, degrees, 255, Sampled::kOpaque, true);
}

// --- Lines, thumbnails, brightness -------------------------------------------------------

namespace {
// Cuts the segment to the box [lo, hi] on both axes (Liang-Barsky); false when
// it misses the box.
bool ClipSegment(double lo, double hiX, double hiY, double* x1, double* y1, double* x2, double* y2) {
  // The visible stretch as fractions of the segment. A segment from x = -100 to 300 against 0 to
  // 200 gives t0 = 100 / 400 = 0.25 and t1 = 300 / 400 = 0.75, so it becomes 0 to 200.
  double t0 = 0, t1 = 1;
  const double dx = *x2 - *x1, dy = *y2 - *y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {*x1 - lo, hiX - *x1, *y1 - lo, hiY - *y1};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge: it is either wholly outside or not limited by it,
    // and dividing would be by zero.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // A negative p means the segment enters across this edge, a positive one that it leaves.
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  // Both ends are computed from the original start, which the first assignments overwrite.
  const double ox = *x1, oy = *y1;
  *x1 = ox + t0 * dx, *y1 = oy + t0 * dy;
  *x2 = ox + t1 * dx, *y2 = oy + t1 * dy;
  return true;
}
}  // namespace

int DrawLine(Plane dst, int x1, int y1, int x2, int y2, Plane src, int thickness) {
  if (thickness < 1) return 0;
  constexpr int kFar = 1 << 29;
  // The differences are taken in 64 bits, because far-apart coordinates would overflow an int.
  // After the cut, the plain int arithmetic below has room.
  if (std::max(std::abs(static_cast<std::int64_t>(x2) - x1), std::abs(static_cast<std::int64_t>(y2) - y1)) > 65536 ||
      std::max({std::abs(std::int64_t{x1}), std::abs(std::int64_t{y1}), std::abs(std::int64_t{x2}), std::abs(std::int64_t{y2})}) > kFar) {
    // Longer than any plane: walk only the stretch near the plane.
    const double margin = thickness + 2;
    // The margin lets the thick edge of a line that runs just outside the plane still show.
    double a = x1, b = y1, c = x2, d = y2;
    if (!ClipSegment(-margin, dst.LogicalWidth() + margin, dst.LogicalHeight() + margin, &a, &b, &c, &d)) return 0;
    x1 = static_cast<int>(a), y1 = static_cast<int>(b), x2 = static_cast<int>(c), y2 = static_cast<int>(d);
  }
  int x = x1, y = y1;
  const int ax = std::abs(x2 - x1), ay = std::abs(y2 - y1);
  const int stepX = x2 >= x1 ? 1 : -1, stepY = y2 >= y1 ? 1 : -1;
  const bool steep = ay > ax;
  // Centres the stroke for thickness 3, which covers one pixel on either side. Thickness 2 covers
  // the pixel before and the pixel itself.
  const int offset = thickness != 1 ? 1 : 0;
  const int count = std::max(ax, ay);
  // Starting at half the major length spreads the minor steps evenly. From (0,0) to (4,2), the
  // points are (0,0), (1,0), (2,1), (3,1) and (4,2).
  int err = (steep ? ay : ax) / 2;
  int drew = 0;
  // Both end points are included, so a line of zero length still draws one stroke.
  for (int i = 0; i <= count; ++i) {
    // Strokes lie across the main direction and are one pixel deep, so consecutive ones never
    // overlap and no pixel is blended at 128 twice. The source is read at the destination's own
    // position, and each call locks and clips for itself.
    if (steep)
      drew |= BlendPlaneRect(dst, x - offset, y, thickness, 1, src, x - offset, y, 128);
    else
      drew |= BlendPlaneRect(dst, x, y - offset, 1, thickness, src, x, y - offset, 128);
    if (steep) {
      y += stepY;
      err -= ax;
      if (err < 0) x += stepX, err += ay;
    } else {
      x += stepX;
      err -= ay;
      if (err < 0) y += stepY, err += ax;
    }
  }
  return drew;
}

// Averages a 4 x 4 block, cutting the fraction. In a 640-pixel-wide plane, a block at column 638
// uses 638, 639, 639 and 639.
void ReduceBlock(const Plane& src, int x, int y, std::uint8_t out[3]) {
  int sum[3] = {0, 0, 0};
  const int W = src.LogicalWidth(), H = src.LogicalHeight();
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      // Blocks at the far edges repeat the last line or column.
      const std::uint8_t* p = Px(src, std::clamp(y + j, 0, H - 1), std::clamp(x + i, 0, W - 1));
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
    }
  for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(sum[c] >= 4096 ? 255 : sum[c] / 16);
}

int ThumbnailCopy(Plane dst, int dx, int dy, int dw, int dh, Plane src, int sx, int sy, int sw, int sh) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  if (!gfx::ColorUsable(dst) || !gfx::ColorUsable(src) || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return 0;
  // The step sets where blocks start, while their size stays 4 x 4. From 640 to 160 the step is
  // 4096, so column 2 averages source columns 8 to 11; smaller reductions make blocks overlap, and
  // larger ones leave pixels out.
  const std::int64_t stepX = static_cast<std::int64_t>(sw) * 1024 / dw;
  const std::int64_t stepY = static_cast<std::int64_t>(sh) * 1024 / dh;
  using I64 = std::int64_t;
  // Lines are counted from the top here, and limited by the destination plane rather than the
  // window.
  const I64 jFrom = std::max<I64>(0, -I64{dy}), jTo = std::min<I64>(dh, I64{dst.LogicalHeight()} - dy);
  const I64 iFrom = std::max<I64>(0, -I64{dx}), iTo = std::min<I64>(dw, I64{dst.LogicalWidth()} - dx);
  for (I64 j = jFrom; j < jTo; ++j) {
    const int line = static_cast<int>(dy + j);
    const I64 sl = sy + ((j * stepY) >> 10);
    if (sl < 0 || sl >= src.LogicalHeight()) continue;
    for (I64 i = iFrom; i < iTo; ++i) {
      const int col = static_cast<int>(dx + i);
      const I64 sc = sx + ((i * stepX) >> 10);
      if (sc < 0 || sc >= src.LogicalWidth()) continue;
      ReduceBlock(src, static_cast<int>(sc), static_cast<int>(sl), Px(dst, line, col));
    }
  }
  return 1;
}

int ScaleBrightness(Plane dst, Plane src, int x, int y, int w, int h, int offset, int divisor) {
  if (gfx::DrawingBlocked(false)) return 0;
  // Taken before the layer lock and released after it. Another path that needs both must keep this
  // order, or two threads could block each other.
  SystemSection system;
  int result = 0;
  {
    gfx::LayerSection lock;
    Rect r{x, y, w, h, x, y};
    if (Begin(dst, src, &r)) {
      // A divisor below 1 would divide by zero; it scales like 1.
      const int factor = 256 / std::max(1, divisor);
      // The factor is a whole number: divisor 128 gives 2, so source 50 with offset 20 becomes 70
      // and then 140. Divisors above 256 give factor 0 and a black result.
      offset = std::clamp(offset, -255, 255);
      for (int i = 0; i < r.h; ++i) {
        std::uint8_t* d = Px(dst, r.dy + i, r.dx);
        const std::uint8_t* s = Px(src, r.sy + i, r.sx);
        for (int c = 0; c < r.w * 3; ++c) {
          const int base = std::clamp(s[c] + offset, 0, 255);
          d[c] = static_cast<std::uint8_t>(std::min(255, base * factor));
        }
      }
      result = 1;
    }
  }
  return result;
}

// --- Motion helpers ----------------------------------------------------------------------

Point BezierPoint2(double t, Point p0, Point p1, Point p2) {
  if (t == 0) return p0;
  const double u = 1 - t;
  // Cuts the coordinate toward zero. Control values 0, 100 and 0 at t = 0.5 give 50. t is not
  // limited, so values outside 0 to 1 run past the end points.
  auto f = [&](int a, int b, int c) { return static_cast<int>(u * u * a + 2 * t * u * b + t * t * c); };
  return {f(p0.x, p1.x, p2.x), f(p0.y, p1.y, p2.y)};
}

Point BezierPoint3(double t, Point p0, Point p1, Point p2, Point p3) {
  // The weights are the cubic Bernstein terms: 0, 100, 100 and 0 at t = 0.5 give 37.5 + 37.5 = 75.
  const double u = 1 - t;
  auto f = [&](int a, int b, int c, int d) {
    return static_cast<int>(u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d);
  };
  return {f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y)};
}

// Gives point n of the walk directly, so a caller can jump to any step. Outside 0 to the longer
// side it returns (-1, -1) and clears the flag. The flag pointer may be null, and since (-1, -1)
// can also lie on a line, the flag is the reliable sign.
Point LineStepPoint(Point from, Point to, int n, int* inside) {
  const std::int64_t ax = std::abs(static_cast<std::int64_t>(to.x) - from.x);
  const std::int64_t ay = std::abs(static_cast<std::int64_t>(to.y) - from.y);
  const std::int64_t steps = std::max(ax, ay);
  if (n < 0 || n > steps) {
    if (inside) *inside = 0;
    return {-1, -1};
  }
  // The Bresenham walk in closed form: after k steps along the major axis the
  // minor axis has moved ceil((k * minor - major / 2) / major) times (never
  // below 0), exactly as the step-by-step error term does.
  const std::int64_t major = std::max(ax, ay), minor = std::min(ax, ay);
  std::int64_t moved = 0;
  if (major > 0) {
    // From (0,0) to (4,2), n = 1 needs 2 - 2 = 0 and stays at (1,0), while n = 3 needs 6 - 2 = 4,
    // moves once and gives (3,1), the same points as DrawLine.
    const std::int64_t need = static_cast<std::int64_t>(n) * minor - major / 2;
    moved = need > 0 ? (need + major - 1) / major : 0;
  }
  const int sx = to.x >= from.x ? 1 : -1, sy = to.y >= from.y ? 1 : -1;
  const bool steep = ay > ax;
  Point p = from;
  p.x += static_cast<int>((steep ? moved : n) * sx);
  p.y += static_cast<int>((steep ? n : moved) * sy);
  if (inside) *inside = 1;
  return p;
}

// --- Screen effects ----------------------------------------------------------------------

int BoxBlur(Plane dst, int x, int y, int w, int h) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  Rect r{x, y, w, h, 0, 0};
  if (!gfx::ColorUsable(dst) || !gfx::ClipToDestination(dst.LogicalWidth(), dst.LogicalHeight(), &r)) return 0;
  // The inner pixels, one in from each edge, so every neighbour lies inside.
  const int H = dst.LogicalHeight(), W = dst.LogicalWidth();
  const int rowTop = gfx::StorageRow(H, r.dy);           // storage row of the top line
  const int rowBottom = gfx::StorageRow(H, r.dy + r.h - 1);
  // Rows follow each other without padding, so one stride reaches the neighbour above or below.
  const int stride = W * 3;
  // Works in place, so each pixel already sees the new values of the row below and of the pixel to
  // its left. The order is part of the result, and the rows cannot be split up.
  for (int row = rowBottom + 1; row <= rowTop - 1; ++row) {
    std::uint8_t* p = gfx::ColorRow(dst, row);
    // The outer ring is never written, so a rectangle under three pixels in either direction stays
    // unchanged and still returns 1.
    for (int col = r.dx + 1; col < r.dx + r.w - 1; ++col) {
      for (int c = 0; c < 3; ++c) {
        const int o = col * 3 + c;
        const int sum = p[o - 3 - stride] + p[o - stride] + p[o + 3 - stride] + p[o - 3] + p[o] + p[o + 3] +
                        p[o - 3 + stride] + p[o + stride] + p[o + 3 + stride];
        p[o] = g_ninth[sum];
      }
    }
  }
  return 1;
}

int Mosaic(Plane dst, Plane src, int level) {
  // Block widths divide 640 and block heights divide 480, so at the default window size no strip
  // is left over.
  static constexpr int kW[8] = {2, 4, 8, 16, 32, 40, 80, 160};
  static constexpr int kH[8] = {2, 4, 6, 12, 20, 30, 60, 120};
  if (level < 0 || level > 7) return 0;
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  if (!gfx::ColorUsable(dst) || !gfx::ColorUsable(src)) return 0;
  const auto& s = GraphicsSettings();
  const int W = std::min({s.windowWidth, dst.LogicalWidth(), src.LogicalWidth()});
  const int H = std::min({s.windowHeight, dst.LogicalHeight(), src.LogicalHeight()});
  const int bw = kW[level], bh = kH[level];
  std::uint8_t px[3];
  // Blocks start at the bottom-left corner (storage row 0); the leftovers at
  // the right and top stay as they are.
  for (int by = 0; by + bh <= H; by += bh) {
    for (int bx = 0; bx + bw <= W; bx += bw) {
      // Saved before the block is filled, because source and destination may be the same plane and
      // the sample lies inside the block. Level 3 takes the pixel 8 across and 6 up in a 16 x 12
      // block.
      std::memcpy(px, gfx::ColorRow(src, by + bh / 2) + (bx + bw / 2) * 3, 3);
      for (int j = 0; j < bh; ++j) {
        std::uint8_t* d = gfx::ColorRow(dst, by + j) + bx * 3;
        for (int i = 0; i < bw; ++i) std::memcpy(d + 3 * i, px, 3);
      }
    }
  }
  return 1;
}

int Mosaic(Plane dst, int level) { return Mosaic(dst, dst, level); }

int Wave(Plane dst, int counter, int frequency, int amplitude) {
  if (gfx::DrawingBlocked(false)) return 0;
  gfx::LayerSection lock;
  if (!gfx::ColorUsable(dst)) return 0;
  const auto& s = GraphicsSettings();
  const int W = std::min(s.windowWidth, dst.LogicalWidth());
  const int H = std::min(s.windowHeight, dst.LogicalHeight());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(W) * 3);
  for (int i = 0; i < H; ++i) {
    // Frequency counts waves per 1000 rows, so 10 repeats about every 100 rows. Amplitude is the
    // largest shift in pixels, and raising the counter by one moves the pattern by one row.
    const std::int64_t o = static_cast<std::int64_t>(
        std::sin((i + static_cast<double>(counter)) * frequency * 6.283 / 1000) * amplitude);
    // A shift as wide as the row would leave nothing to copy and make the size below zero or
    // negative.
    if (o == 0 || std::abs(o) >= W) continue;
    // Row i from the bottom of the window area, which sits at the plane's bottom.
    std::uint8_t* p = gfx::ColorRow(dst, i);
    // The row is shifted within itself, so it is read from this copy.
    std::memcpy(row.data(), p, row.size());
    // A positive shift moves the row left: with W = 640 and o = 5, pixels 5 to 639 go to 0 to 634
    // and the last five keep their old colour. A negative shift does the same to the right.
    if (o > 0)
      std::memcpy(p, row.data() + o * 3, static_cast<std::size_t>(W - o) * 3);
    else
      std::memcpy(p - o * 3, row.data(), static_cast<std::size_t>(W + o) * 3);
  }
  return 1;
}

int DrawScreenEffect(Plane dst, ScreenEffect* e) {
  if (!e || !e->active) return 0;
  switch (e->type) {
    case kEffectInvert: return InvertRect(dst, e->x, e->y, e->width, e->height);
    case kEffectBlur: {
      int drew = 0;
      // The parameter is the number of passes, at most 64 so that a huge value cannot stall
      // drawing. Zero or less runs none and returns 0.
      for (int i = 0; i < std::min(e->parameter, 64); ++i) drew |= BoxBlur(dst, e->x, e->y, e->width, e->height);
      return drew;
    }
    case kEffectMosaic: return Mosaic(dst, e->parameter);
    case kEffectWave: {
      // Draws with the present counter first; a step taken below shows at the next call.
      const int drew = Wave(dst, e->counter, e->frequency, e->amplitude);
      const std::uint32_t now = TickCount();
      // Subtracting without sign keeps the distance right when the tick count wraps: a last step
      // of -10 and a present tick of 5 give 15.
      const std::int64_t since = static_cast<std::int32_t>(now - static_cast<std::uint32_t>(e->lastStep));
      // Advances one step per call at most, however much time has passed, so a pause slows the
      // wave instead of making it jump.
      if (since > e->interval) {
        e->counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(e->counter) + 1u);  // wraps like the original
        e->lastStep = static_cast<std::int32_t>(now);
      }
      return drew;
    }
    default: return 0;
  }
}

}  // namespace orvik
