// Start-up, the message loop and shutdown of the wired engine, run in this
// process without a display: a small real game folder (pack archives, the
// primary script), the real display, sound over libORVIK.so with SDL's dummy
// audio driver, the script engine and the system thread.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include "display/display.h"
#include "host/engine.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "state/state.h"
#include "tests/host/game_folder.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

const std::vector<std::string> kFullShutdown = {
    "shutdown system thread", "shutdown movies",      "shutdown input", "shutdown sound", "shutdown scripts",
    "shutdown dialogs",       "shutdown display",     "shutdown global save", "shutdown grace", "shutdown video",
    "shutdown single instance"};
// After a start-up that ended early: what may have been started is released.
const std::vector<std::string> kFailedStartShutdown = {"shutdown movies",      "shutdown input",
                                                       "shutdown sound",       "shutdown scripts",
                                                       "shutdown dialogs",
                                                       "shutdown display",     "shutdown global save",
                                                       "shutdown video",
                                                       "shutdown single instance"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> StartupUpTo(const std::string& last) {
  std::vector<std::string> out;
  for (const std::string& s : StartupStepNames()) {
    out.push_back(s);
    if (s == last) break;
  }
  return out;
}

// Clicks a button of the confirmation dialog through the window procedure,
// on the main thread, the way the player's mouse would.
bool ClickConfirmButton(bool ok) {
  bool clicked = false;
  RunOnMainThread([&] {
    int x, y, w, h;
    if (!ConfirmDialogButtonRect(ok, &x, &y, &w, &h)) return;
    Event e;
    e.x = x + w / 2;
    e.y = y + h / 2;
    e.button = 1;
    for (EventKind kind : {EventKind::kMouseMove, EventKind::kMouseMove, EventKind::kMouseDown, EventKind::kMouseUp}) {
      e.kind = kind;
      DispatchWindowEvent(e);
    }
    clicked = true;
  });
  return clicked;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    options_.headless = true;
    options_.onStep = [this](const std::string& step) {
      {
        std::lock_guard lock(mutex_);
        steps_.push_back(step);
      }
      // The display has installed its window procedure by now.
      if (step == "save folder" && wrapProcedure_) SetWindowProcedure(wrapProcedure_);
      if (step == "system thread" && alongside_) helper_ = StartThread("test helper", ThreadPriority::kNormal, alongside_);
      if (onStep_) onStep_(step);
    };
  }
  void TearDown() override {
    if (helper_.Valid()) {
      EXPECT_TRUE(helper_.Wait(10000));
    }
    SetWindowProcedure(nullptr);
    SetModelessDialogFilter(nullptr);
    SetMessageBoxResponder(nullptr);
    unsetenv("XDG_RUNTIME_DIR");
  }
  std::vector<std::string> Steps() {
    std::lock_guard lock(mutex_);
    return steps_;
  }
  // The game folder with a primary script that waits until the game ends.
  void WriteWaitingGame() { ASSERT_TRUE(test::WriteGameFolder(game_, test::kWaitingScript)); }

  test::TempDir game_;
  test::TempDir runtime_{false};
  test::ErrorCapture errors_;
  EngineOptions options_;
  std::mutex mutex_;
  std::vector<std::string> steps_;
  std::function<void(const Event&)> wrapProcedure_;  // wraps the display's
  std::function<void()> alongside_;                  // runs beside the engine from the system thread step
  std::function<void(const std::string&)> onStep_;
  EngineThread helper_;
};

