// Commands of control flow, timing and save points: if, else, else-if, loop,
// loop exit and continue, jump, call, return, the stopwatches and waits.
#include <algorithm>
#include <cstring>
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

// A timer wait looks at its arguments again at least this often.
constexpr std::int64_t kTimerRecheckMs = 10;

// The condition of if, else-if and loop: the text between the "(" after the
// command number and the next ")", a postfix expression, true when nonzero.
bool ReadCondition(CommandContext& ctx) {
  if (!ctx.openedParen) {
    while (ctx.pos < kScriptBufferSize && ctx.buffer[ctx.pos] != '(' && ctx.buffer[ctx.pos] != '\0') ++ctx.pos;
    if (ctx.pos < kScriptBufferSize && ctx.buffer[ctx.pos] == '(') ++ctx.pos;
  }
  ctx.NoteCondition();
  char field[kScriptFieldSize];
  ctx.lastDelimiter = ReadField(ctx.buffer, kScriptBufferSize, &ctx.pos, field, ")");
  if (ctx.lastDelimiter < 0) {
    // A cut condition is not evaluated: an if or else-if counts as false and
    // a loop as finished, so that its block is skipped either way.
    ReportErrorF("ThreadNo %d : 命令%dの条件が%d文字を超えています Pointer = %dByte", ctx.thread, ctx.number,
                 kScriptFieldSize - 1, ctx.linePos);
    return ctx.number == 123;
  }
  return EvaluatePostfix(field) != 0;
}

// if, else, else-if and loop keep their state in the slot of the current
// depth; at depth 16 there is none, so the construct is refused and its
// block skipped rather than written past the stacks.
bool NestFull(CommandContext& ctx, int count) {
  if (ctx.Record().nestDepth < kNestCapacity) return false;
  ReportErrorF("ネスト終端の整合性でエラーが発生しました:OverFlowStackSubRoutinePointer");
  SkipBlock(ctx.buffer, &ctx.pos, count, SkipKind::kIf);
  return true;
}

std::string Indent(const CommandContext& ctx) { return TraceIndent(ctx.Record().nestDepth); }

void TraceTrue(const CommandContext& ctx) {
  TraceF(ctx.thread, "%sThreadNo %02d\t↑条件判断結果は　[真]\n", Indent(ctx).c_str(), ctx.thread);
}
void TraceFalse(const CommandContext& ctx) {
  TraceF(ctx.thread, "%sThreadNo %02d\t↑条件判断結果は　[偽]\n", Indent(ctx).c_str(), ctx.thread);
}
void TraceSkipped(const CommandContext& ctx) {
  TraceF(ctx.thread, "%sThreadNo %02d\t↑前回の条件判断で真だったので条件判断をスキップ\n", Indent(ctx).c_str(),
         ctx.thread);
}

void ResetBlocks(int thread) {
  ScriptThreadRecord& rec = ThreadRecord(thread);
  rec.nestDepth = 0;
  for (int i = 0; i < kNestCapacity; ++i) rec.returnStack[i] = -1;
  Work(thread).nestOverflow = 0;
}

// The innermost loop below the current depth, or -1.
int FindLoopLevel(const ScriptThreadRecord& rec) {
  int depth = rec.nestDepth;
  if (depth > kNestCapacity) depth = kNestCapacity;
  for (int i = depth - 1; i >= 0; --i) {
    if (rec.returnStack[i] != -1) return i;
  }
  return -1;
}

bool ValidPosition(std::int32_t pos) { return pos >= 0 && pos <= kScriptBufferSize; }

bool IsSameFile(const std::string& file, bool isNull) { return isNull || file == "0"; }

// Leaving and continuing a loop both go back to the innermost loop's head
// and drop the blocks opened inside it; -1 (reported) when no loop is open.
int BackToLoopHead(CommandContext& ctx) {
  ctx.SkipToEnd();
  ScriptThreadRecord& rec = ctx.Record();
  const int level = FindLoopLevel(rec);
  if (level < 0) {
    ReportErrorF("loop()命令のルーチンスタックが検索できませんでした");
    return -1;
  }
  ctx.pos = rec.returnStack[level];
  rec.nestDepth = level;
  Work(ctx.thread).nestOverflow = 0;
  return level;
}

}  // namespace

CommandFlow CmdIf(CommandContext& ctx) {
  const bool cond = ReadCondition(ctx);
  if (NestFull(ctx, 0)) return CommandFlow::kContinue;
  ScriptThreadRecord& rec = ctx.Record();
  const int d = rec.nestDepth;
  rec.returnStack[d] = -1;
  if (cond) {
    rec.condStack[d] = 1;
    TraceTrue(ctx);
  } else {
    rec.condStack[d] = 0;
    SkipBlock(ctx.buffer, &ctx.pos, 0, SkipKind::kIf);
    TraceFalse(ctx);
  }
  return CommandFlow::kContinue;
}

