// The engine's window on a real X server (Xvfb, started by CTest through
// xvfb-run): a click from xdotool reaches a script waiting with command 34
// and the script ends; Alt+Enter goes full screen and back; the close
// request (Esc) shows dialog 101 and its cancel button keeps the game running.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "display/display.h"
#include "core/core.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "state/state.h"
#include "commands/commands.h"
#include "script/registers.h"
#include "script/script.h"
#include "tests/script/script_test_util.h"
#include "tests/support/test_support.h"
#include "tests/support/window_pump.h"

namespace orvik {
namespace {

constexpr char kTitle[] = "orvik-xvfb-test";

// Runs a shell command, returning its first line of output.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char line[256];
    if (fgets(line, sizeof line, p)) out = line;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run through xvfb-run)";
    MarkMainThread();
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    ClearEngineStop();
    OpenMainThreadRequests();
    std::string why;
    ASSERT_TRUE(StartVideo(false, &why)) << why;
    dir_.Write("ORVIK.INI", "[WindowState]\nWindowXsize=640\nWindowYsize=480\nScreenXsize=640\nScreenYsize=480\n"
                            "MaxPlane=6\nMaxFlipPlane=0\n" + ExtraSettings());
    ASSERT_EQ(CreateMainWindow(kTitle, "", ""), 1);
    SetWindowProcedure(DisplayWindowProcedure);
    EnableInput();
    window_ = Shell(std::string("xdotool search --sync --onlyvisible --name ") + kTitle + " 2>/dev/null");
    ASSERT_FALSE(window_.empty()) << "xdotool does not see the window";
  }
  // These tests look at the window pixel for pixel: the game's own size.
  virtual std::string ExtraSettings() const { return "WindowScale=1\n"; }
  void TearDown() override {
    if (!std::getenv("DISPLAY")) return;
    test::CloseTestWindow();
  }
  bool Pump(const std::function<bool()>& done, int timeoutMs) { return test::PumpWindow(done, timeoutMs, &quit_); }
  // Runs an xdotool command on another thread while this one pumps events.
  void Xdo(const std::string& args) {
    std::atomic<bool> finished{false};
    std::thread t([&] {
      std::system(("xdotool " + args + " >/dev/null 2>&1").c_str());
      finished.store(true);
    });
    Pump([&] { return finished.load(); }, 10000);
    t.join();
    Pump([] { return false; }, 100);  // let the events it caused arrive
  }

  // Gives the window the keyboard and waits until SDL knows it: keys sent
  // before would meet a window without focus.
  void Activate() {
    Xdo("windowactivate --sync " + window_);
    ASSERT_TRUE(Pump([] { return MainWindowHasKeyboard(); }, 3000)) << "the window did not get the keyboard";
  }

  test::TempDir dir_;
  std::string window_;
  bool quit_ = false;
};

TEST_F(XvfbTest, ClickReachesAScriptWaitingWithCommand34) {
  dir_.Write("Script/IniScriptPri.dat",
             test::CompileScript("50(\"_r\",0)\r\n50(\"_x\",0)\r\n50(\"_y\",0)\r\n"
                                 "123(_r,1,=){\r\n34(0,_r,_x,_y,1)\r\n46(5)\r\n}\r\n%"));
  test::ErrorCapture errors;
  InstallCommands();
  ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
  Pump([] { return false; }, 300);
  for (const std::string& m : errors.messages()) ADD_FAILURE() << m;
  EXPECT_TRUE(ScriptThreadAlive(0)) << "the script waits for the click";
  // A player's click holds the button for a moment; the latch of slot 255
  // lasts only while it is down.
  Xdo("mousemove --window " + window_ + " 123 45 mousedown 1 sleep 0.1 mouseup 1");
  EXPECT_TRUE(Pump([] { return WaitScriptThreadEnd(0, 0); }, 5000)) << "the click did not reach the script";
  EXPECT_EQ(IntOperand("_r"), 1);
  EXPECT_EQ(IntOperand("_x"), 123);
  EXPECT_EQ(IntOperand("_y"), 45);
}

TEST_F(XvfbTest, AltEnterTogglesFullScreenAndBack) {
  Activate();
  Xdo("key --window " + window_ + " alt+Return");
  EXPECT_TRUE(Pump([] { return WindowIsFullScreen(); }, 3000));
  EXPECT_EQ(CurrentDisplayMode(), kModeFullScreen);
  Xdo("key --window " + window_ + " alt+Return");
  EXPECT_TRUE(Pump([] { return !WindowIsFullScreen(); }, 3000));
  EXPECT_EQ(CurrentDisplayMode(), kModeWindow);
}

// xdotool can only destroy a window, not ask it to close, so the request
// comes from Esc, which asks exactly as the title bar's close does.
TEST_F(XvfbTest, CloseRequestAsksAndCancelKeepsTheGame) {
  Activate();
  Xdo("key --window " + window_ + " Escape");
  ASSERT_TRUE(Pump([] { return ConfirmDialogOpen(); }, 3000)) << "no dialog 101";
  Pump([] { return false; }, 200);
  int x, y, w, h;
  ASSERT_TRUE(ConfirmDialogButtonRect(false, &x, &y, &w, &h));
  Xdo("mousemove --window " + window_ + " " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2));
  Xdo("mousedown 1 sleep 0.1 mouseup 1");
  EXPECT_TRUE(Pump([] { return !ConfirmDialogOpen(); }, 3000)) << "cancel was not taken";
  EXPECT_EQ(CurrentDisplayMode(), kModeWindow);
  EXPECT_FALSE(quit_);
  EXPECT_TRUE(MainWindowExists());
}

