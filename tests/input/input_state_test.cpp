// The input state as the window procedure writes it and the readers consume
// it, the system thread's pacing, and smooth cursor movement.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "input/input.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "state/state.h"

namespace orvik {
namespace {

// Events are fed in by calling the window procedure's handlers directly, and the readers are then
// checked on the same thread, except where a test starts a waiter of its own. The state is shared
// by the whole process, so SetUp rebuilds it for each test and TearDown takes the hooks out again.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both images are wiped as raw bytes, so every setting starts at 0. That includes cursorKeys,
    // which leaves the arrows in scroll-key mode until a test stores 1.
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    ClearInputState();
    Input().keyboardPress.store(0);
    EnableInput();
    // Layer 3 (slot 2) is clickable over x < 100; nothing elsewhere.
    SetClickMapQuery([](int x, int) { return x < 100 ? 3 : 0; });
    SetPointerWarp(nullptr);
  }
  void TearDown() override {
    SetClickMapQuery(nullptr);
    // The smooth-move test installs a warp that refers to a vector on its own stack, so it must be
    // gone before another test moves the pointer.
    SetPointerWarp(nullptr);
    DisableInput();
  }
  static void SetSkipAndAuto() {
    LiveState().skipFlg = 1;
    LiveState().autoFlg = 1;
  }
  // True while either flag is still set, so a test that expects false demands that both were
  // cleared, not just one of them.
  static bool SkipOrAuto() { return LiveState().skipFlg != 0 || LiveState().autoFlg != 0; }
};

TEST_F(InputTest, PressOnClickableLayerFillsItsSlotAndSlot255) {
  OnMouseDown(1, 50, 60);
  InputPos pos;
  // At x = 50 the click map answers layer 3, and slots count from 0, so the press lands in slot 2.
  // Slot 255 gets its own copy: taking the one leaves the other pending.
  EXPECT_EQ(TakePress(2, &pos), 1);
  EXPECT_EQ(pos.x, 50);
  EXPECT_EQ(pos.y, 60);
  EXPECT_EQ(TakePress(2, nullptr), 0) << "reading consumes the event";
  EXPECT_EQ(TakePress(-1, nullptr), 1) << "-1 reads slot 255";
  // Held is a state and not an event, so the reads above do not end it; it lasts until the button
  // goes up.
  EXPECT_EQ(IsHeld(2, &pos), 1);
  EXPECT_EQ(Input().buttonDown.load(), 1);
}

TEST_F(InputTest, PressOutsideClickableLayersSetsOnlySlot255) {
  OnMouseDown(1, 150, 10);
  // At x = 150 the click map answers 0, which stands for no layer. Events and latches are separate
  // stores, so both are checked in every slot below kAnySlot.
  for (int slot = 0; slot < kAnySlot; ++slot) {
    ASSERT_EQ(Input().pressEvent[slot].load(), 0) << slot;
    ASSERT_EQ(Input().pressLatch[slot].load(), 0) << slot;
  }
  EXPECT_EQ(TakePress(kAnySlot, nullptr), 1);
}

TEST_F(InputTest, PressReleasedBeforeReadingIsLostAsEventButKeptAsLatch) {
  OnMouseDown(1, 20, 30);
  OnMouseUp(1);
  // The release takes back the unread event and the held state in both slots. Only the latch of
  // the layer's own slot remains for a reader that comes too late.
  EXPECT_EQ(TakePress(2, nullptr), 0);
  EXPECT_EQ(TakePress(kAnySlot, nullptr), 0);
  EXPECT_EQ(IsHeld(2, nullptr), 0);
  InputPos pos;
  EXPECT_EQ(TakePressLatch(2, 0, &pos), 1) << "a layer's latch survives the release";
  EXPECT_EQ(pos.x, 20);
  EXPECT_EQ(TakePressLatch(2, 0, nullptr), 0);
  EXPECT_EQ(TakePressLatch(kAnySlot, 0, nullptr), 0) << "slot 255's latch is cleared on release";
  EXPECT_EQ(Input().buttonDown.load(), 0);
}

