// Game controllers from end to end: a virtual controller of SDL's joystick
// layer, opened through the game controller interface, its events through
// the main window's procedure into the input state and to a script.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "commands/commands.h"
#include "core/core.h"
#include "display/display.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/gamepad.h"
#include "platform/keys.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "state/state.h"
#include "script/registers.h"
#include "script/script.h"
#include "tests/script/script_test_util.h"
#include "tests/support/test_support.h"
#include "tests/support/window_pump.h"

namespace orvik {
namespace {

// The controller's events take the whole way: from SDL through the pumped window into
// DisplayWindowProcedure and on to Input(). They arrive some time after the button is set, so the
// helpers pump until the input state shows the change instead of checking at once.
class GamepadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MarkMainThread();
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    ClearEngineStop();
    OpenMainThreadRequests();
    std::string why;
    ASSERT_TRUE(StartVideo(true, &why)) << why;
    dir_.Write("ORVIK.INI", "[WindowState]\nWindowXsize=640\nWindowYsize=480\nMaxPlane=6\nMaxFlipPlane=0\n");
    ASSERT_EQ(CreateMainWindow("orvik-pad-test", "", ""), 1);
    // Set before the controller is attached, so that its first events already go to the display's
    // procedure.
    SetWindowProcedure(DisplayWindowProcedure);
    ClearInputState();
    EnableInput();
    ASSERT_TRUE(StartGamepads(true, &why)) << why;
    pad_ = AttachVirtualGamepad(&why);
    ASSERT_GE(pad_, 0) << why;
    // Attaching only creates the device. It is opened while the window's events are pumped, so the
    // count has to be waited for.
    ASSERT_TRUE(Pump([] { return OpenGamepadCount() == 1; }, 2000)) << "the controller was not opened";
  }
  void TearDown() override { test::CloseTestWindow(); }
  // Handles window events until the condition holds or the time is up, and returns whether it
  // held. A quit seen on the way is kept in quit_ for the test to check.
  bool Pump(const std::function<bool()>& done, int timeoutMs) { return test::PumpWindow(done, timeoutMs, &quit_, 5); }
  // The condition never holds, so this pumps for the full time. Tests use it before checking that
  // something did not happen, since an event still on its way would let such a check pass wrongly.
  void Settle(int ms = 60) {
    Pump([] { return false; }, ms);
  }
  // Returns once padHeld agrees with the wanted state, so the caller may check the effects right
  // away. A button already in that state ends the wait at once.
  void Button(PadButton b, bool down) {
    ASSERT_TRUE(SetVirtualGamepadButton(pad_, b, down));
    const auto& held = Input().padHeld[static_cast<int>(b)];
    ASSERT_TRUE(Pump([&] { return (held.load() != 0) == down; }, 2000)) << PadButtonName(b);
  }
  // The pauses after each edge give a script that polls the input time to take one press before
  // the next one comes.
  void Press(PadButton b) {
    Button(b, true);
    Settle(40);
    Button(b, false);
    Settle(40);
  }
  // Waits for both axes to show exactly the values set, so a test never ticks with one axis new
  // and the other old.
  void Stick(PadAxis x, PadAxis y, int vx, int vy) {
    ASSERT_TRUE(SetVirtualGamepadAxis(pad_, x, vx));
    ASSERT_TRUE(SetVirtualGamepadAxis(pad_, y, vy));
    ASSERT_TRUE(Pump([&] {
      return Input().padAxis[static_cast<int>(x)].load() == vx && Input().padAxis[static_cast<int>(y)].load() == vy;
    }, 2000));
  }
  void Script(const std::string& body) {
    dir_.Write(std::string("Script/") + kPrimaryScript, test::CompileScript(body));
    InstallCommands();
    ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
    // Gives the script time to define its variables and enter its loop. The check that follows
    // makes sure it is still waiting there and did not end early.
    Settle(100);
    ASSERT_TRUE(ScriptThreadAlive(0));
  }

  test::TempDir dir_;
  // -1 means that no controller is attached; valid indices start at 0.
  int pad_ = -1;
  bool quit_ = false;
};

// The script offers choices the way a selection screen reads them: the
// wheel (d-pad up and down) moves the highlight, a right press (start, the
// menu's button) is counted, and a left press (south) takes the choice.
constexpr char kChoiceScript[] =
    "50(\"_r\",0)\r\n50(\"_c\",0)\r\n50(\"_w\",0)\r\n50(\"_m\",0)\r\n50(\"_q\",0)\r\n"
    "50(\"_x\",0)\r\n50(\"_y\",0)\r\n"
    "123(_r,1,=){\r\n"
    "34(2,_w,_x,_y,1)\r\n_c=_c,_w,+\r\n"
    "34(1,_q,_x,_y,1)\r\n_m=_m,_q,+\r\n"
    "34(0,_r,_x,_y,1)\r\n46(5)\r\n}\r\n%";

