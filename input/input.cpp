/*
 * Turns mouse, keyboard and controller events into atomic flags and positions in one shared state,
 * which readers poll and consume by swapping a flag to zero. The devices meet in common helpers
 * such as LeftPressAt, RightPress and ArrowPress, so a click reads alike whichever device made it.
 * Those helpers signal nothing themselves: the calling handler writes the flags first and then
 * calls Changed(), which bumps the generation and wakes WaitForInput. Key repeat and stick-driven
 * pointer motion advance only while PadTick is called again and again.
 */
#include "input/input.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "input/settings.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "state/state.h"

namespace orvik {
namespace {

InputState g_input;
std::atomic<bool> g_enabled{false};

// Game controllers: the four directions (up, down, left, right) that the
// left stick holds in cursor-key mode 0, when each held direction repeats
// next, and the area the sticks move the pointer in.
constexpr int kDirections = 4;
// 1 while the stick holds that direction; the d-pad's state is kept apart in padHeld, and
// DirectionHeld joins the two.
std::atomic<std::uint8_t> g_stickDirection[kDirections]{};
std::atomic<std::uint32_t> g_nextRepeat[kDirections]{};
std::atomic<int> g_areaWidth{640}, g_areaHeight{480};

// Guards the two hooks below. They are copied out under it and called after it is released, so a
// hook may take its time or install another one without a deadlock.
std::mutex g_hookMutex;
std::function<int(int, int)> g_clickMap;
std::function<void(int, int)> g_warp;

// The change notification: a generation that only ever grows, guarded by its
// mutex so that a waiter that saw an old value cannot miss the wake-up.
std::mutex g_changeMutex;
std::condition_variable g_changed;
std::uint64_t g_generation = 0;

// Call this after the flags are written: a waiter that wakes on the new generation must find the
// change already in place.
void Changed() {
  {
    std::lock_guard lock(g_changeMutex);
    ++g_generation;
  }
  g_changed.notify_all();
}

// The position is stored before the warp runs, so it is remembered even with no hook installed.
// The local copy keeps the function alive if another thread replaces it meanwhile.
void PlacePointer(int x, int y) {
  std::function<void(int, int)> warp;
  {
    std::lock_guard lock(g_hookMutex);
    warp = g_warp;
  }
  g_input.cursorPos.Set(x, y);
  if (warp) warp(x, y);
  Changed();
}

// Folds anything outside 0..255 onto the press-anywhere slot, so -1 and 256 both give 255 and the
// result can always index the slot arrays.
int SlotIndex(int slot) { return slot < 0 || slot >= kInputSlots ? kAnySlot : slot; }

// The two coordinates are loaded one after the other, so a Set on another thread in between can
// give an x and a y from different positions.
void Fill(InputPos* pos, const InputPoint& p) {
  if (pos) *pos = {p.x.load(), p.y.load()};
}

// Any click, wheel notch or key other than an arrow ends skip and auto mode.
void LeaveSkipAndAuto() {
  SetLiveFlag(LiveFlag::kSkip, 0);
  SetLiveFlag(LiveFlag::kAuto, 0);
}

// The arrow-key and Enter flags the scripts read.
void ClearKeyFlags() {
  g_input.keyLeft.store(0);
  g_input.keyRight.store(0);
  g_input.keyUp.store(0);
  g_input.keyDown.store(0);
  g_input.keyEnter.store(0);
}

void ClearWheel() {
  g_input.wheel.store(kWheelNone);
  g_input.wheelCount.store(0);
}

// Notches add up only in one direction; a turn the other way replaces what is pending. Up, up,
// down leaves kWheelDown with a count of 1.
void AddWheelNotch(int direction) {
  if (g_input.wheel.load() == direction) {
    g_input.wheelCount.fetch_add(1);
  } else {
    g_input.wheel.store(direction);
    g_input.wheelCount.store(1);
  }
}

// The position is stored before the flags, so a reader that finds the press also finds where it
// happened. Callers must signal Changed() themselves.
void LeftPressAt(int x, int y) {
  LeaveSkipAndAuto();
  g_input.pressPos.Set(x, y);
  int layer = 0;
  {
    std::function<int(int, int)> query;
    {
      std::lock_guard lock(g_hookMutex);
      query = g_clickMap;
    }
    if (query) layer = query(x, y);
  }
  // Layer 3 sets slot 2 as well as slot 255. The upper bound stops at layer 255, slot 254, so no
  // layer can claim the press-anywhere slot; 0 or a larger number sets slot 255 alone.
  if (layer >= 1 && layer <= kAnySlot) {
    const int slot = layer - 1;
    g_input.pressEvent[slot].store(1);
    g_input.heldState[slot].store(1);
    g_input.pressLatch[slot].store(1);
  }
  g_input.pressEvent[kAnySlot].store(1);
  g_input.heldState[kAnySlot].store(1);
  g_input.pressLatch[kAnySlot].store(1);
  // A click discards wheel notches that nobody has read yet.
  ClearWheel();
  g_input.buttonDown.store(1);
}

// Clears the events of all slots, so a click shorter than a reader's polling interval survives
// only in the latches of slots 0 to 254.
void LeftRelease() {
  for (auto& e : g_input.pressEvent) e.store(0);
  for (auto& h : g_input.heldState) h.store(0);
  g_input.pressLatch[kAnySlot].store(0);
  g_input.buttonDown.store(0);
}

void RightPress() {
  LeaveSkipAndAuto();
  // Takes the position from the remembered cursor, because a press from Space or a controller
  // brings no coordinates. OnMouseDown therefore has to store the cursor before it calls this.
  g_input.rightPos.Set(g_input.cursorPos.x.load(), g_input.cursorPos.y.load());
  g_input.rightEvent.store(1);
  g_input.rightHeld.store(1);
  g_input.rightLatch.store(1);
  ClearWheel();
  g_input.buttonDown.store(1);
}

// The latch is left set, so TakeRightLatch still reports a right click that was released before
// anyone looked.
void RightRelease() {
  g_input.rightEvent.store(0);
  g_input.rightHeld.store(0);
  g_input.buttonDown.store(0);
}

bool IsArrow(int key) { return key == kKeyLeft || key == kKeyRight || key == kKeyUp || key == kKeyDown; }

// F1..F12 as 0..11, or -1.
int FunctionKeyIndex(int key) {
  if (key >= kKeyF1 && key <= kKeyF10) return key - kKeyF1;
  if (key == kKeyF11) return 10;
  if (key == kKeyF12) return 11;
  return -1;
}

}  // namespace

InputState& Input() { return g_input; }

void EnableInput() { g_enabled.store(true); }
void DisableInput() { g_enabled.store(false); }
bool InputEnabled() { return g_enabled.load(); }

// Positions and the keyboardPress setting are kept; only events, held states and controller values
// go back to zero.
void ClearInputState() {
  for (int i = 0; i < kInputSlots; ++i) {
    g_input.pressEvent[i].store(0);
    g_input.heldState[i].store(0);
    g_input.pressLatch[i].store(0);
    // Key states share this loop because there are 256 of them, the same number as slots.
    g_input.keyState[i].store(0);
  }
  g_input.rightEvent.store(0);
  g_input.rightHeld.store(0);
  g_input.rightLatch.store(0);
  ClearWheel();
  ClearKeyFlags();
  for (auto& f : g_input.functionKeys) f.store(0);
  g_input.buttonDown.store(0);
  for (auto& b : g_input.padHeld) b.store(0);
  for (auto& a : g_input.padAxis) a.store(0);
  for (auto& d : g_stickDirection) d.store(0);
  Changed();
}

// An empty function removes the hook. A press that has already copied the old one may still call
// it after this returns.
void SetClickMapQuery(std::function<int(int, int)> query) {
  std::lock_guard lock(g_hookMutex);
  g_clickMap = std::move(query);
}

void SetPointerWarp(std::function<void(int, int)> warp) {
  std::lock_guard lock(g_hookMutex);
  g_warp = std::move(warp);
}

// --- Writers ---------------------------------------------------------------------

void OnMouseMove(int x, int y) {
  if (!InputEnabled()) return;
  g_input.cursorPos.Set(x, y);
  Changed();
}

void OnMouseDown(int button, int x, int y) {
  if (!InputEnabled()) return;
  g_input.cursorPos.Set(x, y);
  // The middle button counts as the left one. Any other number only moves the cursor.
  if (button == 1 || button == 2) {
    LeftPressAt(x, y);
  } else if (button == 3) {
    RightPress();
  }
  Changed();
}

void OnMouseUp(int button) {
  if (!InputEnabled()) return;
  if (button == 1 || button == 2) {
    LeftRelease();
  } else if (button == 3) {
    RightRelease();
  }
  Changed();
}

void OnMouseWheel(int delta) {
  if (!InputEnabled() || delta == 0) return;
  LeaveSkipAndAuto();
  // One call is one notch whatever the size of delta: 120 and 360 both add 1.
  AddWheelNotch(delta > 0 ? kWheelUp : kWheelDown);
  Changed();
}

namespace {

// An arrow key's press in cursor-key mode 0: its flag, and a wheel notch for
// up and down. In mode 1 the system thread moves the pointer instead.
void ArrowPress(int key) {
  // Leaving here in any other mode also keeps skip and auto mode running, since the arrows then
  // only steer the pointer.
  if (CursorKeyMode() != 0) return;
  LeaveSkipAndAuto();
  if (key == kKeyLeft) g_input.keyLeft.store(1);
  if (key == kKeyRight) g_input.keyRight.store(1);
  if (key == kKeyUp) {
    g_input.keyUp.store(1);
    AddWheelNotch(kWheelUp);
  }
  if (key == kKeyDown) {
    g_input.keyDown.store(1);
    AddWheelNotch(kWheelDown);
  }
}

void KeyDownState(int key) {
  // Sets bit 7, the bit KeyDown tests. This happens before any special handling, so a key reads as
  // held even when it triggers nothing else.
  g_input.keyState[key].store(0x80);
  if (!IsArrow(key)) LeaveSkipAndAuto();
  const bool keysPress = g_input.keyboardPress.load() == 1;
  if (key == kKeyReturn || key == kKeyNumpadEnter) {
    if (keysPress) {
      LeftPressAt(g_input.cursorPos.x.load(), g_input.cursorPos.y.load());
      g_input.keyEnter.store(1);
    }
    // Returns even when Enter does not act as a button; then the key is only held, with no press
    // and no keyEnter event.
    return;
  }
  if (key == kKeySpace) {
    if (keysPress) RightPress();
    return;
  }
  if (IsArrow(key)) {
    ArrowPress(key);
    return;
  }
  const int f = FunctionKeyIndex(key);
  if (f >= 0) {
    // F1-F4, F8 and F9 open system screens, which a replayed scene keeps shut.
    const bool screenKey = f <= 3 || f == 7 || f == 8;
    if (!screenKey || LiveState().sceneFlg == 0) g_input.functionKeys[f].store(1);
  }
}

}  // namespace

void OnKeyDown(int key) {
  // The upper bound keeps the code inside keyState, which has 256 entries; code 0 is ignored as
  // well.
  if (!InputEnabled() || key <= 0 || key >= 256) return;
  KeyDownState(key);
  Changed();
}

void OnKeyUp(int key) {
  if (!InputEnabled() || key <= 0 || key >= 256) return;
  g_input.keyState[key].store(0);
  g_input.buttonDown.store(0);
  const bool keysPress = g_input.keyboardPress.load() == 1;
  if (key == kKeyReturn || key == kKeyNumpadEnter) {
    if (keysPress) LeftRelease();
    // An Enter event that nobody has read by now is gone, as are the arrow events below on their
    // release.
    g_input.keyEnter.store(0);
  } else if (key == kKeySpace) {
    if (keysPress) {
      g_input.rightEvent.store(0);
      g_input.rightHeld.store(0);
    }
  } else if (key == kKeyLeft) {
    g_input.keyLeft.store(0);
  } else if (key == kKeyRight) {
    g_input.keyRight.store(0);
  } else if (key == kKeyUp) {
    g_input.keyUp.store(0);
  } else if (key == kKeyDown) {
    g_input.keyDown.store(0);
  }
  Changed();
}

void OnKeyboardLost() {
  // The system thread calls this on every pass while the window is in the
  // background: only a key that was down is news to the waiters.
  bool any = false;
  // The compound assignment evaluates the exchange for every key, so all of them are cleared even
  // after the first held one is found.
  for (auto& k : g_input.keyState) any |= k.exchange(0) != 0;
  if (any) Changed();
}

// Held states stay, so a button that is physically down still answers IsHeld afterwards.
void DropPendingClicks() {
  for (auto& e : g_input.pressEvent) e.store(0);
  for (auto& l : g_input.pressLatch) l.store(0);
  g_input.rightEvent.store(0);
  g_input.rightLatch.store(0);
  Changed();
}

void DropMouseInput() {
  DropPendingClicks();
  ClearWheel();
  ClearKeyFlags();
}

// --- Game controllers -------------------------------------------------------------

namespace {

// The d-pad buttons and arrow keys of the directions.
constexpr PadButton kDirectionButtons[kDirections] = {PadButton::kUp, PadButton::kDown, PadButton::kLeft,
                                                      PadButton::kRight};
// Must keep the same order as the buttons above: one index serves both tables, g_stickDirection
// and g_nextRepeat, and FollowLeftStickAsArrows uses the numbers 0 to 3 directly.
constexpr int kDirectionKeys[kDirections] = {kKeyUp, kKeyDown, kKeyLeft, kKeyRight};

// A held direction repeats like a key: after this long, then at this rate.
constexpr std::uint32_t kRepeatDelayMs = 400;
constexpr std::uint32_t kRepeatIntervalMs = 100;
// The left stick as arrow keys: a push past half way presses, falling back
// below 30 % lets go.
constexpr int kStickPress = 16384;
// The gap between the two limits stops a stick resting near one of them from pressing again and
// again.
constexpr int kStickRelease = 9830;
// The sticks as a pointer: nothing inside the dead zone, then a speed that
// grows with the square of the push, up to a pixel per millisecond.
constexpr int kStickDeadZone = 8000;
constexpr double kPointerPixelsPerMs = 1.0;
// A longer gap between two passes (the thread rested) moves no further.
constexpr std::uint32_t kLongestPointerStepMs = 50;


bool PadButtonHeld(PadButton b) { return g_input.padHeld[static_cast<int>(b)].load() != 0; }
int Axis(PadAxis a) { return g_input.padAxis[static_cast<int>(a)].load(); }

// The d-pad and the stick can hold the same direction together; it ends only when both have let
// go.
bool DirectionHeld(int d) { return PadButtonHeld(kDirectionButtons[d]) || g_stickDirection[d].load() != 0; }

// A direction starts being held: one arrow press now, repeats later.
void DirectionPressed(int d) {
  g_nextRepeat[d].store(TickCount() + kRepeatDelayMs);
  ArrowPress(kDirectionKeys[d]);
}

void SouthDown(bool down) {
  if (down) {
    LeftPressAt(g_input.cursorPos.x.load(), g_input.cursorPos.y.load());
    g_input.keyEnter.store(1);
  } else {
    LeftRelease();
    g_input.keyEnter.store(0);
  }
}

void RightButton(bool down) {
  if (down) RightPress(); else RightRelease();
}

// The left stick in cursor-key mode 0: the direction it leans to most.
void FollowLeftStickAsArrows() {
  const bool arrows = CursorKeyMode() == 0;
  const int x = Axis(PadAxis::kLeftX), y = Axis(PadAxis::kLeftY);
  const bool horizontal = std::abs(x) >= std::abs(y);
  const int lean = horizontal ? std::abs(x) : std::abs(y);
  int want = -1;
  for (int d = 0; d < kDirections; ++d) {
    if (g_stickDirection[d].load()) want = d;  // keep the engaged one until it is let go
  }
  // In mode 1 this releases whatever was engaged, so no direction stays stuck after the cursor-key
  // mode changes.
  if (!arrows || (want >= 0 && lean < kStickRelease)) want = -1;
  // Past the press limit the direction is chosen afresh, so the stick can roll from left to up
  // without first returning to the middle.
  if (arrows && lean >= kStickPress) {
    want = horizontal ? (x < 0 ? 2 : 3) : (y < 0 ? 0 : 1);
  }
  for (int d = 0; d < kDirections; ++d) {
    const bool held = d == want;
    if (held == (g_stickDirection[d].load() != 0)) continue;
    g_stickDirection[d].store(held ? 1 : 0);
    // If the d-pad already holds this direction, its press was sent then, and a second one would
    // add an extra wheel notch for up or down.
    if (held && !PadButtonHeld(kDirectionButtons[d])) DirectionPressed(d);
  }
}

// Pixels per millisecond for a stick position on one axis.
double StickSpeed(int value) {
  const int lean = std::abs(value);
  if (lean <= kStickDeadZone) return 0.0;
  const double f = static_cast<double>(lean - kStickDeadZone) / (kPadAxisMax - kStickDeadZone);
  return (value < 0 ? -1.0 : 1.0) * std::min(1.0, f * f) * kPointerPixelsPerMs;
}

bool StickMovesPointer() {
  auto moving = [](PadAxis x, PadAxis y) { return StickSpeed(Axis(x)) != 0.0 || StickSpeed(Axis(y)) != 0.0; };
  return moving(PadAxis::kRightX, PadAxis::kRightY) ||
         (CursorKeyMode() == 1 && moving(PadAxis::kLeftX, PadAxis::kLeftY));
}

// South stands for the main Enter code only, and the shoulder for left Ctrl only; SkipKeyHeld
// picks up the shoulder because it asks for both Ctrl keys.
bool PadHoldsKey(int code) {
  if (code == kKeyReturn) return PadButtonHeld(PadButton::kSouth);
  if (code == kKeyLeftControl) return PadButtonHeld(PadButton::kRightShoulder);
  for (int d = 0; d < kDirections; ++d) {
    if (kDirectionKeys[d] == code) return DirectionHeld(d);
  }
  return false;
}

}  // namespace

void OnPadButton(PadButton button, bool down) {
  const int i = static_cast<int>(button);
  if (!InputEnabled() || i < 0 || i >= kPadButtonCount) return;
  // The exchange yields the previous state, so a repeated report of the same state stops at the
  // next line and cannot press twice.
  const bool was = g_input.padHeld[i].exchange(down ? 1 : 0) != 0;
  if (was == down) return;
  switch (button) {
    case PadButton::kSouth: SouthDown(down); break;
    case PadButton::kEast:
    case PadButton::kStart: RightButton(down); break;
    case PadButton::kLeftShoulder:
      if (down) {
        LeaveSkipAndAuto();
        AddWheelNotch(kWheelUp);
      }
      break;
    case PadButton::kRightShoulder:
      if (down) LeaveSkipAndAuto();  // as Ctrl's press does; holding it skips
      break;
    case PadButton::kUp:
    case PadButton::kDown:
    case PadButton::kLeft:
    case PadButton::kRight:
      for (int d = 0; d < kDirections; ++d) {
        // Only the press needs work here: on release DirectionHeld already sees the cleared
        // padHeld entry, and PadTick stops repeating.
        if (kDirectionButtons[d] == button && down && !g_stickDirection[d].load()) DirectionPressed(d);
      }
      break;
    default: break;
  }
  Changed();
}

void OnPadAxis(PadAxis axis, int value) {
  const int i = static_cast<int>(axis);
  if (!InputEnabled() || i < 0 || i >= kPadAxisCount) return;
  g_input.padAxis[i].store(value);
  // Runs after the store above because it reads both stick axes back from padAxis.
  if (axis == PadAxis::kLeftX || axis == PadAxis::kLeftY) FollowLeftStickAsArrows();
  Changed();
}

void OnPadsGone() {
  for (int i = 0; i < kPadButtonCount; ++i) {
    // Goes through the normal release so that a held South or East also clears its click and held
    // flags.
    if (g_input.padHeld[i].load()) OnPadButton(static_cast<PadButton>(i), false);
    // Needed while input is disabled, when OnPadButton returns before it clears the entry.
    g_input.padHeld[i].store(0);
  }
  for (auto& a : g_input.padAxis) a.store(0);
  for (auto& d : g_stickDirection) d.store(0);
  Changed();
}

void SetPointerArea(int width, int height) {
  // At least 1, so that the upper bound of width - 1 in PadTick never falls below 0, which
  // std::clamp does not allow.
  g_areaWidth.store(std::max(1, width));
  g_areaHeight.store(std::max(1, height));
}

// Keeps its timing and pixel remainders in plain statics, so only one thread may call it.
void PadTick(std::uint32_t now) {
  static std::uint32_t last = now;
  static double restX = 0, restY = 0;
  // The signed difference survives the tick counter's wrap: last = 0xFFFFFFFB and now = 5 gives
  // 10. A tick that went backwards comes out negative and counts as no time.
  const auto gap = static_cast<std::int32_t>(now - last);
  const std::uint32_t elapsed = gap < 0 ? 0 : std::min(static_cast<std::uint32_t>(gap), kLongestPointerStepMs);
  // Updated even while input is disabled, so that time is not turned into movement later.
  last = now;
  if (!InputEnabled()) return;
  // Held directions repeat in cursor-key mode 0 (in mode 1 they move the
  // pointer through the system thread's arrow-key walk).
  if (CursorKeyMode() == 0) {
    for (int d = 0; d < kDirections; ++d) {
      if (!DirectionHeld(d)) continue;
      const std::uint32_t due = g_nextRepeat[d].load();
      if (static_cast<std::int32_t>(now - due) < 0) continue;
      // Counted from now and not from the missed due time, so a late pass gives one repeat instead
      // of a burst.
      g_nextRepeat[d].store(now + kRepeatIntervalMs);
      ArrowPress(kDirectionKeys[d]);
      Changed();
    }
  }
  double vx = StickSpeed(Axis(PadAxis::kRightX)), vy = StickSpeed(Axis(PadAxis::kRightY));
  if (CursorKeyMode() == 1) {
    // In mode 1 both sticks add up, so pushing them the same way moves the pointer up to twice as
    // fast.
    vx += StickSpeed(Axis(PadAxis::kLeftX));
    vy += StickSpeed(Axis(PadAxis::kLeftY));
  }
  if (vx == 0.0 && vy == 0.0) {
    // Drops the leftover fraction, so the next push starts from zero.
    restX = restY = 0;
    return;
  }
  restX += vx * elapsed;
  restY += vy * elapsed;
  // Whole pixels are taken and the fraction is kept for the next pass. At 0.25 pixels per ms and
  // 10 ms passes, 2.5 moves 2 and keeps 0.5; the next pass reaches 3.0 and moves 3. Without the
  // remainder, slow pushes would never move at all.
  const int dx = static_cast<int>(restX), dy = static_cast<int>(restY);
  restX -= dx;
  restY -= dy;
  // Less than a pixel so far: the pointer is not warped and no waiter is woken.
  if (dx == 0 && dy == 0) return;
  const int x = std::clamp(g_input.cursorPos.x.load() + dx, 0, g_areaWidth.load() - 1);
  const int y = std::clamp(g_input.cursorPos.y.load() + dy, 0, g_areaHeight.load() - 1);
  PlacePointer(x, y);
}

bool PadMotionActive() {
  for (int d = 0; d < kDirections; ++d) {
    if (DirectionHeld(d)) return true;
  }
  return StickMovesPointer();
}

// --- Readers -------------------------------------------------------------------

int TakePress(int slot, InputPos* pos) {
  const int i = SlotIndex(slot);
  // The exchange lets only one of several readers win a press. Slots are consumed separately, so
  // taking slot 2 leaves the same press pending in slot 255.
  if (g_input.pressEvent[i].exchange(0) == 0) return 0;
  Fill(pos, g_input.pressPos);
  return 1;
}

int IsHeld(int slot, InputPos* pos) {
  // Filled with the current cursor whether or not the button is held, unlike TakePress, which
  // writes pos only on success.
  Fill(pos, g_input.cursorPos);
  return g_input.heldState[SlotIndex(slot)].load() ? 1 : 0;
}

int TakePressLatch(int slot, int alsoEvent, InputPos* pos) {
  const int i = SlotIndex(slot);
  if (g_input.pressLatch[i].exchange(0) == 0) return 0;
  // Takes the event of the same slot along, so a later TakePress does not report this click a
  // second time.
  if (alsoEvent == 1) g_input.pressEvent[i].store(0);
  Fill(pos, g_input.pressPos);
  return 1;
}

int TakeRightPress(InputPos* pos) {
  if (g_input.rightEvent.exchange(0) == 0) return 0;
  Fill(pos, g_input.rightPos);
  return 1;
}

int IsRightHeld(InputPos* pos) {
  Fill(pos, g_input.cursorPos);
  return g_input.rightHeld.load() ? 1 : 0;
}

int TakeRightLatch(int alsoEvent, InputPos* pos) {
  if (g_input.rightLatch.exchange(0) == 0) return 0;
  if (alsoEvent == 1) g_input.rightEvent.store(0);
  Fill(pos, g_input.rightPos);
  return 1;
}

// A press outside the rectangle stays pending, so several areas can be tried in turn. The edges do
// not count: x0 = 10 and x1 = 20 accept 11 to 19.
int TakePressInRect(int x0, int y0, int x1, int y1) {
  if (!g_input.pressEvent[kAnySlot].load()) return 0;
  const int x = g_input.pressPos.x.load(), y = g_input.pressPos.y.load();
  if (!(x0 < x && x < x1 && y0 < y && y < y1)) return 0;
  g_input.pressEvent[kAnySlot].store(0);
  return 1;
}

int CursorInRect(int x0, int y0, int x1, int y1) {
  const int x = g_input.cursorPos.x.load(), y = g_input.cursorPos.y.load();
  return x0 < x && x < x1 && y0 < y && y < y1 ? 1 : 0;
}

int TakeWheel(int reset) {
  const int direction = g_input.wheel.load();
  if (reset == 1) {
    ClearWheel();
    return direction;
  }
  if (direction == kWheelNone) return kWheelNone;
  // fetch_sub returns the count before the subtraction, so 1 means this was the last notch. After
  // three notches up, three reads return kWheelUp and the fourth kWheelNone.
  if (g_input.wheelCount.fetch_sub(1) <= 1) ClearWheel();
  return direction;
}

int KeyDown(int code) {
  if (code < 0 || code >= 256) return 0;
  if (g_input.keyState[code].load() & 0x80) return 1;
  return PadHoldsKey(code) ? 1 : 0;
}

int SkipKeyHeld() { return KeyDown(kKeyLeftControl) || KeyDown(kKeyRightControl) ? 1 : 0; }

int TakeKeyEvent(int code) {
  std::atomic<std::uint8_t>* flag = nullptr;
  switch (code) {
    // Numpad Enter and the controller's South set this same flag, so they are reported under this
    // code too.
    case kKeyReturn: flag = &g_input.keyEnter; break;
    case kKeyUp: flag = &g_input.keyUp; break;
    case kKeyLeft: flag = &g_input.keyLeft; break;
    case kKeyRight: flag = &g_input.keyRight; break;
    case kKeyDown: flag = &g_input.keyDown; break;
    default: return 0;
  }
  return flag->exchange(0) ? 1 : 0;
}

// Touches only the event of slot 255: no layer slot, held state or latch is set, and a value of 0
// withdraws a pending press. It works while input is disabled as well.
void InjectPress(int value, int x, int y) {
  g_input.pressEvent[kAnySlot].store(static_cast<std::uint8_t>(value));
  if (x != -1) g_input.cursorPos.x.store(x);
  if (y != -1) g_input.cursorPos.y.store(y);
  Changed();
}

std::uint64_t InputGeneration() {
  std::lock_guard lock(g_changeMutex);
  return g_generation;
}

bool WaitForInput(std::uint64_t seen, int timeoutMs) {
  std::unique_lock lock(g_changeMutex);
  // The condition is tested before sleeping and after each wake-up, so a change made since `seen`
  // was taken returns at once and a spurious wake-up goes on waiting. A negative timeout becomes a
  // plain check.
  return g_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                            [seen] { return g_generation != seen; });
}

