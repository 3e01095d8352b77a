// Commands of the script threads and the scripts' own locks.
#include <atomic>
#include <string>

#include "core/core.h"
#include "core/locks.h"
#include "platform/clock.h"
#include "state/state.h"
#include "script/command.h"
#include "commands/handlers.h"
#include "script/registers.h"

namespace orvik {
namespace {

// Lets scripts start, stop, pause and query script threads, and gives them a lock kept in an int
// register. A handler reads its arguments in script order and answers through a register the
// script named. The commands that pause, resume or query a thread by number check that number
// first. The two exclusive-access commands take the same scriptState lock, so their tests and
// changes of a flag cannot interleave.
bool CheckThread(std::int32_t n) {
  if (n >= 0 && n < kScriptThreads) return true;
  ReportErrorF("スレッド番号が不正です : %d", n);
  return false;
}

// Gives the plain byte in the record atomic access, since one thread writes it while another
// reads. Call it only with a number that CheckThread accepted.
std::atomic_ref<std::uint8_t> RunningFlag(int thread) { return std::atomic_ref<std::uint8_t>(ThreadRecord(thread).running); }

}  // namespace

CommandFlow CmdScriptCreateThread(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  const std::string file = ctx.ArgText();
  StartScriptThread(n, file.c_str());
  return CommandFlow::kPace;
}

CommandFlow CmdStopThread(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  StopScriptThread(n);
  return CommandFlow::kPace;
}

CommandFlow CmdThreadAlive(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  // Read before the check, so both arguments are consumed even for a bad number; the register then
  // keeps its old value.
  const std::string reg = ctx.ArgIntReg();
  if (!CheckThread(n)) return CommandFlow::kPace;
  InsertRegister(reg, ScriptThreadAlive(n) ? 1 : 0, nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdOwnThreadNumber(CommandContext& ctx) {
  InsertRegister(ctx.ArgIntReg(), ctx.thread, nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdThreadEnterExclusiveAccessInt(CommandContext& ctx) {
  const std::string flag = ctx.ArgIntReg();
  const std::string result = ctx.ArgIntReg();
  {
    // Test and set are one step for every thread.
    ScopedSection lock(Locks().scriptState);
    const std::int32_t value = IntOperand(flag);
    if (value == 0) {
      InsertRegister(flag, 1, nullptr);
      InsertRegister(result, 1, nullptr);
    } else if (value == 1) {
      // Already held: the script gets 0 at once and has to try again itself, as nothing waits
      // here.
      InsertRegister(result, 0, nullptr);
    } else {
      // Neither register is written here, so the result keeps its earlier value.
      ReportErrorF("ThreadEnterExclusiveAccessInt命令の比較変数が初期化されていません、又は不正な値です");
    }
  }
  ctx.Record().savePos = ctx.pos;
  return CommandFlow::kPace;
}

CommandFlow CmdThreadLeaveExclusiveAccessInt(CommandContext& ctx) {
  const std::string flag = ctx.ArgIntReg();
  const std::string result = ctx.ArgIntReg();
  {
    ScopedSection lock(Locks().scriptState);
    const std::int32_t value = IntOperand(flag);
    // The flag records no owner; its value alone decides whether the leave succeeds.
    if (value == 1) {
      InsertRegister(flag, 0, nullptr);
      InsertRegister(result, 1, nullptr);
    } else if (value == 0) {
      InsertRegister(result, 0, nullptr);
    } else {
      ReportErrorF("ThreadLeaveExclusiveAccessInt命令の比較変数が不正な値です");
    }
  }
  ctx.Record().savePos = ctx.pos;
  return CommandFlow::kPace;
}

CommandFlow CmdSleep(CommandContext& ctx) {
  // The stop flag is seen at the next pacing step; the sleep itself ends
  // early on a stop, so that a long sleep cannot hold the shutdown up.
  const std::int32_t ms = ctx.ArgInt();
  // The test also guards the cast: -1 would turn into 4294967295 ms.
  if (ms > 0) ScriptSleep(ctx.thread, static_cast<std::uint32_t>(ms));
  return CommandFlow::kPace;
}

CommandFlow CmdPauseThread(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  if (CheckThread(n)) RunningFlag(n).store(0, std::memory_order_release);
  return CommandFlow::kPace;
}

CommandFlow CmdResumeThread(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  if (CheckThread(n)) {
    // Set before the wake, or a woken thread could still read 0 and wait again.
    RunningFlag(n).store(1, std::memory_order_release);
    WakeScriptWaits();
  }
  return CommandFlow::kPace;
}

CommandFlow CmdThreadRunning(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  const std::string reg = ctx.ArgIntReg();
  if (!CheckThread(n)) return CommandFlow::kPace;
  // The acquire load pairs with the release stores of pause and resume.
  InsertRegister(reg, RunningFlag(n).load(std::memory_order_acquire) == 1 ? 1 : 0, nullptr);
  return CommandFlow::kPace;
}

}  // namespace orvik
