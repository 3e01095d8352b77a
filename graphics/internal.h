// Private to graphics/: helpers shared by the graphics sources: plane checks, clipping, the
// lock and stop conventions, and the row kernels with their vector variants.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Clears a block that is not clear already. Planes start out as the kernel's
// zeroed pages, which a write would make real: a game that never used a
// plane keeps it free. (All bytes equal to the first, which is 0.)
void ClearUnlessClear(std::uint8_t* p, std::size_t n);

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
// The best vector kernels this processor runs (SSE2/SSSE3, AVX2 where it
// pays), or the scalar ones when it has none.
const RowKernels& VectorKernels();
// Every vector level this processor can run, best first, for the tests that
// hold each against the plain kernels.
struct KernelLevel {
  const char* name;
  const RowKernels* kernels;
};
int AvailableKernelLevels(KernelLevel out[4]);
// Makes the drawing operations use `level` (nullptr: back to the best one).
void ForceKernelLevel(const RowKernels* level);
// What the drawing operations use now: vector unless switched off.
const RowKernels& Kernels();
// Name of the vector level in use ("avx2", "ssse3", "sse2" or "scalar").
const char* VectorLevelName();

}  // namespace orvik::gfx