TEST_F(InputTest, LatchWithAlsoEventClearsTheEvent) {
  OnMouseDown(1, 200, 5);
  EXPECT_EQ(TakePressLatch(kAnySlot, 1, nullptr), 1);
  EXPECT_EQ(TakePress(kAnySlot, nullptr), 0);
  // The first round used up both the latch and the event, so a second press is needed to set them
  // again before the other value of alsoEvent is tried.
  OnMouseDown(1, 200, 5);
  EXPECT_EQ(TakePressLatch(kAnySlot, 0, nullptr), 1);
  EXPECT_EQ(TakePress(kAnySlot, nullptr), 1) << "without alsoEvent the event stays";
}

TEST_F(InputTest, MiddleButtonActsAsLeft) {
  OnMouseDown(2, 10, 10);
  EXPECT_EQ(TakePress(2, nullptr), 1);
  OnMouseUp(2);
  EXPECT_EQ(IsHeld(kAnySlot, nullptr), 0);
}

TEST_F(InputTest, RightButtonEventsAndLatch) {
  OnMouseMove(33, 44);
  OnMouseDown(3, 33, 44);
  InputPos pos;
  EXPECT_EQ(IsRightHeld(&pos), 1);
  EXPECT_EQ(TakeRightPress(&pos), 1);
  EXPECT_EQ(pos.x, 33);
  EXPECT_EQ(pos.y, 44);
  EXPECT_EQ(TakeRightPress(nullptr), 0);
  OnMouseUp(3);
  EXPECT_EQ(IsRightHeld(nullptr), 0);
  // The event was taken while the button was down, yet the latch is still there: the two are
  // consumed separately. The right button's latch also outlives its release, unlike the left
  // button's in slot 255.
  EXPECT_EQ(TakeRightLatch(1, nullptr), 1);
  EXPECT_EQ(TakeRightLatch(1, nullptr), 0);
}

TEST_F(InputTest, WheelCountsNotchesPerDirection) {
  OnMouseWheel(1);
  OnMouseWheel(1);
  // Two notches up are pending and each call hands out one, so the third call finds nothing.
  EXPECT_EQ(TakeWheel(0), kWheelUp);
  EXPECT_EQ(TakeWheel(0), kWheelUp);
  EXPECT_EQ(TakeWheel(0), kWheelNone);
  OnMouseWheel(1);
  OnMouseWheel(-1);  // a new direction starts the count again
  // The count is not a sum: one notch up followed by one down leaves a single notch down, rather
  // than zero.
  EXPECT_EQ(TakeWheel(0), kWheelDown);
  EXPECT_EQ(TakeWheel(0), kWheelNone);
  OnMouseWheel(-1);
  OnMouseWheel(-1);
  // Two notches are pending here. With the argument 1 the call reports their direction and
  // discards the rest, so the next read is empty.
  EXPECT_EQ(TakeWheel(1), kWheelDown) << "reset returns what was pending";
  EXPECT_EQ(TakeWheel(0), kWheelNone);
  OnMouseWheel(1);
  OnMouseDown(1, 150, 0);
  EXPECT_EQ(TakeWheel(0), kWheelNone) << "a press clears the wheel";
}

