// Start-up, the message loop and shutdown, run in this process without a
// display. Subsystems this build does not contain yet (the script engine and
// the system thread) are played by small stand-ins through the test seam.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "host/engine.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/thread.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    options_.headless = true;
    options_.onStep = [this](const std::string& step) {
      std::lock_guard lock(mutex_);
      steps_.push_back(step);
    };
  }
  void TearDown() override {
    SetWindowProcedure(nullptr);
    SetModelessDialogFilter(nullptr);
    SetMessageBoxResponder(nullptr);
    unsetenv("XDG_RUNTIME_DIR");
  }
  std::vector<std::string> Steps() {
    std::lock_guard lock(mutex_);
    return steps_;
  }
  static std::vector<std::string> StartupUpTo(const std::string& last) {
    std::vector<std::string> out;
    for (const std::string& s : StartupStepNames()) {
      out.push_back(s);
      if (s == last) break;
    }
    return out;
  }

  test::TempDir game_;
  test::TempDir runtime_{false};
  test::ErrorCapture errors_;
  EngineOptions options_;
  std::mutex mutex_;
  std::vector<std::string> steps_;
};

TEST_F(EngineTest, EmptyFolderEndsAtThePrimaryScriptWithZeroAndReleasesEverything) {
  EXPECT_EQ(RunEngine(options_), 0);
  EXPECT_EQ(errors_.messages(), std::vector<std::string>{"プライマリスクリプトファイルが読み込めませんでした"});
  EXPECT_TRUE(DirectoryExists(game_.File("Save")));
  std::vector<std::string> expected = StartupUpTo("script engine");
  for (const char* s : {"shutdown display", "shutdown video", "shutdown single instance"}) expected.push_back(s);
  EXPECT_EQ(Steps(), expected);
  EXPECT_EQ(EngineFolders().script, CurrentDirectory() + "/Script/");
  // Nothing is left held: the one-instance lock and the window are free again.
  EXPECT_EQ(AcquireSingleInstance("O.R.V.I.K System"), InstanceLock::kAcquired);
  ReleaseSingleInstance();
  EXPECT_FALSE(MainWindowExists());
}

TEST_F(EngineTest, ProcessorWithoutSseAsksAndCancelEndsWithZero) {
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
  EXPECT_EQ(Steps().size(), 1u + 3u);  // the check, then only the releases
  EXPECT_FALSE(DirectoryExists(game_.File("Save")));

  answer = BoxAnswer::kOk;  // OK goes on with start-up
  EXPECT_EQ(RunEngine(options_), 0);
  EXPECT_TRUE(errors_.Contains("プライマリスクリプトファイル"));
}

// A whole run: a stand-in script thread talks to the main thread the way the
// subsystems will, then asks to quit; a stand-in system thread keeps the
// run-flag handshake.
TEST_F(EngineTest, MessagesRequestsQuitAndTheShutdownHandshake) {
  std::vector<Event> received;  // main thread only
  std::atomic<bool> workRanOnMain{false};
  std::atomic<bool> requestAnswered{false};
  std::atomic<bool> refusedAfterQuit{false};
  std::atomic<bool> outOfRangeRefused{false};
  std::atomic<bool> systemThreadLeft{false};
  std::atomic<bool> leftBeforeDisplay{false};
  EngineThread script, system;

  SetWindowProcedure([&](const Event& e) {
    if (e.kind == EventKind::kPrivate) received.push_back(e);
    PlainWindowProcedure(e);
  });
  options_.replaceSteps["script engine"] = [&](EngineRun&) {
    script = StartThread("script 0", ThreadPriority::kAboveNormal, [&] {
      for (std::uint32_t m = 1024; m <= 1039; ++m) PostMainThreadMessage(m, m, 1);
      outOfRangeRefused = !PostMainThreadMessage(1040, 0, 0);
      std::function<void()> work = [&] { workRanOnMain = IsMainThread(); };
      requestAnswered = RunOnMainThread(work);
      RequestQuit();
      // Shutdown ends the sleep early, and nobody answers requests any more.
      if (!SleepUnlessStopped(5000)) refusedAfterQuit = !RunOnMainThread(work);
    });
    return StepOutcome::Next();
  };
  options_.replaceSteps["system thread"] = [&](EngineRun& run) {
    SetRunFlag(true);
    system = StartThread("system", ThreadPriority::kNormal, [&] {
      while (SystemThreadMayRun()) SleepUnlessStopped(16);
      systemThreadLeft = true;
      SystemThreadLeft();
    });
    run.systemThreadStarted = true;
    return StepOutcome::Next();
  };
  auto record = options_.onStep;
  options_.onStep = [&](const std::string& step) {
    if (step == "shutdown display") leftBeforeDisplay = systemThreadLeft.load();
    record(step);
  };

  EXPECT_EQ(RunEngine(options_), 1);
  ASSERT_TRUE(script.Wait(5000));
  ASSERT_TRUE(system.Wait(5000));

  ASSERT_EQ(received.size(), 16u);
  for (std::uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(received[i].message, 1024 + i);
    EXPECT_EQ(received[i].wParam, 1024 + i);
  }
  EXPECT_TRUE(outOfRangeRefused);
  EXPECT_TRUE(requestAnswered);
  EXPECT_TRUE(workRanOnMain);
  EXPECT_TRUE(refusedAfterQuit);
  EXPECT_TRUE(leftBeforeDisplay);
  EXPECT_TRUE(IsHeadless());
  std::vector<std::string> expected = StartupStepNames();
  for (const char* s : {"shutdown system thread", "shutdown display", "shutdown grace", "shutdown video",
                        "shutdown single instance"}) {
    expected.push_back(s);
  }
  EXPECT_EQ(Steps(), expected);
  EXPECT_TRUE(errors_.messages().empty());
}

