// The loop the galleries and the title's extra screens share.
#include "screens/code_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/locks.h"
#include "display/display.h"
#include "display/transition.h"
#include "input/input.h"
#include "screens/internal.h"

namespace orvik {

// Runs a screen whose controls are areas of a code plane. Use sets the pictures and codes, Show
// puts the plain picture up, and each Pass lights the control under the pointer and reports one
// event. The lit code is kept between passes, and -1 makes the next Pass redraw whatever it finds.
void CodeScreen::Use(const Plane& shown, const Plane& highlight, const Plane& codes, int x, int y) {
  shown_ = shown;
  highlight_ = highlight;
  codes_ = codes;
  x_ = x;
  y_ = y;
  hover_ = -1;
}

int CodeScreen::Accepted(int code) const {
  // Zero means no control; without a filter, any positive code is accepted.
  if (code <= 0) return 0;
  if (accepts_ && !accepts_(code)) return 0;
  return code;
}

int CodeScreen::CodeUnderPointerNow() const { return Accepted(CodeUnderPointer(codes_, x_, y_)); }

void CodeScreen::Redraw() {
  if (!ScreenAvailable()) return;
  Plane screen = ScreenPlane();
  CopyWhole(screen, shown_);
  // Neither -1 nor 0 lights anything, so leaving a control restores the plain picture.
  if (hover_ > 0) CopyWhereCode(screen, x_, y_, highlight_, codes_, hover_, false);
  PresentScreenPlane();
}

void CodeScreen::Show(int transitionKind, int transitionMs) {
  hover_ = -1;
  if (!ScreenAvailable()) return;
  if (transitionKind > 0 && transitionMs > 0) {
    ShowPicture(transitionKind, shown_, transitionMs);
  } else {
    CopyWhole(ScreenPlane(), shown_);
    PresentScreenPlane();
  }
}

int CodeScreen::Pass(std::uint32_t sleepMs) {
  NoteScreenWait();
  const int code = CodeUnderPointerNow();
  if (code != hover_) {
    if (code != 0) PlayHoverSound();
    hover_ = code;
    Redraw();
  }
  InputPos at;
  if (TakeClick(&at)) {
    // A press acts on the control it landed on.
    const int hit = Accepted(CodeAt(codes_, x_, y_, at));
    if (hit != 0) {
      PlayClickSound();
      return hit;
    }
    pressedAt_ = at;
    return kLoopClickOutside;
  } else if (TakeRightButton()) {
    return kLoopRightClick;
  }
  if (!ScreenSleep(sleepMs)) {
    SuspendPresent();
    return kLoopStopping;
  }
  return kLoopNothing;
}

void DimWhereCode(Plane dst, const Plane& codes, int code) {
  if (dst.ColorBits == nullptr || codes.MaskBits == nullptr || codes.MaskFlg != kMaskOn) return;
  // The smaller of both sizes bounds the loops, so neither plane is read or written past its edge.
  const int w = std::min(codes.MaskHeader.biWidth, dst.LogicalWidth());
  const int h = std::min(codes.MaskHeader.biHeight, dst.LogicalHeight());
  ScopedSection lock(Locks().layer);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* m = codes.MaskAt(0, y);
    std::uint8_t* p = dst.PixelAt(0, y);
    for (int x = 0; x < w; ++x) {
      if (m[x] != code) continue;
      // Integer halving rounds down: 151 becomes 75.
      for (int c = 0; c < 3; ++c) p[x * 3 + c] = static_cast<std::uint8_t>(p[x * 3 + c] / 2);
    }
  }
}

bool ScreenAvailable() {
  const Plane* screen = PlaneByNumber(0);
  return screen != nullptr && screen->ColorBits != nullptr;
}

std::string NamedPicture(const char* pattern, int n) {
  // Longer names are cut to 63 characters; the pattern must take exactly one int.
  char name[64];
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

}  // namespace orvik
