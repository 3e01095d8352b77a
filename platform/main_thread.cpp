#include "platform/main_thread.h"

#include <deque>
#include <memory>
#include <mutex>

#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace orvik {
namespace {

struct Request {
  const std::function<void()>* work;
  ManualResetEvent done;
  bool ran = false;  // written before `done` is set
};

std::mutex g_mutex;
std::deque<std::shared_ptr<Request>> g_queue;
bool g_closed = true;  // until a main loop is there to answer

}  // namespace

bool RunOnMainThread(const std::function<void()>& work) {
  if (IsMainThread()) {
    work();
    return true;
  }
  auto request = std::make_shared<Request>();
  request->work = &work;
  {
    std::lock_guard lock(g_mutex);
    if (g_closed) return false;
    g_queue.push_back(request);
  }
  PostWakeEvent();  // the loop also drains the queue on every turn, so a lost wake only costs one turn
  request->done.Wait(-1);
  return request->ran;
}

void RunMainThreadRequests() {
  for (;;) {
    std::shared_ptr<Request> request;
    {
      std::lock_guard lock(g_mutex);
      if (g_queue.empty()) return;
      request = g_queue.front();
      g_queue.pop_front();
    }
    (*request->work)();
    request->ran = true;
    request->done.Set();
  }
}

void CloseMainThreadRequests() {
  std::deque<std::shared_ptr<Request>> pending;
  {
    std::lock_guard lock(g_mutex);
    g_closed = true;
    pending.swap(g_queue);
  }
  for (auto& r : pending) r->done.Set();
}

void OpenMainThreadRequests() {
  std::lock_guard lock(g_mutex);
  g_closed = false;
}

}  // namespace orvik