void NotifyInputWaiters() { Changed(); }

bool LeftClickPending() { return g_input.pressEvent[kAnySlot].load() != 0; }

// --- Cursor movement -------------------------------------------------------------

namespace {

// Asks `stopped` at least once, even for a wait of 0 ms, which then returns without sleeping. The
// unsigned subtraction keeps the elapsed time right when the tick counter wraps.
bool WaitMs(int ms, const std::function<bool()>& stopped) {
  const std::uint32_t start = TickCount();
  do {
    if (stopped && stopped()) return false;
    if (ms <= 0) break;
    SleepMs(1);
  } while (static_cast<int>(TickCount() - start) < ms);
  return true;
}

}  // namespace

// Walks the longer axis and lets an error term decide when the shorter one follows. From (0,0) to
// (10,4) with step 1 the error starts at 5, drops to 1, then to -3, so y first moves on the second
// step and reaches 4 on the ninth.
int MoveCursorSmoothly(int x, int y, int delay, int step, const std::function<bool()>& stopped) {
  // A step of 0 or less would never arrive; one pixel is the slowest real walk.
  if (step < 1) step = 1;
  int cx = g_input.cursorPos.x.load();
  int cy = g_input.cursorPos.y.load();
  const int dx = std::abs(x - cx), dy = std::abs(y - cy);
  const int sx = x > cx ? step : -step, sy = y > cy ? step : -step;
  const bool alongX = dx >= dy;
  const int longer = alongX ? dx : dy, shorter = alongX ? dy : dx;
  int error = longer / 2;
  // Stops when a whole step no longer fits: a distance of 10 with step 3 makes moves at 3, 6 and
  // 9. With no distance to cover the loop is skipped and `stopped` is never asked.
  for (int done = 0; done + step <= longer; done += step) {
    if (alongX) cx += sx; else cy += sy;
    error -= shorter;
    if (error < 0) {
      if (alongX) cy += sy; else cx += sx;
      error += longer;
    }
    PlacePointer(cx, cy);
    // A stop leaves the pointer where the last move put it.
    if (!WaitMs(delay, stopped)) return 0;
  }
  // Covers the remainder the steps left over, so the pointer ends exactly on the target.
  PlacePointer(x, y);
  return 1;
}

}  // namespace orvik
