// The interpreter loop: one script thread walking its buffer line by line.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "core/locks.h"
#include "platform/clock.h"
#include "state/state.h"
#include "script/command.h"
#include "script/engine_internal.h"
#include "script/registers.h"
#include "script/script.h"

namespace orvik {
namespace {

constexpr const char kStartRule[] =
    "---------------------------------------------------------------------------------";  // 81
constexpr const char kEndRule[] =
    "-----------------------------------------------------------------------------------";  // 83
// Each size counts the terminating NUL, hence one more than the number of dashes.
static_assert(sizeof(kStartRule) == 82 && sizeof(kEndRule) == 84);

// What RunLine tells its caller to do after one line.
enum class Step {
  kContinue,  // straight to the next line
  kPace,      // sleep 1 ms and check the stop conditions first
  kIdle,      // nothing to run here (NUL): wait for text or a stop
  kEnd,       // end the thread
};

// A field of the current line; the interpreter's own reads are never longer
// than a line, so a field that runs 4095 characters is reported as broken.
struct LineReader {
  int thread;
  std::uint8_t* buffer;
  std::int32_t pos;
  // Overwritten by every Read, so a caller that needs a field later must copy it first.
  char field[kScriptFieldSize];

  // Returns the 1-based place of the delimiter that ended the field, with pos already past it, or
  // -1 when the field is full or the buffer ends. The handlers below compare against these
  // numbers, so the order of the characters in a delimiter list matters.
  int Read(const char* delimiters) { return ReadField(buffer, kScriptBufferSize, &pos, field, delimiters); }
};

void ReportLongField(int thread, std::int32_t linePos) {
  ReportErrorF("ThreadNo %d : 一つの項目が%d文字を超えています Pointer = %dByte", thread, kScriptFieldSize - 1,
               linePos);
}

// Accepts one signed decimal number with blanks around it and nothing else: " 12 " gives 12, "12a"
// and an empty text are refused. On refusal *value is left alone.
bool ParseDecimal(const char* text, int* value) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* digits = p;
  if (*p == '+' || *p == '-') ++p;
  if (!(*p >= '0' && *p <= '9')) return false;
  long v = std::strtol(digits, nullptr, 10);
  while (*p >= '0' && *p <= '9') ++p;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') return false;
  // Done before the cast, so that a huge number cannot be narrowed into a valid command number.
  if (v < -1000000 || v > 1000000) v = -1;  // far outside the table either way
  *value = static_cast<int>(v);
  return true;
}

// Marks the line read (only line numbers the read-mark table has).
bool ReadMark(std::int32_t line) {
  // A line number without a mark counts as unread.
  if (line < 0 || line >= kReadMarks) return false;
  ScopedSection lock(Locks().scriptState);
  return LiveGlobal().readMarks[line] != 0;
}
void SetReadMark(std::int32_t line) {
  if (line < 0 || line >= kReadMarks) return;
  ScopedSection lock(Locks().scriptState);
  LiveGlobal().readMarks[line] = 1;
}

// Handles a speaker line such as "#name=voice,1,2": stores speaker and voice in the interpreter
// state and leaves voice length and lip targets in the thread's work for the MessageLine that
// follows.
Step NameLine(LineReader& in, std::int32_t linePos) {
  const int t = in.thread;
  ThreadWork& work = Work(t);
  TakeSavePoint(t, linePos);
  ++in.pos;
  // Anything but -1 tells MessageLine that a name line came before it; 0 stands until the hook
  // reports a real length.
  work.voiceLength = 0;
  work.lipTargetCount = 0;
  InterpreterState& st = LiveState().interpreter;
  // Stays 0 while the name is being replaced, and also when the line is given up because of a long
  // name.
  st.nameShown = 0;
  int ended = in.Read("\r\n=>");
  if (ended < 0) {
    ReportLongField(t, linePos);
    SkipRestOfLine(in.buffer, &in.pos);
    return Step::kContinue;
  }
  CopyTextField(st.speakerName, sizeof st.speakerName, in.field);
  std::string speaker = in.field;
  // 3 is the "=" in the delimiter list, so a voice follows.
  if (ended == 3) {
    int voiceEnd = in.Read("\r\n,");
    std::string voice = in.field;
    std::int32_t targets[kLipTargets];
    int count = 0;
    int last = voiceEnd;
    // Here 3 is the comma: another target follows as long as the array has room. A line end gives
    // 1 or 2 and stops the loop.
    while (last == 3 && count < kLipTargets) {
      last = in.Read("\r\n,");
      if (last < 0) break;
      targets[count++] = IntOperand(in.field);
    }
    if (voiceEnd < 0 || last < 0) {
      ReportLongField(t, linePos);
      SkipRestOfLine(in.buffer, &in.pos);
    }
    char resolved[kScriptFieldSize];
    CopyTextField(resolved, sizeof resolved, voice);
    const char* name = CharOperandInPlace(resolved, sizeof resolved);
    CopyTextField(st.voiceName, sizeof st.voiceName, name ? name : "");
    if (Hooks().playNameVoice && name != nullptr) {
      const std::int32_t length = Hooks().playNameVoice(t, name, targets, count);
      // A negative length from the hook leaves the 0 and the empty target list set above.
      if (length >= 0) {
        work.voiceLength = length;
        work.lipTargetCount = count;
        std::memcpy(work.lipTargets, targets, sizeof(std::int32_t) * static_cast<std::size_t>(count));
      }
    }
    TraceF(t, "%sThreadNo %02d\tVoiceName:%s\n", TraceIndent(ThreadRecord(t).nestDepth).c_str(), t,
           name ? name : "");
  } else {
    // Without "=" the voice of an earlier name line must not linger.
    st.voiceName[0] = '\0';
  }
  st.nameShown = 1;
  TraceF(t, "%sThreadNo %02d\t名前:%s\n", TraceIndent(ThreadRecord(t).nestDepth).c_str(), t, speaker.c_str());
  return Step::kContinue;
}

// Handles a line such as &12"text": the number indexes the read marks, the text goes to the
// display hook, and the hook's result decides about read mark, history and whether the thread goes
// on.
Step MessageLine(LineReader& in, std::int32_t linePos) {
  const int t = in.thread;
  ThreadWork& work = Work(t);
  // A name line or a "\" line just before has already taken the save point at its own start;
  // taking another here would move it past that line.
  if (work.voiceLength == -1 && !work.noWait) TakeSavePoint(t, linePos);
  ++in.pos;
  // With both quotes as delimiters, ReadField does not treat quotes specially, and line ends do
  // not stop the text.
  const int numberEnd = in.Read("\"'");
  // Converted now, because the next Read puts the text into the same field.
  std::int32_t line = static_cast<std::int32_t>(std::strtol(in.field, nullptr, 10));
  const int textEnd = numberEnd < 0 ? -1 : in.Read("\"'");
  if (numberEnd < 0 || textEnd < 0) {
    ReportLongField(t, linePos);
    SkipRestOfLine(in.buffer, &in.pos);
    // The pending no-wait flag and name are dropped here too, or they would apply to a later
    // message.
    work.noWait = false;
    work.voiceLength = -1;
    return Step::kPace;
  }
  // Only reported: the text is still shown, and ReadMark and SetReadMark ignore such a number.
  if (line < 0 || line >= kReadMarks) {
    ReportErrorF("ThreadNo %d : 行番号%dは0～%dの範囲にありません Pointer = %dByte", t, line, kReadMarks - 1, linePos);
  }
  // Asked before the hook runs, since the line is marked read afterwards.
  const bool alreadyRead = ReadMark(line);
  TraceF(t, "%sThreadNo %02d\tLineNum%06d=%d\t文字列出力:%s\n", TraceIndent(ThreadRecord(t).nestDepth).c_str(), t,
         line, alreadyRead ? 1 : 0, in.field);

  StateImage& live = LiveState();
  CopyTextField(live.lastMessage, sizeof live.lastMessage, in.field);

  // Without a hook the line counts as shown, so read marks and history still advance.
  TextLineResult result = TextLineResult::kShown;
  if (Hooks().showTextLine) {
    TextLineRequest request;
    request.thread = t;
    request.lineNumber = line;
    request.text = in.field;
    // The speaker belongs to the name line just before; a line without one
    // is narration.
    request.speaker = work.voiceLength != -1 ? live.interpreter.speakerName : "";
    request.voiceLength = work.voiceLength;
    request.lipTargets = work.lipTargets;
    request.lipTargetCount = work.lipTargetCount;
    request.noWait = work.noWait;
    request.alreadyRead = alreadyRead;
    result = Hooks().showTextLine(request);
  }
  // Name, voice and no-wait serve one message only; -1 makes the next one narration unless a new
  // name line comes first.
  work.noWait = false;
  work.voiceLength = -1;
  work.lipTargetCount = 0;
  // Only a shown text enters the history; a system action just marks the line read, and a stop
  // does neither.
  switch (result) {
    case TextLineResult::kShown:
      SetReadMark(line);
      AppendHistoryForThread(t, linePos);
      break;
    case TextLineResult::kSystemAction:
      SetReadMark(line);
      break;
    case TextLineResult::kStop:
      return Step::kEnd;
  }
  return Step::kPace;
}

// Handles "@name=expression". The position is not moved past the first character, so the prefix
// stays part of the register name.
Step AssignmentLine(LineReader& in, std::int32_t linePos) {
  const int t = in.thread;
  if (in.Read("=") < 0) {
    ReportLongField(t, linePos);
    // The failed read may have run on into later lines, so go back and skip just this one.
    in.pos = linePos;
    SkipRestOfLine(in.buffer, &in.pos);
    return Step::kContinue;
  }
  std::string name = in.field;
  if (in.Read("\n\r") < 0) {
    ReportLongField(t, linePos);
    SkipRestOfLine(in.buffer, &in.pos);
    return Step::kContinue;
  }
  const std::int32_t value = EvaluatePostfix(in.field);
  // The success flag is not asked for: an expression that fails, by a division by zero for
  // instance, stores -1.
  InsertRegister(name, value, nullptr);
  if (ScriptTraceEnabled()) {
    TraceF(t, "%sThreadNo %02d\t数値計算\t%s = %s\t結果 %s = %d\n", TraceIndent(ThreadRecord(t).nestDepth).c_str(), t,
           name.c_str(), in.field, name.c_str(), IntOperand(name));
  }
  return Step::kContinue;
}

// Enters a block. Nothing is written to returnStack here; BlockClose reads it to learn whether the
// block is a loop.
Step BlockOpen(LineReader& in) {
  const int t = in.thread;
  ScriptThreadRecord& rec = ThreadRecord(t);
  ++in.pos;
  if (rec.nestDepth >= kNestCapacity) {
    // The stacks hold levels 0..15; deeper plain blocks are counted apart so
    // that their closing braces still match.
    ReportErrorF("ネスト終端の整合性でエラーが発生しました:OverFlowStackSubRoutinePointer");
    ++Work(t).nestOverflow;
  } else {
    rec.nestDepth = rec.nestDepth + 1;
  }
  TraceF(t, "%sThreadNo %02d\t------------Nest IN ( StackPointer : %d )\n", TraceIndent(rec.nestDepth).c_str(), t,
         static_cast<int>(rec.nestDepth));
  return Step::kContinue;
}

// Leaves the innermost block, and for a loop moves the position back so that its command runs
// again.
Step BlockClose(LineReader& in) {
  const int t = in.thread;
  ScriptThreadRecord& rec = ThreadRecord(t);
  ++in.pos;
  // Drops whatever stands between the brace and its ";" or line end, in step with SkipBlock.
  in.Read(";\r\n");
  const int before = rec.nestDepth;
  // Blocks beyond the capacity were opened last, so they close first and leave nestDepth and
  // returnStack untouched.
  if (Work(t).nestOverflow > 0) {
    --Work(t).nestOverflow;
  } else if (rec.nestDepth <= 0) {
    ReportErrorF("ネスト終端の整合性でエラーが発生しました:UnderFlowStackSubRoutinePointer");
    rec.nestDepth = 0;
  } else {
    // Lowered before the lookup: the block at depth 3 has its entry in returnStack[2].
    rec.nestDepth = rec.nestDepth - 1;
    const std::int32_t back = rec.returnStack[rec.nestDepth];
    if (back != -1) in.pos = back;  // a loop goes back to its command
  }
  TraceF(t, "%sThreadNo %02d\t------------Nest OUT ( StackPointer : %d )\n", TraceIndent(before).c_str(), t,
         static_cast<int>(rec.nestDepth));
  return Step::kContinue;
}

// Reads the command number, checks it against the table and lets the handler read its own
// arguments. A line that cannot be run stops the thread at that spot.
Step CommandLine(LineReader& in, std::int32_t linePos) {
  const int t = in.thread;
  ScriptThreadRecord& rec = ThreadRecord(t);
  // Threads other than 0 record the start of each command as their save position.
  if (t != 0) rec.savePos = linePos;
  const int ended = in.Read("(\r{,");
  // 2 is the CR: the line ended before any "(", "{" or ",".
  if (ended == 2 || ended < 0) {
    ReportErrorF("01 無効な文字列があります %s:%s Pointer = %dByte", in.field, RestOfLine(in.buffer, in.pos).c_str(),
                 linePos);
    // The NUL makes the next RunLine idle here, so the error is reported once and not on every
    // pass.
    in.buffer[linePos] = '\0';
    in.pos = linePos;
    return Step::kPace;
  }
  if (ended == 3) --in.pos;  // the "{" is handled as the next line

  // Stays -1 for text that is no number, which is what the trace then prints.
  int number = -1;
  const bool numeric = ParseDecimal(in.field, &number);
  if (ScriptTraceEnabled()) {
    std::string args;
    for (std::int32_t p = in.pos; p < kScriptBufferSize && args.size() < kScriptFieldSize - 1; ++p) {
      const char c = static_cast<char>(in.buffer[p]);
      if (c == ')' || c == '\0') break;
      if (c != '\t' && c != '\n') args.push_back(c);
    }
    TraceF(t, "%sThreadNo %02d\t命令番号%03d\t引数(%s)\n", TraceIndent(rec.nestDepth).c_str(), t, number,
           args.c_str());
  }
  if (!numeric || FindCommand(number) == nullptr) {
    ReportErrorF("無効な文字列があります %s:%s ScriptNum = [%d]", in.field, RestOfLine(in.buffer, in.pos).c_str(), t);
    in.buffer[linePos] = '\0';
    in.pos = linePos;
    return Step::kPace;
  }
  // The handler starts just after the delimiter, or on the "{", and moves ctx.pos; that position
  // is taken back after the call.
  CommandContext ctx{t, number, in.buffer, linePos, in.pos};
  ctx.openedParen = ended == 1;
  const CommandFlow flow = DispatchCommand(ctx);
  in.pos = ctx.pos;
  switch (flow) {
    case CommandFlow::kContinue:
      return Step::kContinue;
    case CommandFlow::kPace:
      return Step::kPace;
    case CommandFlow::kEndThread:
      return Step::kEnd;
    case CommandFlow::kHalt:
      in.buffer[linePos] = '\0';
      in.pos = linePos;
      return Step::kPace;
  }
  return Step::kPace;
}

// Runs one line from the thread's saved position: the first byte picks the handler, and the new
// position is stored only at the end.
Step RunLine(int t) {
  ScriptThreadRecord& rec = ThreadRecord(t);
  LineReader in;
  in.thread = t;
  in.buffer = ScriptBuffer(t);
  in.pos = rec.readPos;
  if (in.pos < 0 || in.pos > kScriptBufferSize) in.pos = kScriptBufferSize;  // the guard NUL
  // A record restored from a damaged save must not index past the stacks.
  if (rec.nestDepth < 0) rec.nestDepth = 0;
  if (rec.nestDepth > kNestCapacity) rec.nestDepth = kNestCapacity;
  const std::int32_t linePos = in.pos;
  const unsigned char c = in.buffer[in.pos];
  // Reports made while this line runs name its file and line; blanks between
  // lines are not lines of their own.
  if (c != '\t' && c != '\n' && c != '\r' && c != ' ' && c != '\0') NoteScenarioLine(t, rec.fileName, linePos);
  Step step = Step::kContinue;
  switch (c) {
    case '\0':
      step = Step::kIdle;
      break;
    case '\t':
    case '\n':
    case '\r':
    case ' ':
      ++in.pos;
      break;
    case '/':
    case ';':
      ++in.pos;
      in.Read("\r\n");
      break;
    case '$': {
      // Passing a label runs nothing; its name is just kept in the record.
      ++in.pos;
      if (in.Read("\r\n") < 0) ReportLongField(t, linePos);
      const char* label = CharOperandInPlace(in.field, sizeof in.field);
      CopyTextField(rec.lastLabel, sizeof rec.lastLabel, label ? label : "");
      TraceF(t, "%sThreadNo %02d\tスクリプトラベル　[%s]通過\n", TraceIndent(rec.nestDepth).c_str(), t,
             label ? label : "");
      break;
    }
    case '%':
      // Overwritten so that running this buffer again from here finds only the end of the text.
      in.buffer[in.pos] = '\0';
      step = Step::kEnd;
      break;
    case ':':
    case '@':
    case '_':
      step = AssignmentLine(in, linePos);
      break;
    case '\\':
      TakeSavePoint(t, linePos);
      ++in.pos;
      // Kept for the next message line, which hands it to the hook and clears it.
      Work(t).noWait = true;
      break;
    case '{':
      step = BlockOpen(in);
      break;
    case '}':
      step = BlockClose(in);
      break;
    case '~':
      ++in.pos;
      if (in.Read("\r\n") < 0) ReportLongField(t, linePos);
      AppendHistoryForThread(t, linePos);
      TraceF(t, "%sThreadNo %02d\t履歴注釈文　%s\n", TraceIndent(rec.nestDepth).c_str(), t, in.field);
      break;
    case '#':
    case '!':
      step = NameLine(in, linePos);
      break;
    case '&':
      step = MessageLine(in, linePos);
      break;
    default:
      step = CommandLine(in, linePos);
      break;
  }
  // A handler that reloaded this thread (a jump, a call) has set in.pos for
  // the new text; a restore under this line has set the position itself.
  if (!TakeRestoredDuringLine(t)) rec.readPos = in.pos;
  return step;
}

}  // namespace

