// On a real X server (the test runs under xvfb-run): the main window opens
// with its title converted from Shift-JIS, and a close request from outside
// ends the engine through the shutdown order with exit code 1.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "host/engine.h"
#include "platform/encoding.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

TEST(MainWindow, OpensWithItsTitleAndACloseRequestEndsTheRun) {
  if (!std::getenv("DISPLAY") || !ProgramAvailable("xdotool")) GTEST_SKIP() << "needs an X display and xdotool";
  test::TempDir game;
  test::TempDir runtime{false};
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  game.Write("ORVIK.INI", "[WindowState]\r\nWindowTitle=" + Utf8ToSjis("オルヴィク 体験版") + "\r\nWindowXsize=400\r\nWindowYsize=300\r\n");

  std::mutex mutex;
  std::vector<std::string> steps;
  std::string windowName, geometry;
  ProcessResult closed;
  EngineThread closer;
  EngineOptions options;
  options.onStep = [&](const std::string& s) {
    std::lock_guard lock(mutex);
    steps.push_back(s);
  };
  // No script engine in this build: a stand-in lets start-up reach the loop.
  options.replaceSteps["script engine"] = [&](EngineRun&) {
    closer = StartThread("closer", ThreadPriority::kNormal, [&] {
      // xdotool reads window names through the locale: give it a UTF-8 one.
      const std::vector<std::string> utf8 = {"LC_ALL=C.UTF-8"};
      ProcessResult found = RunProcess({"xdotool", "search", "--sync", "--class", "host_window_test"}, "", utf8, 20000);
      std::string id = found.output.substr(0, found.output.find('\n'));
      windowName = RunProcess({"xdotool", "getwindowname", id}, "", utf8, 10000).output;
      geometry = RunProcess({"xdotool", "getwindowgeometry", id}, "", utf8, 10000).output;
      closed = RunProcess({"python3", test::SourceDir() + "/tests/host/close_window.py", id}, "", {}, 20000);
    });
    return StepOutcome::Next();
  };
  EXPECT_EQ(RunEngine(options), 1);
  ASSERT_TRUE(closer.Wait(30000));
  EXPECT_EQ(closed.exitCode, 0) << closed.output << closed.errors;
  EXPECT_EQ(windowName, "オルヴィク 体験版\n");
  EXPECT_NE(geometry.find("400x300"), std::string::npos) << geometry;
  std::vector<std::string> expected = StartupStepNames();
  for (const char* s : {"shutdown system thread", "shutdown display", "shutdown grace", "shutdown video",
                        "shutdown single instance"}) {
    expected.push_back(s);
  }
  EXPECT_EQ(steps, expected);
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace orvik
