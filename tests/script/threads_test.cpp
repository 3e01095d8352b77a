// Script threads: starting, pausing, the scripts' own locks, the engine stop.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "state/state.h"
#include "commands/commands.h"
#include "script/registers.h"
#include "script/script.h"
#include "tests/script/script_fixture.h"
#include "tests/script/script_test_util.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

using Threads = test::ScriptRunTest;

// Thread 2 counts its starts and then waits; starting it again while it runs
// is refused and leaves it alone.
TEST_F(Threads, StartingARunningThreadIsRefused) {
  Script("two.dat", "_starts=_starts,1,+\r\n123(_quit,1,=){\r\n46(1)\r\n}\r\n_done=1\r\n%");
  Run("50(\"_starts\",0)\r\n50(\"_quit\",0)\r\n50(\"_done\",0)\r\n50(\"_alive\",0)\r\n50(\"_gone\",0)\r\n"
      "80(2,\"two.dat\")\r\n80(2,\"two.dat\")\r\n82(2,_alive)\r\n"
      "_quit=1\r\n123(_done,1,=){\r\n46(1)\r\n}\r\n81(2)\r\n82(2,_gone)\r\n%");
  EXPECT_EQ(Int("_starts"), 1);
  EXPECT_EQ(Int("_alive"), 1);
  EXPECT_EQ(Int("_done"), 1);
  EXPECT_TRUE(errors_.Contains("ScriptCreateThread命令:ExecutingFile two.dat\n2番スレッドは現在実行中です")) << AllErrors();
  EXPECT_EQ(errors_.messages().size(), 1u) << AllErrors();
  EXPECT_EQ(Int("_gone"), 0);
  EXPECT_FALSE(ScriptThreadAlive(2));
}

TEST_F(Threads, ExactlyOneOfTwoRacingThreadsTakesTheFlag) {
  // Both threads try the same flag at once; each reports into its own result.
  // Both spin on _go, so that they reach the flag together.
  Script("racer1.dat", "123(_go,1,=){\r\n}\r\n84(_flag,_r1)\r\n_d1=1\r\n%");
  Script("racer2.dat", "123(_go,1,=){\r\n}\r\n84(_flag,_r2)\r\n_d2=1\r\n%");
  for (int round = 0; round < 3; ++round) {
    Run("50(\"_flag\",0)\r\n50(\"_r1\",0)\r\n50(\"_r2\",0)\r\n50(\"_go\",0)\r\n50(\"_left\",0)\r\n"
        "50(\"_d1\",0)\r\n50(\"_d2\",0)\r\n"
        "_r1=-1\r\n_r2=-1\r\n80(1,\"racer1.dat\")\r\n80(2,\"racer2.dat\")\r\n_go=1\r\n"
        "123(_d1,_d2,&){\r\n46(1)\r\n}\r\n"
        "85(_flag,_left)\r\n%");
    EXPECT_EQ(Int("_r1") + Int("_r2"), 1) << "round " << round;
    EXPECT_TRUE(Int("_r1") == 0 || Int("_r1") == 1);
    EXPECT_EQ(Int("_flag"), 0) << "given back by the main thread";
    EXPECT_EQ(Int("_left"), 1);
  }
}

TEST_F(Threads, ExclusiveAccessCommands) {
  Run("50(\"_f\",0)\r\n50(\"_a\",0)\r\n50(\"_b\",0)\r\n50(\"_c\",0)\r\n"
      "85(_f,_a)\r\n84(_f,_b)\r\n84(_f,_c)\r\n_f=7\r\n84(_f,_x)\r\n85(_f,_x)\r\n%");
  EXPECT_EQ(Int("_a"), 0) << "leaving a free flag gives 0";
  EXPECT_EQ(Int("_b"), 1);
  EXPECT_EQ(Int("_c"), 0) << "a taken flag gives 0";
  EXPECT_TRUE(errors_.Contains("ThreadEnterExclusiveAccessInt命令の比較変数が初期化されていません"));
  EXPECT_TRUE(errors_.Contains("ThreadLeaveExclusiveAccessInt命令の比較変数が不正な値です"));
}

