// The layer tables and frame composition.
//
// Script commands write the pending tables; RenderLayers with reset makes them
// live, composes the children into their layers' planes, and rebuilds the
// background and layers into the target. That part of the frame is kept in
// the cache plane, so the system thread's many calls without reset only
// restore the cache and redraw what changes on top of it: character layers
// aimed at the frame, movies, frame effects, the message window and overlays.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "graphics/internal.h"
#include "state/state.h"

namespace orvik {
namespace {

// Snapshots of what the cache was built from (not saved: a loaded game
// differs from them, so its first frame rebuilds).
Layer g_layerSnapshot[kLayerCapacity];
BackGround g_backgroundSnapshot;
CharLayer g_charSnapshot;

// A speaking mouth as the compositor draws it; all zero while the slot is
// not active, so that command 10 on a silent slot does not rebuild the frame.
struct Mouth {
  std::int32_t active;
  std::int32_t sourceX, sourceY;
  std::int32_t values[kLipSyncValues];
};
static_assert(sizeof(Mouth) == (3 + kLipSyncValues) * sizeof(std::int32_t), "compared bytewise");
Mouth g_mouthSnapshot[kLipSyncSlots];
// Whether the last composed frame changes by itself over time.
std::atomic<bool> g_frameAnimates{false};

FrameHook g_messageHook;
FrameHook g_overlayHook;
std::function<int(int)> g_movieQuery;

Plane* Numbered(int n) {
  Plane* p = PlaneByNumber(n);
  return p && p->ValidFlg ? p : nullptr;
}

bool IsWave(const ScreenEffect& e) { return e.active && e.type == kEffectWave; }

bool CoversWindow(const Layer& l) {
  const auto& s = GraphicsSettings();
  return l.DstLayerPointX == 0 && l.DstLayerPointY == 0 && l.DstWidth == s.windowWidth &&
         l.DstHeight == s.windowHeight && l.Alpha == 255;
}

void ComposeChildren(int layerIndex, const Layer& l) {
  Plane* target = Numbered(l.GraLayerPlaneNum);
  if (!target) return;
  const auto& s = GraphicsSettings();
  bool first = true;
  for (int c = 0; c < s.maxChildLayer; ++c) {
    const ChildLayer ch = l.children[c];
    if (ch.PlaneNum == 0) continue;
    Plane* src = Numbered(ch.PlaneNum);
    if (!src) continue;
    if (first) {
      if (l.kind == kLayerAlpha && target->MaskBits) {
        const std::size_t window = static_cast<std::size_t>(s.windowWidth) * s.windowHeight;
        std::memset(target->MaskBits, 0, std::min(window, static_cast<std::size_t>(target->Width) * target->Height));
      }
      CopyPlaneRect(*target, ch.DstPointX, ch.DstPointY, ch.DstWidth, ch.DstHeight, *src, ch.SrcPointX, ch.SrcPointY,
                    0);
      first = false;
    } else if (l.kind == kLayerAlpha) {
      AccumulatePlaneRect(*target, ch.DstPointX, ch.DstPointY, ch.DstWidth, ch.DstHeight, *src, ch.SrcPointX,
                          ch.SrcPointY);
    } else {
      ZeroKeyCopy(*target, ch.DstPointX, ch.DstPointY, ch.DstWidth, ch.DstHeight, *src, ch.SrcPointX, ch.SrcPointY);
    }
  }
  LayerTableState& t = LayerTables();
  for (int e = 0; e < kEffectsPerSet; ++e) DrawScreenEffect(*target, &t.layerEffects[layerIndex][e]);
}

void DrawBackground(Plane& target, const BackGround& bg) {
  Plane* p = Numbered(bg.BGPlaneNum);
  if (!p) return;
  if (bg.Radian != 0) {
    RotatedCopy(target, bg.BGDstPointX, bg.BGDstPointY, bg.DstWidth, bg.DstHeight, *p, bg.BGSrcPointX, bg.BGSrcPoinY,
                bg.CenterPointX, bg.CenterPointY, bg.Radian);
  } else if (bg.DstWidth == bg.SrcWidth && bg.DstHeight == bg.SrcHeight) {
    CopyPlaneRect(target, bg.BGDstPointX, bg.BGDstPointY, bg.DstWidth, bg.DstHeight, *p, bg.BGSrcPointX,
                  bg.BGSrcPoinY, 0);
  } else {
    ScaledCopy(target, bg.BGDstPointX, bg.BGDstPointY, bg.DstWidth, bg.DstHeight, *p, bg.BGSrcPointX, bg.BGSrcPoinY,
               bg.SrcWidth, bg.SrcHeight);
  }
}

void DrawLayer(Plane& target, int i, const Layer& l, Plane& hit) {
  Plane* p = Numbered(l.GraLayerPlaneNum);
  if (!p) return;
  const Plane s = *p;
  const bool sameSize = l.DstWidth == l.SrcWidth && l.DstHeight == l.SrcHeight;
  if (l.kind == kLayerAlpha) {
    if (l.Radian != 0) {
      BlendRotated(target, l.DstLayerPointX, l.DstLayerPointY, l.DstWidth, l.DstHeight, s, l.CenterPointX,
                   l.CenterPointY, l.Radian, l.Alpha);
    } else if (sameSize) {
      BlendPlaneRect(target, l.DstLayerPointX, l.DstLayerPointY, l.DstWidth, l.DstHeight, s, l.SrcLayerPointX,
                     l.SrcLayerPointY, l.Alpha);
      if (l.ClickFlg)
        FillMaskWhere(hit, l.DstLayerPointX, l.DstLayerPointY, l.DstWidth, l.DstHeight, s, l.SrcLayerPointX,
                      l.SrcLayerPointY, i + 1);
    } else {
      BlendScaled(target, l.DstLayerPointX, l.DstLayerPointY, l.DstWidth, l.DstHeight, s, l.SrcLayerPointX,
                  l.SrcLayerPointY, l.SrcWidth, l.SrcHeight, l.Alpha);
    }
  } else if (l.kind == kLayerNoAlpha) {
    if (l.Radian != 0) {
      GreenKeyRotated(target, l.DstLayerPointX, l.DstLayerPointY, l.DstWidth, l.DstHeight, s, l.CenterPointX,
                      l.CenterPointY, l.Radian);
    } else if (sameSize) {
      ZeroKeyCopy(target, l.DstLayerPointX, l.DstLayerPointY, l.DstWidth, l.DstHeight, s, l.SrcLayerPointX,
                  l.SrcLayerPointY);
    } else {
      GreenKeyScaled(target, l.DstLayerPointX, l.DstLayerPointY, l.DstWidth, l.DstHeight, s, l.SrcLayerPointX,
                     l.SrcLayerPointY, l.SrcWidth, l.SrcHeight);
    }
  }
}

std::atomic<MouthSource> g_mouthSource{nullptr};

// --- The rebuild in bands --------------------------------------------------------------

// Lines per band: few enough that a band of the frame stays in the cache
// while every layer is drawn over it, enough that a band is worth handing out.
constexpr int kBandLines = 32;

// Lines y0 .. y0 + n - 1 of a window-sized plane as a plane of their own.
// Planes are stored bottom-up: the band starts above the lines below it.
Plane BandOf(const Plane& p, int y0, int n) {
  Plane band = p;
  const std::ptrdiff_t below = p.LogicalHeight() - (y0 + n);
  band.ColorBits = p.ColorBits + below * p.LogicalWidth() * 3;
  if (p.MaskBits) band.MaskBits = p.MaskBits + below * p.MaskHeader.biWidth;
  band.ColorHeader.biHeight = band.MaskHeader.biHeight = n;
  band.Width = p.LogicalWidth();
  band.Height = n;
  return band;
}

std::atomic<std::uint64_t> g_bandedRebuilds{0};

// A line of the window as a line of the band starting at y0.
std::int32_t InBand(std::int32_t y, int y0) {
  return y < std::numeric_limits<std::int32_t>::min() + y0 ? std::numeric_limits<std::int32_t>::min() : y - y0;
}

// Whether the rebuild may go in bands: workers to share it, a window-sized
// frame and click map, and no picture drawn from either of them (it would
// read lines another band is drawing).
bool CanDrawInBands(const Plane& target, const Plane& hit, const LayerTableState& t, const Mouth* mouths, int layers,
                    int W, int H) {
  if (CompositionThreads() < 2 || H < 2 * kBandLines) return false;
  if (!gfx::ColorUsable(target) || target.LogicalWidth() != W || target.LogicalHeight() != H) return false;
  if (!gfx::ColorUsable(hit) || hit.LogicalWidth() != W || hit.LogicalHeight() != H ||
      (hit.MaskBits && (hit.MaskHeader.biWidth != W || hit.MaskHeader.biHeight != H)))
    return false;
  if (target.MaskBits && (target.MaskHeader.biWidth != W || target.MaskHeader.biHeight != H)) return false;
  const auto drawnFrom = [&](int n) {
    const Plane* p = Numbered(n);
    if (!p) return false;
    const auto same = [](const std::uint8_t* a, const std::uint8_t* b) { return a && a == b; };
    return same(p->ColorBits, target.ColorBits) || same(p->ColorBits, hit.ColorBits) ||
           same(p->MaskBits, target.MaskBits) || same(p->MaskBits, hit.MaskBits);
  };
  if (drawnFrom(t.liveBackground.BGPlaneNum)) return false;
  for (int i = 0; i < layers; ++i) {
    const Layer& l = t.live[i];
    if ((l.kind == kLayerAlpha || l.kind == kLayerNoAlpha) && drawnFrom(l.GraLayerPlaneNum)) return false;
    if (i < kLipSyncSlots && mouths[i].active && drawnFrom(mouths[i].values[0])) return false;
  }
  return true;
}

// The lip-sync slots of layers 0..29; the caller holds the system semaphore.
void ReadMouths(Mouth* out, int layers) {
  const MouthSource source = g_mouthSource.load(std::memory_order_acquire);
  for (int i = 0; i < kLipSyncSlots; ++i) {
    out[i] = Mouth{};
    MouthFrame v{};
    if (i >= layers || source == nullptr || !source(i, &v) || !v.active) continue;
    out[i].active = 1;
    out[i].sourceX = v.sourceX;
    out[i].sourceY = v.sourceY;
    std::memcpy(out[i].values, v.values, sizeof out[i].values);
  }
}

// The mouth frame is part of its layer: it follows the layer's position,
// scale and opacity and is clipped to the layer's rectangle when unscaled. A
// rotated layer keeps the picture's own closed mouth.
void DrawMouth(Plane& target, const Layer& l, const Mouth& m) {
  if (!m.active || (l.kind != kLayerAlpha && l.kind != kLayerNoAlpha) || l.Radian != 0) return;
  if (l.SrcWidth == 0 || l.SrcHeight == 0 || l.DstWidth == 0 || l.DstHeight == 0) return;
  Plane* src = Numbered(m.values[0]);
  const std::int64_t w = m.values[4], h = m.values[5];
  if (!src || w <= 0 || h <= 0) return;
  int opacity = m.values[3] >= 0 && m.values[3] <= 255 ? m.values[3] : 255;
  if (l.kind == kLayerAlpha) opacity = opacity * l.Alpha / 255;
  if (opacity == 0) return;
  std::int64_t sx = m.sourceX, sy = m.sourceY;
  if (l.DstWidth == l.SrcWidth && l.DstHeight == l.SrcHeight) {
    std::int64_t x0 = std::int64_t{l.DstLayerPointX} + m.values[1], y0 = std::int64_t{l.DstLayerPointY} + m.values[2];
    std::int64_t x1 = x0 + w, y1 = y0 + h;
    const std::int64_t lx = l.DstLayerPointX, ly = l.DstLayerPointY;
    if (x0 < lx) sx += lx - x0, x0 = lx;
    if (y0 < ly) sy += ly - y0, y0 = ly;
    x1 = std::min(x1, lx + l.DstWidth);
    y1 = std::min(y1, ly + l.DstHeight);
    if (x1 <= x0 || y1 <= y0 || sx > INT32_MAX || sy > INT32_MAX) return;
    BlendPlaneRect(target, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                   static_cast<int>(y1 - y0), *src, static_cast<int>(sx), static_cast<int>(sy), opacity);
    return;
  }
  // Scaled: offsets and size in the picture's pixels, scaled as the layer is.
  const auto scale = [](std::int64_t v, int num, int den) { return v * num / den; };
  const std::int64_t dx = l.DstLayerPointX + scale(m.values[1], l.DstWidth, l.SrcWidth);
  const std::int64_t dy = l.DstLayerPointY + scale(m.values[2], l.DstHeight, l.SrcHeight);
  const std::int64_t dw = scale(w, l.DstWidth, l.SrcWidth), dh = scale(h, l.DstHeight, l.SrcHeight);
  const auto fits = [](std::int64_t v) { return v >= -(std::int64_t{1} << 30) && v <= (std::int64_t{1} << 30); };
  if (dw <= 0 || dh <= 0 || !fits(dx) || !fits(dy) || !fits(dw) || !fits(dh) || !fits(w) || !fits(h)) return;
  BlendScaled(target, static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(dw), static_cast<int>(dh), *src,
              static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(w), static_cast<int>(h), opacity);
}

void DrawMovieLayer(Plane& target, const Layer& l) {
  const auto& s = GraphicsSettings();
  const int n = l.GraLayerPlaneNum;
  if (n < s.maxPlane) return;  // movies play only into flip planes
  Plane* p = Numbered(n);
  if (!p || p->PlaneKind != kPlaneFlip || p->MovieChannel < 0 || !g_movieQuery) return;
  const int buffer = g_movieQuery(p->MovieChannel);
  if (buffer < 0 || buffer > 2 || !p->FlipBits[buffer]) return;
  // The decoder writes the next of three buffers under the movie-renderer
  // lock and comes round to the one drawn here two pictures later: the
  // picture is drawn under that lock, so a slow composition never reads a
  // buffer while it is being written. (Taken after the query: the movie
  // code takes the movie semaphore before this lock, never after it.)
  ScopedSection frames(Locks().movieRenderer);
  {
    ScopedSection lock(Locks().layer);
    p->ColorBits = p->FlipBits[buffer];
  }
  const Plane f = *p;
  const bool sameSize = l.DstWidth == l.SrcWidth && l.DstHeight == l.SrcHeight;
  if (l.kind == kLayerMaskMovie) {
    if (sameSize)
      BlendPlaneRect(target, l.DstLayerPointX, l.DstLayerPointY, l.DstWidth, l.DstHeight, f, l.SrcLayerPointX,
                     l.SrcLayerPointY, l.Alpha);
    else
      BlendScaled(target, l.DstLayerPointX, l.DstLayerPointY, l.DstWidth, l.DstHeight, f, l.SrcLayerPointX,
                  l.SrcLayerPointY, l.SrcWidth, l.SrcHeight, l.Alpha);
  } else if (!sameSize) {
    ScaledCopy(target, l.DstLayerPointX, l.DstLayerPointY, l.DstWidth, l.DstHeight, f, l.SrcLayerPointX,
               l.SrcLayerPointY, l.SrcWidth, l.SrcHeight);
  } else if (l.Alpha == 255) {
    CopyPlaneRect(target, l.DstLayerPointX, l.DstLayerPointY, l.DstWidth, l.DstHeight, f, l.SrcLayerPointX,
                  l.SrcLayerPointY, kCopyNoMask);
  } else {
    // Opacity without a mask: a cross-fade of the frame toward the movie.
    CrossFade(target, l.DstLayerPointX, l.DstLayerPointY, l.DstWidth, l.DstHeight, target, l.DstLayerPointX,
              l.DstLayerPointY, f, l.SrcLayerPointX, l.SrcLayerPointY, l.Alpha);
  }
}

}  // namespace

LayerTableState& LayerTables() { return LiveState().layers; }

std::uint64_t gfx::BandedRebuilds() { return g_bandedRebuilds.load(std::memory_order_relaxed); }

void SetMouthSource(MouthSource source) { g_mouthSource.store(source, std::memory_order_release); }

void ResetLayerTables() {
  LayerTableState& t = LayerTables();
  // (Only read where already zero, as at the engine's start.)
  ZeroUnlessZero(&t, sizeof t);
  ZeroUnlessZero(LiveState().charLayers, sizeof LiveState().charLayers);
  const auto& s = GraphicsSettings();
  t.cacheRect[0] = 0;
  t.cacheRect[1] = 0;
  t.cacheRect[2] = s.windowWidth;
  t.cacheRect[3] = s.windowHeight;
  ZeroUnlessZero(g_layerSnapshot, sizeof g_layerSnapshot);
  ZeroUnlessZero(&g_backgroundSnapshot, sizeof g_backgroundSnapshot);
  ZeroUnlessZero(&g_charSnapshot, sizeof g_charSnapshot);
  ZeroUnlessZero(g_mouthSnapshot, sizeof g_mouthSnapshot);
  Plane& hit = GetSpecialPlane(SpecialPlane::kLayerHit);
  FillMaskRows(hit, 0, 0, s.windowWidth, s.windowHeight, 0);
}

void ResetPlanesAndLayers() {
  // At the engine's start nothing has drawn yet, and looking at the masks
  // would make every page of them real.
  const bool untouched = gfx::PlanesUntouchedSinceInit();
  ResetLayerTables();
  ScopedSection lock(Locks().layer);
  for (int n = 0; n < PlaneNumberCount() && !untouched; ++n) {
    Plane* p = PlaneByNumber(n);
    if (p->MaskBits) ZeroUnlessZero(p->MaskBits, static_cast<std::size_t>(p->Width) * p->Height);
  }
  ZeroUnlessZero(LiveState().planeNames, sizeof LiveState().planeNames);
  ZeroUnlessZero(LiveState().wndPlaneNames, sizeof LiveState().wndPlaneNames);
}

bool LastFrameAnimates() { return g_frameAnimates.load(); }

void SetMessageWindowHook(FrameHook hook) { g_messageHook = std::move(hook); }
void SetOverlayHook(FrameHook hook) { g_overlayHook = std::move(hook); }
void SetMovieFrameQuery(std::function<int(int)> query) { g_movieQuery = std::move(query); }

int RenderLayers(Plane target, int reset) {
  if (gfx::DrawingBlocked(true)) return 0;
  // A frame composed without the shared state could tear a scene a script
  // is changing; a pass that cannot have it within the bound draws nothing.
  SystemSection system;
  if (!system.held()) return 0;
  const int result = 1;
  {
    ScopedSection imageLock(Locks().image);
    const auto& s = GraphicsSettings();
    const int W = s.windowWidth, H = s.windowHeight;
    LayerTableState& t = LayerTables();
    CharLayer* chars = LiveState().charLayers;
    const int layers = s.maxLayer;

    // 3. Planes reset by a script get the window size back.
    if (reset) {
      ScopedSection lock(Locks().layer);
      for (int n = 0; n < PlaneNumberCount(); ++n) {
        Plane* p = PlaneByNumber(n);
        if (!p->ResizeFlg) continue;
        if (static_cast<std::int64_t>(W) * H <= static_cast<std::int64_t>(p->Width) * p->Height) {
          p->ColorHeader.biWidth = p->MaskHeader.biWidth = W;
          p->ColorHeader.biHeight = p->MaskHeader.biHeight = H;
        }
        p->ResizeFlg = 0;
      }
    }
    // 4. Character layers aimed at planes.
    for (int i = 0; i < s.maxCharLayer; ++i) {
      const CharLayer c = chars[i];
      if (c.active != 1 || c.targetPlane == 0) continue;
      Plane* dst = Numbered(c.targetPlane);
      Plane* src = Numbered(c.sourcePlane);
      if (dst && src) CopyPlaneRect(*dst, c.x, c.y, c.width, c.height, *src, c.sourceX, c.sourceY, 0);
    }
    // 5. and 6. Rebuild the live tables and the layers' planes.
    bool rebuild = reset != 0;
    for (int i = 0; i < layers && !rebuild; ++i)
      for (int e = 0; e < kEffectsPerSet; ++e) rebuild = rebuild || IsWave(t.layerEffects[i][e]);
    if (rebuild) {
      t.liveBackground = t.pendingBackground;
      std::memcpy(static_cast<void*>(t.live), t.pending, sizeof(Layer) * layers);
      for (int i = 0; i < layers; ++i)
        if (t.live[i].kind == kLayerAlpha || t.live[i].kind == kLayerNoAlpha) ComposeChildren(i, t.live[i]);
    }
    // 7. Change detection.
    bool changed = reset != 0;
    if (std::memcmp(g_layerSnapshot, t.live, sizeof(Layer) * layers) != 0) {
      std::memcpy(static_cast<void*>(g_layerSnapshot), t.live, sizeof(Layer) * layers);
      changed = true;
    }
    if (std::memcmp(&g_backgroundSnapshot, &t.liveBackground, sizeof(BackGround)) != 0) {
      g_backgroundSnapshot = t.liveBackground;
      changed = true;
    }
    // A speaking mouth is drawn with its layer into the cached frame, so each
    // new mouth frame (or a mouth closing) rebuilds the frame.
    Mouth mouths[kLipSyncSlots];
    ReadMouths(mouths, layers);
    if (std::memcmp(g_mouthSnapshot, mouths, sizeof mouths) != 0) {
      std::memcpy(static_cast<void*>(g_mouthSnapshot), mouths, sizeof mouths);
      changed = true;
    }
    const int fade = t.liveBackground.BGFade;
    if (fade != 255) changed = true;
    for (int e = 0; e < kEffectsPerSet; ++e) changed = changed || IsWave(t.backgroundEffects[e]);

    bool movieCovers = false;  // a full-window opaque movie replaces the cached frame
    bool anyMovieCovers = false;
    for (int i = 0; i < layers; ++i) {
      const Layer& l = t.live[i];
      if (l.kind == kLayerMovie && CoversWindow(l)) movieCovers = true;
      if ((l.kind == kLayerMovie || l.kind == kLayerMaskMovie) && CoversWindow(l)) anyMovieCovers = true;
    }
    // 8. Background and layers into the target, with the click map.
    Plane& hit = GetSpecialPlane(SpecialPlane::kLayerHit);
    // The planes are replaced under the layer lock (a load, a restore).
    const bool banded = changed && [&] {
      ScopedSection lock(Locks().layer);
      return CanDrawInBands(target, hit, t, mouths, layers, W, H);
    }();
    if (banded) {
      // Each band draws everything over its own lines, in the same order as
      // the whole frame would: the same bytes. The effects over the
      // background read across bands, so they come between two runs.
      g_bandedRebuilds.fetch_add(1, std::memory_order_relaxed);
      gfx::GuardScreenPlane(&target);  // as the first copy onto the screen would
      ScopedSection lock(Locks().layer);  // the workers draw under it
      const int bands = (H + kBandLines - 1) / kBandLines;
      bool effects = false;
      for (int e = 0; e < kEffectsPerSet; ++e) effects = effects || t.backgroundEffects[e].active;
      const auto band = [&](int b, bool background, bool over) {
        const int y0 = b * kBandLines, n = std::min(kBandLines, H - y0);
        Plane lines = BandOf(target, y0, n), hitLines = BandOf(hit, y0, n);
        if (background) {
          BackGround bg = t.liveBackground;
          bg.BGDstPointY = InBand(bg.BGDstPointY, y0);
          DrawBackground(lines, bg);
        }
        if (!over) return;
        FillMaskRows(hitLines, 0, 0, W, n, 0);
        for (int i = 0; i < layers; ++i) {
          Layer l = t.live[i];
          l.DstLayerPointY = InBand(l.DstLayerPointY, y0);
          DrawLayer(lines, i, l, hitLines);
          if (i < kLipSyncSlots) DrawMouth(lines, l, mouths[i]);
        }
      };
      if (effects) {
        gfx::RunBands(bands, [&](int b) { band(b, true, false); });
        for (int e = 0; e < kEffectsPerSet; ++e) DrawScreenEffect(target, &t.backgroundEffects[e]);
        gfx::RunBands(bands, [&](int b) { band(b, false, true); });
      } else {
        gfx::RunBands(bands, [&](int b) { band(b, true, true); });
      }
    } else if (changed) {
      DrawBackground(target, t.liveBackground);
      for (int e = 0; e < kEffectsPerSet; ++e) DrawScreenEffect(target, &t.backgroundEffects[e]);
      FillMaskRows(hit, 0, 0, W, H, 0);
      for (int i = 0; i < layers; ++i) {
        DrawLayer(target, i, t.live[i], hit);
        if (i < kLipSyncSlots) DrawMouth(target, t.live[i], mouths[i]);
      }
    }
    // 9. The first character layer also refreshes the cache when it changed.
    bool charChanged = false;
    if (std::memcmp(&g_charSnapshot, &chars[0], sizeof(CharLayer)) != 0) {
      g_charSnapshot = chars[0];
      charChanged = true;
    }
    Plane& cache = GetSpecialPlane(SpecialPlane::kCache);
    const int cl = t.cacheRect[0], ct = t.cacheRect[1];
    // A damaged rectangle must not overflow; anything beyond the window is clipped anyway.
    const int cw = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{t.cacheRect[2]} - cl, -1, 1 << 30));
    const int ch = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{t.cacheRect[3]} - ct, -1, 1 << 30));
    // 10. Fade against the previous frame and keep the result.
    if ((changed || charChanged) && !movieCovers) {
      if (fade != 255) CrossFade(target, 0, 0, W, H, cache, 0, 0, target, 0, 0, fade);
      CopyPlaneRect(cache, cl, ct, cw, ch, target, cl, ct, kCopyNoMask);
    }
    // 11. Restore the cached frame, then character layers over the frame.
    if (!anyMovieCovers) {
      CopyPlaneRect(target, cl, ct, cw, ch, cache, cl, ct, kCopyNoMask);
      for (int i = 0; i < s.maxCharLayer; ++i) {
        const CharLayer c = chars[i];
        if (c.active != 1 || c.targetPlane != 0) continue;
        if (Plane* src = Numbered(c.sourcePlane))
          BlendPlaneRect(target, c.x, c.y, c.width, c.height, *src, c.sourceX, c.sourceY, c.alpha);
      }
    }
    // 12. Movies.
    for (int i = 0; i < layers; ++i) {
      const Layer& l = t.live[i];
      if ((l.kind == kLayerMovie || l.kind == kLayerMaskMovie) && l.Alpha != 0) DrawMovieLayer(target, l);
    }
    // 13. Frame effects, message window, overlays.
    for (int e = 0; e < kEffectsPerSet; ++e) DrawScreenEffect(target, &t.frameEffects[e]);
    if (g_messageHook) g_messageHook(target);
    if (g_overlayHook) g_overlayHook(target);

    // What moves on its own: a fade, a wave, a movie, a speaking mouth. (A
    // fade of 0 keeps the previous frame as it is: nothing moves.)
    bool animates = fade != 255 && fade != 0;
    for (int e = 0; e < kEffectsPerSet; ++e)
      animates = animates || IsWave(t.backgroundEffects[e]) || IsWave(t.frameEffects[e]);
    for (int i = 0; i < layers && !animates; ++i) {
      const Layer& l = t.live[i];
      animates = l.kind == kLayerMovie || l.kind == kLayerMaskMovie;
      for (int e = 0; e < kEffectsPerSet; ++e) animates = animates || IsWave(t.layerEffects[i][e]);
    }
    for (const Mouth& m : mouths) animates = animates || m.active != 0;
    g_frameAnimates.store(animates);
  }
  return result;
}

}  // namespace orvik
