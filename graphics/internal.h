// Private to graphics/: helpers shared by the graphics sources: plane checks, clipping, the
// lock and stop conventions, and the row kernels with their vector variants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "graphics/graphics.h"
#include "core/locks.h"

namespace orvik::gfx {

// True when the plane has colour pixels and a logical size inside its capacity.
bool ColorUsable(const Plane& p);
// Same for the mask buffer and MaskHeader.
bool MaskUsable(const Plane& p);
// Mask addressable with the colour geometry (both headers agree).
inline bool MaskMatches(const Plane& p) {
  return MaskUsable(p) && p.MaskHeader.biWidth == p.ColorHeader.biWidth &&
         p.MaskHeader.biHeight == p.ColorHeader.biHeight;
}

// True while nobody has taken the layer lock since InitGraphics made the
// planes: every pixel operation takes it, so the planes are still clear.
bool PlanesUntouchedSinceInit();

// Stop conventions of every drawing call: true when the call must draw nothing.
// A pending stop request also counts up the present-suspend counter.
bool DrawingBlocked(bool countStopRequest);

// A rectangle pair after clipping.
// 64-bit, so that coordinates from damaged records cannot overflow while they
// are clipped; afterwards every value lies inside its plane.
struct Rect {
  std::int64_t dx, dy, w, h, sx, sy;
};
// Clips against the destination's W x H as the rectangle copy does: a start
// at or past the far edge, or nothing left, gives false.
bool ClipToDestination(std::int64_t dw, std::int64_t dh, Rect* r);
// Then clips the source rectangle to SW x SH; mirror/flip say which destination
// columns/rows a cut source column/row belongs to.
bool ClipToSource(std::int64_t sw, std::int64_t sh, Rect* r, bool mirror = false, bool flip = false);
// Both steps for an unmirrored rectangle pair.
inline bool ClipBoth(const Plane& d, const Plane& s, Rect* r) {
  return ClipToDestination(d.LogicalWidth(), d.LogicalHeight(), r) &&
         ClipToSource(s.LogicalWidth(), s.LogicalHeight(), r);
}

// Storage row (counted from the bottom) of line y of a plane H lines high.
inline int StorageRow(std::int64_t h, std::int64_t y) { return static_cast<int>(h - 1 - y); }
inline std::uint8_t* ColorRow(const Plane& p, int storageRow) {
  return p.ColorBits + static_cast<std::ptrdiff_t>(storageRow) * p.LogicalWidth() * 3;
}
inline std::uint8_t* MaskRow(const Plane& p, int storageRow) {
  return p.MaskBits + static_cast<std::ptrdiff_t>(storageRow) * p.MaskHeader.biWidth;
}

// Visits lines 0..lines-1 of a rectangle. Planes are stored bottom-up, so
// the last line comes first in memory; where the order cannot change the
// result (`anyOrder`), the lines go bottom up and memory is walked forwards,
// which the processor's prefetching follows from one row into the next.
// Otherwise top down, as the drawing operations are defined.
template <typename Body>
inline void ForEachLine(std::int64_t lines, bool anyOrder, Body&& body) {
  if (anyOrder) {
    for (std::int64_t i = lines - 1; i >= 0; --i) body(static_cast<int>(i));
  } else {
    for (std::int64_t i = 0; i < lines; ++i) body(static_cast<int>(i));
  }
}
// Whether the lines of a drawing from `src` into `dst` may go in any order:
// different buffers (ColorBits or MaskBits, as `buffer` names), or one buffer
// of one geometry where each destination line reads only the same line.
inline bool LinesIndependent(const Plane& dst, const Plane& src, std::uint8_t* Plane::*buffer, std::int64_t dy,
                             std::int64_t sy, bool flip = false) {
  if (dst.*buffer != src.*buffer) return true;
  return dy == sy && !flip && dst.LogicalWidth() == src.LogicalWidth() && dst.LogicalHeight() == src.LogicalHeight();
}

// --- Bands of a frame rebuild -------------------------------------------------------

using BandBody = std::function<void(int band)>;
// Runs body(0) .. body(bands - 1) on this thread and the composition workers
// and returns when every band is done. The caller holds the layer lock for
// the whole run, on the workers' behalf.
void RunBands(int bands, const BandBody& body);
// True on a worker while it draws a band.
bool DrawingForComposingThread();
// How many frame rebuilds went in bands so far (for the tests).
std::uint64_t BandedRebuilds();

// The layer lock around one drawing operation: taken, unless this thread is
// a band worker drawing for a composing thread that holds it already.
class ORVIK_SCOPED_CAPABILITY LayerSection {
 public:
  LayerSection() ORVIK_NO_THREAD_SAFETY_ANALYSIS : taken_(!DrawingForComposingThread()) {
    if (taken_) Locks().layer.Enter();
  }
  ~LayerSection() ORVIK_NO_THREAD_SAFETY_ANALYSIS {
    if (taken_) Locks().layer.Leave();
  }
  LayerSection(const LayerSection&) = delete;
  LayerSection& operator=(const LayerSection&) = delete;

 private:
  bool taken_;
};

bool IsScreenPlane(const Plane& p);
// Marks the screen plane (table entry and the given snapshot) as maskless.
void GuardScreenPlane(Plane* p);

// Row kernels. Every vector kernel gives exactly the scalar kernel's bytes.
struct RowKernels {
  // n pixels: blend src over dst with EffectiveWeight(mask, alpha).
  void (*blend)(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* m, int n, int alpha);
  // n bytes: d = blend[b][level] + blend[a][255 - level].
  void (*crossFade)(std::uint8_t* d, const std::uint8_t* a, const std::uint8_t* b, int n, int level);
  // n bytes: d = s where s != 0.
  void (*copyNonZero)(std::uint8_t* d, const std::uint8_t* s, int n);
  // n bytes: d = v where m != 0.
  void (*fillWhere)(std::uint8_t* d, const std::uint8_t* m, int v, int n);
  // n bytes: d = min(255, d + s).
  void (*addSaturate)(std::uint8_t* d, const std::uint8_t* s, int n);
  // n bytes: d = clamp(s + level), level in -255..255.
  void (*bright)(std::uint8_t* d, const std::uint8_t* s, int n, int level);
  // n bytes: d = 255 - d.
  void (*invert)(std::uint8_t* d, int n);
  // n pixels: d = s except where s is the colour key (blue 0, green 255, red 0).
  void (*keyedCopy)(std::uint8_t* d, const std::uint8_t* s, int n);
};
const RowKernels& ScalarKernels();
// The best vector kernels this processor runs (SSE2, SSSE3, AVX2 or
// AVX-512), or the scalar ones when it has none.
const RowKernels& VectorKernels();
// Every vector level this processor can run, best first, for the tests that
// hold each against the plain kernels.
struct KernelLevel {
  const char* name;
  const RowKernels* kernels;
};
inline constexpr int kMaxKernelLevels = 4;
int AvailableKernelLevels(KernelLevel out[kMaxKernelLevels]);
// Makes the drawing operations use `level` (nullptr: back to the best one).
void ForceKernelLevel(const RowKernels* level);
// What the drawing operations use now: vector unless switched off.
const RowKernels& Kernels();
// Name of the vector level in use ("avx512", "avx2", "ssse3", "sse2" or "scalar").
const char* VectorLevelName();

}  // namespace orvik::gfx