int RunScriptLines(int thread, int maxLines) {
  if (thread < 0 || thread >= kScriptThreads) return 0;
  int lines = 0;
  while (lines < maxLines) {
    const Step step = RunLine(thread);
    // The line that ends or idles is counted too, so an empty buffer returns 1.
    ++lines;
    if (step == Step::kEnd || step == Step::kIdle) break;
  }
  return lines;
}

// Body of a script thread: waits while paused, runs a line, then continues, sleeps or ends as its
// Step says. All ways out of the loop pass the ending hook first and the ended signal after it.
void ScriptThreadMain(int t) {
  if (t < 0 || t >= kScriptThreads) return;
  SignalThreadStarted(t);
  TraceF(t, "ThreadNo %02d START%s\n", t, kStartRule);
  if (Hooks().threadStarted) Hooks().threadStarted(t);
  ScriptThreadRecord& rec = ThreadRecord(t);
  ThreadWork& work = Work(t);
  for (;;) {
    // Paused: wait until resumed, asked to end, or the engine stops.
    bool end = false;
    for (;;) {
      // Read before the flag: a resume that comes between the check and the wait then counts as
      // newer than seen and is not slept through.
      const std::uint64_t seen = ScriptWakeGeneration();
      if (std::atomic_ref<std::uint8_t>(rec.running).load(std::memory_order_acquire) != 0) break;
      if (!ScriptWaitForWake(t, seen, kWaitRecheckMs)) {
        end = true;
        break;
      }
    }
    if (end) break;
    if (ScriptEngineStopping()) break;

    // Taken before the line runs, so that a wake for text loaded while RunLine was finding a NUL
    // is not lost.
    const std::uint64_t seen = ScriptWakeGeneration();
    const Step step = RunLine(t);
    if (step == Step::kEnd) break;
    // The 1000th such line in a row falls through to the sleep; any other step resets the count.
    if (step == Step::kContinue && ++work.continueSteps < kContinueStepsBeforePacing) continue;
    work.continueSteps = 0;
    if (step == Step::kIdle) {
      // Nothing to run until someone puts text here or stops us: sleep until
      // woken, looking again now and then for text loaded meanwhile.
      if (!ScriptWaitForWake(t, seen, kWaitRecheckMs)) break;
      continue;
    }
    // Pacing: every command and message line, and a long run of state-only
    // lines, sleep here and see the stop conditions.
    if (!ScriptSleep(t, 1)) break;
  }
  if (Hooks().threadEnding) Hooks().threadEnding(t);
  SignalThreadEnded(t);
  TraceF(t, "ThreadNo %02d END%s\n", t, kEndRule);
}

}  // namespace orvik
