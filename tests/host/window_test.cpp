// On a real X server (the test runs under xvfb-run): the main window opens
// with its title converted from Shift-JIS, and a close request from outside
// answered OK in dialog 101 ends the engine through the shutdown order with
// exit code 1.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "display/display.h"
#include "host/engine.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/main_thread.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "tests/host/game_folder.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

TEST(MainWindow, OpensWithItsTitleAndACloseRequestEndsTheRun) {
  if (!std::getenv("DISPLAY") || !ProgramAvailable("xdotool")) GTEST_SKIP() << "needs an X display and xdotool";
  test::TempDir game;
  test::TempDir runtime{false};
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  ASSERT_TRUE(test::WriteGameFolder(game, test::kWaitingScript));
  game.Write("ORVIK.INI", "[WindowState]\r\nWindowTitle=" + Utf8ToSjis("オルヴィク 体験版") + "\r\nScreenXsize=400\r\nScreenYsize=300\r\nWindowXsize=400\r\nWindowYsize=300\r\n"
             "WindowScale=1\r\n");  // the window at the game's own size, pixel for pixel

  std::mutex mutex;
  std::vector<std::string> steps;
  std::string windowName, geometry;
  ProcessResult closed, clicked;
  std::atomic<bool> asked{false};
  EngineThread closer;
  EngineOptions options;
  options.onStep = [&](const std::string& s) {
    {
      std::lock_guard lock(mutex);
      steps.push_back(s);
    }
    if (s != "system thread") return;
    closer = StartThread("closer", ThreadPriority::kNormal, [&] {
      // xdotool reads window names through the locale: give it a UTF-8 one.
      const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
      ProcessResult found = RunProcess({"xdotool", "search", "--sync", "--class", "host_window_test"}, "", utf8, 20000);
      std::string id = found.output.substr(0, found.output.find('\n'));
      windowName = RunProcess({"xdotool", "getwindowname", id}, "", utf8, 10000).output;
      geometry = RunProcess({"xdotool", "getwindowgeometry", id}, "", utf8, 10000).output;
      closed = RunProcess({"python3", test::SourceDir() + "/tests/host/close_window.py", id}, "", {}, 20000);
      // The player confirms in dialog 101 with a click on OK.
      asked = test::WaitFor([] { return CloseDialogOpen(); }, 10000);
      int x = 0, y = 0, w = 0, h = 0;
      bool placed = false;  // the dialog is the main thread's: ask it there
      if (asked) RunOnMainThread([&] { placed = ConfirmDialogButtonRect(true, &x, &y, &w, &h); });
      if (!placed) {
        RequestQuit();  // the checks below fail; the run must still end
        return;
      }
      SleepMs(200);  // the dialog is on the screen
      clicked = RunProcess({"xdotool", "mousemove", "--window", id, std::to_string(x + w / 2), std::to_string(y + h / 2),
                            "mousedown", "1", "sleep", "0.1", "mouseup", "1"},
                           "", utf8, 10000);
    });
  };
  EXPECT_EQ(RunEngine(options), 1);
  ASSERT_TRUE(closer.Wait(30000));
  EXPECT_EQ(closed.exitCode, 0) << closed.output << closed.errors;
  EXPECT_TRUE(asked) << "a close request asks with dialog 101";
  EXPECT_EQ(clicked.exitCode, 0) << clicked.errors;
  EXPECT_EQ(windowName, "オルヴィク 体験版\n");
  EXPECT_NE(geometry.find("400x300"), std::string::npos) << geometry;
  std::vector<std::string> expected = StartupStepNames();
  for (const char* s : {"shutdown system thread", "shutdown movies", "shutdown input", "shutdown sound",
                        "shutdown scripts", "shutdown dialogs", "shutdown display", "shutdown global save",
                        "shutdown grace",
                        "shutdown video", "shutdown single instance"}) {
    expected.push_back(s);
  }
  EXPECT_EQ(steps, expected);
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace orvik