// Events for an open configuration page are the page's: they never reach the
// window procedure.
TEST_F(EngineTest, EventsConsumedByAModelessDialogNeverReachTheWindowProcedure) {
  std::vector<std::uint32_t> offered, dispatched;  // main thread only
  SetModelessDialogFilter([&](const Event& e) {
    if (e.kind != EventKind::kPrivate) return false;
    offered.push_back(e.message);
    return e.message == 1031;
  });
  SetWindowProcedure([&](const Event& e) {
    if (e.kind == EventKind::kPrivate) dispatched.push_back(e.message);
    PlainWindowProcedure(e);
  });
  EngineThread script;
  options_.replaceSteps["script engine"] = [&](EngineRun&) {
    script = StartThread("script 0", ThreadPriority::kNormal, [] {
      for (std::uint32_t m : {1030u, 1031u, 1032u}) PostMainThreadMessage(m, 0, 0);
      RequestQuit();
    });
    return StepOutcome::Next();
  };
  EXPECT_EQ(RunEngine(options_), 1);
  ASSERT_TRUE(script.Wait(5000));
  EXPECT_EQ(offered, (std::vector<std::uint32_t>{1030, 1031, 1032}));
  EXPECT_EQ(dispatched, (std::vector<std::uint32_t>{1030, 1032}));
}

// The error routine called from another thread shows its box on the main
// thread and waits until the player has closed it.
TEST_F(EngineTest, ErrorBoxesFromOtherThreadsAreShownByTheMainThread) {
  SetErrorBoxHook(nullptr);  // real boxes, answered by the responder below
  std::atomic<bool> shownOnMain{false};
  std::atomic<int> boxes{0};
  SetMessageBoxResponder([&](const std::string& caption, const std::string& text, BoxButtons) {
    if (caption == "エラー" && text == "スレッドから") shownOnMain = IsMainThread();
    ++boxes;
    return BoxAnswer::kOk;
  });
  std::atomic<bool> returnedAfterBox{false};
  EngineThread script;
  options_.replaceSteps["script engine"] = [&](EngineRun&) {
    script = StartThread("script 0", ThreadPriority::kNormal, [&] {
      ReportErrorF("スレッドから");
      returnedAfterBox = boxes.load() == 1;
      RequestQuit();
    });
    return StepOutcome::Next();
  };
  EXPECT_EQ(RunEngine(options_), 1);
  ASSERT_TRUE(script.Wait(5000));
  EXPECT_TRUE(shownOnMain);
  EXPECT_TRUE(returnedAfterBox);
  EXPECT_TRUE(errors_.Contains("スレッドから"));  // the observer still sees it
}

}  // namespace
}  // namespace orvik