TEST_F(GamepadTest, DpadStartAndSouthMakeAChoice) {
  // Sets the pointer first, because a press from the controller has no position of its own and is
  // expected at this one.
  OnMouseMove(100, 200);
  Script(kChoiceScript);
  Press(PadButton::kDown);
  Press(PadButton::kDown);
  Press(PadButton::kUp);
  // Each notch is added to _c: 1 + 1 - 1 = 1.
  EXPECT_EQ(IntOperand("_c"), 1) << "two down, one up";
  Press(PadButton::kStart);
  EXPECT_EQ(IntOperand("_m"), 1) << "start is the right button";
  Press(PadButton::kEast);
  EXPECT_EQ(IntOperand("_m"), 2) << "east too";
  // Kept down while the script ends, since the checks of Enter below need the button still held.
  Button(PadButton::kSouth, true);
  // The script's end is polled from inside the pump, so events go on being handled while it
  // finishes.
  EXPECT_TRUE(Pump([] { return WaitScriptThreadEnd(0, 0); }, 3000)) << "south did not take the choice";
  EXPECT_EQ(IntOperand("_x"), 100) << "the press lands at the pointer";
  EXPECT_EQ(IntOperand("_y"), 200);
  EXPECT_EQ(Input().keyEnter.load(), 1) << "south is Enter as well";
  EXPECT_EQ(KeyDown(kKeyReturn), 1);
  Button(PadButton::kSouth, false);
  EXPECT_EQ(KeyDown(kKeyReturn), 0);
  EXPECT_FALSE(quit_);
}

TEST_F(GamepadTest, RightShoulderHeldIsTheSkipKeyAndAnyPressEndsAuto) {
  // Auto mode is switched on first, so that the check below can see the press end it.
  SetLiveFlag(LiveFlag::kAuto, 1);
  Button(PadButton::kRightShoulder, true);
  EXPECT_EQ(SkipKeyHeld(), 1);
  EXPECT_EQ(KeyDown(kKeyLeftControl), 1);
  EXPECT_EQ(GetLiveFlag(LiveFlag::kAuto), 0) << "as Ctrl's press does";
  Button(PadButton::kRightShoulder, false);
  EXPECT_EQ(SkipKeyHeld(), 0);
  Press(PadButton::kLeftShoulder);
  EXPECT_EQ(TakeWheel(0), kWheelUp) << "the left shoulder is a notch up (the history)";
}

TEST_F(GamepadTest, HeldDirectionsRepeatAndTheLeftStickActsAsArrows) {
  Button(PadButton::kRight, true);
  EXPECT_EQ(TakeKeyEvent(kKeyRight), 1);
  EXPECT_EQ(KeyDown(kKeyRight), 1);
  // Taken once the press has arrived. PadTick gets the time as an argument, so the repeat delay is
  // tested with made-up times and no sleeping.
  const std::uint32_t t = TickCount();
  PadTick(t + 100);
  EXPECT_EQ(TakeKeyEvent(kKeyRight), 0) << "not before the repeat delay";
  // 450 ms after the press lies past the delay that 100 ms did not reach, so one more key event is
  // due.
  PadTick(t + 450);
  EXPECT_EQ(TakeKeyEvent(kKeyRight), 1) << "a held direction repeats";
  Button(PadButton::kRight, false);
  EXPECT_EQ(KeyDown(kKeyRight), 0);

  // Cursor-key mode 0: a push past half way is a press of that arrow.
  Stick(PadAxis::kLeftX, PadAxis::kLeftY, 0, 12000);
  EXPECT_EQ(TakeKeyEvent(kKeyDown), 0) << "a small push is not";
  Stick(PadAxis::kLeftX, PadAxis::kLeftY, 0, 30000);
  EXPECT_EQ(TakeKeyEvent(kKeyDown), 1);
  EXPECT_EQ(TakeWheel(0), kWheelDown) << "down is a wheel notch, as the arrow key is";
  EXPECT_EQ(KeyDown(kKeyDown), 1);
  // Letting the stick go has to release the arrow as well, or it would stay held.
  Stick(PadAxis::kLeftX, PadAxis::kLeftY, 0, 0);
  EXPECT_EQ(KeyDown(kKeyDown), 0);
}

