// Lock primitives of the engine: the critical sections, semaphores and
// manual-reset events the engine's threads share. All waits are bounded by the
// caller; nothing here waits for ever unless asked to.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orvik {

// A recursive lock, like a Windows critical section: the owning thread may
// enter it again.
class CriticalSection {
 public:
  void Enter() { mutex_.lock(); }
  bool TryEnter() { return mutex_.try_lock(); }
  void Leave() { mutex_.unlock(); }
  // BasicLockable, so std::lock_guard and std::scoped_lock work.
  void lock() { Enter(); }
  bool try_lock() { return TryEnter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex mutex_;
};

// A counting semaphore with a maximum count and timed waits.
class Semaphore {
 public:
  explicit Semaphore(int initial = 1, int maximum = 1) : count_(initial), maximum_(maximum) {}
  // Waits up to timeoutMs (negative: for ever). True when the count was taken.
  bool Wait(std::int64_t timeoutMs);
  // Gives one count back; false (and no change) when it is already at its maximum.
  bool Release();
  int Count();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_;
  int maximum_;
};

// An event that stays signalled until it is reset.
class ManualResetEvent {
 public:
  explicit ManualResetEvent(bool signalled = false) : signalled_(signalled) {}
  void Set();
  void Reset();
  bool IsSet();
  // Waits up to timeoutMs (negative: for ever). True when the event is signalled.
  bool Wait(std::int64_t timeoutMs);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_;
};

// Holds a CriticalSection for a scope.
class ScopedSection {
 public:
  explicit ScopedSection(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~ScopedSection() { cs_.Leave(); }
  ScopedSection(const ScopedSection&) = delete;
  ScopedSection& operator=(const ScopedSection&) = delete;

 private:
  CriticalSection& cs_;
};

}  // namespace orvik
