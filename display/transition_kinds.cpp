// The drawing of every transition kind, one step at a time.
#include <algorithm>
#include <cstring>

#include "archive/archive.h"
#include "display/transition.h"
#include "core/locks.h"
#include "platform/sync.h"

namespace orvik {
namespace {

// kSlat and kSlatUnits fix the strip geometry that PresentChangedStrips in
// display/transition_run.cpp repeats as the literals 20, 10 and 2. Change both places together, or
// strips are drawn that are not presented.
constexpr int kSlat = 20;        // blinds: slat width, curtain period
constexpr int kSlatUnits = 10;   // a slat opens in ten units of two pixels
// One dissolve cell has 32 * 24 = 768 pixel positions. PlanTransition shuffles that many, and the
// pattern repeats over the picture at this pitch.
constexpr int kCellW = 32, kCellH = 24;
constexpr int kDissolveShown = 24;
constexpr int kStampRows = 9, kStampColumns = 8;

// Cell offsets of the ordered dither, one per step.
constexpr int kDither[16][2] = {{0, 0}, {2, 2}, {2, 0}, {0, 2}, {1, 1}, {3, 3}, {3, 1}, {1, 3},
                                {2, 1}, {0, 3}, {2, 3}, {0, 1}, {3, 0}, {1, 2}, {1, 0}, {3, 2}};

// The pixel helpers below do no checks of their own, so a plane has to pass this test before
// PixelAt is used on it.
bool Usable(const Plane& p) { return p.ValidFlg && p.ColorBits; }

// The smallest of the three widths, so that a plane smaller than the plan is not read past its
// edge. DrawTransitionStep also limits the result to the output plane.
int AreaW(const TransitionPlan& plan, const Plane& a, const Plane& b) {
  return std::min({plan.width, a.LogicalWidth(), b.LogicalWidth()});
}
int AreaH(const TransitionPlan& plan, const Plane& a, const Plane& b) {
  return std::min({plan.height, a.LogicalHeight(), b.LogicalHeight()});
}

// Three bytes per pixel. The caller keeps x and y inside both planes and holds the layer lock.
void CopyPixel(const Plane& dst, const Plane& src, int x, int y) {
  std::memcpy(dst.PixelAt(x, y), src.PixelAt(x, y), 3);
}

// Columns [x0, x1) of the whole height, or rows [y0, y1) of the whole width.
void CopyColumns(const Plane& dst, const Plane& src, int x0, int x1, int h) {
  for (int y = 0; y < h; ++y) std::memcpy(dst.PixelAt(x0, y), src.PixelAt(x0, y), static_cast<std::size_t>(x1 - x0) * 3);
}
void CopyRows(const Plane& dst, const Plane& src, int y0, int y1, int w) {
  for (int y = y0; y < y1; ++y) std::memcpy(dst.PixelAt(0, y), src.PixelAt(0, y), static_cast<std::size_t>(w) * 3);
}

// Compares each pixel's rule value with the threshold h: a value at or below h shows the new
// picture, one 64 or more above it the old, and those between a mix. As h rises from step to step,
// the low rule values change first. Without a usable rule image every pixel counts as 255, so the
// whole picture changes evenly.
int RuleApply(Plane screen, Plane old, Plane next, Plane rule, int h, bool reverse) {
  if (!Usable(screen) || !Usable(old) || !Usable(next)) return 0;
  // Taken here because DrawTransitionStep calls the rule kinds without holding this lock, unlike
  // the pixel-copying kinds, which take it themselves.
  ScopedSection lock(Locks().layer);
  const auto& s = GraphicsSettings();
  const int W = std::min({s.windowWidth, screen.LogicalWidth(), old.LogicalWidth(), next.LogicalWidth()});
  const int H = std::min({s.windowHeight, screen.LogicalHeight(), old.LogicalHeight(), next.LogicalHeight()});
  const bool haveRule = Usable(rule);
  const int rw = haveRule ? rule.LogicalWidth() : 0, rh = haveRule ? rule.LogicalHeight() : 0;
  const std::uint8_t* blend = BlendTable();
  for (int y = 0; y < H; ++y) {
    std::uint8_t* d = screen.PixelAt(0, y);
    const std::uint8_t* o = old.PixelAt(0, y);
    const std::uint8_t* n = next.PixelAt(0, y);
    // Outside a smaller rule image the picture changes last.
    const std::uint8_t* r = haveRule && y < rh ? rule.PixelAt(0, y) : nullptr;
    for (int x = 0; x < W; ++x) {
      // The first byte of the pixel serves as its rule value.
      int value = r && x < rw ? r[3 * x] : 255;
      // This also turns the 255 used outside the rule image into 0, so with reverse that part
      // changes first instead of last.
      if (reverse) value = 255 - value;
      const int diff = value - h;
      std::uint8_t* dp = d + 3 * x;
      if (diff >= 64) {
        std::memcpy(dp, o + 3 * x, 3);
      } else if (diff <= 0) {
        std::memcpy(dp, n + 3 * x, 3);
      } else {
        // The two weights add up to 255 and stay within one 256-entry row of the blend table. At
        // diff 1 they are 252 new and 3 old; at diff 63 they are 4 new and 251 old.
        const int wn = 256 - 4 * diff, wo = 4 * diff - 1;
        for (int c = 0; c < 3; ++c) {
          const int v = blend[n[3 * x + c] * 256 + wn] + blend[o[3 * x + c] * 256 + wo];
          dp[c] = static_cast<std::uint8_t>(std::min(v, 255));
        }
      }
    }
  }
  return 1;
}

// Blends the new picture through the stamp's mask at (tx, ty) onto the screen.
void StampTile(const Plane& out, const Plane& next, const Plane& stamp, int tx, int ty, int W, int H) {
  // An unusable stamp draws nothing, yet the step still counts as done, because the caller returns
  // 1 regardless.
  if (!Usable(stamp)) return;
  const int sw = stamp.LogicalWidth(), sh = stamp.LogicalHeight();
  // A mask smaller than the stamp is ignored and the stamp counts as fully opaque, so that MaskAt
  // is not asked for a position outside the mask.
  const bool masked = stamp.MaskBits && stamp.MaskFlg == kMaskOn && stamp.MaskHeader.biWidth >= sw &&
                      stamp.MaskHeader.biHeight >= sh;
  const std::uint8_t* blend = BlendTable();
  for (int j = 0; j < sh; ++j) {
    const int y = ty + j;
    // Stamps may hang over any edge, since StampPosition starts at negative coordinates. Rows and
    // columns outside the area are skipped one by one.
    if (y < 0 || y >= H) continue;
    for (int i = 0; i < sw; ++i) {
      const int x = tx + i;
      if (x < 0 || x >= W) continue;
      const int m = masked ? *stamp.MaskAt(i, j) : 255;
      if (m == 0) continue;
      std::uint8_t* d = out.PixelAt(x, y);
      const std::uint8_t* n = next.PixelAt(x, y);
      for (int c = 0; c < 3; ++c) {
        // Mixes with what the output already holds, so the soft edges of overlapping stamps add
        // up. Drawing the same stamp twice would therefore give a different picture.
        d[c] = static_cast<std::uint8_t>(std::min(255, blend[n[c] * 256 + m] + blend[d[c] * 256 + (255 - m)]));
      }
    }
  }
}

// Lays the stamps out like bricks: 130 pixels apart in a row, 91 between rows, with odd rows
// shifted right by 65, half a stamp pitch. Index 0 lies at (-217, -155); index 9 is row 1, column
// 1, at (-22, -64).
void StampPosition(int index, int* x, int* y) {
  const int r = index / kStampColumns, c = index % kStampColumns;
  *y = -155 + 91 * r;
  *x = (r % 2 == 0 ? -217 : -152) + 130 * c;
}

}  // namespace

// Speed 0 turns every kind into the cut. Speed 1 leaves two effects: the live cross fade and rule
// wipe become the cross fade, and the rest, the static kinds included, become the dissolve. At
// other speeds a kind outside the known range becomes the cut.
int MapTransitionKind(int kind, int speed) {
  if (kind == kTransitionCut || speed == 0) return kTransitionCut;
  if (speed == 1) return kind == kTransitionCrossFade || kind == kTransitionRuleWipe ? kTransitionCrossFade : kTransitionDissolve;
  return kind >= kTransitionCut && kind < kTransitionKinds ? kind : kTransitionCut;
}

// Rounds down and keeps the result within 1 to 255: 1000 ms at 30 ms a step gives 33. The limits
// are tested before the cast, since converting an out-of-range double to int is undefined.
int StepsFromTime(double duration, double stepTime) {
  if (stepTime <= 0) stepTime = 1;
  const double steps = duration / stepTime;
  if (!(steps >= 1)) return 1;  // also NaN
  if (steps >= 255) return 255;
  return static_cast<int>(steps);
}

// Draws numbers and throws away repeats until each value below n has come up once. The same seed
// gives the same order. The generator must be able to yield every remainder of n, or the loop does
// not end; the callers here ask for 768 and 72.
std::vector<int> RandomPermutation(std::uint32_t seed, int n) {
  std::vector<int> out;
  if (n <= 0) return out;
  std::vector<bool> used(static_cast<std::size_t>(n), false);
  out.reserve(static_cast<std::size_t>(n));
  CrtRand rng(seed);
  while (static_cast<int>(out.size()) < n) {
    const int v = rng.Next() % n;
    if (used[static_cast<std::size_t>(v)]) continue;
    used[static_cast<std::size_t>(v)] = true;
    out.push_back(v);
  }
  return out;
}

// Fixes everything the steps have in common, so that each step can be drawn from the plan and its
// number alone. The step count is held to at least 1 because DrawTransitionStep divides by it.
TransitionPlan PlanTransition(int kind, int direction, int steps, int width, int height, std::uint32_t seed) {
  TransitionPlan plan;
  plan.kind = kind;
  plan.direction = direction ? 1 : 0;
  plan.steps = std::clamp(steps, 1, 255);
  plan.width = width;
  plan.height = height;
  // Shuffled once for the whole run. A new order for each step would repeat some positions and
  // leave others unchanged.
  if (kind == kTransitionDissolve) plan.order = RandomPermutation(seed, kCellW * kCellH);
  if (kind == kTransitionStampTiles) plan.order = RandomPermutation(seed, kStampRows * kStampColumns);
  if (kind == kTransitionWhiteFlash || kind == kTransitionBlackFlash) {
    // The division rounds down, so there can be more levels than steps: 100 steps give an
    // increment of 2 and, in direction 1, 129 levels. TransitionStepTotal therefore counts the
    // levels themselves.
    const int inc = std::max(1, 256 / plan.steps);
    const int sign = kind == kTransitionWhiteFlash ? 1 : -1;
    if (plan.direction == 1) {
      // Climbs from the plain picture to the full level. With 4 steps this gives 0, 64, 128, 192,
      // and the push after the loop adds the 255 that the increments miss.
      for (int level = 0; level < 255; level += inc) plan.levels.push_back(sign * level);
      plan.levels.push_back(sign * 255);
    } else {
      // Falls from the full level and stops before 0: with 4 steps 255, 191, 127, 63. The plain
      // new picture is left to the caller's closing copy.
      for (int level = 255; level > 0; level -= inc) plan.levels.push_back(sign * level);
    }
  }
  return plan;
}

// The number of steps DrawTransitionStep accepts, numbered from 0. It may be 0, as for a cross
// fade of one step, and then the caller's closing copy makes the whole change.
int TransitionStepTotal(const TransitionPlan& plan) {
  switch (plan.kind) {
    case kTransitionCrossFade:
    case kTransitionStaticCrossFade: return plan.steps - 1;
    case kTransitionRuleWipe:
    // A quarter of the steps is added at each end, because the soft edge of a rule is 64 values
    // wide. With 32 steps there are 48, and the threshold runs from -65, where even rule value 0
    // still shows the old picture, to 311.
    case kTransitionStaticRuleWipe: return plan.steps + 2 * (plan.steps / 4);
    case kTransitionMosaicFade: return 15;
    case kTransitionDither: return 16;
    case kTransitionDissolve: return kDissolveShown;
    case kTransitionWhiteFlash:
    case kTransitionBlackFlash: return static_cast<int>(plan.levels.size());
    // One slat starts per step and needs ten steps to open. A width of 640 has 32 slats, the last
    // starts at step 31 and ends at step 40, so 41 steps in all.
    case kTransitionVerticalBlinds: return plan.width / kSlat + kSlatUnits - 1;
    case kTransitionHorizontalBlinds: return plan.height / kSlat + kSlatUnits - 1;
    case kTransitionVerticalCurtain:
    case kTransitionHorizontalCurtain: return kSlat;
    // One more than the width, because both offset 0 and the full width are valid positions.
    case kTransitionHorizontalScroll: return plan.width + 1;
    case kTransitionVerticalScroll: return plan.height + 1;
    case kTransitionStampTiles: return kStampRows * kStampColumns;
    default: return 0;
  }
}

// True for the kinds whose steps change a part of the pixels and rely on the earlier steps still
// being in the output. The others rebuild the whole area from the source pictures, so their steps
// can be drawn alone or left out.
bool TransitionStepIsDelta(int kind) {
  switch (kind) {
    case kTransitionDither:
    case kTransitionDissolve:
    case kTransitionVerticalBlinds:
    case kTransitionHorizontalBlinds:
    case kTransitionVerticalCurtain:
    case kTransitionHorizontalCurtain:
    case kTransitionStampTiles: return true;
    default: return false;
  }
}

int RuleStep(Plane screen, Plane old, Plane next, Plane rule, int h) { return RuleApply(screen, old, next, rule, h, false); }
int RuleStepReverse(Plane screen, Plane old, Plane next, Plane rule, int h) {
  return RuleApply(screen, old, next, rule, h, true);
}

// Draws a single step and returns 0 without drawing when the step or a needed plane is unusable.
// For the delta kinds, out must already hold the old picture with the earlier steps on it.
int DrawTransitionStep(const TransitionPlan& plan, const TransitionPictures& p, int step, Plane out) {
  if (step < 0 || step >= TransitionStepTotal(plan)) return 0;
  if (!Usable(out) || !Usable(p.old) || !Usable(p.next)) return 0;
  const int W = std::min(AreaW(plan, p.old, p.next), out.LogicalWidth());
  const int H = std::min(AreaH(plan, p.old, p.next), out.LogicalHeight());
  switch (plan.kind) {
    case kTransitionCrossFade:
    case kTransitionStaticCrossFade: {
      // With 32 steps the level goes from 7 at step 0 to 247 at step 30. Full strength is left to
      // the caller's closing copy.
      const int level = std::clamp(256 * (step + 1) / plan.steps - 1, 0, 255);
      return CrossFade(out, 0, 0, W, H, p.old, 0, 0, p.next, 0, 0, level);
    }
    case kTransitionRuleWipe:
    case kTransitionStaticRuleWipe: {
      // Negative during the lead-in. With 32 steps, step 0 gives i = -8 and h = -65, and step 8
      // gives h = -1.
      const int i = step - plan.steps / 4;
      const int h = 256 * i / plan.steps - 1;
      return plan.direction ? RuleStepReverse(out, p.old, p.next, p.image, h) : RuleStep(out, p.old, p.next, p.image, h);
    }
    case kTransitionMosaicFade: {
      // The mosaic value climbs from 0 to 7 while the pictures cross-fade at levels 0 to 224, then
      // falls from 6 to 0 over the new picture alone.
      if (step < 8) {
        // The fade runs in the scratch plane; the frame plane keeps the new picture.
        if (!Usable(p.work)) return 0;
        CrossFade(p.work, 0, 0, W, H, p.old, 0, 0, p.next, 0, 0, 32 * step);
        CopyPlaneRect(out, 0, 0, W, H, p.work, 0, 0, kCopyNoMask);
        return Mosaic(out, p.work, step);
      }
      CopyPlaneRect(out, 0, 0, W, H, p.next, 0, 0, kCopyNoMask);
      return Mosaic(out, p.next, 14 - step);
    }
    case kTransitionDither: {
      ScopedSection lock(Locks().layer);
      // Each step fills one pixel of every 4 by 4 block. The sixteen offsets are all different, so
      // after the last step no pixel of the old picture is left.
      const int ox = kDither[step][0], oy = kDither[step][1];
      for (int y = oy; y < H; y += 4)
        for (int x = ox; x < W; x += 4) CopyPixel(out, p.next, x, y);
      return 1;
    }
    case kTransitionDissolve: {
      ScopedSection lock(Locks().layer);
      // Step 0 changes one position, the following steps 32 each: step 1 takes 1 to 32, step 22
      // takes 673 to 704. The last step takes all that remain, 705 to 767, so the 768 positions
      // are complete after 24 steps.
      const int first = step == 0 ? 0 : 32 * (step - 1) + 1;
      const int last = step == kDissolveShown - 1 ? kCellW * kCellH - 1 : 32 * step;
      for (int n = first; n <= last && n < static_cast<int>(plan.order.size()); ++n) {
        // Splits a position into column and row of the cell: 100 becomes column 4, row 3.
        const int cx = plan.order[static_cast<std::size_t>(n)] % kCellW;
        const int cy = plan.order[static_cast<std::size_t>(n)] / kCellW;
        for (int y = cy; y < H; y += kCellH)
          for (int x = cx; x < W; x += kCellW) CopyPixel(out, p.next, x, y);
      }
      return 1;
    }
    case kTransitionWhiteFlash:
    case kTransitionBlackFlash: {
      // Direction 1 drives the old picture up to the full level; direction 0 brings the new one
      // back from it.
      const Plane& src = plan.direction ? p.old : p.next;
      return CopyPlaneRectBright(out, src, 0, 0, W, H, plan.levels[static_cast<std::size_t>(step)]);
    }
    case kTransitionVerticalBlinds:
    case kTransitionHorizontalBlinds: {
      ScopedSection lock(Locks().layer);
      const int span = plan.kind == kTransitionVerticalBlinds ? W : H;
      // Rounds down, so a rest narrower than a slat is not opened by any step and stays old until
      // the caller's closing copy.
      const int slats = span / kSlat;
      for (int i = 0; i < slats && i <= step; ++i) {
        const int opening = step - i + 1;  // units open after this step
        if (opening > kSlatUnits) continue;
        int a, b;
        if (plan.direction == 0) {
          a = kSlat * i + 2 * (opening - 1);
        } else {
          // Direction 1 is the mirror image: the slats start from the far end, and each opens from
          // its far edge back.
          const int slat = slats - 1 - i;
          a = kSlat * slat + kSlat - 2 * opening;
        }
        b = a + 2;
        if (plan.kind == kTransitionVerticalBlinds) CopyColumns(out, p.next, a, b, H); else CopyRows(out, p.next, a, b, W);
      }
      return 1;
    }
    case kTransitionVerticalCurtain:
    case kTransitionHorizontalCurtain: {
      ScopedSection lock(Locks().layer);
      const int k = plan.direction ? kSlat - 1 - step : step;
      if (plan.kind == kTransitionVerticalCurtain) {
        for (int x = k; x < W; x += kSlat) CopyColumns(out, p.next, x, x + 1, H);
      } else {
        for (int y = k; y < H; y += kSlat) CopyRows(out, p.next, y, y + 1, W);
      }
      return 1;
    }
    case kTransitionHorizontalScroll: {
      // Direction 0: the old picture leaves to the left and the new one
      // follows from the right; direction 1 the other way.
      const int o = step;
      if (plan.direction == 0) {
        CopyPlaneRect(out, 0, 0, W - o, H, p.old, o, 0, kCopyNoMask);
        CopyPlaneRect(out, W - o, 0, o, H, p.next, 0, 0, kCopyNoMask);
      } else {
        CopyPlaneRect(out, o, 0, W - o, H, p.old, 0, 0, kCopyNoMask);
        CopyPlaneRect(out, 0, 0, o, H, p.next, W - o, 0, kCopyNoMask);
      }
      return 1;
    }
    case kTransitionVerticalScroll: {
      // Direction 0: the old picture leaves upward and the new one rises
      // from below; direction 1 the other way.
      const int o = step;
      if (plan.direction == 0) {
        CopyPlaneRect(out, 0, 0, W, H - o, p.old, 0, o, kCopyNoMask);
        CopyPlaneRect(out, 0, H - o, W, o, p.next, 0, 0, kCopyNoMask);
      } else {
        CopyPlaneRect(out, 0, o, W, H - o, p.old, 0, 0, kCopyNoMask);
        CopyPlaneRect(out, 0, 0, W, o, p.next, 0, H - o, kCopyNoMask);
      }
      return 1;
    }
    case kTransitionStampTiles: {
      ScopedSection lock(Locks().layer);
      int tx, ty;
      // One stamp per step, in the shuffled order. The step total equals the 72 entries of that
      // order, so the index stays in range.
      StampPosition(plan.order[static_cast<std::size_t>(step)], &tx, &ty);
      StampTile(out, p.next, p.image, tx, ty, W, H);
      return 1;
    }
    default:
      return 0;
  }
}

// Builds the picture of any step from nothing, whatever out held before. Delta kinds are replayed
// from step 0, so the cost grows with the step number. out must be separate from the source
// pictures, because it is overwritten with the old one first.
int RenderTransitionStep(const TransitionPlan& plan, const TransitionPictures& p, int step, Plane out) {
  if (step < 0 || step >= TransitionStepTotal(plan)) return 0;
  if (!Usable(out) || !Usable(p.old)) return 0;
  CopyPlaneRect(out, 0, 0, plan.width, plan.height, p.old, 0, 0, kCopyNoMask);
  if (!TransitionStepIsDelta(plan.kind)) return DrawTransitionStep(plan, p, step, out);
  for (int k = 0; k <= step; ++k) {
    if (!DrawTransitionStep(plan, p, k, out)) return 0;
  }
  return 1;
}

}  // namespace orvik
