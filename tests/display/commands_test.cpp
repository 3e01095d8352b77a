// The display and input commands run by the interpreter: registers written,
// switches set, bad arguments reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "input/input.h"
#include "platform/keys.h"
#include "state/state.h"
#include "commands/commands.h"
#include "script/registers.h"
#include "script/script.h"
#include "tests/script/script_test_util.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

// Tests feed input events first and then run a script that reads them, so the order of events
// before Run is part of each case.
class DisplayCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The state is global and would otherwise keep registers and switches from the test before.
    // Input has its own storage, which is why it is cleared separately.
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    ClearInputState();
    Input().keyboardPress.store(0);
    EnableInput();
  }
  void TearDown() override {
    // The script engine is stopped before input is disabled, so no script is still reading input
    // at that point.
    StopScriptEngine(nullptr);
    DisableInput();
  }
  // Compiles the body as the primary script, runs it and returns once script thread 0 has ended,
  // so registers can be read right after it. A failed ASSERT leaves only this function: the test
  // itself goes on with its own checks.
  void Run(const std::string& body) {
    dir_.Write(std::string("Script/") + kPrimaryScript, test::CompileScript(body));
    InstallCommands();
    ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
    ASSERT_TRUE(WaitScriptThreadEnd(0, 10000));
  }
  test::TempDir dir_;
  test::ErrorCapture errors_;
};

TEST_F(DisplayCommands, KeyStateWithThreeArgumentsOnlySwitchesKeyboardPress) {
  OnKeyDown(kKeyRightControl);
  OnKeyDown(0x1E);
  // Key code 30 is the 0x1E pressed above and 31 was never pressed, so _a and _b show both
  // answers. The register _k is set to 7 first to reveal any write by the three-argument form.
  Run("50(\"_k\",0)\r\n_k=7\r\n36(_k,28,1)\r\n50(\"_s\",0)\r\n36(_s,238)\r\n50(\"_a\",0)\r\n36(_a,30)\r\n"
      "50(\"_b\",0)\r\n36(_b,31)\r\n%");
  EXPECT_EQ(IntOperand("_k"), 7) << "no register is written";
  EXPECT_EQ(Input().keyboardPress.load(), 1);
  EXPECT_EQ(IntOperand("_s"), 1) << "238 asks for the skip key";
  EXPECT_EQ(IntOperand("_a"), 1);
  EXPECT_EQ(IntOperand("_b"), 0);
}

TEST_F(DisplayCommands, MouseEventModes) {
  OnMouseMove(40, 50);
  OnMouseWheel(1);
  OnMouseDown(1, 40, 50);
  OnMouseDown(3, 41, 51);
  // The last argument 1 takes the press, so asking again in mode 0 gives 0; _n starts at 5 to show
  // that this zero is really written. Command 38 still finds a press at x 41 afterwards, so it
  // does not depend on what the 34 calls took.
  Run("50(\"_r\",0)\r\n50(\"_x\",0)\r\n50(\"_y\",0)\r\n34(0,_r,_x,_y,1)\r\n"
      "50(\"_q\",0)\r\n50(\"_qx\",0)\r\n50(\"_qy\",0)\r\n34(1,_q,_qx,_qy,1)\r\n"
      "50(\"_w\",0)\r\n34(2,_w,_qx,_qy,0)\r\n50(\"_n\",0)\r\n_n=5\r\n34(0,_n,_qx,_qy,1)\r\n"
      "50(\"_h\",0)\r\n50(\"_hx\",0)\r\n50(\"_hy\",0)\r\n38(1,_h,_hx,_hy)\r\n%");
  EXPECT_EQ(IntOperand("_r"), 1);
  EXPECT_EQ(IntOperand("_x"), 40);
  EXPECT_EQ(IntOperand("_y"), 50);
  EXPECT_EQ(IntOperand("_q"), 1);
  EXPECT_EQ(IntOperand("_w"), 0) << "a press clears the wheel";
  EXPECT_EQ(IntOperand("_n"), 0) << "the latch was taken";
  EXPECT_EQ(IntOperand("_h"), 1);
  EXPECT_EQ(IntOperand("_hx"), 41);
  EXPECT_EQ(TakePress(kAnySlot, nullptr), 0) << "consume 1 also cleared the event";
}

TEST_F(DisplayCommands, WheelAndPressInRectAndCursor) {
  OnMouseWheel(-1);
  OnMouseMove(12, 34);
  // The first read uses _w for all three results, so its value is not checked here; it serves to
  // use up the notch.
  Run("50(\"_w\",0)\r\n34(2,_w,_w,_w,0)\r\n50(\"_c\",0)\r\n34(2,_c,_c,_c,0)\r\n"
      "50(\"_x\",0)\r\n50(\"_y\",0)\r\n32(_x,_y)\r\n%");
  EXPECT_EQ(IntOperand("_c"), 0) << "one notch, read once";
  EXPECT_EQ(IntOperand("_x"), 12);
  EXPECT_EQ(IntOperand("_y"), 34);
  OnMouseDown(1, 20, 20);
  // The press at 20,20 lies outside 30 to 90 and inside 10 to 90. The miss comes first, so it also
  // shows that a failed query leaves the press for the next one.
  Run("50(\"_o\",0)\r\n33(_o,30,30,90,90)\r\n50(\"_i\",0)\r\n33(_i,10,10,90,90)\r\n%");
  EXPECT_EQ(IntOperand("_o"), 0);
  EXPECT_EQ(IntOperand("_i"), 1);
}

TEST_F(DisplayCommands, WheelDownReadsAsOne) {
  OnMouseWheel(-1);
  // The notch of -1 is reported as 1, without its sign. The register _p starts at 9 so that the
  // zero must have been written.
  Run("50(\"_w\",0)\r\n50(\"_p\",0)\r\n_p=9\r\n34(2,_w,_p,_p,0)\r\n%");
  EXPECT_EQ(IntOperand("_w"), 1);
  EXPECT_EQ(IntOperand("_p"), 0) << "the wheel has no position";
}

TEST_F(DisplayCommands, MouseEnableCursorRefusesOtherValues) {
  Run("35(5,0)\r\n35(1,3)\r\n%");
  EXPECT_TRUE(errors_.Contains("MouseEnableCursor命令の引数が不正です"));
  EXPECT_EQ(errors_.messages().size(), 1u);
}

TEST_F(DisplayCommands, ScreenCommandsWithoutADisplayDoNothing) {
  // No plane table exists in this test: presenting, a frame update and a
  // plane transition must neither crash nor stop the script.
  Run("50(\"_z\",0)\r\n:AutoIntLayer=1\r\n3(0)\r\n4(14,\"\",50,0,1)\r\n23(1,0,1,2,3,50,0)\r\n_z=1\r\n%");
  // The assignment to _z is the script's last step, so the value 1 means that everything before it
  // returned.
  EXPECT_EQ(IntOperand("_z"), 1);
}

TEST_F(DisplayCommands, SmoothMoveArrives) {
  OnMouseMove(0, 0);
  // Run waits for the script to end, so the cursor has to be at its goal by then and no further
  // waiting is needed.
  Run("39(30,20,0,4)\r\n%");
  EXPECT_EQ(Input().cursorPos.x.load(), 30);
  EXPECT_EQ(Input().cursorPos.y.load(), 20);
}

}  // namespace
}  // namespace orvik