TEST_F(Threads, PausingOneselfWaitsForAResume) {
  Script("pause.dat", "87(1)\r\n_after=1\r\n%");
  Run("50(\"_after\",0)\r\n50(\"_seen\",0)\r\n50(\"_run\",0)\r\n50(\"_run2\",0)\r\n"
      "80(1,\"pause.dat\")\r\n46(50)\r\n_seen=_after\r\n89(1,_run)\r\n88(1)\r\n"
      "123(_after,1,=){\r\n46(1)\r\n}\r\n89(1,_run2)\r\n%");
  EXPECT_EQ(Int("_seen"), 0);
  EXPECT_EQ(Int("_run"), 0);
  EXPECT_EQ(Int("_run2"), 1);
  EXPECT_EQ(Int("_after"), 1);
}

TEST_F(Threads, EngineStopEndsTimedWaitsAtOnce) {
  Script("wait.dat", "46(600000)\r\n%");
  Script(kPrimaryScript, "80(3,\"wait.dat\")\r\n46(600000)\r\n%");
  InstallCommands();
  ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
  ASSERT_TRUE(test::WaitFor([] { return ScriptThreadAlive(3); }, 5000));
  SleepMs(150);
  const std::uint32_t start = TickCount();
  StopScriptEngine(nullptr);
  // Generous for a loaded machine; the waits themselves end within a step.
  EXPECT_LT(TicksSince(start, TickCount()), 1000u);
  EXPECT_FALSE(ScriptThreadAlive(0));
  EXPECT_FALSE(ScriptThreadAlive(3));
  EXPECT_TRUE(WaitScriptThreadEnd(0, 0));
  EXPECT_TRUE(WaitScriptThreadEnd(3, 0));
  EXPECT_EQ(AllErrors(), "");
}

// A thread asleep in any of the script's waits ends as soon as it is
// stopped: the stop command wakes it instead of waiting out the sleep (the
// command itself then pauses 100 ms, as always).
TEST_F(Threads, StopCommandWakesASleepingThread) {
  const char* waits[] = {"46(600000)", "86(600000)\r\n46(600000)", "44(1)\r\n48(1,600000)", "87(2)"};
  for (const char* wait : waits) {
    Script("sleeper.dat", std::string("_in=1\r\n") + wait + "\r\n_out=1\r\n%");
    Run("50(\"_in\",0)\r\n50(\"_out\",0)\r\n50(\"_ms\",0)\r\n50(\"_alive\",0)\r\n"
        "80(2,\"sleeper.dat\")\r\n123(_in,1,=){\r\n46(1)\r\n}\r\n46(50)\r\n"
        "44(0)\r\n81(2)\r\n45(0,_ms)\r\n82(2,_alive)\r\n%");
    EXPECT_EQ(Int("_alive"), 0) << wait;
    EXPECT_EQ(Int("_out"), 0) << wait << ": the thread went on instead of ending";
    EXPECT_LT(Int("_ms"), 1000) << wait << ": the stop waited for the sleep";
    EXPECT_EQ(AllErrors(), "") << wait;
  }
}

TEST_F(Threads, ThreadNumbersAreChecked) {
  Script("end.dat", "%");
  Run("50(\"_alive\",0)\r\n50(\"_own\",0)\r\n82(5,_x)\r\n87(-1)\r\n81(0)\r\n80(7,\"end.dat\")\r\n"
      "80(4,\"end.dat\")\r\n46(20)\r\n82(4,_alive)\r\n83(_own)\r\n81(4)\r\n%");
  EXPECT_TRUE(errors_.Contains("スレッド番号が不正です : 5"));
  EXPECT_TRUE(errors_.Contains("スレッド番号が不正です : -1"));
  EXPECT_TRUE(errors_.Contains("スレッド番号が不正です : 7"));
  EXPECT_TRUE(errors_.Contains("0番スレッドはこの命令では終了できません"));
  EXPECT_EQ(Int("_alive"), 1) << "a thread ended by % stays signalled until it is stopped";
  EXPECT_EQ(Int("_own"), 0);
  EXPECT_FALSE(ScriptThreadAlive(4));
}

