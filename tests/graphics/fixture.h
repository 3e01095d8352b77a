// Shared set-up of the graphics tests: a small plane table and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "graphics/graphics.h"

namespace orvik::test {

using Bgr = std::array<std::uint8_t, 3>;

inline Bgr PixelOf(const Plane& p, int x, int y) {
  const std::uint8_t* q = p.PixelAt(x, y);
  return {q[0], q[1], q[2]};
}
inline void SetPixel(const Plane& p, int x, int y, Bgr c) {
  std::uint8_t* q = p.PixelAt(x, y);
  q[0] = c[0], q[1] = c[1], q[2] = c[2];
}
inline int MaskOf(const Plane& p, int x, int y) { return *p.MaskAt(x, y); }
inline void SetMask(const Plane& p, int x, int y, int v) { *p.MaskAt(x, y) = static_cast<std::uint8_t>(v); }

// Fills colour and mask of the whole logical size with f(x, y) -> {b, g, r, m}.
template <typename F>
void Paint(const Plane& p, F f) {
  for (int y = 0; y < p.LogicalHeight(); ++y)
    for (int x = 0; x < p.LogicalWidth(); ++x) {
      const std::array<int, 4> v = f(x, y);
      SetPixel(p, x, y, {static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
                         static_cast<std::uint8_t>(v[2])});
      if (p.MaskBits) SetMask(p, x, y, v[3]);
    }
}

inline void PaintRandom(const Plane& p, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Paint(p, [&](int, int) {
    const int m = static_cast<int>(rng() % 4);  // mostly 0 and 255, some in between
    return std::array<int, 4>{static_cast<int>(rng() & 255), static_cast<int>(rng() & 255),
                              static_cast<int>(rng() & 255),
                              m == 0 ? 0 : m == 1 ? 255 : static_cast<int>(rng() & 255)};
  });
}

// Sets the logical size of a plane (both headers).
inline void SetLogicalSize(Plane* p, int w, int h) {
  p->ColorHeader.biWidth = p->MaskHeader.biWidth = w;
  p->ColorHeader.biHeight = p->MaskHeader.biHeight = h;
}

// Every test gets a fresh plane table for a small window.
class GraphicsTest : public ::testing::Test {
 protected:
  static constexpr int kW = 64, kH = 48;
  void SetUp() override {
    PlaneTableSettings s;
    s.windowWidth = kW;
    s.windowHeight = kH;
    s.maxPlane = 12;
    s.maxFlipPlane = 2;
    s.largePlane = 1;
    s.lastWindowWidth = 128;
    s.lastWindowHeight = 128;
    s.maxLayer = 20;
    s.maxChildLayer = 5;
    s.maxCharLayer = 4;
    ASSERT_EQ(InitGraphics(s), 1);
    SetVectorPathsEnabled(true);
  }
  void TearDown() override {
    TeardownGraphics();
    SetVectorPathsEnabled(true);
  }
  Plane& P(int n) { return *PlaneByNumber(n); }
};

}  // namespace orvik::test