TEST_F(EngineTest, AMissingPartIsNamedAndEndsStartUpWithZeroReleasingEverything) {
  struct Case {
    test::GameParts parts;
    bool emptyFolder;
    const char* message;
    const char* lastStep;
  } cases[] = {
      // A main window that fails part way is released too: the runs after it start cleanly.
      {{}, true, "ＣＧパックファイルが読み込めませんでした", "main window"},
      {{true, false, true}, false, "Waveパックファイルが読み込めませんでした", "sound"},
      {{true, true, false}, false, "プライマリスクリプトファイルが読み込めませんでした", "script engine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    test::TempDir game;  // the current directory for this case
    if (!c.emptyFolder) {
      ASSERT_TRUE(test::WriteGameFolder(game, "%", c.parts));
    }
    errors_.Clear();
    steps_.clear();
    EXPECT_EQ(RunEngine(options_), 0);
    // The last word is the step's own (the archive may have said why before).
    ASSERT_FALSE(errors_.messages().empty());
    EXPECT_EQ(errors_.messages().back(), c.message);
    EXPECT_EQ(Steps(), Join(StartupUpTo(c.lastStep), kFailedStartShutdown));
    // The save folder is prepared after the main window, with the global file.
    EXPECT_EQ(DirectoryExists(game.File("Save")), !c.emptyFolder);
    EXPECT_EQ(FileExists(game.File("Save/GlobalSave.sav")), !c.emptyFolder);
    // Nothing is left held: the one-instance lock and the window are free again.
    EXPECT_EQ(AcquireSingleInstance("O.R.V.I.K System"), InstanceLock::kAcquired);
    ReleaseSingleInstance();
    EXPECT_FALSE(MainWindowExists());
  }
}

// Shutdown writes the global record back only once start-up has read it:
// an early end must not put an empty record over the player's file.
TEST_F(EngineTest, AStartUpEndedBeforeTheSaveFolderLeavesTheGlobalFileAlone) {
  ASSERT_TRUE(test::WriteGameFolder(game_, "%", {false, true, true}));
  game_.Write("Save/GlobalSave.sav", "the player's data");
  EXPECT_EQ(RunEngine(options_), 0);
  EXPECT_EQ(game_.Read("Save/GlobalSave.sav"), "the player's data");
}

TEST_F(EngineTest, ProcessorWithoutSseAsksAndCancelEndsWithZero) {
  ASSERT_TRUE(test::WriteGameFolder(game_, "%"));
  options_.processorHasSse = [] { return false; };
  std::vector<std::string> boxes;
  BoxAnswer answer = BoxAnswer::kCancel;
  SetMessageBoxResponder([&](const std::string& caption, const std::string& text, BoxButtons buttons) {
    EXPECT_EQ(buttons, BoxButtons::kOkCancel);
    boxes.push_back(caption + "|" + text.substr(0, text.find('\n')));
    return answer;
  });
  EXPECT_EQ(RunEngine(options_), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "エラー|このCPUにはSSE機能が搭載されておりません。SSE機能が");
  EXPECT_EQ(Steps(), Join({"processor check"}, kFailedStartShutdown));
  EXPECT_FALSE(DirectoryExists(game_.File("Save")));

  answer = BoxAnswer::kOk;  // OK goes on: the story runs to its end
  steps_.clear();
  EXPECT_EQ(RunEngine(options_), 1);
  EXPECT_EQ(Steps(), Join(StartupStepNames(), kFullShutdown));
  EXPECT_EQ(errors_.messages(), std::vector<std::string>{});
}

// The subsystems below the diagnostics gather the machine information
// (default settings, calibration) through the gatherer start-up installs.
TEST_F(EngineTest, StartUpInstallsTheMachineGatherer) {
  ASSERT_TRUE(test::WriteGameFolder(game_, "%"));
  SetMachineSurveyHook(nullptr);
  EXPECT_EQ(RunEngine(options_), 1);
  MachineInfo block{};
  ASSERT_TRUE(SurveyMachine(block, MachineSurvey::kCalibration));
  EXPECT_NE(block.name[0], '\0');
  EXPECT_NE(block.operatingSystem[0], '\0');
  EXPECT_GT(block.totalMemory, 0u);
}

// The story's end is the game's end: the primary script reaching "%", or
// command 133 answered OK in dialog 101.
TEST_F(EngineTest, TheStoryEndingEndsTheGameThroughTheShutdownOrder) {
  ASSERT_TRUE(test::WriteGameFolder(game_, "%"));
  EXPECT_EQ(RunEngine(options_), 1);
  EXPECT_EQ(Steps(), Join(StartupStepNames(), kFullShutdown));

  ASSERT_TRUE(test::WriteGameFolder(game_, "133()\r\n$wait\r\n46(50)\r\n41(\"wait\",\"0\")\r\n%"));
  std::atomic<bool> askedFirst{false}, clicked{false};
  alongside_ = [&] {
    askedFirst = test::WaitFor([] { return CloseDialogOpen(); }, 5000);
    clicked = askedFirst && ClickConfirmButton(true);
  };
  steps_.clear();
  EXPECT_EQ(RunEngine(options_), 1);
  ASSERT_TRUE(helper_.Wait(5000));
  EXPECT_TRUE(askedFirst) << "command 133 asks with dialog 101";
  EXPECT_TRUE(clicked);
  EXPECT_EQ(Steps(), Join(StartupStepNames(), kFullShutdown));
  EXPECT_EQ(errors_.messages(), std::vector<std::string>{});
}

// A thread of the running game talks to the main thread, then asks to quit;
// the system thread has left before the display goes.
TEST_F(EngineTest, MessagesRequestsQuitAndTheShutdownHandshake) {
  WriteWaitingGame();
  std::vector<Event> received;  // main thread only
  std::atomic<bool> workRanOnMain{false}, requestAnswered{false}, refusedAfterQuit{false};
  std::atomic<bool> outOfRangeRefused{false}, systemThreadLeftBeforeDisplay{false};
  wrapProcedure_ = [&](const Event& e) {
    if (e.kind == EventKind::kPrivate && e.message == 1030) received.push_back(e);
    DisplayWindowProcedure(e);
  };
  alongside_ = [&] {
    // 1030 means nothing to the display (which posts others of its own).
    for (std::intptr_t i = 0; i < 16; ++i) PostMainThreadMessage(1030, i, -i);
    outOfRangeRefused = !PostMainThreadMessage(1040, 0, 0);
    std::function<void()> work = [&] { workRanOnMain = IsMainThread(); };
    requestAnswered = RunOnMainThread(work);
    RequestQuit();
    // Shutdown ends the sleep early, and nobody answers requests any more.
    if (!SleepUnlessStopped(5000)) refusedAfterQuit = !RunOnMainThread(work);
  };
  onStep_ = [&](const std::string& step) {
    if (step == "shutdown display") systemThreadLeftBeforeDisplay = RunFlagAcknowledged();
  };

  EXPECT_EQ(RunEngine(options_), 1);
  ASSERT_TRUE(helper_.Wait(5000));
  ASSERT_EQ(received.size(), 16u);
  for (std::uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(received[i].wParam, static_cast<std::intptr_t>(i));
    EXPECT_EQ(received[i].lParam, -static_cast<std::intptr_t>(i));
  }
  EXPECT_TRUE(outOfRangeRefused);
  EXPECT_TRUE(requestAnswered);
  EXPECT_TRUE(workRanOnMain);
  EXPECT_TRUE(refusedAfterQuit);
  EXPECT_TRUE(systemThreadLeftBeforeDisplay);
  EXPECT_TRUE(IsHeadless());
  EXPECT_EQ(Steps(), Join(StartupStepNames(), kFullShutdown));
  EXPECT_EQ(errors_.messages(), std::vector<std::string>{});
}

// SIGINT and SIGTERM end the game as the quit message does: no dialog 101
// (headless nobody could answer it), the whole shutdown order, exit code 1.
TEST_F(EngineTest, AStopSignalEndsTheGameWithoutAsking) {
  WriteWaitingGame();
  for (int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    std::atomic<bool> closeAsked{false};
    wrapProcedure_ = [&](const Event& e) {
      if (e.kind == EventKind::kCloseRequest) closeAsked = true;
      DisplayWindowProcedure(e);
    };
    alongside_ = [signalNumber] {
      SleepMs(50);  // the loop is running (or about to): either way the signal is seen
      std::raise(signalNumber);
    };
    steps_.clear();
    EXPECT_EQ(RunEngine(options_), 1);
    ASSERT_TRUE(helper_.Wait(5000));
    EXPECT_FALSE(closeAsked);
    EXPECT_FALSE(CloseDialogOpen());
    EXPECT_EQ(Steps(), Join(StartupStepNames(), kFullShutdown));
    EXPECT_EQ(errors_.messages(), std::vector<std::string>{});
  }
}

// Events for an open configuration page are the page's: they never reach the
// window procedure.
TEST_F(EngineTest, EventsConsumedByAModelessDialogNeverReachTheWindowProcedure) {
  WriteWaitingGame();
  std::vector<std::intptr_t> offered, dispatched;  // main thread only
  SetModelessDialogFilter([&](const Event& e) {
    if (e.kind != EventKind::kPrivate || e.message != 1030) return false;
    offered.push_back(e.wParam);
    return e.wParam == 2;
  });
  wrapProcedure_ = [&](const Event& e) {
    if (e.kind == EventKind::kPrivate && e.message == 1030) dispatched.push_back(e.wParam);
    DisplayWindowProcedure(e);
  };
  alongside_ = [] {
    for (std::intptr_t i = 1; i <= 3; ++i) PostMainThreadMessage(1030, i, 0);
    RequestQuit();
  };
  EXPECT_EQ(RunEngine(options_), 1);
  ASSERT_TRUE(helper_.Wait(5000));
  EXPECT_EQ(offered, (std::vector<std::intptr_t>{1, 2, 3}));
  EXPECT_EQ(dispatched, (std::vector<std::intptr_t>{1, 3}));
}

// The error routine called from another thread shows its box on the main
// thread and waits until the player has closed it.
TEST_F(EngineTest, ErrorBoxesFromOtherThreadsAreShownByTheMainThread) {
  WriteWaitingGame();
  SetErrorBoxHook(nullptr);  // real boxes, answered by the responder below
  std::atomic<bool> shownOnMain{false};
  std::atomic<int> boxes{0};
  SetMessageBoxResponder([&](const std::string& caption, const std::string& text, BoxButtons) {
    if (caption == "エラー" && text == "スレッドから") shownOnMain = IsMainThread();
    ++boxes;
    return BoxAnswer::kOk;
  });
  std::atomic<bool> returnedAfterBox{false};
  alongside_ = [&] {
    ReportErrorF("スレッドから");
    returnedAfterBox = boxes.load() == 1;
    RequestQuit();
  };
  EXPECT_EQ(RunEngine(options_), 1);
  ASSERT_TRUE(helper_.Wait(5000));
  EXPECT_TRUE(shownOnMain);
  EXPECT_TRUE(returnedAfterBox);
  EXPECT_TRUE(errors_.Contains("スレッドから"));  // the observer still sees it
}

}  // namespace
}  // namespace orvik
