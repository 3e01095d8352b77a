// Shared set-up of the text tests: a small plane table, the real font table
// (FreeType through fontconfig), scriptable input for the waits, and golden
// pictures compared with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "graphics/graphics.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/png.h"
#include "state/state.h"
#include "tests/support/golden.h"
#include "tests/support/test_support.h"
#include "text/internal.h"
#include "text/text.h"

namespace orvik::test {

inline std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8); }

inline std::uint32_t Rgb(int r, int g, int b) {
  return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b) << 16;
}

// The voice channel as the click wait sees it: playing until a tick.
struct FakeVoice {
  static inline std::atomic<std::uint32_t> until{0};
  static bool Playing() { return static_cast<std::int32_t>(until.load() - TickCount()) > 0; }
};

// A player acting on the real input state: a left click, a right click, the
// wheel and the skip key (left Ctrl, DirectInput code 29).
// A press anywhere is forgotten at its release unless read, so the button
// stays down until the engine has taken the press (at most a second), as a
// player's finger does on a busy machine.
inline void Press(int button, int x, int y, const std::atomic<std::uint8_t>& latch) {
  OnMouseDown(button, x, y);
  for (int waited = 0; latch.load() != 0 && waited < 1000; ++waited) SleepMs(1);
  OnMouseUp(button);
}
inline void Click(int x = 5, int y = 5) { Press(1, x, y, Input().pressLatch[kAnySlot]); }
inline void RightClick() { Press(3, 5, 5, Input().rightLatch); }
inline void HoldSkipKey(bool held) {
  if (held) OnKeyDown(29);
  else OnKeyUp(29);
}

class TextTest : public ::testing::Test {
 protected:
  static constexpr int kW = 320, kH = 240;

  // Extra lines for section CharState of ORVIK.INI.
  virtual std::string CharStateLines() { return ""; }
  // Extra lines for section WindowState.
  virtual std::string WindowStateLines() { return ""; }

  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    dir_->Write("ORVIK.INI", "[WindowState]\r\nWindowXsize=320\r\nWindowYsize=240\r\n" + WindowStateLines() +
                                 "[CharState]\r\n" + CharStateLines());
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    PlaneTableSettings s;
    s.windowWidth = kW, s.windowHeight = kH;
    s.maxPlane = 8, s.maxFlipPlane = 1, s.largePlane = 1;
    s.lastWindowWidth = 256, s.lastWindowHeight = 256;
    s.maxLayer = 4, s.maxChildLayer = 2, s.maxCharLayer = 4;
    ASSERT_EQ(InitGraphics(s), 1);
    ASSERT_EQ(InitFonts(), 1);
    EnableInput();
    ClearInputState();
    FakeVoice::until = 0;
    MessageInput in;
    in.voicePlaying = FakeVoice::Playing;
    SetMessageInput(in);
    ResetMessageFlowForTests();
  }
  void TearDown() override {
    SetMessageInput(MessageInput{});
    SetMessageWindowHook(nullptr);
    ShutdownFonts();
    TeardownGraphics();
    dir_.reset();
  }

  static UserSettings& Settings() { return LiveGlobal().settings; }

  // Plane n filled with one opaque colour (alpha 0).
  static Plane& Filled(int n, std::uint32_t colour) {
    Plane& p = *PlaneByNumber(n);
    FillColorRect(p, 0, 0, p.LogicalWidth(), p.LogicalHeight(), colour);
    FillMaskRows(p, 0, 0, p.LogicalWidth(), p.LogicalHeight(), 0);
    return p;
  }
  static std::uint32_t PixelColour(const Plane& p, int x, int y) {
    const std::uint8_t* px = p.PixelAt(x, y);
    return Rgb(px[2], px[1], px[0]);
  }
  static int Alpha(const Plane& p, int x, int y) { return *p.MaskAt(x, y); }
  // Pixels of the rectangle whose alpha is not 0.
  static int AlphaCount(const Plane& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Alpha(p, x, y) != 0;
    return n;
  }

  // Compares rectangle (x, y, w, h) of the plane with golden/<name>.png.
  // FreeType releases may move single edge pixels; a changed layout moves many.
  static void ExpectGolden(const Plane& p, int x, int y, int w, int h, const std::string& name) {
    BgrImage actual;
    actual.width = w;
    actual.height = h;
    actual.pixels.resize(static_cast<std::size_t>(w) * h * 3);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) std::memcpy(&actual.pixels[(j * w + i) * 3], p.PixelAt(x + i, y + j), 3);
    ExpectMatchesGolden(name, actual, "tests/text/golden", "text-golden-failures", 24, w * h / 200);
  }

  std::unique_ptr<TempDir> dir_;
};

}  // namespace orvik::test
