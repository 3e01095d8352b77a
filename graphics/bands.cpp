// The band workers of the frame rebuild: a few threads that wait for the
// composing thread to hand out bands of rows, and draw them as it does.
//
// The composing thread takes bands too, from the same counter, so a worker
// that is slow to wake (the machine busy with other work) only means that the
// composing thread draws more of the bands itself: a rebuild is never slower
// than on one thread by more than the hand-out.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/internal.h"
#include "platform/thread.h"

namespace orvik {
namespace {

// Set on a worker while it draws: the composing thread holds the layer lock
// for the whole rebuild on its behalf.
thread_local bool t_bandWorker = false;

constexpr int kMaxThreads = 8;  // a handful: the rebuild is bound by memory traffic well before that

struct Pool {
  std::mutex mutex;
  std::condition_variable wake;   // workers: a new job, or stop
  std::condition_variable idle;   // the composing thread: the job is finished
  std::vector<EngineThread> threads;
  bool stopping = false;
  // The current job. `generation` tells a worker that a new one was handed out.
  std::uint64_t generation = 0;
  const gfx::BandBody* body = nullptr;
  int bands = 0;
  std::atomic<int> next{0};  // the next band to take
  int done = 0;              // bands finished
  int inside = 0;            // workers still working on the job
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // lives for the process: a worker never outlives its pool
  return *pool;
}

std::atomic<int> g_threads{1};

// Draws bands of the job until none are left; returns how many it drew.
int DrawBands(Pool& p, const gfx::BandBody& body, int bands) {
  int drew = 0;
  for (int b; (b = p.next.fetch_add(1, std::memory_order_relaxed)) < bands; ++drew) body(b);
  return drew;
}

void WorkerLoop(Pool& p) {
  t_bandWorker = true;
  std::uint64_t seen = 0;
  std::unique_lock lock(p.mutex);
  for (;;) {
    p.wake.wait(lock, [&] { return p.stopping || p.generation != seen; });
    if (p.stopping) return;
    seen = p.generation;
    if (!p.body) continue;
    const gfx::BandBody& body = *p.body;
    const int bands = p.bands;
    ++p.inside;
    lock.unlock();
    const int drew = DrawBands(p, body, bands);
    lock.lock();
    p.done += drew;
    if (--p.inside == 0 || p.done == p.bands) p.idle.notify_all();
  }
}

}  // namespace

int DefaultCompositionThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(n), 1, kMaxThreads);
}

void StartCompositionWorkers(int threads) {
  StopCompositionWorkers();
  threads = std::clamp(threads, 1, kMaxThreads);
  Pool& p = ThePool();
  std::vector<EngineThread> started;
  for (int i = 1; i < threads; ++i) {
    EngineThread t = StartThread("compose", ThreadPriority::kNormal, [&p] { WorkerLoop(p); });
    if (!t.Valid()) break;  // fewer workers than asked for: the bands are shared among those there are
    started.push_back(std::move(t));
  }
  const int count = 1 + static_cast<int>(started.size());
  {
    std::lock_guard lock(p.mutex);
    p.threads = std::move(started);
  }
  g_threads.store(count);
}

void StopCompositionWorkers() {
  Pool& p = ThePool();
  std::vector<EngineThread> leaving;
  {
    std::lock_guard lock(p.mutex);
    leaving.swap(p.threads);  // a rebuild from now on draws every band itself
    p.stopping = !leaving.empty();
  }
  g_threads.store(1);
  if (leaving.empty()) return;
  p.wake.notify_all();
  for (EngineThread& t : leaving) t.Wait(-1);
  std::lock_guard lock(p.mutex);
  p.stopping = false;
}

int CompositionThreads() { return g_threads.load(); }

namespace gfx {

bool DrawingForComposingThread() { return t_bandWorker; }

void RunBands(int bands, const BandBody& body) {
  Pool& p = ThePool();
  std::unique_lock lock(p.mutex);
  if (p.threads.empty() || bands <= 1) {
    lock.unlock();
    for (int b = 0; b < bands; ++b) body(b);
    return;
  }
  p.body = &body;
  p.bands = bands;
  p.done = 0;
  p.next.store(0, std::memory_order_relaxed);
  ++p.generation;
  lock.unlock();
  p.wake.notify_all();
  const int drew = DrawBands(p, body, bands);
  lock.lock();
  p.done += drew;
  // Every band drawn and no worker still inside the job: only then may the
  // body (the caller's) go away.
  p.idle.wait(lock, [&] { return p.done == p.bands && p.inside == 0; });
  p.body = nullptr;
}

}  // namespace gfx
}  // namespace orvik
