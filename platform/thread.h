// Engine threads: named, with best-effort priorities, and waited for with a
// time limit the way the engine's shutdown waits for them. Also the engine
// stop request, which ends every interruptible sleep early so that threads
// leave their waits promptly when the engine shuts down.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace orvik {

// Windows thread priorities. Raising above normal needs the right to do so
// (CAP_SYS_NICE or a suitable RLIMIT_NICE); without it the thread runs at
// normal priority, which is the best effort promised.
enum class ThreadPriority { kIdle, kLowest, kBelowNormal, kNormal, kAboveNormal, kHighest, kTimeCritical };

struct ThreadState;

// A started thread. Dropping the last handle of a running thread detaches it;
// it is never killed.
class EngineThread {
 public:
  EngineThread() = default;
  // True when the thread has returned from its function.
  bool Finished() const;
  // Waits up to timeoutMs (negative: for ever) for the thread to finish.
  // True when it has finished (it is then joined).
  bool Wait(std::int64_t timeoutMs);
  bool Valid() const { return state_ != nullptr; }

 private:
  friend EngineThread StartThread(const char*, ThreadPriority, std::function<void()>);
  std::shared_ptr<ThreadState> state_;
};

// Starts `body` on a new thread named `name` (at most 15 characters are kept).
// Returns an invalid handle when the system refuses a new thread.
EngineThread StartThread(const char* name, ThreadPriority priority, std::function<void()> body);

// Sets the calling thread's priority (best effort). False when refused.
bool SetCurrentThreadPriority(ThreadPriority priority);

// The process's main thread: marked once at start, before any other thread.
void MarkMainThread();
bool IsMainThread();

// The engine stop request. Set once shutdown begins; cleared only by tests.
void RequestEngineStop();
void ClearEngineStop();
bool EngineStopRequested();

// Sleeps ms milliseconds unless the engine stop request comes first (or is
// already there). True when the whole time was slept.
bool SleepUnlessStopped(std::uint32_t ms);

}  // namespace orvik