TEST_F(GamepadTest, SticksMoveThePointerSmoothlyWithinTheGame) {
  OnMouseMove(300, 200);
  const auto x = [] { return Input().cursorPos.x.load(); };
  const auto y = [] { return Input().cursorPos.y.load(); };
  // The right stick in any mode; a push inside the dead zone moves nothing.
  Stick(PadAxis::kRightX, PadAxis::kRightY, 5000, 0);
  std::uint32_t t = TickCount();
  for (int i = 1; i <= 10; ++i) PadTick(t + 20 * i);
  EXPECT_EQ(x(), 300);
  Stick(PadAxis::kRightX, PadAxis::kRightY, kPadAxisMax, 0);
  t = TickCount();
  // This tick sets the starting time, so the ten that follow measure exactly 200 ms of motion. The
  // limits of 150 and 220 pixels leave room for the speed to be only roughly one pixel a
  // millisecond.
  PadTick(t);
  for (int i = 1; i <= 10; ++i) PadTick(t + 20 * i);
  EXPECT_GT(x(), 300 + 150) << "full tilt: about a pixel a millisecond";
  EXPECT_LE(x(), 300 + 220);
  EXPECT_EQ(y(), 200);
  // Goes on to 1200 ms, which would carry the pointer far past the right edge; it must stop at 640
  // - 1 = 639.
  for (int i = 11; i <= 60; ++i) PadTick(t + 20 * i);
  EXPECT_EQ(x(), 639) << "the pointer stays in the game";
  Stick(PadAxis::kRightX, PadAxis::kRightY, 0, 0);

  // The left stick moves the pointer only in cursor-key mode 1.
  LiveGlobal().settings.cursorKeys = 1;
  Stick(PadAxis::kLeftX, PadAxis::kLeftY, 0, -kPadAxisMax);
  EXPECT_EQ(TakeKeyEvent(kKeyUp), 0) << "mode 1 has no arrow events";
  t = TickCount();
  PadTick(t);
  // 100 ms of full upward tilt; y has to fall by more than 50 from 200.
  for (int i = 1; i <= 5; ++i) PadTick(t + 20 * i);
  EXPECT_LT(y(), 200 - 50);
  EXPECT_TRUE(PadMotionActive());
  Stick(PadAxis::kLeftX, PadAxis::kLeftY, 0, 0);
  EXPECT_FALSE(PadMotionActive());
}

TEST_F(GamepadTest, ControllersComeAndGoWhileTheGameRuns) {
  test::ErrorCapture errors;
  // The button is still down when the controller is pulled out, so no release event comes from the
  // player. The held state has to be cleared by the removal itself.
  Button(PadButton::kSouth, true);
  EXPECT_EQ(IsHeld(kAnySlot, nullptr), 1);
  ASSERT_TRUE(DetachVirtualGamepad(pad_));
  // The old index is no longer valid; attaching again gives a new one.
  pad_ = -1;
  ASSERT_TRUE(Pump([] { return OpenGamepadCount() == 0; }, 2000));
  Settle();
  EXPECT_EQ(IsHeld(kAnySlot, nullptr), 0) << "a controller pulled out holds nothing";
  EXPECT_EQ(Input().padHeld[static_cast<int>(PadButton::kSouth)].load(), 0);
  std::string why;
  pad_ = AttachVirtualGamepad(&why);
  ASSERT_GE(pad_, 0) << why;
  ASSERT_TRUE(Pump([] { return OpenGamepadCount() == 1; }, 2000)) << "plugged in again, it is opened again";
  Press(PadButton::kEast);
  EXPECT_EQ(TakeRightLatch(1, nullptr), 1);
  EXPECT_TRUE(errors.messages().empty());
}

TEST_F(GamepadTest, OverTheCloseDialogEastCancelsAndNothingElseLeaks) {
  Event esc;
  esc.kind = EventKind::kKeyDown;
  esc.key = kKeyEscape;
  DisplayWindowProcedure(esc);  // the window's own key asks to close
  ASSERT_TRUE(ConfirmDialogOpen());
  // Sets the button directly, since Button() would wait for padHeld to follow, and here the dialog
  // takes the controller's input. The pause that follows lets the event arrive before its effect
  // is ruled out.
  ASSERT_TRUE(SetVirtualGamepadButton(pad_, PadButton::kDown, true));
  Settle();
  EXPECT_EQ(TakeKeyEvent(kKeyDown), 0) << "the dialog has the controller";
  ASSERT_TRUE(SetVirtualGamepadButton(pad_, PadButton::kDown, false));
  ASSERT_TRUE(SetVirtualGamepadButton(pad_, PadButton::kEast, true));
  EXPECT_TRUE(Pump([] { return !ConfirmDialogOpen(); }, 2000)) << "east did not cancel";
  // Released after the dialog has closed, so the check below also covers a release that reaches
  // the game without its press.
  ASSERT_TRUE(SetVirtualGamepadButton(pad_, PadButton::kEast, false));
  Settle();
  EXPECT_EQ(TakeRightLatch(1, nullptr), 0) << "the cancel was not also a right click";
  EXPECT_EQ(KeyDown(kKeyDown), 0);
  EXPECT_FALSE(quit_);
  EXPECT_EQ(CurrentDisplayMode(), kModeWindow);
}

}  // namespace
}  // namespace orvik