TEST_F(InputTest, ClicksWheelAndNonArrowKeysLeaveSkipAndAuto) {
  struct Case {
    const char* what;
    // The actions capture nothing, which is what lets the lambdas convert to plain function
    // pointers.
    void (*act)();
    bool leaves;
  };
  const Case cases[] = {
      {"left press", [] { OnMouseDown(1, 1, 1); }, true},
      {"right press", [] { OnMouseDown(3, 1, 1); }, true},
      {"wheel", [] { OnMouseWheel(-1); }, true},
      {"letter key", [] { OnKeyDown(0x1E); }, true},
      {"Enter without keyboardPress", [] { OnKeyDown(kKeyReturn); }, true},
      {"Ctrl (the skip key)", [] { OnKeyDown(kKeyLeftControl); }, true},
      {"mouse move", [] { OnMouseMove(5, 5); }, false},
      {"release", [] { OnMouseUp(1); }, false},
  };
  for (const Case& c : cases) {
    // The flags are set again for every case because the one before may have cleared them, and a
    // case expecting no effect would then fail.
    SetSkipAndAuto();
    c.act();
    EXPECT_EQ(!SkipOrAuto(), c.leaves) << c.what;
  }
  // Arrows: mode 0 counts them as navigation (which also stops skip and auto),
  // mode 1 leaves both alone; the pointer is moved by the system thread.
  ClearInputState();
  LiveGlobal().settings.cursorKeys = 1;
  SetSkipAndAuto();
  OnKeyDown(kKeyUp);
  EXPECT_TRUE(SkipOrAuto()) << "an arrow in mode 1";
  // In mode 1 the arrow yields neither a key event nor a wheel notch, so a reader of those two
  // sees nothing of it.
  EXPECT_EQ(TakeKeyEvent(kKeyUp), 0);
  EXPECT_EQ(TakeWheel(0), kWheelNone);
}

TEST_F(InputTest, ArrowsInScrollKeyModeAreKeyEventsAndWheelNotches) {
  OnKeyDown(kKeyUp);
  // One key stroke fills two independent stores. Taking the notch leaves the key event, which the
  // next line still finds.
  EXPECT_EQ(TakeWheel(0), kWheelUp) << "Up is a wheel-up notch";
  EXPECT_EQ(TakeKeyEvent(kKeyUp), 1);
  EXPECT_EQ(TakeKeyEvent(kKeyUp), 0);
  OnKeyDown(kKeyDown);
  EXPECT_EQ(TakeWheel(0), kWheelDown);
  OnKeyDown(kKeyLeft);
  OnKeyUp(kKeyLeft);
  EXPECT_EQ(TakeKeyEvent(kKeyLeft), 0) << "key up clears the arrow's event";
  OnKeyDown(kKeyRight);
  EXPECT_EQ(TakeKeyEvent(kKeyRight), 1);
  EXPECT_EQ(TakeKeyEvent(0x1E), 0) << "codes without an event";
}

TEST_F(InputTest, EnterAndSpaceActOnlyWithKeyboardPress) {
  OnMouseMove(60, 70);
  OnKeyDown(kKeyReturn);
  OnKeyDown(kKeySpace);
  EXPECT_EQ(TakePress(kAnySlot, nullptr), 0);
  EXPECT_EQ(TakeRightPress(nullptr), 0);
  EXPECT_EQ(TakeKeyEvent(kKeyReturn), 0);
  // Both keys go up before keyboardPress is switched on, so the second half starts with fresh key
  // strokes rather than keys already down.
  OnKeyUp(kKeyReturn);
  OnKeyUp(kKeySpace);

  Input().keyboardPress.store(1);
  OnKeyDown(kKeyReturn);
  InputPos pos;
  // The press takes its place from the last mouse move, (60, 70). Since 60 is below 100 it goes to
  // slot 2 like a real click, and the key event is set besides.
  EXPECT_EQ(TakePress(2, &pos), 1) << "Enter presses at the cursor, on the layer there";
  EXPECT_EQ(pos.x, 60);
  EXPECT_EQ(TakeKeyEvent(kKeyReturn), 1);
  OnKeyUp(kKeyReturn);
  EXPECT_EQ(IsHeld(kAnySlot, nullptr), 0) << "Enter up releases";
  OnKeyDown(kKeySpace);
  EXPECT_EQ(IsRightHeld(nullptr), 1);
  OnKeyUp(kKeySpace);
  EXPECT_EQ(IsRightHeld(nullptr), 0);
  EXPECT_EQ(TakeRightLatch(0, nullptr), 1);
}

