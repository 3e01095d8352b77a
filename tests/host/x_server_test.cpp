// The engine binary in a window on an X server of the test's own (Xvfb):
// what ends the game from outside ends it in order. A server that goes away
// ends the run through the shutdown with code 1, never with an abort; a stop
// signal closes a message box that waits for the player and takes its
// default answer.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/host/game_folder.h"
#include "tests/support/engine_process.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

// An X server of this test alone: it may be killed under the engine.
class XServer {
 public:
  bool Start() {
    if (!ProgramAvailable("Xvfb")) return false;
    if (!server_.Start({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, "", {})) {
      return false;
    }
    if (!server_.WaitForOutput("\n", 20000)) return false;
    std::string number = server_.Output();
    number.erase(number.find('\n'));
    display_ = ":" + number;
    return true;
  }
  void Kill() {
    server_.Signal(SIGKILL);
    server_.Finish(10000);
  }
  // The environment that puts an engine on this server.
  std::vector<std::string> Environment() const { return {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11"}; }

 private:
  ChildProcess server_;
  std::string display_;
};

// True when the process's main thread has a child: SDL shows its message
// boxes from a process of their own.
bool HasChild(int pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  int child = 0;
  return static_cast<bool>(children >> child);
}

constexpr char kSmallWindow[] =
    "[WindowState]\r\nScreenXsize=320\r\nScreenYsize=240\r\nWindowXsize=320\r\nWindowYsize=240\r\n";

class XServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Start()) GTEST_SKIP() << "needs Xvfb";
  }
  XServer x_;
  test::TempDir game_{false};
};

TEST_F(XServerTest, AServerThatGoesAwayEndsTheGameThroughTheShutdown) {
  ASSERT_TRUE(test::WriteGameFolder(game_, test::kWaitingScript));
  game_.Write("ORVIK.INI", kSmallWindow);
  test::OrvikProcess engine;
  ASSERT_TRUE(engine.Start({}, game_.path(), x_.Environment()));
  const std::string global = game_.File("Save/GlobalSave.sav");
  ASSERT_TRUE(test::WaitFor([&] { return FileExists(global); }, 20000)) << engine.child().Errors();
  const auto written = std::filesystem::last_write_time(global);  // made at the start
  SleepMs(500);  // the story runs
  x_.Kill();
  ProcessResult r = engine.child().Finish(30000);
  ASSERT_FALSE(r.timedOut) << "the engine ran on without its display\n" << r.errors;
  EXPECT_EQ(r.exitCode, 1) << r.errors;
  EXPECT_NE(r.errors.find("orvik: the connection to the display is lost; the game ends"), std::string::npos)
      << r.errors;
  EXPECT_EQ(r.errors.find("terminate"), std::string::npos) << r.errors;
  EXPECT_GT(std::filesystem::last_write_time(global), written) << "the shutdown wrote the global save";
}

// A failed start shows its error box and ends with 0; a running game's
// script shows one from its own thread and the game then ends as a quit
// does. Either way the signal does not wait for the player.
TEST_F(XServerTest, AStopSignalClosesTheBoxThatWaitsForThePlayer) {
  struct Case {
    const char* what;
    bool game;
    int signalNumber;
    int exitCode;
    const char* boxText;
  } cases[] = {
      {"the error box of a failed start", false, SIGTERM, 0, "[エラー] ＣＧパックファイルが読み込めませんでした"},
      {"a script's error box in a running game", true, SIGINT, 1, "無効な文字列があります 999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir game{false};
    if (c.game) {
      ASSERT_TRUE(test::WriteGameFolder(game, "46(1)\r\n999(1)\r\n46(10)\r\n%"));
    }
    game.Write("ORVIK.INI", kSmallWindow);
    test::OrvikProcess engine;
    ASSERT_TRUE(engine.Start({}, game.path(), x_.Environment()));
    const int pid = engine.child().pid();
    ASSERT_TRUE(test::WaitFor([&] { return HasChild(pid); }, 20000)) << "no box\n" << engine.child().Errors();
    SleepMs(300);  // the box is on the screen
    engine.child().Signal(c.signalNumber);
    ProcessResult r = engine.child().Finish(10000);
    ASSERT_FALSE(r.timedOut) << "the box kept the engine waiting\n" << r.errors;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.errors;
    // The text of a box closed so is never lost.
    EXPECT_NE(r.errors.find(c.boxText), std::string::npos) << r.errors;
  }
}

}  // namespace
}  // namespace orvik
