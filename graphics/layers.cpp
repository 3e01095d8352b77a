// The layer tables and frame composition.
//
// Script commands write the pending tables; RenderLayers with reset makes them
// live, composes the children into their layers' planes, and rebuilds the
// background and layers into the target. That part of the frame is kept in
// the cache plane, so the system thread's many calls without reset only
// restore the cache and redraw what changes on top of it: character layers
// aimed at the frame, movies, frame effects, the message window and overlays.
#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/internal.h"
#include "save/save.h"

namespace orvik {
namespace {

// Snapshots of what the cache was built from (not saved: a loaded game
// differs from them, so its first frame rebuilds).
Layer g_layerSnapshot[kLayerCapacity];
BackGround g_backgroundSnapshot;
CharLayer g_charSnapshot;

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

void DrawMovieLayer(Plane& target, const Layer& l) {
  const auto& s = GraphicsSettings();
  const int n = l.GraLayerPlaneNum;
  if (n < s.maxPlane) return;  // movies play only into flip planes
  Plane* p = Numbered(n);
  if (!p || p->PlaneKind != kPlaneFlip || p->MovieChannel < 0 || !g_movieQuery) return;
  const int buffer = g_movieQuery(p->MovieChannel);
  if (buffer < 0 || buffer > 2 || !p->FlipBits[buffer]) return;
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

void ResetLayerTables() {
  LayerTableState& t = LayerTables();
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  std::memset(static_cast<void*>(LiveState().charLayers), 0, sizeof LiveState().charLayers);
  const auto& s = GraphicsSettings();
  t.cacheRect[0] = 0;
  t.cacheRect[1] = 0;
  t.cacheRect[2] = s.windowWidth;
  t.cacheRect[3] = s.windowHeight;
  std::memset(static_cast<void*>(g_layerSnapshot), 0, sizeof g_layerSnapshot);
  std::memset(static_cast<void*>(&g_backgroundSnapshot), 0, sizeof g_backgroundSnapshot);
  std::memset(static_cast<void*>(&g_charSnapshot), 0, sizeof g_charSnapshot);
  Plane& hit = GetSpecialPlane(SpecialPlane::kLayerHit);
  FillMaskRows(hit, 0, 0, s.windowWidth, s.windowHeight, 0);
}

void ResetPlanesAndLayers() {
  ResetLayerTables();
  ScopedSection lock(Locks().layer);
  for (int n = 0; n < PlaneNumberCount(); ++n) {
    Plane* p = PlaneByNumber(n);
    if (p->MaskBits) std::memset(p->MaskBits, 0, static_cast<std::size_t>(p->Width) * p->Height);
  }
  std::memset(LiveState().planeNames, 0, sizeof LiveState().planeNames);
  std::memset(LiveState().wndPlaneNames, 0, sizeof LiveState().wndPlaneNames);
}

void SetMessageWindowHook(FrameHook hook) { g_messageHook = std::move(hook); }
void SetOverlayHook(FrameHook hook) { g_overlayHook = std::move(hook); }
void SetMovieFrameQuery(std::function<int(int)> query) { g_movieQuery = std::move(query); }

int RenderLayers(Plane target, int reset) {
  if (gfx::DrawingBlocked(true)) return 0;
  const bool held = Locks().system.Wait(3000);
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
    if (changed) {
      DrawBackground(target, t.liveBackground);
      for (int e = 0; e < kEffectsPerSet; ++e) DrawScreenEffect(target, &t.backgroundEffects[e]);
      Plane& hit = GetSpecialPlane(SpecialPlane::kLayerHit);
      FillMaskRows(hit, 0, 0, W, H, 0);
      for (int i = 0; i < layers; ++i) DrawLayer(target, i, t.live[i], hit);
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
  }
  if (held) Locks().system.Release();
  return result;
}

}  // namespace orvik
