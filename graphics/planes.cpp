// The plane table, plane creation and release, the rectangle copy with its
// mode bits, the brightness copy, mask reads and the block helpers.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "graphics/internal.h"
#include "core/core.h"
#include "state/state.h"

namespace orvik {
namespace {

// Keeps the process-wide table of pixel planes and does the copying, clearing and mask reading on
// them. InitGraphics releases any earlier table, builds the blend tables, allocates the planes
// under the layer lock and then lifts the stop flag; TeardownGraphics raises that flag before it
// frees. A Plane passed by value still points at the same pixel buffers, so copying one shares
// memory and ownership stays with the table or the creator. Rectangle copies first ask
// DrawingBlocked, then take the layer lock, check that the headers fit the buffers, clip, and turn
// top-down lines into storage rows with StorageRow.
constexpr std::uint8_t kKeyBlue = 0, kKeyGreen = 255, kKeyRed = 0;

// Pointers handed out by PlaneByNumber point into the numbered vector. They end when InitGraphics
// or TeardownGraphics rebuilds or clears it, while CreateScriptPlane replaces the contents of a
// slot and leaves its address alone.
struct PlaneTable {
  PlaneTableSettings settings;
  std::vector<Plane> numbered;  // GraPlanes then flip planes
  std::vector<bool> scriptMade; // created by a script command
  Plane overlay[2];
  Plane wnd[kWndPlanes];
  Plane message, layerHit, cache, decode, thumbnail;
};

PlaneTable g_table;
// Starts true, so drawing is refused until InitGraphics has finished. It is atomic because
// DrawingBlocked reads it before the layer lock is taken.
std::atomic<bool> g_stopped{true};
std::atomic<bool> g_vectorEnabled{true};
// Goes up by one for each call that the stop query turns away, and is not lowered again.
std::atomic<int> g_presentSuspend{0};
// The layer lock's entry count when InitGraphics made the planes (0: never).
std::atomic<std::uint64_t> g_entriesAfterInit{0};
// Guarded by g_stopQueryMutex, not by the layer lock. An empty function means there is nothing to
// ask.
std::function<bool()> g_stopQuery;
std::mutex g_stopQueryMutex;

// The height is positive, which in the Windows bitmap convention means the bottom line is stored
// first; StorageRow follows from that. The image size includes the ten spare columns and rows that
// MakePlane also allocates.
BitmapInfoHeader MakeHeader(int w, int h, int bits, int bytesPerPixel) {
  BitmapInfoHeader hd{};
  hd.biSize = 40;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biPlanes = 1;
  hd.biBitCount = static_cast<std::uint16_t>(bits);
  hd.biSizeImage = static_cast<std::uint32_t>((w + 10) * (h + 10) * bytesPerPixel);
  return hd;
}

// 64-byte alignment keeps vector rows on cache lines. The blocks come from
// calloc, which leaves large ones to the kernel's zeroed pages: a plane costs
// nothing until it is drawn into, so the tens of megabytes of the plane table
// are ready at once and only the planes a game uses ever take memory. The
// start of the calloc block is kept in the word before the aligned address.
constexpr std::size_t kPlaneAlignment = 64;

// The extra bytes cover the worst rounding step plus the stored pointer. With 8-byte pointers, a
// block at 0x1000 gives start 0x1008 and aligned 0x1040, and the block address is kept at 0x1038.
std::uint8_t* Allocate(std::size_t bytes) {
  void* block = std::calloc(1, bytes + kPlaneAlignment + sizeof(void*));
  if (!block) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
  // Adding 63 and masking off the low six bits rounds up to a multiple of 64, and leaves an
  // address that is already aligned unchanged.
  const std::uintptr_t aligned = (start + kPlaneAlignment - 1) & ~(std::uintptr_t{kPlaneAlignment} - 1);
  std::memcpy(reinterpret_cast<void*>(aligned - sizeof(void*)), &block, sizeof block);
  return reinterpret_cast<std::uint8_t*>(aligned);
}

// Takes only pointers that came from Allocate, since it reads the word in front of the address to
// find the real block. Null is accepted, which lets ReleasePlane run on half-built planes.
void Free(std::uint8_t* p) {
  if (!p) return;
  void* block = nullptr;
  std::memcpy(&block, p - sizeof(void*), sizeof block);
  std::free(block);
}

// Returns a default Plane, without ValidFlg set here, when a side is not in 1 to 16384 or an
// allocation fails. Callers test ValidFlg and get no other error report.
Plane MakePlane(int width, int height, int kind, int colourBuffers) {
  Plane p;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return p;
  p.PlaneKind = kind;
  p.Width = width;
  p.Height = height;
  p.ColorHeader = MakeHeader(width, height, 24, 3);
  p.MaskHeader = MakeHeader(width, height, 8, 1);
  // Widened before multiplying. A 640 x 480 plane gets 650 x 490 = 318,500 pixels, so 955,500
  // bytes for each colour buffer and 318,500 for the mask.
  const std::size_t pixels = static_cast<std::size_t>(width + 10) * (height + 10);
  bool ok = true;
  for (int i = 0; i < colourBuffers; ++i) {
    p.FlipBits[i] = Allocate(pixels * 3);
    ok = ok && p.FlipBits[i];
  }
  p.MaskBits = Allocate(pixels);
  ok = ok && p.MaskBits;
  p.ColorBits = p.FlipBits[0];
  // An ordinary plane owns its buffer through ColorBits alone. A flip plane owns its three through
  // FlipBits, and ColorBits is just an alias of one, so ReleasePlane must choose by kind to avoid
  // freeing twice.
  if (kind != kPlaneFlip) p.FlipBits[0] = nullptr;
  // Some buffers may exist while others are null; ReleasePlane frees what was obtained.
  if (!ok) {
    ReleasePlane(p);
    return Plane{};
  }
  p.ValidFlg = 1;
  return p;
}

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

}  // namespace

// --- Settings and start-up ---------------------------------------------------------

PlaneTableSettings ReadPlaneTableSettings() {
  PlaneTableSettings s;
  const char* sec = "WindowState";
  s.windowWidth = Clamp(ReadSettingInt(sec, "WindowXsize", 640), 16, 4096);
  s.windowHeight = Clamp(ReadSettingInt(sec, "WindowYsize", 480), 16, 4096);
  // Three is the floor because the screen, the frame and one ordinary plane must exist. The two
  // limits that follow are computed from this clamped value, so it has to be settled first.
  s.maxPlane = Clamp(ReadSettingInt(sec, "MaxPlane", 40), 3, kMaxPlaneNumbers);
  // Flip planes are numbered after the ordinary ones, so the sum of both counts must stay within
  // kMaxPlaneNumbers.
  s.maxFlipPlane = Clamp(ReadSettingInt(sec, "MaxFlipPlane", 2), 0, kMaxPlaneNumbers - s.maxPlane);
  // The large planes must leave room for the screen, frame and one ordinary plane.
  s.largePlane = Clamp(ReadSettingInt(sec, "LargePlane", 0), 0, s.maxPlane - 3);
  s.lastWindowWidth = Clamp(ReadSettingInt(sec, "LastWindowXsize", 1024), 16, 8192);
  s.lastWindowHeight = Clamp(ReadSettingInt(sec, "LastWindowYsize", 1024), 16, 8192);
  s.maxLayer = Clamp(ReadSettingInt(sec, "MaxLayer", 20), 0, kLayerCapacity);
  s.maxChildLayer = Clamp(ReadSettingInt(sec, "MaxChildLayer", 5), 0, kChildLayerCapacity);
  s.maxCharLayer = Clamp(ReadSettingInt(sec, "MaxCharLayer", 20), 0, kCharLayerCapacity);
  return s;
}

// Counts are clamped again because the settings may not come from ReadPlaneTableSettings. Window
// sizes are not: an impossible size makes CreatePlane fail, and one failed plane makes the whole
// start-up return 0 with the table torn down.
int InitGraphics(const PlaneTableSettings& in) {
  TeardownGraphics();
  BuildBlendTables();
  PlaneTableSettings s = in;
  s.maxPlane = Clamp(s.maxPlane, 3, kMaxPlaneNumbers);
  s.maxFlipPlane = Clamp(s.maxFlipPlane, 0, kMaxPlaneNumbers - s.maxPlane);
  s.largePlane = Clamp(s.largePlane, 0, s.maxPlane - 3);
  s.maxLayer = Clamp(s.maxLayer, 0, kLayerCapacity);
  s.maxChildLayer = Clamp(s.maxChildLayer, 0, kChildLayerCapacity);
  s.maxCharLayer = Clamp(s.maxCharLayer, 0, kCharLayerCapacity);
  // Zero still yields one large plane. With the default 40 planes, that is number 39, made at the
  // last-window size instead of the window size.
  const int large = s.largePlane == 0 ? 1 : s.largePlane;
  const int w = s.windowWidth, h = s.windowHeight;
  ScopedSection lock(Locks().layer);
  g_table.settings = s;
  g_table.numbered.assign(s.maxPlane + s.maxFlipPlane, Plane{});
  g_table.scriptMade.assign(s.maxPlane, false);
  bool ok = true;
  // Stores the plane even when it failed, and remembers the failure. The loops run on and the
  // single check after them cleans up.
  auto make = [&](Plane& p, Plane made) {
    p = made;
    ok = ok && p.ValidFlg;
  };
  for (int n = 0; n < s.maxPlane; ++n) {
    const bool isLarge = n >= s.maxPlane - large;
    make(g_table.numbered[n], isLarge ? CreatePlane(s.lastWindowWidth, s.lastWindowHeight) : CreatePlane(w, h));
  }
  // The screen plane never carries a mask.
  Plane& screen = g_table.numbered[0];
  // Without mask bytes and with kMaskNone, SetPlaneMask refuses to switch a mask on for plane 0
  // later.
  Free(screen.MaskBits);
  screen.MaskBits = nullptr;
  screen.MaskFlg = kMaskNone;
  // With 40 ordinary and 2 flip planes, these become numbers 40 and 41.
  for (int n = 0; n < s.maxFlipPlane; ++n) make(g_table.numbered[s.maxPlane + n], CreateFlipPlane(w, h));
  for (Plane& p : g_table.overlay) {
    make(p, CreatePlane(w, h));
    p.MaskFlg = kMaskOn;
  }
  for (Plane& p : g_table.wnd) make(p, CreatePlane(w, h));
  make(g_table.message, CreatePlane(w, h));
  make(g_table.layerHit, CreatePlane(w, h));
  make(g_table.cache, CreatePlane(w, h));
  make(g_table.decode, CreatePlane(kDecodePlaneSize, kDecodePlaneSize));
  make(g_table.thumbnail, CreatePlane(kThumbnailWidth, kThumbnailHeight));
  if (!ok) {
    // Enters the layer lock a second time on the same thread, so that lock has to be re-entrant.
    TeardownGraphics();
    return 0;
  }
  // Lifted only once the planes exist, so no drawing call gets past DrawingBlocked while the table
  // is half filled.
  g_stopped = false;
  ResetLayerTables();
  // Taken after the last lock entry made by start-up itself; an entry made later in this function
  // would make PlanesUntouchedSinceInit report false at once.
  g_entriesAfterInit.store(Locks().layer.Entries());  // our own lock is only left from here on
  return 1;
}

// Judges by the number of lock entries, not by pixels: any later entry to the layer lock, even one
// that draws nothing, makes the answer false. Zero means start-up never got as far as storing a
// count.
bool gfx::PlanesUntouchedSinceInit() {
  const std::uint64_t after = g_entriesAfterInit.load();
  return after != 0 && Locks().layer.Entries() == after;
}

void TeardownGraphics() {
  // Raised before waiting for the lock, so calls that begin from here on turn back while this one
  // waits its turn.
  g_stopped = true;
  ScopedSection lock(Locks().layer);
  for (Plane& p : g_table.numbered) ReleasePlane(p);
  g_table.numbered.clear();
  for (Plane& p : g_table.overlay) ReleasePlane(p);
  for (Plane& p : g_table.wnd) ReleasePlane(p);
  for (Plane* p : {&g_table.message, &g_table.layerHit, &g_table.cache, &g_table.decode, &g_table.thumbnail})
    ReleasePlane(*p);
}

// Replaces the query under its own mutex, so DrawingBlocked copies either the old or the new
// function and never a mixture. An empty function removes the check.
void SetStopRequestQuery(std::function<bool()> query) {
  std::lock_guard<std::mutex> lock(g_stopQueryMutex);
  g_stopQuery = std::move(query);
}
void SetVectorPathsEnabled(bool enabled) { g_vectorEnabled = enabled; }
bool VectorPathsEnabled() { return g_vectorEnabled; }
const PlaneTableSettings& GraphicsSettings() { return g_table.settings; }
bool GraphicsStopped() { return g_stopped; }
int PresentSuspendCount() { return g_presentSuspend; }

// --- The table ----------------------------------------------------------------------

Plane* PlaneByNumber(int n) {
  // After TeardownGraphics the vector is empty, so any number gives null. Flip planes are reached
  // through their numbers here too.
  if (n < 0 || n >= static_cast<int>(g_table.numbered.size())) return nullptr;
  return &g_table.numbered[n];
}
Plane* WndPlane(int n) { return n >= 0 && n < kWndPlanes ? &g_table.wnd[n] : nullptr; }
int PlaneNumberCount() { return static_cast<int>(g_table.numbered.size()); }

Plane& GetSpecialPlane(SpecialPlane which) {
  switch (which) {
    case SpecialPlane::kOverlay0: return g_table.overlay[0];
    case SpecialPlane::kOverlay1: return g_table.overlay[1];
    case SpecialPlane::kMessage: return g_table.message;
    case SpecialPlane::kLayerHit: return g_table.layerHit;
    case SpecialPlane::kCache: return g_table.cache;
    case SpecialPlane::kDecode: return g_table.decode;
    case SpecialPlane::kThumbnail: return g_table.thumbnail;
  }
  // Reached only for a value outside the listed ones; a reference has to name some plane.
  return g_table.message;
}

char* PlaneName(int n) {
  // Names live in the game state and not in the plane table, so the bound is the capacity of the
  // name array and not the number of planes.
  if (n < 0 || n >= kPlaneNameCapacity) return nullptr;
  return LiveState().planeNames[n];
}
char* WndPlaneName(int n) {
  if (n < 0 || n >= kWndPlanes) return nullptr;
  return LiveState().wndPlaneNames[n];
}

// --- Create and release --------------------------------------------------------------

Plane CreatePlane(int width, int height) { return MakePlane(width, height, kPlaneGdi, 1); }
Plane CreateMemoryPlane(int width, int height) { return MakePlane(width, height, kPlaneMemory, 1); }
// Three colour buffers share a single mask, and ColorBits starts on the first of them.
Plane CreateFlipPlane(int width, int height) { return MakePlane(width, height, kPlaneFlip, 3); }

// Clears the pointers it frees, so releasing the same Plane again does nothing. Other copies of
// that Plane keep the old addresses and must not be used afterwards. Size and headers stay as they
// were.
int ReleasePlane(Plane& p) {
  if (p.PlaneKind == kPlaneFlip) {
    for (std::uint8_t*& b : p.FlipBits) {
      Free(b);
      b = nullptr;
    }
  } else {
    Free(p.ColorBits);
  }
  p.ColorBits = nullptr;
  Free(p.MaskBits);
  p.MaskBits = nullptr;
  p.ValidFlg = 0;
  return 1;
}

// --- Shared helpers -------------------------------------------------------------------

namespace gfx {

// The headers may describe a different shape from the allocated one as long as the area fits: a
// 640 x 480 buffer accepts 320 x 960, both being 307,200 pixels. The 64-bit product cannot
// overflow.
bool ColorUsable(const Plane& p) {
  const std::int64_t w = p.ColorHeader.biWidth, h = p.ColorHeader.biHeight;
  return p.ColorBits && w > 0 && h > 0 && w * h <= static_cast<std::int64_t>(p.Width) * p.Height;
}

// A mask that is merely switched off still counts as usable; callers that care about kMaskOn test
// it themselves.
bool MaskUsable(const Plane& p) {
  const std::int64_t w = p.MaskHeader.biWidth, h = p.MaskHeader.biHeight;
  return p.MaskBits && p.MaskFlg != kMaskNone && w > 0 && h > 0 &&
         w * h <= static_cast<std::int64_t>(p.Width) * p.Height;
}

bool DrawingBlocked(bool countStopRequest) {
  if (countStopRequest) {
    std::function<bool()> q;
    {
      // Copied under the mutex and called after it is released, so a query that itself calls
      // SetStopRequestQuery does not deadlock.
      std::lock_guard<std::mutex> lock(g_stopQueryMutex);
      q = g_stopQuery;
    }
    // Asked before the stop flag is looked at, so a refused call is counted even while graphics is
    // stopped.
    if (q && q()) {
      ++g_presentSuspend;
      return true;
    }
  }
  return g_stopped;
}

// Moves the source point along with the destination. With dx = -5, w = 20 and sx = 0, the result
// is dx = 0, w = 15 and sx = 5. On false the rectangle may be partly changed and must be dropped.
bool ClipToDestination(std::int64_t dw, std::int64_t dh, Rect* r) {
  if (r->dx >= dw || r->dy >= dh) return false;
  if (r->dx < 0) {
    r->w += r->dx;
    r->sx -= r->dx;
    r->dx = 0;
  }
  if (r->dy < 0) {
    r->h += r->dy;
    r->sy -= r->dy;
    r->dy = 0;
  }
  if (r->w <= 0 || r->h <= 0) return false;
  if (r->dx + r->w > dw) r->w = dw - r->dx;
  if (r->dy + r->h > dh) r->h = dh - r->dy;
  return r->w > 0 && r->h > 0;
}

// Only shrinks the rectangle or moves it inwards, so a rectangle already clipped to the
// destination stays inside it. With sx = -3, w = 10 and dx = 100, a plain copy gives w = 7 and dx
// = 103, while a mirrored one keeps dx = 100, because there the missing columns fall on the right.
bool ClipToSource(std::int64_t sw, std::int64_t sh, Rect* r, bool mirror, bool flip) {
  if (r->sx < 0) {
    const std::int64_t cut = -r->sx;
    r->w -= cut;
    r->sx = 0;
    if (!mirror) r->dx += cut;
  }
  if (r->sx + r->w > sw) {
    const std::int64_t cut = r->sx + r->w - sw;
    r->w -= cut;
    // In a mirrored copy the rightmost source columns land on the left of the destination, so
    // cutting them moves the start.
    if (mirror) r->dx += cut;
  }
  if (r->sy < 0) {
    const std::int64_t cut = -r->sy;
    r->h -= cut;
    r->sy = 0;
    if (!flip) r->dy += cut;
  }
  if (r->sy + r->h > sh) {
    const std::int64_t cut = r->sy + r->h - sh;
    r->h -= cut;
    if (flip) r->dy += cut;
  }
  return r->w > 0 && r->h > 0;
}

// Compares buffer addresses because planes arrive by value, so the address of the Plane object
// says nothing.
bool IsScreenPlane(const Plane& p) {
  return !g_table.numbered.empty() && p.ColorBits && p.ColorBits == g_table.numbered[0].ColorBits;
}

// Resets the flag in the table as well as in the caller's copy, keeping plane 0 maskless even if
// its flag was changed elsewhere.
void GuardScreenPlane(Plane* p) {
  if (!IsScreenPlane(*p)) return;
  g_table.numbered[0].MaskFlg = kMaskNone;
  p->MaskFlg = kMaskNone;
}

}  // namespace gfx

// --- The rectangle copy -----------------------------------------------------------------

namespace {

using gfx::Rect;

void CopyMaskRect(const Plane& dst, const Plane& src, const Rect& r, bool mirror, bool flip) {
  // When the source mask is not switched on, nothing is written and the destination keeps its old
  // mask bytes.
  if (src.MaskFlg != kMaskOn || !gfx::MaskMatches(src) || !gfx::MaskMatches(dst)) return;
  const int dh = dst.LogicalHeight(), sh = src.LogicalHeight();
  for (int i = 0; i < r.h; ++i) {
    // Line r.dy + i of the destination takes source line sy + i, or the mirrored line when flipped.
    const int sLine = flip ? r.sy + r.h - 1 - i : r.sy + i;
    std::uint8_t* d = gfx::MaskRow(dst, gfx::StorageRow(dh, r.dy + i)) + r.dx;
    const std::uint8_t* s = gfx::MaskRow(src, gfx::StorageRow(sh, sLine)) + r.sx;
    if (!mirror) {
      std::memmove(d, s, r.w);
    } else {
      for (int x = 0; x < r.w; ++x) d[x] = s[r.w - 1 - x];
    }
  }
}

}  // namespace

// Mode bits are tried in a fixed order: clear, clear mask, fill with the key, mask only, then the
// colour copy with its keyed, mirrored and flipped forms. An earlier bit wins over later ones. The
// result is 0 when the call is refused, a plane is unusable or nothing remains after clipping.
int CopyPlaneRect(Plane dst, int dx, int dy, int width, int height, Plane src, int sx, int sy, int mode) {
  if (gfx::DrawingBlocked(true)) return 0;
  ScopedSection lock(Locks().layer);
  gfx::GuardScreenPlane(&dst);
  if (!gfx::ColorUsable(dst)) return 0;
  Rect r{dx, dy, width, height, sx, sy};
  const int DW = dst.LogicalWidth(), DH = dst.LogicalHeight();
  if (!gfx::ClipToDestination(DW, DH, &r)) return 0;

  if (mode & kCopyClear) {
    for (int i = 0; i < r.h; ++i) std::memset(gfx::ColorRow(dst, gfx::StorageRow(DH, r.dy + i)) + r.dx * 3, 0, r.w * 3);
    if (dst.MaskFlg == kMaskOn && gfx::MaskMatches(dst))
      for (int i = 0; i < r.h; ++i) std::memset(gfx::MaskRow(dst, gfx::StorageRow(DH, r.dy + i)) + r.dx, 0, r.w);
    return 1;
  }
  // Reports success even when the destination has no active mask to clear.
  if (mode & kCopyClearMask) {
    if (dst.MaskFlg == kMaskOn && gfx::MaskMatches(dst))
      for (int i = 0; i < r.h; ++i) std::memset(gfx::MaskRow(dst, gfx::StorageRow(DH, r.dy + i)) + r.dx, 0, r.w);
    return 1;
  }
  // With the mask-only bit also set, the fill is passed over and the call goes on to the mask
  // copy.
  if (mode & kCopyFillKey && !(mode & kCopyMaskOnly)) {
    for (int i = 0; i < r.h; ++i) {
      std::uint8_t* d = gfx::ColorRow(dst, gfx::StorageRow(DH, r.dy + i)) + r.dx * 3;
      for (int x = 0; x < r.w; ++x) d[3 * x] = kKeyBlue, d[3 * x + 1] = kKeyGreen, d[3 * x + 2] = kKeyRed;
    }
    return 1;
  }
  // Checked only here, so the clearing and filling modes above work with an empty source Plane.
  if (!gfx::ColorUsable(src)) return 0;
  const bool mirror = (mode & kCopyMirror) != 0;
  const bool flip = (mode & kCopyFlipV) != 0;
  if (!gfx::ClipToSource(src.LogicalWidth(), src.LogicalHeight(), &r, mirror, flip)) return 0;
  if (mode & kCopyMaskOnly) {
    CopyMaskRect(dst, src, r, false, false);
    return 1;
  }
  const int SH = src.LogicalHeight();
  const bool keyed = (mode & kCopyKeyed) != 0;
  if (!keyed && !mirror && !flip && r.dx == 0 && r.sx == 0 && r.w == DW && DW == src.LogicalWidth() &&
      r.dy == 0 && r.sy == 0 && r.h == DH && DH == SH) {
    // The whole plane onto a plane of the same size: rows are contiguous.
    StreamCopyBytes(dst.ColorBits, src.ColorBits, static_cast<std::size_t>(DW) * DH * 3);
  } else {
    for (int i = 0; i < r.h; ++i) {
      const int sLine = flip ? r.sy + r.h - 1 - i : r.sy + i;
      std::uint8_t* d = gfx::ColorRow(dst, gfx::StorageRow(DH, r.dy + i)) + r.dx * 3;
      const std::uint8_t* s = gfx::ColorRow(src, gfx::StorageRow(SH, sLine)) + r.sx * 3;
      if (!keyed && !mirror) {
        std::memmove(d, s, static_cast<std::size_t>(r.w) * 3);  // source and destination may be one plane
        continue;
      }
      if (!mirror) {
        gfx::Kernels().keyedCopy(d, s, static_cast<int>(r.w));
        continue;
      }
      for (int x = 0; x < r.w; ++x) {
        // In a mirrored row of five pixels, destination pixel 0 takes source pixel 4.
        const std::uint8_t* p = s + 3 * (mirror ? r.w - 1 - x : x);
        // All three bytes must match the colour that kCopyFillKey writes, so an area filled that
        // way is left out of later keyed copies.
        if (keyed && p[0] == kKeyBlue && p[1] == kKeyGreen && p[2] == kKeyRed) continue;
        d[3 * x] = p[0], d[3 * x + 1] = p[1], d[3 * x + 2] = p[2];
      }
    }
  }
  // Copies the mask of the whole rectangle, including pixels that the colour key skipped.
  if (!(mode & kCopyNoMask)) CopyMaskRect(dst, src, r, mirror, flip);
  return 1;
}

int CopyPlaneRectBright(Plane dst, Plane src, int x, int y, int width, int height, int level) {
  // Level 0 is an ordinary copy, which carries the mask along and asks the stop query. Other
  // levels change colour only and do not ask it.
  if (level == 0) return CopyPlaneRect(dst, x, y, width, height, src, x, y, 0);
  if (gfx::DrawingBlocked(false)) return 0;
  ScopedSection lock(Locks().layer);
  if (!gfx::ColorUsable(dst) || !gfx::ColorUsable(src)) return 0;
  Rect r{x, y, width, height, x, y};
  if (!gfx::ClipBoth(dst, src, &r)) return 0;
  level = Clamp(level, -255, 255);
  const auto& k = gfx::Kernels();
  for (int i = 0; i < r.h; ++i) {
    std::uint8_t* d = gfx::ColorRow(dst, gfx::StorageRow(dst.LogicalHeight(), r.dy + i)) + r.dx * 3;
    const std::uint8_t* s = gfx::ColorRow(src, gfx::StorageRow(src.LogicalHeight(), r.sy + i)) + r.sx * 3;
    k.bright(d, s, r.w * 3, level);
  }
  return 1;
}

// --- Script-created planes -------------------------------------------------------------

int CreateScriptPlane(int n, int width, int height) {
  // The screen and frame planes and the flip planes keep their shape; without
  // the table (before start-up or after shutdown) there is no plane to replace.
  if (n < 2 || n >= g_table.settings.maxPlane || n >= static_cast<int>(g_table.numbered.size())) return 0;
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return 0;
  // Made before the old plane is released, so a refused or failed allocation leaves the existing
  // plane in place.
  Plane made = CreatePlane(width, height);
  if (!made.ValidFlg) return 0;
  ScopedSection lock(Locks().layer);
  // Assigning a Plane only copies pointers, so the old buffers must be freed first or they would
  // leak.
  ReleasePlane(g_table.numbered[n]);
  g_table.numbered[n] = made;
  g_table.scriptMade[n] = true;
  return 1;
}

// The slot stays in the table as an invalid plane without buffers; PlaneByNumber still returns it,
// and no default plane is put back.
int ReleaseScriptPlane(int n) {
  if (!IsScriptPlane(n)) return 0;
  ScopedSection lock(Locks().layer);
  ReleasePlane(g_table.numbered[n]);
  g_table.scriptMade[n] = false;
  return 1;
}

bool IsScriptPlane(int n) {
  return n >= 0 && n < static_cast<int>(g_table.scriptMade.size()) && g_table.scriptMade[n];
}

// --- Plane state -----------------------------------------------------------------------

int ResetPlane(int n) {
  Plane* p = PlaneByNumber(n);
  if (!p) return 0;
  ScopedSection lock(Locks().layer);
  if (p->MaskBits) {
    const std::size_t bytes = static_cast<std::size_t>(g_table.settings.windowWidth) * g_table.settings.windowHeight;
    const std::size_t capacity = static_cast<std::size_t>(p->Width) * p->Height;
    // Clears as many bytes as the window has pixels, limited to the plane's own area because a
    // script plane can be smaller than the window. Colour is left alone.
    std::memset(p->MaskBits, 0, std::min(bytes, capacity));
  }
  p->ResizeFlg = 1;
  if (char* name = PlaneName(n)) std::memset(name, 0, kPlaneNameSize);
  return 1;
}

// Switching off changes only the flag; the mask bytes stay and count again once it is switched on.
int SetPlaneMask(int n, int on) {
  Plane* p = PlaneByNumber(n);
  if (!p) return 0;
  ScopedSection lock(Locks().layer);
  if (p->MaskFlg == kMaskNone || !p->MaskBits) return 0;  // the screen plane stays maskless
  p->MaskFlg = on ? kMaskOn : kMaskOff;
  return 1;
}

// Answers 254 when there is no mask to read at that point. The window limits are tested first,
// then the mask's logical size, then whether that size fits the buffer. A mask that is switched
// off is still read.
int GetPlaneMaskAt(const Plane& plane, int x, int y) {
  const auto& s = g_table.settings;
  if (x < 0 || y < 0 || x >= s.windowWidth || y >= s.windowHeight) return 254;
  if (!plane.MaskBits || plane.MaskFlg == kMaskNone) return 254;
  const int w = plane.MaskHeader.biWidth, h = plane.MaskHeader.biHeight;
  if (x >= w || y >= h || static_cast<std::int64_t>(w) * h > static_cast<std::int64_t>(plane.Width) * plane.Height)
    return 254;
  return *plane.MaskAt(x, y);
}

// The mask must hold width x height bytes without padding, bottom line first. For x = 100, y = 50,
// width 20, height 10 and a cursor at (105, 52), col is 5 and row is 60 - 52 - 1 = 7, so byte 145
// is returned.
int GetMaskUnderCursor(const std::uint8_t* mask, int cx, int cy, int x, int y, int width, int height) {
  if (!mask) return 0;
  const std::int64_t right = static_cast<std::int64_t>(x) + width, bottom = static_cast<std::int64_t>(y) + height;
  // All four edges are exclusive: a cursor exactly on x or y counts as outside and gives 0.
  if (!(x < cx && cx < right && y < cy && cy < bottom)) return 0;
  const int col = cx - x;
  const std::int64_t row = bottom - cy - 1;  // counted from the bottom
  const auto& s = g_table.settings;
  if (col >= s.windowWidth || row >= s.windowHeight || row < 0) return 0;
  return mask[row * width + col];
}

// --- Block helpers ---------------------------------------------------------------------

int CopyBytes(void* dst, const void* src, std::size_t n) {
  // The blocks must not overlap, as memcpy requires. A count of zero with valid pointers still
  // returns 1.
  if (!dst || !src) return 0;
  std::memcpy(dst, src, n);
  return 1;
}

int StreamCopyBytes(void* dst, const void* src, std::size_t n) {
  // The C library's copy already switches to non-temporal stores for blocks
  // larger than the cache, which is what the hand-written streaming copy did.
  return CopyBytes(dst, src, n);
}

int ZeroBytes(void* dst, std::size_t n) {
  if (!dst) return 0;
  std::memset(dst, 0, n);
  return 1;
}

int CopyNonZeroBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  if (!dst || !src) return 0;
  const auto& k = gfx::Kernels();
  while (n > 0) {
    // The kernel takes its count as an int, so long runs are cut into pieces of at most 2^30
    // bytes.
    const int chunk = static_cast<int>(std::min<std::size_t>(n, 1u << 30));
    k.copyNonZero(dst, src, chunk);
    dst += chunk, src += chunk, n -= chunk;
  }
  return 1;
}

int FillWhereNonZero(std::uint8_t* dst, const std::uint8_t* mask, std::uint8_t value, std::size_t n) {
  if (!dst || !mask) return 0;
  const auto& k = gfx::Kernels();
  while (n > 0) {
    const int chunk = static_cast<int>(std::min<std::size_t>(n, 1u << 30));
    k.fillWhere(dst, mask, value, chunk);
    dst += chunk, mask += chunk, n -= chunk;
  }
  return 1;
}

}  // namespace orvik
