/*
 * Semaphore and event state sits behind each object's own mutex, and waiters sleep on its
 * condition variable with a predicate that absorbs spurious wake-ups. A successful semaphore wait
 * also counts as lock traffic and may fire the one process-wide signal.
 */
#include "platform/sync.h"

#include <chrono>

namespace orvik {

namespace sync_detail {
thread_local bool t_trafficExcluded = false;
std::atomic<TrafficSignal> g_trafficSignal{nullptr};

void FireTrafficSignal() {
  // The exchange hands the pointer to just one of several racing threads; the rest get null.
  if (TrafficSignal signal = g_trafficSignal.exchange(nullptr)) signal();
}
}  // namespace sync_detail

void ExcludeThisThreadFromLockTraffic() { sync_detail::t_trafficExcluded = true; }

void ArmLockTrafficSignal(void (*signal)()) { sync_detail::g_trafficSignal.store(signal); }

bool Semaphore::Wait(std::int64_t timeoutMs) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return count_ > 0; };
  if (timeoutMs < 0) {
    cv_.wait(lock, ready);
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
    return false;
  }
  --count_;
  if (!sync_detail::t_trafficExcluded) {
    traffic_.fetch_add(1, std::memory_order_acq_rel);
    // The count is already taken, so the signal can run without holding up other users of mutex_.
    lock.unlock();
    if (sync_detail::g_trafficSignal.load(std::memory_order_relaxed)) sync_detail::FireTrafficSignal();
  }
  return true;
}

bool Semaphore::Release() {
  {
    std::lock_guard lock(mutex_);
    // At count 1 of maximum 1, a further release changes nothing and wakes nobody.
    if (count_ >= maximum_) return false;
    ++count_;
  }
  cv_.notify_one();
  return true;
}

int Semaphore::Count() {
  std::lock_guard lock(mutex_);
  return count_;
}

void ManualResetEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  cv_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

bool ManualResetEvent::IsSet() {
  std::lock_guard lock(mutex_);
  return signalled_;
}

bool ManualResetEvent::Wait(std::int64_t timeoutMs) {
  std::unique_lock lock(mutex_);
  // A waiter rechecks under the mutex, so a Reset that gets in first keeps it waiting.
  auto ready = [this] { return signalled_; };
  if (timeoutMs < 0) {
    cv_.wait(lock, ready);
    return true;
  }
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

}  // namespace orvik
