// Lock primitives of the engine: the critical sections, semaphores and
// manual-reset events the engine's threads share. All waits are bounded by the
// caller; nothing here waits for ever unless asked to.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Clang's thread-safety analysis (-Wthread-safety) checks that every lock
// taken is given back on every path; other compilers ignore the attributes.
#if defined(__clang__)
#define ORVIK_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define ORVIK_THREAD_ATTRIBUTE(x)
#endif
#define ORVIK_CAPABILITY(name) ORVIK_THREAD_ATTRIBUTE(capability(name))
#define ORVIK_SCOPED_CAPABILITY ORVIK_THREAD_ATTRIBUTE(scoped_lockable)
#define ORVIK_ACQUIRE(...) ORVIK_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define ORVIK_RELEASE(...) ORVIK_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define ORVIK_TRY_ACQUIRE(...) ORVIK_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
// For the few places whose holding depends on a run-time answer the analysis
// cannot follow (a bounded wait kept in a member, a per-thread depth count).
#define ORVIK_NO_THREAD_SAFETY_ANALYSIS ORVIK_THREAD_ATTRIBUTE(no_thread_safety_analysis)

namespace orvik {

// A recursive lock, like a Windows critical section: the owning thread may
// enter it again.
namespace sync_detail {
extern thread_local bool t_trafficExcluded;
using TrafficSignal = void (*)();
extern std::atomic<TrafficSignal> g_trafficSignal;
void FireTrafficSignal();
}

// Lock traffic: how many times the locks below were taken by threads that
// did not opt out. A thread that opts out (the system thread) can then tell
// whether anybody else touched what a lock guards since it last looked.
void ExcludeThisThreadFromLockTraffic();
// Any thread: `signal` is called once, by the next thread whose lock traffic
// counts (inside its lock, so it must only wake somebody up), and then the
// signal is disarmed. A thread that sleeps while nothing happens arms it to
// be woken by the first thing that does. Null disarms.
void ArmLockTrafficSignal(void (*signal)());

class ORVIK_CAPABILITY("critical section") CriticalSection {
 public:
  void Enter() ORVIK_ACQUIRE() {
    mutex_.lock();
    Count();
  }
  bool TryEnter() ORVIK_TRY_ACQUIRE(true) {
    if (!mutex_.try_lock()) return false;
    Count();
    return true;
  }
  void Leave() ORVIK_RELEASE() { mutex_.unlock(); }
  // BasicLockable, so std::lock_guard and std::scoped_lock work.
  void lock() ORVIK_ACQUIRE() { Enter(); }
  bool try_lock() ORVIK_TRY_ACQUIRE(true) { return TryEnter(); }
  void unlock() ORVIK_RELEASE() { Leave(); }
  // Any thread: the lock traffic so far, and every entry by any thread.
  std::uint64_t Traffic() const { return traffic_.load(std::memory_order_acquire); }
  std::uint64_t Entries() const { return entries_.load(std::memory_order_acquire); }

 private:
  void Count() {
    entries_.fetch_add(1, std::memory_order_acq_rel);
    if (sync_detail::t_trafficExcluded) return;
    traffic_.fetch_add(1, std::memory_order_acq_rel);
    if (sync_detail::g_trafficSignal.load(std::memory_order_relaxed)) sync_detail::FireTrafficSignal();
  }
  std::recursive_mutex mutex_;
  std::atomic<std::uint64_t> traffic_{0};
  std::atomic<std::uint64_t> entries_{0};
};

// A counting semaphore with a maximum count and timed waits.
class ORVIK_CAPABILITY("semaphore") Semaphore {
 public:
  explicit Semaphore(int initial = 1, int maximum = 1) : count_(initial), maximum_(maximum) {}
  // Waits up to timeoutMs (negative: for ever). True when the count was taken.
  bool Wait(std::int64_t timeoutMs) ORVIK_TRY_ACQUIRE(true);
  // Gives one count back; false (and no change) when it is already at its maximum.
  bool Release() ORVIK_RELEASE();
  int Count();
  // Any thread: how many times the count was taken (lock traffic, above).
  std::uint64_t Traffic() const { return traffic_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_;
  int maximum_;
  std::atomic<std::uint64_t> traffic_{0};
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
class ORVIK_SCOPED_CAPABILITY ScopedSection {
 public:
  explicit ScopedSection(CriticalSection& cs) ORVIK_ACQUIRE(cs) : cs_(cs) { cs_.Enter(); }
  ~ScopedSection() ORVIK_RELEASE() { cs_.Leave(); }
  ScopedSection(const ScopedSection&) = delete;
  ScopedSection& operator=(const ScopedSection&) = delete;

 private:
  CriticalSection& cs_;
};

}  // namespace orvik