CommandFlow CmdElse(CommandContext& ctx) {
  char field[kScriptFieldSize];
  ReadField(ctx.buffer, kScriptBufferSize, &ctx.pos, field, "{");
  if (NestFull(ctx, 1)) return CommandFlow::kContinue;
  ScriptThreadRecord& rec = ctx.Record();
  const int d = rec.nestDepth;
  if (rec.condStack[d] != 1) {
    rec.condStack[d] = 1;
    rec.returnStack[d] = -1;
    rec.nestDepth = d + 1;
  } else {
    SkipBlock(ctx.buffer, &ctx.pos, 1, SkipKind::kIf);
    TraceSkipped(ctx);
  }
  return CommandFlow::kContinue;
}

CommandFlow CmdElseIf(CommandContext& ctx) {
  const bool cond = ReadCondition(ctx);
  if (NestFull(ctx, 0)) return CommandFlow::kContinue;
  ScriptThreadRecord& rec = ctx.Record();
  const int d = rec.nestDepth;
  const bool taken = rec.condStack[d] == 1;
  if (cond && !taken) {
    rec.condStack[d] = 1;
    rec.returnStack[d] = -1;
    TraceTrue(ctx);
  } else {
    SkipBlock(ctx.buffer, &ctx.pos, 0, SkipKind::kIf);
    if (taken) {
      TraceSkipped(ctx);
    } else {
      TraceFalse(ctx);
    }
  }
  return CommandFlow::kContinue;
}

CommandFlow CmdLoop(CommandContext& ctx) {
  const bool cond = ReadCondition(ctx);
  if (NestFull(ctx, 0)) return CommandFlow::kContinue;
  ScriptThreadRecord& rec = ctx.Record();
  const int d = rec.nestDepth;
  if (cond) {
    // The loop ends. Its slot is freed too, or a later plain block at this
    // depth would return here when it closes.
    rec.returnStack[d] = -1;
    SkipBlock(ctx.buffer, &ctx.pos, 0, SkipKind::kLoop);
  } else {
    rec.returnStack[d] = ctx.linePos;
    rec.condStack[d] = -1;
  }
  return CommandFlow::kContinue;
}

CommandFlow CmdLoopExit(CommandContext& ctx) {
  const int level = BackToLoopHead(ctx);
  if (level < 0) return CommandFlow::kPace;
  ctx.Record().returnStack[level] = -1;
  SkipBlock(ctx.buffer, &ctx.pos, 0, SkipKind::kLoop);
  return CommandFlow::kContinue;
}

CommandFlow CmdLoopContinue(CommandContext& ctx) {
  return BackToLoopHead(ctx) < 0 ? CommandFlow::kPace : CommandFlow::kContinue;
}

CommandFlow CmdJump(CommandContext& ctx) {
  const std::string label = ctx.ArgText();
  bool fileNull = false;
  const std::string file = ctx.ArgText(&fileNull);
  if (!IsSameFile(file, fileNull)) {
    if (!SwitchScriptFile(ctx.thread, file.c_str())) return CommandFlow::kPace;
    ctx.pos = 0;
    ResetBlocks(ctx.thread);
  }
  std::int32_t target = 0;
  if (FindScenarioLabel(label.c_str(), &target, ctx.thread)) {
    ctx.pos = target;
    ResetBlocks(ctx.thread);
  }
  return CommandFlow::kPace;
}

CommandFlow CmdCall(CommandContext& ctx) {
  const std::string label = ctx.ArgText();
  bool fileNull = false;
  const std::string file = ctx.ArgText(&fileNull);
  ScriptThreadRecord& rec = ctx.Record();
  int depth = rec.callDepth;
  if (depth < 0) depth = 0;
  if (depth >= kCallCapacity) {
    ReportErrorF("ThreadNo %d : 呼び出しの入れ子が%d段を超えました シナリオナンバー %s Pointer = %dByte", ctx.thread,
                 kCallCapacity, label.c_str(), ctx.linePos);
    return CommandFlow::kPace;
  }
  char caller[kScriptFileNameSize];
  std::memcpy(caller, rec.fileName, sizeof caller);
  caller[sizeof caller - 1] = '\0';
  const std::int32_t returnPos = ctx.pos;
  if (!IsSameFile(file, fileNull) && !SwitchScriptFile(ctx.thread, file.c_str())) return CommandFlow::kPace;

  CallFrame& frame = rec.callFrames[depth];
  frame.returnPos = returnPos;
  CopyTextField(frame.fileName, sizeof frame.fileName, caller);
  for (int i = 0; i < kNestCapacity; ++i) {
    frame.condStack[i] = rec.condStack[i];
    frame.returnStack[i] = rec.returnStack[i];
  }
  frame.nestDepth = rec.nestDepth;
  rec.callDepth = depth + 1;

  if (!IsSameFile(file, fileNull)) {
    ctx.pos = 0;
    ResetBlocks(ctx.thread);
  }
  std::int32_t target = 0;
  if (FindScenarioLabel(label.c_str(), &target, ctx.thread)) {
    ctx.pos = target;
    ResetBlocks(ctx.thread);
  } else if (IsSameFile(file, fileNull)) {
    rec.callDepth = depth;  // nothing was called: the thread goes on after the command
  }
  return CommandFlow::kPace;
}

