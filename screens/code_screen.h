// Private to screens/: the loop the galleries and the title's extra screens
// share. A screen is a composed picture ("shown"), its lit look, and a code
// mask placed at (x, y); hovering a control lights it (only the pixels of
// its code) with "SYS_OV", a left click on it answers its code with
// "SYS_OK", a right click leaves. Controls the screen refuses (locked items)
// react to neither hover nor click.
#pragma once

#include <cstdint>
#include <functional>

#include "graphics/graphics.h"
#include "screens/internal.h"

namespace orvik {

// What a pass of the loop saw.
inline constexpr int kLoopNothing = 0;
inline constexpr int kLoopRightClick = -1;
inline constexpr int kLoopStopping = -2;
inline constexpr int kLoopClickOutside = -3;  // a press on no control (PressedAt tells where)

class CodeScreen {
 public:
  // `kind` is what automated play sees while the screen is up.
  explicit CodeScreen(ScreenKind kind) : active_(kind) {}

  // The pictures of the current state of the screen. `codes` holds the codes
  // in its mask, laid out from (x, y). Planes stay the caller's.
  void Use(const Plane& shown, const Plane& highlight, const Plane& codes, int x = 0, int y = 0);
  // Which codes react (true when none is set); 0 never does.
  void Accept(std::function<bool(int code)> accepts) { accepts_ = std::move(accepts); }
  // Shows `shown` on the screen: with a transition (kind, ms) or at once.
  // The highlight is drawn again at the next pass.
  void Show(int transitionKind = 0, int transitionMs = 0);

  // One pass: hover, then a click. Returns the code clicked, kLoopNothing,
  // kLoopClickOutside, kLoopRightClick or kLoopStopping (presenting is
  // then suspended).
  // Sleeps `sleepMs` unless something was clicked.
  int Pass(std::uint32_t sleepMs);
  // The code under the pointer as the screen accepts it (0 for none).
  int CodeUnderPointerNow() const;
  // The code lit now (0 none).
  int Hovered() const { return hover_ > 0 ? hover_ : 0; }
  // Where the last press that answered kLoopClickOutside landed.
  InputPos PressedAt() const { return pressedAt_; }

 private:
  int Accepted(int code) const;
  void Redraw();

  ActiveScreenScope active_;
  Plane shown_{}, highlight_{}, codes_{};
  int x_ = 0, y_ = 0;
  int hover_ = -1;
  InputPos pressedAt_{};
  std::function<bool(int)> accepts_;
};

// Whether there is a screen plane to show a screen on (none before the
// display starts, as in tests of the script engine alone): the screens
// return at once without one.
bool ScreenAvailable();

// Darkens to half the pixels of `dst` whose code in `codes` (laid out from
// (0, 0)) is `code`: a control that cannot be used yet.
void DimWhereCode(Plane dst, const Plane& codes, int code);

// The picture named with a printf pattern and a number ("CGMode1-%d").
std::string NamedPicture(const char* pattern, int n);

}  // namespace orvik
