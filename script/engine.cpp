// The engine's life cycle and its threads: events, OS threads, start, reset
// and stop, the system semaphore, the history list and the trace routine.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "core/core.h"
#include "core/locks.h"
#include "input/input.h"
#include "orvik_build_settings.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "state/state.h"
#include "script/engine_internal.h"
#include "script/registers.h"
#include "script/script.h"

namespace orvik {
namespace {

// One script thread's OS side. `event` is the thread's "ORVIK EVENT HANDLER
// %d": signalled while the thread is alive. `ended` is our own: set once the
// OS thread has returned, so that waits for a thread's end are bounded.
struct ThreadSlot {
  ManualResetEvent event;
  ManualResetEvent ended{true};
  std::thread handle;
};

ThreadSlot g_slots[kScriptThreads];
ThreadWork g_work[kScriptThreads];
// The records as the last restore left them, before their threads ran.
ScriptThreadRecord g_restarted[kScriptThreads];
std::atomic<bool> g_restoredDuringLine[kScriptThreads];
std::atomic<bool> g_stopping{false};
std::atomic<bool> g_trace{false};
std::atomic<bool> g_started{false};
ScriptHooks g_hooks;
thread_local int t_currentThread = -1;

// Script-side waits sleep on this until their time is up or a stop request or
// a resume wakes them. The generation only grows; it is read and waited for
// under the mutex, so a wake that follows a waiter's look is never missed.
std::mutex g_wakeMutex;
std::condition_variable g_wake;
std::uint64_t g_wakeGeneration = 0;
thread_local int t_systemLockDepth = 0;

void ThreadProc(int thread) {
  t_currentThread = thread;
  // Thread 0 runs the main scenario one step above the others (best effort).
  SetCurrentThreadPriority(thread == 0 ? ThreadPriority::kAboveNormal : ThreadPriority::kNormal);
  ScriptThreadMain(thread);
  g_slots[thread].ended.Set();
}

// Joins an ended OS thread, or lets go of one that did not end in time (the
// shutdown then goes on by force). Call under the script-state lock.
void ReleaseHandle(int thread) {
  ThreadSlot& slot = g_slots[thread];
  if (!slot.handle.joinable()) return;
  if (slot.ended.IsSet()) {
    slot.handle.join();
  } else {
    slot.handle.detach();
  }
}

bool LaunchThread(int thread) {
  ScopedSection lock(Locks().scriptState);
  ThreadSlot& slot = g_slots[thread];
  ReleaseHandle(thread);
  slot.ended.Reset();
  try {
    slot.handle = std::thread(ThreadProc, thread);
  } catch (const std::system_error&) {
    slot.ended.Set();
    ReportErrorF("ThreadNo %d : スクリプトスレッドを作成できませんでした", thread);
    return false;
  }
  return true;
}

void ClearThreadRecord(ScriptThreadRecord& rec) {
  rec.callDepth = 0;
  rec.nestDepth = 0;
  for (int i = 0; i < kNestCapacity; ++i) rec.returnStack[i] = -1;
  rec.readPos = 0;
  rec.savePos = 0;
  rec.active = 0;
  std::memset(rec.callFrames, 0, sizeof rec.callFrames);
}

bool ValidThread(int thread) { return thread >= 0 && thread < kScriptThreads; }

}  // namespace

ThreadWork& Work(int thread) { return g_work[thread]; }
void NoteThreadPositionReplaced(int thread) {
  if (ValidThread(thread)) g_work[thread].positionReplaced = true;
}
ScriptThreadRecord& ThreadRecord(int thread) { return LiveState().threads[thread]; }
int CurrentScriptThread() { return t_currentThread; }
// The host's engine stop request (shutdown has begun) stops the scripts too.
bool ScriptEngineStopping() { return g_stopping.load(std::memory_order_acquire) || EngineStopRequested(); }
bool ScriptTraceEnabled() { return g_trace.load(std::memory_order_relaxed); }
void SetScriptHooks(const ScriptHooks& hooks) { g_hooks = hooks; }
ScriptHooks GetScriptHooks() { return g_hooks; }
const ScriptHooks& Hooks() { return g_hooks; }

bool ThreadShouldEnd(int thread) {
  if (ScriptEngineStopping()) return true;
  return thread > 0 && thread < kScriptThreads && !g_slots[thread].event.IsSet();
}

bool ScriptThreadAlive(int thread) { return ValidThread(thread) && g_slots[thread].event.IsSet(); }

void SignalThreadStarted(int thread) { g_slots[thread].event.Set(); }
void SignalThreadEnded(int thread) {
  // Thread 0 says it is gone; threads 1..4 that end by "%" stay signalled
  // until a stop command or the engine stop resets their event.
  if (thread == 0) g_slots[0].event.Reset();
}

bool WaitScriptThreadEnd(int thread, int timeoutMs) {
  if (!ValidThread(thread)) return true;
  if (!g_slots[thread].ended.Wait(timeoutMs)) return false;
  ScopedSection lock(Locks().scriptState);
  ReleaseHandle(thread);
  return true;
}

void WakeScriptWaits() {
  {
    std::lock_guard lock(g_wakeMutex);
    ++g_wakeGeneration;
  }
  g_wake.notify_all();
  // The click waits sleep on the input notification instead.
  NotifyInputWaiters();
}

std::uint64_t ScriptWakeGeneration() {
  std::lock_guard lock(g_wakeMutex);
  return g_wakeGeneration;
}

bool ScriptWaitForWake(int thread, std::uint64_t seen, std::uint32_t ms) {
  std::unique_lock lock(g_wakeMutex);
  if (ThreadShouldEnd(thread)) return false;
  g_wake.wait_for(lock, std::chrono::milliseconds(std::min(ms, kWaitRecheckMs)),
                  [seen] { return g_wakeGeneration != seen; });
  return !ThreadShouldEnd(thread);
}

bool ScriptSleep(int thread, std::uint32_t ms) {
  const std::uint32_t start = TickCount();
  std::unique_lock lock(g_wakeMutex);
  for (;;) {
    // Looked at under the mutex: a stop request made after this look has to
    // take the mutex to wake us, which it gets only once we wait.
    if (ThreadShouldEnd(thread)) return false;
    const std::uint32_t elapsed = TicksSince(start, TickCount());
    if (elapsed >= ms) return true;
    g_wake.wait_for(lock, std::chrono::milliseconds(std::min(ms - elapsed, kWaitRecheckMs)));
  }
}

std::string TraceIndent(int depth) { return std::string(static_cast<std::size_t>(depth < 0 ? 1 : depth + 1), '\t'); }

void TraceF(int thread, const char* utf8Format, ...) {
  if (!ScriptTraceEnabled()) return;
  va_list args;
  va_start(args, utf8Format);
  const std::string text = FormatSjisV(utf8Format, args);
  va_end(args);
  WriteTrace(thread, text);
}

int RuntimeRand() {
  static std::mutex mutex;
  static std::uint32_t state = 1;
  std::lock_guard<std::mutex> lock(mutex);
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

// --- System semaphore -----------------------------------------------------------

// The holding is counted per thread, which the thread-safety analysis cannot
// follow; the depth count is what keeps these two paired.
bool EnterSystemLock() ORVIK_NO_THREAD_SAFETY_ANALYSIS {
  // A thread that already holds it goes on (a nested take would only wait out
  // its own time-out); a caller whose wait timed out holds nothing, so its
  // LeaveSystemLock cannot open the semaphore under another holder.
  if (t_systemLockDepth > 0) {
    ++t_systemLockDepth;
    return true;
  }
  if (!Locks().system.Wait(kSystemLockTimeoutMs)) return false;
  t_systemLockDepth = 1;
  return true;
}

void LeaveSystemLock() ORVIK_NO_THREAD_SAFETY_ANALYSIS {
  if (t_systemLockDepth == 0) return;
  if (--t_systemLockDepth == 0) Locks().system.Release();
}

// --- History ---------------------------------------------------------------------

void AppendHistory(std::int32_t position, const char* fileName) {
  ScopedSection lock(Locks().scriptState);
  InterpreterState& st = LiveState().interpreter;
  int count = st.historyCount;
  if (count < 0) count = 0;
  if (count >= kHistoryCapacity) {
    std::memmove(&st.history[0], &st.history[1], sizeof(HistoryEntry) * (kHistoryCapacity - 1));
    count = kHistoryCapacity - 1;
  }
  st.history[count].position = position;
  CopyTextField(st.history[count].fileName, kHistoryFileNameSize, fileName ? fileName : "");
  st.historyCount = count + 1;
}

void AppendHistoryForThread(int thread, std::int32_t position) {
  char file[kScriptFileNameSize];
  std::memcpy(file, ThreadRecord(thread).fileName, sizeof file);
  file[sizeof file - 1] = '\0';
  AppendHistory(position, file);
}

// --- Threads ----------------------------------------------------------------------

void EndScriptThread(int thread, int timeoutMs) {
  ThreadSlot& slot = g_slots[thread];
  slot.event.Reset();
  WakeScriptWaits();
  if (thread == CurrentScriptThread()) return;  // it ends at its own next pacing step
  slot.ended.Wait(timeoutMs);
  ScopedSection lock(Locks().scriptState);
  ReleaseHandle(thread);
}

void StartScriptThread(int thread, const char* fileName) {
  ScopedSection lock(Locks().scriptState);
  if (!ValidThread(thread)) {
    ReportErrorF("スレッド番号が不正です : %d", thread);
    return;
  }
  if (g_slots[thread].event.IsSet()) {
    ReportErrorF(
        "ScriptCreateThread命令:ExecutingFile %s\n%d番スレッドは現在実行中です\n"
        "一度スレッドを終了させてから再度開始してください",
        fileName, thread);
    return;
  }
  // The OS thread of an earlier run may still be leaving; it must be gone
  // before its buffer is reloaded.
  if (!g_slots[thread].ended.Wait(kSystemLockTimeoutMs)) {
    ReportErrorF("ThreadCreate()命令にて規定時間内にスレッドを新規作成する事が出来ませんでした");
    return;
  }
  // A file that cannot be loaded has been reported; the thread is not started
  // over whatever its buffer held before.
  if (!LoadScriptFile(fileName, ScriptBuffer(thread), thread)) return;
  ScriptThreadRecord& rec = ThreadRecord(thread);
  CopyTextField(rec.fileName, kScriptFileNameSize, fileName);
  rec.callDepth = 0;
  rec.nestDepth = 0;
  for (int i = 0; i < kNestCapacity; ++i) rec.returnStack[i] = -1;
  rec.readPos = 0;
  rec.savePos = 0;
  rec.active = 1;
  g_work[thread] = ThreadWork{};
  if (!LaunchThread(thread)) {
    rec.active = 0;
    return;
  }
  const std::uint32_t start = TickCount();
  while (!g_slots[thread].event.IsSet()) {
    if (TicksSince(start, TickCount()) >= 5000) {
      ReportErrorF("ThreadCreate()命令にて規定時間内にスレッドを新規作成する事が出来ませんでした");
      break;
    }
    SleepMs(5);
  }
  SleepMs(100);
}

void StopScriptThread(int thread) {
  if (!ValidThread(thread)) {
    ReportErrorF("スレッド番号が不正です : %d", thread);
    return;
  }
  if (thread == 0) {
    // Thread 0 does not watch its event; it ends only at "%" or engine stop.
    ReportErrorF("スレッド番号が不正です : %d\n0番スレッドはこの命令では終了できません", thread);
    return;
  }
  if (g_slots[thread].event.IsSet()) {
    EndScriptThread(thread, 10000);
    ScopedSection lock(Locks().scriptState);
    ThreadRecord(thread).active = 0;
  }
  SleepMs(100);
}

// --- Restoring ---------------------------------------------------------------------

void EndScriptThreadsForRestore() {
  const int self = CurrentScriptThread();
  for (int t = kScriptThreads - 1; t >= 1; --t) {
    if (t == self || !g_slots[t].event.IsSet()) continue;
    EndScriptThread(t, 10000);
    SleepMs(10);
  }
}

void RestartScriptThreadsAfterRestore() {
  const int self = CurrentScriptThread();
  for (int t = 0; t < kScriptThreads; ++t) {
    char file[kScriptFileNameSize];
    {
      ScopedSection lock(Locks().scriptState);
      const ScriptThreadRecord& rec = ThreadRecord(t);
      g_restarted[t] = rec;
      if (rec.active != 1) continue;
      std::memcpy(file, rec.fileName, sizeof file);
      file[sizeof file - 1] = '\0';
    }
    // Threads 1..4 have ended and thread 0 is the caller or waits for it, so
    // nothing runs in this buffer meanwhile. The load may report (and wait
    // for the main thread): no lock is held over it.
    const bool loaded = LoadScriptFile(file, ScriptBuffer(t), t) != 0;
    bool launch = false;
    {
      ScopedSection lock(Locks().scriptState);
      ScriptThreadRecord& rec = ThreadRecord(t);
      g_work[t] = ThreadWork{};
      if (!loaded) {
        // The saved position means nothing in another script: idle instead.
        ScriptBuffer(t)[0] = '\0';
        rec.readPos = 0;
      } else if (t == 0) {
        rec.readPos = rec.savePos;
      } else {
        rec.callDepth = 0;
        rec.nestDepth = 0;
        for (int i = 0; i < kNestCapacity; ++i) rec.returnStack[i] = -1;
        rec.readPos = 0;
        rec.savePos = 0;
        launch = t != self;
      }
      if (t == self) g_restoredDuringLine[t].store(true);
      g_restarted[t] = rec;
    }
    // Like a thread started by command 80, it is alive (its event set) when
    // the restore returns, so that a following restore or stop sees it.
    if (launch && LaunchThread(t)) {
      const std::uint32_t start = TickCount();
      while (!g_slots[t].event.IsSet() && !g_slots[t].ended.IsSet() && TicksSince(start, TickCount()) < 5000) SleepMs(1);
    }
  }
}

void CopyRestartedThreadRecords(StateImage& to) {
  for (int t = 1; t < kScriptThreads; ++t) {
    const std::uint8_t running = to.threads[t].running;
    to.threads[t] = g_restarted[t];
    to.threads[t].running = running;
  }
}

bool TakeRestoredDuringLine(int thread) {
  return ValidThread(thread) && g_restoredDuringLine[thread].exchange(false);
}

// --- Engine ------------------------------------------------------------------------

int ResetScriptEngine() {
  const int self = CurrentScriptThread();
  for (int t = kScriptThreads - 1; t >= 1; --t) {
    if (t == self) continue;
    // The pause lets an ended thread finish leaving; with none running
    // there is nothing to wait for (engine start, a game without threads).
    if (g_slots[t].event.IsSet()) {
      EndScriptThread(t, 10000);
      SleepMs(10);
    }
  }
  ResetLocalRegisters();
  if (g_hooks.resetSubsystems) g_hooks.resetSubsystems();
  {
    ScopedSection lock(Locks().scriptState);
    StateImage& live = LiveState();
    live.interpreter.historyCount = 0;
    // (Only read where still zero: at the engine's start these are
    // untouched memory.)
    ZeroUnlessZero(live.interpreter.history, sizeof live.interpreter.history);
    ZeroUnlessZero(live.lastMessage, sizeof live.lastMessage);
    ZeroUnlessZero(live.saveTitle, sizeof live.saveTitle);
    for (int t = 0; t < kScriptThreads; ++t) ClearThreadRecord(live.threads[t]);
    SetLiveFlag(LiveFlag::kSkip, 0);
    SetLiveFlag(LiveFlag::kAuto, 0);
    SetLiveFlag(LiveFlag::kSuperSkip, 0);
    SetLiveFlag(LiveFlag::kAutoIntLayer, 0);
    SetLiveByte(LiveByte::kIntLayerStop, 0);
    live.fixedThumbnail = 0;
    live.frameUpdateSuspended = 1;
  }
  for (int t = 0; t < kScriptThreads; ++t) {
    if (t != self) g_work[t] = ThreadWork{};
  }
  // Let a frame composition that is under way finish before the game restarts.
  const bool held = EnterSystemLock();
  if (held) LeaveSystemLock();
  return 1;
}

// Packed colours, red in the low byte.
constexpr std::uint32_t kNewLineTextColour = 0xFFFFFF;
constexpr std::uint32_t kReadLineTextColour = 0xC0C0C0;
constexpr std::uint32_t kMessageEdgeColour = 0x000000;

namespace {
std::string ScriptArchiveBase(const char* scriptFolder, const char* scriptClass) {
  if (scriptFolder == nullptr || scriptClass == nullptr || *scriptClass == '\0') return {};
  return std::string(scriptFolder) + scriptClass;
}
}  // namespace

void PrefetchScriptArchive(const char* scriptFolder, const char* scriptClass) {
  const std::string base = ScriptArchiveBase(scriptFolder, scriptClass);
  if (!base.empty()) PrefetchPack(base + ".idx", base + ".pak", /*memory=*/true);
}

int StartScriptEngine(void* /*mainWindow*/, const char* scriptFolder, const char* scriptClass) {
  if (g_started.load()) StopScriptEngine(nullptr);
  g_stopping.store(false, std::memory_order_release);
  SetReportPlaceHook(CurrentScenarioPlace);
  g_trace.store(ReadSettingInt("WindowState", "EnableDebugMode1", 0) == build::kDebug1Code);

  if (const std::string base = ScriptArchiveBase(scriptFolder, scriptClass); !base.empty()) {
    if (!OpenScriptArchive(base + ".idx", base + ".pak")) {
      ReportErrorF("スクリプトパックファイルが読み込めませんでした");
      return 0;
    }
  }
  for (ThreadSlot& slot : g_slots) slot.event.Reset();
  ResetScriptEngine();
  {
    ScopedSection lock(Locks().scriptState);
    StateImage& live = LiveState();
    for (int t = 0; t < kScriptThreads; ++t) {
      ScriptThreadRecord& rec = live.threads[t];
      rec.running = 1;
      rec.active = 0;
      rec.readPos = 0;
      rec.savePos = 0;
      rec.callDepth = 0;
      rec.nestDepth = 0;
      for (int i = 0; i < kNestCapacity; ++i) {
        rec.condStack[i] = -1;
        rec.returnStack[i] = -1;
      }
      g_work[t] = ThreadWork{};
    }
    std::memset(live.choices, 0, sizeof live.choices);
    std::memset(&live.interpreterB, 0, sizeof live.interpreterB);
    live.interpreter.historyCount = 0;
    live.interpreter.nameShown = 0;
    live.mesHistoryFlg = 1;
    // Until a script sets its own (command 154): white text for new lines,
    // grey for lines read before, both with a black edge.
    live.textDisplay.normalTextColour = kNewLineTextColour;
    live.textDisplay.normalEdgeColour = kMessageEdgeColour;
    live.textDisplay.readTextColour = kReadLineTextColour;
    live.textDisplay.readEdgeColour = kMessageEdgeColour;
  }
  std::uint8_t* buffer0 = ScriptBuffer(0);
  if (!LoadScriptFile(kPrimaryScript, buffer0, 0)) {
    // Reported by the loader; thread 0 starts over an empty buffer.
    std::memset(buffer0, 0, kScriptBufferSize);
    g_work[0].stoppedOnError = true;
  }
  {
    ScopedSection lock(Locks().scriptState);
    ScriptThreadRecord& rec = ThreadRecord(0);
    CopyTextField(rec.fileName, kScriptFileNameSize, kPrimaryScript);
    rec.readPos = 0;
    rec.savePos = 0;
    rec.active = 1;
  }
  if (g_hooks.engineStarting) g_hooks.engineStarting();
  g_started.store(true);
  return LaunchThread(0) ? 1 : 0;
}

void StopScriptEngine(void* /*mainWindow*/) {
  g_stopping.store(true, std::memory_order_release);
  WakeScriptWaits();
  const int self = CurrentScriptThread();
  for (int t = 0; t < kScriptThreads; ++t) {
    if (t == self) continue;
    ThreadSlot& slot = g_slots[t];
    if (t >= 1) slot.event.Reset();
    const std::uint32_t start = TickCount();
    bool late = false;
    while (slot.event.IsSet() || !slot.ended.IsSet()) {
      if (TicksSince(start, TickCount()) >= 5000) {
        late = true;
        break;
      }
      slot.ended.Wait(50);
    }
    if (late) {
      ReportErrorF("Thread No %d : スレッドが規定時間内に終了しませんでした。強制的に終了処理を続行します", t);
    }
  }
  SleepMs(50);
  CloseScriptArchive();
  {
    ScopedSection lock(Locks().scriptState);
    for (int t = 0; t < kScriptThreads; ++t) {
      if (t == self) continue;
      ReleaseHandle(t);
      g_slots[t].event.Reset();
    }
  }
  g_started.store(false);
}

}  // namespace orvik
