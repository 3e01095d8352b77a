#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/sync.h"

namespace orvik {

struct ThreadState {
  std::thread thread;
  ManualResetEvent done;
  std::mutex joinMutex;

  // The thread's own closure holds a reference too, so the last owner may be
  // the thread itself (detach) or a handle dropped before the thread ended
  // (detach: it is never killed) or after (join).
  ~ThreadState() {
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id() || !done.IsSet()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
};

namespace {

std::atomic<std::thread::id> g_mainThread{};
ManualResetEvent g_stop;

// Nice values relative to normal; Linux has one scale for all of them.
int NiceFor(ThreadPriority p) {
  switch (p) {
    case ThreadPriority::kIdle: return 19;
    case ThreadPriority::kLowest: return 10;
    case ThreadPriority::kBelowNormal: return 5;
    case ThreadPriority::kNormal: return 0;
    case ThreadPriority::kAboveNormal: return -5;
    case ThreadPriority::kHighest: return -10;
    case ThreadPriority::kTimeCritical: return -15;
  }
  return 0;
}

}  // namespace

bool SetCurrentThreadPriority(ThreadPriority priority) {
  // On Linux a thread's nice value is its own: setpriority on the thread id.
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceFor(priority)) == 0;
}

bool EngineThread::Finished() const { return state_ && state_->done.IsSet(); }

bool EngineThread::Wait(std::int64_t timeoutMs) {
  if (!state_) return true;
  if (!state_->done.Wait(timeoutMs)) return false;
  std::lock_guard lock(state_->joinMutex);
  if (state_->thread.joinable()) state_->thread.join();
  return true;
}

EngineThread StartThread(const char* name, ThreadPriority priority, std::function<void()> body) {
  EngineThread handle;
  auto state = std::make_shared<ThreadState>();
  try {
    state->thread = std::thread([state, priority, body = std::move(body)]() mutable {
      if (priority != ThreadPriority::kNormal) SetCurrentThreadPriority(priority);
      body();
      state->done.Set();
      state.reset();
    });
  } catch (const std::system_error&) {
    return handle;
  }
  if (name) {
    char shortName[16] = {};
    for (int i = 0; i < 15 && name[i]; ++i) shortName[i] = name[i];
    pthread_setname_np(state->thread.native_handle(), shortName);
  }
  handle.state_ = state;
  return handle;
}

void MarkMainThread() { g_mainThread.store(std::this_thread::get_id()); }
bool IsMainThread() { return g_mainThread.load() == std::this_thread::get_id(); }

void RequestEngineStop() { g_stop.Set(); }
void ClearEngineStop() { g_stop.Reset(); }
bool EngineStopRequested() { return g_stop.IsSet(); }

bool SleepUnlessStopped(std::uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return !g_stop.IsSet();
  }
  return !g_stop.Wait(ms);
}

}  // namespace orvik
