// Lock primitives, engine threads and the interruptible sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace orvik {
namespace {

using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so 45.9 ms reads as 45. The steady clock keeps the result free of
// changes to the wall time.
std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(Sync, SemaphoreCountsWaitsWithTimeoutAndKeepsItsMaximum) {
  // The semaphore starts with its single unit free. The first wait takes it without blocking, so
  // the next wait has nothing to take and must run into its timeout.
  Semaphore s(1, 1);
  EXPECT_TRUE(s.Wait(0));
  auto start = Clock::now();
  EXPECT_FALSE(s.Wait(50));
  // The lower bound leaves 5 ms for timer granularity. There is no upper bound, since a busy
  // machine may wake the thread late.
  EXPECT_GE(MsSince(start), 45);
  EXPECT_TRUE(s.Release());
  EXPECT_FALSE(s.Release());  // already at its maximum
  EXPECT_EQ(s.Count(), 1);

  // A waiter on another thread is released by a post.
  ASSERT_TRUE(s.Wait(0));
  std::atomic<bool> got{false};
  EngineThread t = StartThread("waiter", ThreadPriority::kNormal, [&] { got = s.Wait(5000); });
  // The pause lets the waiter block first. If it has not got that far, the posted unit stays in
  // the semaphore and its wait still succeeds.
  SleepMs(20);
  s.Release();
  ASSERT_TRUE(t.Wait(5000));
  EXPECT_TRUE(got);
}

TEST(Sync, CriticalSectionIsRecursiveAndExcludesOthers) {
  CriticalSection cs;
  // A plain int on purpose: only the section keeps the four threads from losing updates, so 4 x
  // 1000 increments must give exactly 4000.
  int counter = 0;
  std::vector<EngineThread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.push_back(StartThread("adder", ThreadPriority::kNormal, [&] {
      for (int n = 0; n < 1000; ++n) {
        ScopedSection outer(cs);
        ScopedSection inner(cs);  // the owner may enter again
        ++counter;
      }
    }));
  }
  for (EngineThread& t : threads) ASSERT_TRUE(t.Wait(5000));
  EXPECT_EQ(counter, 4000);
}

// A thread that opts out of the lock traffic sees only what the others do;
// the entry count sees everyone.
TEST(Sync, LockTrafficCountsOnlyThreadsThatDidNotOptOut) {
  CriticalSection cs;
  Semaphore sem;
  const auto takeBoth = [&] {
    ScopedSection inner(cs);
    ScopedSection again(cs);  // a recursive entry is an entry
    ASSERT_TRUE(sem.Wait(0));
    sem.Release();
  };
  // Opting out applies to the calling thread, so it is done on a thread of its own; the test's
  // thread stays counted for the last checks.
  std::thread excluded([&] {
    ExcludeThisThreadFromLockTraffic();
    takeBoth();
  });
  excluded.join();
  EXPECT_EQ(cs.Traffic(), 0u);
  EXPECT_EQ(sem.Traffic(), 0u);
  EXPECT_EQ(cs.Entries(), 2u);
  std::thread other(takeBoth);
  other.join();
  EXPECT_EQ(cs.Traffic(), 2u);
  EXPECT_EQ(sem.Traffic(), 1u);
  EXPECT_EQ(cs.Entries(), 4u);
  // This wait raises the traffic from 1 to 2 and holds the only unit, which makes the next wait
  // fail.
  ASSERT_TRUE(sem.Wait(0));
  EXPECT_FALSE(sem.Wait(0));
  EXPECT_EQ(sem.Traffic(), 2u) << "a failed wait takes nothing";
  sem.Release();
}

// The callback takes no arguments, so its count lives at namespace scope and the test must reset
// it before arming.
std::atomic<int> g_signals{0};
void CountSignal() { g_signals.fetch_add(1); }

