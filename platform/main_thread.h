// Work that only the main thread may do (video, message boxes, cursors, the
// clipboard, dialogs) asked for by other threads: the request is queued, the
// main loop is woken, and the caller waits for the answer.
#pragma once

#include <functional>

namespace orvik {

// Runs `work` on the main thread and returns once it has run. On the main
// thread itself it runs at once. False, without running it, while requests
// are closed (before the engine opens them at start-up and after the main
// loop has ended) or when they are closed while the caller waits.
bool RunOnMainThread(const std::function<void()>& work);

// Main thread: runs every waiting request. Called by the main loop.
void RunMainThreadRequests();

// Shutdown: answers every waiting request with "not run" and refuses new
// ones, so no thread waits on a main thread that no longer listens.
void CloseMainThreadRequests();
// Start-up, on the main thread (after MarkMainThread): accepts requests.
void OpenMainThreadRequests();

}  // namespace orvik
