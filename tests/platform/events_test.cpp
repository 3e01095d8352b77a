// The event queue under SDL's dummy video driver: what other threads post
// reaches the main thread in order, and main-thread requests are answered.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/keys.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace orvik {
namespace {

// Starts the dummy video driver for each test, marks the calling thread as the main one and
// empties the queue, so a test sees just the events it causes. One test posts numbered messages
// from a worker and reads them back on the main thread. Another lets a worker hand over a function
// that runs only while the main thread pumps requests. Message boxes and key codes are checked by
// direct calls.
class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MarkMainThread();
    std::string why;
    ASSERT_TRUE(StartVideo(true, &why)) << why;
    ASSERT_TRUE(OpenSdlWindow(Utf8ToSjis("テスト"), 320, 240, &why)) << why;
    Event e;
    while (WaitForEvent(&e, 0)) {  // drop the window's own start-up events
    }
  }
  void TearDown() override { StopVideo(); }
};

TEST_F(EventsTest, PrivateMessagesFromAnotherThreadArriveInOrder) {
  // 1023 and 1040 lie one step outside the private range 1024 to 1039, so both posts must be
  // refused and add nothing to the 17 events counted below.
  EXPECT_FALSE(PostPrivateMessage(1023, 0, 0));
  EXPECT_FALSE(PostPrivateMessage(1040, 0, 0));
  EngineThread poster = StartThread("poster", ThreadPriority::kNormal, [] {
    for (std::uint32_t m = kFirstPrivateMessage; m <= kLastPrivateMessage; ++m) {
      PostPrivateMessage(m, static_cast<std::intptr_t>(m) * 2, -static_cast<std::intptr_t>(m));
    }
    // The quit message goes last and so ends the reading loop; its code 7 arrives in wParam.
    PostQuitMessage(7);
  });
  std::vector<Event> got;
  for (int tries = 0; tries < 200; ++tries) {
    Event e;
    if (!WaitForEvent(&e, 20)) continue;
    if (e.kind == EventKind::kPrivate || e.kind == EventKind::kQuit) got.push_back(e);
    if (e.kind == EventKind::kQuit) break;
  }
  ASSERT_TRUE(poster.Wait(5000));
  ASSERT_EQ(got.size(), 17u);
  for (std::uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(got[i].kind, EventKind::kPrivate);
    EXPECT_EQ(got[i].message, 1024 + i);
    EXPECT_EQ(got[i].wParam, (1024 + i) * 2);
    EXPECT_EQ(got[i].lParam, -static_cast<std::intptr_t>(1024 + i));
  }
  EXPECT_EQ(got[16].kind, EventKind::kQuit);
  EXPECT_EQ(got[16].wParam, 7);
}

TEST_F(EventsTest, MainThreadRequestsRunThereAndAreRefusedOnceClosed) {
  // Requests are opened before the worker starts, or its first request could find them closed.
  OpenMainThreadRequests();
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> answered{false};
  std::atomic<bool> refused{false};
  EngineThread worker = StartThread("worker", ThreadPriority::kNormal, [&] {
    std::function<void()> work = [&] { ranOnMain = IsMainThread(); };
    answered = RunOnMainThread(work);
    // Once closed, a request is refused at once instead of waiting for ever.
    while (!EngineStopRequested()) SleepUnlessStopped(5);
    refused = !RunOnMainThread(work);
  });
  bool woken = false;
  // The worker's answer comes only once this thread runs the request, so each pass both waits and
  // serves. At 20 ms a try the loop gives up after about 5 s.
  for (int tries = 0; tries < 250 && !answered; ++tries) {
    Event e;
    if (WaitForEvent(&e, 20) && e.kind == EventKind::kWake) woken = true;
    RunMainThreadRequests();
  }
  EXPECT_TRUE(woken);
  // Closing comes before the stop request: the worker sends its second request only after seeing
  // the stop, so it surely finds requests closed.
  CloseMainThreadRequests();
  RequestEngineStop();
  ASSERT_TRUE(worker.Wait(5000));
  // Cleared only after the worker has ended, as it might otherwise miss the stop; left set, it
  // would reach later tests.
  ClearEngineStop();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(refused);
}

TEST_F(EventsTest, HeadlessBoxesTakeTheirHeadlessAnswerAndRespondersAnswerInstead) {
  EXPECT_TRUE(VideoIsHeadless());
  std::string caption = Utf8ToSjis("エラー");
  EXPECT_EQ(ShowMessageBox(caption, "x", BoxButtons::kOkCancel, BoxIcon::kWarning, BoxAnswer::kCancel),
            BoxAnswer::kCancel);
  // A box with just an OK button answers kOk even though kCancel was passed as the headless
  // answer.
  EXPECT_EQ(ShowMessageBox(caption, "x", BoxButtons::kOk, BoxIcon::kNone, BoxAnswer::kCancel), BoxAnswer::kOk);
  std::string seen;
  SetMessageBoxResponder([&](const std::string& c, const std::string& t, BoxButtons) {
    seen = c + "|" + t;
    return BoxAnswer::kOk;
  });
  EXPECT_EQ(ShowMessageBox(caption, Utf8ToSjis("本文"), BoxButtons::kOkCancel, BoxIcon::kNone, BoxAnswer::kCancel),
            BoxAnswer::kOk);
  // The responder holds a reference to the local string, so it must be removed before the test
  // returns.
  SetMessageBoxResponder(nullptr);
  EXPECT_EQ(seen, "エラー|本文");
}

TEST(Keys, ScancodesMapToDirectInputCodes) {
  // USB usages: 0x29 Esc, 0x28 Return, 0x2C Space, 0xE0 left Ctrl, 0xE4 right Ctrl, 0x52 Up, 0x04 A.
  EXPECT_EQ(KeyCodeForScancode(0x29), kKeyEscape);
  EXPECT_EQ(KeyCodeForScancode(0x28), kKeyReturn);
  EXPECT_EQ(KeyCodeForScancode(0x2C), kKeySpace);
  EXPECT_EQ(KeyCodeForScancode(0xE0), kKeyLeftControl);
  EXPECT_EQ(KeyCodeForScancode(0xE4), kKeyRightControl);
  EXPECT_EQ(KeyCodeForScancode(0x52), kKeyUp);
  EXPECT_EQ(KeyCodeForScancode(0x04), 0x1E);
  EXPECT_EQ(KeyCodeForScancode(0), 0);
}

}  // namespace
}  // namespace orvik