// The armed signal wakes a sleeper at the first counted entry, once.
TEST(Sync, LockTrafficSignalFiresOnceForTheFirstCountedEntry) {
  CriticalSection cs;
  Semaphore sem;
  g_signals.store(0);
  ArmLockTrafficSignal(CountSignal);
  std::thread excluded([&] {
    ExcludeThisThreadFromLockTraffic();
    ScopedSection s(cs);
  });
  excluded.join();
  EXPECT_EQ(g_signals.load(), 0) << "an excluded thread does not fire it";
  // This counted take uses up the signal. The section entry after it must leave the count at 1.
  ASSERT_TRUE(sem.Wait(0));
  sem.Release();
  { ScopedSection s(cs); }
  EXPECT_EQ(g_signals.load(), 1);
  ArmLockTrafficSignal(CountSignal);
  ArmLockTrafficSignal(nullptr);
  { ScopedSection s(cs); }
  EXPECT_EQ(g_signals.load(), 1) << "disarmed";
}

TEST(Sync, ManualResetEventStaysSetUntilReset) {
  ManualResetEvent e;
  EXPECT_FALSE(e.Wait(10));
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(0));
  e.Reset();
  EXPECT_FALSE(e.IsSet());
}

TEST(Threads, WaitTimesOutOnARunningThreadAndJoinsAFinishedOne) {
  ManualResetEvent release;
  // The 5 s limit lets the thread end even if a failed assertion skips `release.Set()`.
  EngineThread t = StartThread("sleeper", ThreadPriority::kBelowNormal, [&] { release.Wait(5000); });
  ASSERT_TRUE(t.Valid());
  EXPECT_FALSE(t.Wait(30));
  EXPECT_FALSE(t.Finished());
  release.Set();
  EXPECT_TRUE(t.Wait(5000));
  EXPECT_TRUE(t.Finished());
  EXPECT_TRUE(t.Wait(0));  // waiting again is harmless
}

TEST(Threads, DroppingTheHandleOfARunningThreadDetachesIt) {
  std::atomic<bool> ran{false};
  ManualResetEvent release;
  {
    EngineThread t = StartThread("detached", ThreadPriority::kLowest, [&] {
      release.Wait(5000);
      ran = true;
    });
  }
  release.Set();
  // Without a handle there is nothing to join, so the flag is polled for about a second, 500 times
  // 2 ms.
  for (int i = 0; i < 500 && !ran; ++i) SleepMs(2);
  EXPECT_TRUE(ran);
  SleepMs(10);  // lets the thread finish with `release` before it goes out of scope
}

TEST(Threads, EngineStopEndsInterruptibleSleepsEarly) {
  // The stop request is shared by the whole process: it is cleared first for a known start, and
  // again at the end for later tests.
  ClearEngineStop();
  auto start = Clock::now();
  EXPECT_TRUE(SleepUnlessStopped(20));
  EXPECT_GE(MsSince(start), 18);

  // Starts as true, so the later false can only come from the interrupted sleep.
  std::atomic<bool> full{true};
  std::atomic<std::int64_t> slept{0};
  EngineThread t = StartThread("stopper", ThreadPriority::kNormal, [&] {
    auto s = Clock::now();
    full = SleepUnlessStopped(10000);
    slept = MsSince(s);
  });
  SleepMs(30);
  RequestEngineStop();
  ASSERT_TRUE(t.Wait(5000));
  EXPECT_FALSE(full);
  EXPECT_LT(slept.load(), 5000);
  EXPECT_FALSE(SleepUnlessStopped(1000));  // already stopped: returns at once
  ClearEngineStop();
}

TEST(Clock, TickDifferencesSurviveWrapAround) {
  // Unsigned subtraction wraps: 16 ticks up to the overflow and 16 after it give 0x20.
  EXPECT_EQ(TicksSince(0xFFFFFFF0u, 0x10u), 0x20u);
  std::uint32_t a = TickCount();
  SleepMs(15);
  EXPECT_GE(TicksSince(a, TickCount()), 14u);
}

}  // namespace
}  // namespace orvik