TEST_F(InputTest, FunctionKeysAndReplayedScenes) {
  struct Case {
    int key, index, sceneFlg;
    bool set;
  };
  // The index is the key's number less one, so kKeyF1 + 4 is F5 at index 4; F11 and F12 have
  // constants of their own. With sceneFlg 3 the cases for F1, F8 and F9 are ignored while F5 and
  // F11 still register.
  const Case cases[] = {
      {kKeyF1, 0, 0, true},  {kKeyF1, 0, 3, false}, {kKeyF1 + 4, 4, 3, true},
      {kKeyF1 + 7, 7, 3, false}, {kKeyF1 + 8, 8, 3, false}, {kKeyF11, 10, 3, true}, {kKeyF12, 11, 0, true},
  };
  for (const Case& c : cases) {
    // F1 comes twice, first with its flag set. Without the clearing, the second case would find
    // that flag and fail.
    ClearInputState();
    LiveState().sceneFlg = c.sceneFlg;
    OnKeyDown(c.key);
    EXPECT_EQ(Input().functionKeys[c.index].load() != 0, c.set) << "F" << c.index + 1 << " scene " << c.sceneFlg;
  }
}

TEST_F(InputTest, KeyStateAndSkipKey) {
  EXPECT_EQ(SkipKeyHeld(), 0);
  OnKeyDown(kKeyRightControl);
  EXPECT_EQ(SkipKeyHeld(), 1);
  EXPECT_EQ(KeyDown(kKeyRightControl), 1);
  EXPECT_EQ(KeyDown(999), 0) << "codes outside the table read as up";
  OnKeyboardLost();
  EXPECT_EQ(SkipKeyHeld(), 0);
}

TEST_F(InputTest, PressInRectIsStrict) {
  struct Case {
    int x, y;
    int taken;
  };
  const Case cases[] = {{50, 50, 1}, {10, 50, 0}, {90, 50, 0}, {50, 10, 0}, {11, 11, 1}};
  for (const Case& c : cases) {
    OnMouseDown(1, c.x, c.y);
    // The edges do not count as inside: x = 10 and x = 90 are both refused, and (11, 11) is the
    // first point taken at the upper left corner.
    EXPECT_EQ(TakePressInRect(10, 10, 90, 90), c.taken) << c.x << "," << c.y;
    // A press taken by the rectangle is gone from slot 255 too, hence 1 - taken. This read also
    // empties the slot, so that a refused press cannot leak into the next case.
    EXPECT_EQ(TakePress(kAnySlot, nullptr), 1 - c.taken) << "a press outside stays pending";
    OnMouseUp(1);
  }
  OnMouseMove(10, 20);
  EXPECT_EQ(CursorInRect(10, 10, 90, 90), 0);
  OnMouseMove(11, 20);
  EXPECT_EQ(CursorInRect(10, 10, 90, 90), 1);
}

TEST_F(InputTest, InjectPressKeepsCoordinatesGivenAsMinusOne) {
  OnMouseMove(5, 6);
  // The cursor is at (5, 6) and only y is given, so the press happens at (5, 40) and the cursor
  // moves there.
  InjectPress(1, -1, 40);
  EXPECT_EQ(Input().cursorPos.x.load(), 5);
  EXPECT_EQ(Input().cursorPos.y.load(), 40);
  EXPECT_TRUE(LeftClickPending());
  DropPendingClicks();
  EXPECT_FALSE(LeftClickPending());
}

TEST_F(InputTest, DisabledInputIgnoresEvents) {
  DisableInput();
  OnMouseDown(1, 1, 1);
  OnKeyDown(kKeyLeftControl);
  OnMouseWheel(1);
  EXPECT_EQ(TakePress(kAnySlot, nullptr), 0);
  EXPECT_EQ(SkipKeyHeld(), 0);
  EXPECT_EQ(TakeWheel(0), kWheelNone);
}