std::atomic<int> g_resets{0};
std::atomic<int> g_starting{0};
std::atomic<int> g_started{0};
std::atomic<int> g_ending{0};

// A reset from outside the scripts (the main thread at start-up, a system
// screen) ends threads 1..4 and clears what a new game must not inherit.
TEST_F(Threads, ResetEndsTheOtherThreadsAndClearsTheGame) {
  // Installed one field at a time, as the subsystems do.
  for (auto install : {+[](ScriptHooks& h) { h.resetSubsystems = [] { ++g_resets; }; },
                       +[](ScriptHooks& h) { h.engineStarting = [] { ++g_starting; }; },
                       +[](ScriptHooks& h) { h.threadStarted = [](int) { ++g_started; }; },
                       +[](ScriptHooks& h) { h.threadEnding = [](int) { ++g_ending; }; }}) {
    ScriptHooks hooks = GetScriptHooks();
    install(hooks);
    InstallCommands();
    SetScriptHooks(hooks);
  }
  Script("idle.dat", "46(600000)\r\n%");
  Script(kPrimaryScript, "50(\"_a\",0)\r\n47(\"Title\")\r\n161(\"text\")\r\n~note\r\n80(2,\"idle.dat\")\r\n46(600000)\r\n%");
  InstallCommands();
  ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
  ASSERT_TRUE(test::WaitFor([] { return ScriptThreadAlive(2); }, 5000));
  SleepMs(150);
  EXPECT_EQ(g_resets.load(), 1);
  EXPECT_EQ(g_starting.load(), 1);
  EXPECT_EQ(g_started.load(), 2);
  EXPECT_EQ(ResetScriptEngine(), 1);
  EXPECT_FALSE(ScriptThreadAlive(2));
  EXPECT_TRUE(WaitScriptThreadEnd(2, 1000));
  EXPECT_TRUE(ScriptThreadAlive(0)) << "thread 0 is never ended by a reset";
  StopScriptEngine(nullptr);
  EXPECT_EQ(g_resets.load(), 2);
  EXPECT_EQ(g_ending.load(), 2);
  const StateImage& live = LiveState();
  EXPECT_EQ(RegisterKind("_a"), -1);
  EXPECT_EQ(live.saveTitle[0], 0);
  EXPECT_EQ(live.lastMessage[0], 0);
  EXPECT_EQ(live.interpreter.historyCount, 0);
  EXPECT_EQ(live.frameUpdateSuspended, 1);
  for (int t = 0; t < kScriptThreads; ++t) {
    EXPECT_EQ(live.threads[t].active, 0) << t;
    EXPECT_EQ(live.threads[t].returnStack[15], -1) << t;
  }
  SetScriptHooks(ScriptHooks{});
}

TEST_F(Threads, SystemLockIsBoundedAndNestable) {
  ASSERT_TRUE(EnterSystemLock());
  EXPECT_TRUE(EnterSystemLock()) << "the holder may take it again";
  LeaveSystemLock();
  bool other = true;
  std::thread t([&] {
    const std::uint32_t start = TickCount();
    other = EnterSystemLock();
    EXPECT_GE(TicksSince(start, TickCount()), 2900u);
    LeaveSystemLock();  // holds nothing: must not open the semaphore
  });
  t.join();
  EXPECT_FALSE(other);
  LeaveSystemLock();
  std::thread u([&] {
    other = EnterSystemLock();
    LeaveSystemLock();
  });
  u.join();
  EXPECT_TRUE(other);
}

}  // namespace
}  // namespace orvik