// A window presents through SDL's software renderer; vertical sync needs
// the accelerated one, which takes over with the picture and keeps it.
TEST_F(XvfbTest, VerticalSyncMovesToTheAcceleratedRendererWithThePicture) {
  Plane screen = ScreenPlane();
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      std::uint8_t* p = screen.PixelAt(x, y);
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = 77;
    }
  PresentScreen();
  Pump([] { return false; }, 100);
  EXPECT_FALSE(PresenterAccelerated());
  auto showsThePicture = [] {
    BgrImage shown;
    if (!ReadPresentedPixels(&shown) || shown.width != 640) return false;
    const std::uint8_t* p = &shown.pixels[(static_cast<std::size_t>(30) * 640 + 20) * 3];
    return p[0] == 20 && p[1] == 30 && p[2] == 77;
  };
  EXPECT_TRUE(showsThePicture());
  SetPresenterVsync(true);
  EXPECT_TRUE(PresenterAccelerated()) << "no GL renderer on this X server";
  EXPECT_TRUE(showsThePicture());
  SetPresenterVsync(false);
  EXPECT_TRUE(PresenterAccelerated()) << "once made, it stays";
  EXPECT_TRUE(showsThePicture());
}

// ---- High-resolution screens (CTest runs these on a 1920 x 1080 screen) ----------

// The window opens at the largest whole multiple of the game that fits.
class HiResTest : public XvfbTest {
 protected:
  std::string ExtraSettings() const override { return ""; }
  // A script that waits for a click with command 34 and keeps where it was.
  void StartClickScript() {
    dir_.Write("Script/IniScriptPri.dat",
               test::CompileScript("50(\"_r\",0)\r\n50(\"_x\",0)\r\n50(\"_y\",0)\r\n"
                                   "123(_r,1,=){\r\n34(0,_r,_x,_y,1)\r\n46(5)\r\n}\r\n%"));
    InstallCommands();
    ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
    Pump([] { return false; }, 300);
    ASSERT_TRUE(ScriptThreadAlive(0));
  }
  void ExpectClickAt(int windowX, int windowY, int gameX, int gameY) {
    Xdo("mousemove --window " + window_ + " " + std::to_string(windowX) + " " + std::to_string(windowY) +
        " mousedown 1 sleep 0.1 mouseup 1");
    EXPECT_TRUE(Pump([] { return WaitScriptThreadEnd(0, 0); }, 5000)) << "the click did not reach the script";
    EXPECT_EQ(IntOperand("_x"), gameX);
    EXPECT_EQ(IntOperand("_y"), gameY);
  }
  // A picture of one-pixel columns, alternately black and white.
  void ShowStripes() {
    Plane screen = ScreenPlane();
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) std::memset(screen.PixelAt(x, y), x % 2 ? 255 : 0, 3);
    PresentScreen();
    Pump([] { return false; }, 100);
  }
};

TEST_F(HiResTest, AGameOf640x480OpensAtTwiceItsSizeAndClicksLandOnGamePixels) {
  int w = 0, h = 0;
  ASSERT_TRUE(MainWindowSize(&w, &h));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 960);
  const std::string geometry = Shell("xdotool getwindowgeometry " + window_ + " | grep Geometry");
  EXPECT_NE(geometry.find("1280x960"), std::string::npos) << geometry;
  StartClickScript();
  // Window pixel (247, 91) lies in game pixel (123, 45).
  ExpectClickAt(2 * 123 + 1, 2 * 45 + 1, 123, 45);
}

TEST_F(HiResTest, NearestScalingRepeatsEveryGamePixel) {
  ShowStripes();
  BgrImage shown;
  ASSERT_TRUE(ReadPresentedPixels(&shown));
  ASSERT_EQ(shown.width, 1280);
  ASSERT_EQ(shown.height, 960);
  for (int x = 0; x < 16; ++x) {
    const std::uint8_t* p = &shown.pixels[(static_cast<std::size_t>(101) * 1280 + x) * 3];
    EXPECT_EQ(p[0], (x / 2) % 2 ? 255 : 0) << "window column " << x;
  }
}

TEST_F(HiResTest, FullScreenKeepsTheAspectWithBarsAndMapsClicks) {
  StartClickScript();
  Activate();
  Xdo("key --window " + window_ + " alt+Return");
  ASSERT_TRUE(Pump([] { return WindowIsFullScreen(); }, 3000));
  Pump([] { return false; }, 300);
  int w = 0, h = 0;
  ASSERT_TRUE(MainWindowSize(&w, &h));
  ASSERT_EQ(w, 1920);
  ASSERT_EQ(h, 1080);
  // 480 rows fill 1080: a scale of 2.25, and 240 pixels of bar on each side.
  ExpectClickAt(240 + 225 + 1, 225 + 1, 100, 100);
}

class HiResSmoothTest : public HiResTest {
 protected:
  std::string ExtraSettings() const override { return "ScaleFilter=1\n"; }
};

TEST_F(HiResSmoothTest, SmoothScalingBlendsNeighbouringGamePixels) {
  ShowStripes();
  BgrImage shown;
  ASSERT_TRUE(ReadPresentedPixels(&shown));
  ASSERT_EQ(shown.width, 1280);
  int between = 0;
  for (int x = 2; x < 40; ++x) {
    const int v = shown.pixels[(static_cast<std::size_t>(101) * 1280 + x) * 3];
    if (v > 20 && v < 235) ++between;
  }
  EXPECT_GT(between, 10) << "smooth scaling shows the columns' blend";
}

}  // namespace
}  // namespace orvik