// Every writer tells the waiters; a waiter that took the generation before an
// event slips in returns at once instead of sleeping through it; a disabled
// input and a background pass with no key down wake nobody.
TEST_F(InputTest, WritersWakeTheWaitersAndNothingElseDoes) {
  const std::vector<std::pair<const char*, std::function<void()>>> writers = {
      {"move", [] { OnMouseMove(3, 4); }},
      {"left down", [] { OnMouseDown(1, 3, 4); }},
      {"left up", [] { OnMouseUp(1); }},
      {"right down", [] { OnMouseDown(3, 3, 4); }},
      {"wheel", [] { OnMouseWheel(120); }},
      {"key down", [] { OnKeyDown(kKeyLeftControl); }},
      {"key up", [] { OnKeyUp(kKeyLeftControl); }},
      {"inject", [] { InjectPress(1, 5, 5); }},
      {"drop", [] { DropMouseInput(); }},
      {"clear", [] { ClearInputState(); }},
      {"stop request", [] { NotifyInputWaiters(); }},
  };
  for (const auto& [name, write] : writers) {
    // The generation is read before the write and handed to the wait after it. The wait therefore
    // has to compare generations rather than sleep until the next event; its 10 s limit is reached
    // only on failure.
    const std::uint64_t seen = InputGeneration();
    write();
    EXPECT_NE(InputGeneration(), seen) << name;
    EXPECT_TRUE(WaitForInput(seen, 10000)) << name << ": an event before the wait must not be slept through";
  }
  // The key goes down before the generation is read, so the change seen next can only come from
  // letting it go. The second call finds no key down and must leave the generation alone.
  OnKeyDown(kKeyLeftControl);
  std::uint64_t seen = InputGeneration();
  OnKeyboardLost();
  EXPECT_NE(InputGeneration(), seen) << "a held key let go is news";
  seen = InputGeneration();
  OnKeyboardLost();
  EXPECT_EQ(InputGeneration(), seen) << "nothing was down: the background pass wakes nobody";
  DisableInput();
  OnMouseDown(1, 1, 1);
  EXPECT_EQ(InputGeneration(), seen);
  EXPECT_FALSE(WaitForInput(seen, 20)) << "no change: the wait times out";
  EnableInput();
}

// A thread asleep in the wait is woken by a click from another thread long
// before its time-out.
TEST_F(InputTest, ClickWakesASleepingWaiter) {
  std::atomic<bool> woke{false};
  std::atomic<std::uint32_t> sleptMs{0};
  // Taken before the thread starts, so the click counts as news even if it arrives before the
  // waiter has fallen asleep. The 50 ms pause merely makes real sleep likely.
  const std::uint64_t seen = InputGeneration();
  std::thread waiter([&] {
    const std::uint32_t start = TickCount();
    woke = WaitForInput(seen, 20000);
    sleptMs = TicksSince(start, TickCount());
  });
  SleepMs(50);
  OnMouseDown(1, 10, 10);
  waiter.join();
  EXPECT_TRUE(woke.load());
  EXPECT_LT(sleptMs.load(), 5000u);
  EXPECT_EQ(TakePress(-1, nullptr), 1);
}

TEST_F(InputTest, SmoothMoveWalksTheLineAndLandsOnTheTarget) {
  std::vector<std::pair<int, int>> path;
  SetPointerWarp([&](int x, int y) { path.emplace_back(x, y); });
  OnMouseMove(0, 0);
  EXPECT_EQ(MoveCursorSmoothly(30, 10, 0, 3, nullptr), 1);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.back(), std::make_pair(30, 10));
  EXPECT_EQ(path.size(), 11u) << "ten steps of 3 along x, then the exact target";
  for (std::size_t i = 1; i < path.size(); ++i) {
    // The step limits each axis on its own. Over the ten steps y has only 10 pixels to cover while
    // x covers 30.
    EXPECT_LE(std::abs(path[i].first - path[i - 1].first), 3);
    EXPECT_LE(std::abs(path[i].second - path[i - 1].second), 3);
  }
  EXPECT_EQ(Input().cursorPos.x.load(), 30);
  // A step of 0 must still arrive; a stop request ends the walk early.
  path.clear();
  EXPECT_EQ(MoveCursorSmoothly(0, 20, 0, 0, nullptr), 1);
  EXPECT_EQ(path.back(), std::make_pair(0, 20));
  // The predicate asks for a stop from the start, and the result 0 tells an abandoned walk from
  // one that arrived, which gives 1.
  EXPECT_EQ(MoveCursorSmoothly(100, 100, 5, 1, [] { return true; }), 0);
}

