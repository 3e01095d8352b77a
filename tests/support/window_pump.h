// What the tests that open the real main window share: handling its events
// on the main thread while other threads work, and closing it in order.
#pragma once

#include <cstdint>
#include <functional>

#include "display/display.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "script/script.h"

namespace orvik::test {

// Handles window events and other threads' requests on this, the main,
// thread until `done` or `timeoutMs` is up (false then); `quit` (optional)
// is set when the window asks to quit.
inline bool PumpWindow(const std::function<bool()>& done, int timeoutMs, bool* quit = nullptr, int waitMs = 10) {
  const std::uint32_t start = TickCount();
  while (!done()) {
    if (TickCount() - start > static_cast<std::uint32_t>(timeoutMs)) return false;
    RunMainThreadRequests();
    Event e;
    if (WaitForEvent(&e, waitMs)) {
      if (e.kind == EventKind::kQuit && quit != nullptr) *quit = true;
      DisplayWindowProcedure(e);
    }
  }
  return true;
}

// Stops the scripts and closes the window, its input and the video, as the
// engine's shutdown does, and lets the next test start again.
inline void CloseTestWindow() {
  RequestEngineStop();
  StopScriptEngine(nullptr);
  CloseMainThreadRequests();
  ReleaseDisplay(nullptr);
  DisableInput();
  StopVideo();
  ClearEngineStop();
}

}  // namespace orvik::test