CommandFlow CmdReturn(CommandContext& ctx) {
  ctx.SkipToEnd();
  ScriptThreadRecord& rec = ctx.Record();
  const int depth = rec.callDepth;
  if (depth <= 0 || depth > kCallCapacity) {
    ReportErrorF("ThreadNo %d : 戻り先のない戻り命令です Pointer = %dByte", ctx.thread, ctx.linePos);
    if (depth > kCallCapacity) rec.callDepth = 0;
    return CommandFlow::kPace;
  }
  CallFrame& frame = rec.callFrames[depth - 1];
  char file[sizeof frame.fileName];
  std::memcpy(file, frame.fileName, sizeof file);
  file[sizeof file - 1] = '\0';
  if (std::strncmp(file, rec.fileName, kScriptFileNameSize) != 0) {
    // A caller file that cannot be read again leaves the thread where it is.
    if (!SwitchScriptFile(ctx.thread, file)) return CommandFlow::kPace;
  }
  rec.callDepth = depth - 1;
  for (int i = 0; i < kNestCapacity; ++i) {
    rec.condStack[i] = frame.condStack[i];
    rec.returnStack[i] = frame.returnStack[i];
  }
  const std::int32_t nest = frame.nestDepth;
  rec.nestDepth = nest < 0 ? 0 : (nest > kNestCapacity ? kNestCapacity : nest);
  Work(ctx.thread).nestOverflow = 0;
  ctx.pos = ValidPosition(frame.returnPos) ? frame.returnPos : kScriptBufferSize;
  return CommandFlow::kPace;
}

CommandFlow CmdSavePoint(CommandContext& ctx) {
  ctx.SkipToEnd();
  TakeSavePoint(ctx.thread, ctx.pos);
  return CommandFlow::kPace;
}

CommandFlow CmdTimerStart(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  if (!ctx.ArgInRange(0, n)) {
    ReportErrorF("タイマー番号は０～９番の値で設定してください");
    return CommandFlow::kPace;
  }
  LiveState().timers.start[n] = TickCount();
  return CommandFlow::kPace;
}

CommandFlow CmdTimerGet(CommandContext& ctx) {
  const std::int32_t n = ctx.ArgInt();
  const std::string reg = ctx.ArgIntReg();
  if (!ctx.ArgInRange(0, n)) {
    ReportErrorF("タイマー番号は０～９番の値で設定してください");
    return CommandFlow::kPace;
  }
  const std::uint32_t elapsed = TicksSince(LiveState().timers.start[n], TickCount());
  InsertRegister(reg, static_cast<std::int32_t>(elapsed), nullptr);
  return CommandFlow::kPace;
}

CommandFlow CmdWait(CommandContext& ctx) {
  const std::int32_t ms = ctx.ArgInt();
  if (ms <= 0) return CommandFlow::kPace;
  // The line's 1 ms pacing sleep is part of the wait: one sleep instead of
  // two, with the same stop checks (a script that polls in short waits
  // wakes half as often).
  if (!ScriptSleep(ctx.thread, static_cast<std::uint32_t>(ms) + 1)) return CommandFlow::kEndThread;
  return CommandFlow::kContinue;
}

CommandFlow CmdSaveTitle(CommandContext& ctx) {
  const std::string title = ctx.ArgText();
  StateImage& live = LiveState();
  CopyTextField(live.saveTitle, sizeof live.saveTitle, title);
  return CommandFlow::kPace;
}

CommandFlow CmdTimerWait(CommandContext& ctx) {
  // Both arguments are read again at every step: a register may move the
  // deadline while the thread waits.
  const std::int32_t argsAt = ctx.pos;
  for (;;) {
    ctx.Rewind(argsAt);
    const std::int32_t n = ctx.ArgInt();
    const std::int32_t ms = ctx.ArgInt();
    if (!ctx.ArgInRange(0, n)) {
      ReportErrorF("タイマー番号は０～９番の値で設定してください");
      return CommandFlow::kPace;
    }
    const std::uint32_t elapsed = TicksSince(LiveState().timers.start[n], TickCount());
    if (static_cast<std::int64_t>(elapsed) >= ms) return CommandFlow::kPace;
    // Sleep toward the deadline, but look again soon: another thread may
    // restart the timer or change the register that holds the time.
    const std::int64_t left = static_cast<std::int64_t>(ms) - elapsed;
    if (!ScriptSleep(ctx.thread, static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 1, kTimerRecheckMs)))) {
      return CommandFlow::kEndThread;
    }
  }
}

CommandFlow CmdNoOperation(CommandContext& ctx) {
  ctx.SkipToEnd();
  return CommandFlow::kPace;
}

CommandFlow CmdIgnoreTwo(CommandContext& ctx) {
  ctx.ArgInt();
  ctx.ArgInt();
  return CommandFlow::kPace;
}

CommandFlow CmdClearHistory(CommandContext& ctx) {
  ctx.SkipToEnd();
  ScopedSection lock(Locks().scriptState);
  InterpreterState& st = LiveState().interpreter;
  st.historyCount = 0;
  std::memset(st.history, 0, sizeof st.history);
  return CommandFlow::kPace;
}

}  // namespace orvik
