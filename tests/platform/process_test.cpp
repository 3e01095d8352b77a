/*
 * Runs real programs through both ways of using the process code: one call that waits for the
 * result, and a child that is started, watched, signalled and then finished. It relies on sh and
 * sleep being installed.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "platform/process.h"

namespace orvik {
namespace {

TEST(Process, CollectsOutputsAndExitCodeAndKillsOnTimeout) {
  // Each part of the output proves one argument: the variable, the folder and the exit code, with
  // the two streams kept apart.
  ProcessResult r = RunProcess({"sh", "-c", "echo out; echo err >&2; echo $ORVIK_X; pwd; exit 3"}, "/tmp",
                               {"ORVIK_X=value"}, 10000);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.output, "out\nvalue\n/tmp\n");
  EXPECT_EQ(r.errors, "err\n");

  ProcessResult slow = RunProcess({"sleep", "30"}, "", {}, 200);
  EXPECT_TRUE(slow.timedOut);

  EXPECT_FALSE(RunProcess({"no-such-program-here"}, "", {}, 5000).started);
  EXPECT_TRUE(ProgramAvailable("sh"));
  EXPECT_FALSE(ProgramAvailable("no-such-program-here"));
}

// A program left running: its standard error is watched while it runs, and
// a signal ends it.
TEST(Process, AChildCanBeWatchedAndSignalled) {
  ChildProcess child;
  // With exec the shell becomes sleep, so the signal reaches the sleeping process itself.
  ASSERT_TRUE(child.Start({"sh", "-c", "echo ready >&2; echo out; exec sleep 30"}, "", {}));
  EXPECT_TRUE(child.WaitForErrors("ready\n", 10000));
  EXPECT_TRUE(child.WaitForOutput("out\n", 10000));
  EXPECT_TRUE(child.Signal(SIGTERM));
  ProcessResult r = child.Finish(10000);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 128 + SIGTERM);
  EXPECT_FALSE(child.Signal(SIGTERM)) << "it has ended";
}

}  // namespace
}  // namespace orvik