TEST(SystemThread, PacingByCpuLevel) {
  struct Case {
    int level, interval, sleep;
  };
  // Levels 0 to 2 have pacings of their own; 7 and -1 lie outside and fall back to that of level
  // 0.
  for (const Case c : {Case{0, 32, 30}, Case{1, 24, 20}, Case{2, 16, 10}, Case{7, 32, 30}, Case{-1, 32, 30}}) {
    const SystemPacing p = PacingForCpuLevel(c.level);
    EXPECT_EQ(p.intervalMs, c.interval) << c.level;
    EXPECT_EQ(p.sleepMs, c.sleep) << c.level;
  }
}

TEST(SystemThread, ComposesAtTheIntervalUnlessHeld) {
  std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
  int frames = 0;
  bool held = false;
  SystemThreadHooks hooks;
  hooks.composeAndPresent = [&] { ++frames; };
  hooks.compositionHeld = [&] { return held; };
  std::uint32_t last = 1000;
  // The interval must be exceeded, not just reached: 1032 - 1000 is exactly 32 and is refused,
  // while 1033 gives 33 and composes.
  EXPECT_FALSE(SystemThreadPass(hooks, 1032, &last)) << "32 ms have not passed yet";
  EXPECT_TRUE(SystemThreadPass(hooks, 1033, &last));
  EXPECT_EQ(last, 1033u);
  held = true;
  // 37 ms have passed since 1033, so only the hold can refuse this frame. As the time still moves
  // on, the end of a hold is not followed by an overdue frame.
  EXPECT_FALSE(SystemThreadPass(hooks, 1070, &last));
  EXPECT_EQ(last, 1070u) << "the frame time moves on even when held";
  EXPECT_EQ(frames, 1);
}

TEST(SystemThread, ArrowKeysMoveThePointerInMouseMode) {
  std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
  LiveGlobal().settings.cursorKeys = 1;
  ClearInputState();
  EnableInput();
  OnMouseMove(100, 100);
  OnKeyDown(kKeyLeft);
  OnKeyDown(kKeyDown);
  SystemThreadHooks hooks;
  std::uint32_t last = 0;
  // One pass moves the pointer 3 pixels for each arrow held: 100 - 3 = 97 across and 100 + 3 = 103
  // down. The times 1 to 3 stay below the composing interval, so the empty composition hook is not
  // reached.
  SystemThreadPass(hooks, 1, &last);
  EXPECT_EQ(Input().cursorPos.x.load(), 97);
  EXPECT_EQ(Input().cursorPos.y.load(), 103);
  bool configOpen = true;
  // The hook refers to the local variable, so setting configOpen to false further down changes its
  // answer without installing it again.
  hooks.configWindowOpen = [&] { return configOpen; };
  SystemThreadPass(hooks, 2, &last);
  EXPECT_EQ(Input().cursorPos.x.load(), 97) << "not while the configuration window is open";
  hooks.keyboardAttached = [] { return false; };
  configOpen = false;
  SystemThreadPass(hooks, 3, &last);
  EXPECT_EQ(KeyDown(kKeyLeft), 0) << "without the keyboard no key is down";
  DisableInput();
}

TEST(SystemThread, RunFlagHandshake) {
  std::atomic<int> flag{1};
  std::atomic<int> frames{0};
  SystemThreadHooks hooks;
  hooks.mayRun = [&] { return flag.load() == 1; };
  hooks.left = [&] { flag.store(1); };
  hooks.composeAndPresent = [&] { frames.fetch_add(1); };
  ASSERT_TRUE(StartSystemThread(hooks));
  while (frames.load() < 2) SleepMs(5);
  flag.store(0);
  // The hooks refer to flag and frames on this stack, so the thread must have left before the test
  // returns. The two frames awaited above show that it was really running when asked to stop.
  EXPECT_TRUE(WaitSystemThread(3000));
  EXPECT_EQ(flag.load(), 1) << "the thread sets the flag back as it leaves";
}

}  // namespace
}  // namespace orvik
