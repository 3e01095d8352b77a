// The life of the process: start-up in order, the message loop, shutdown in
// order. The steps themselves are listed in subsystems.cpp.
#include "host/engine.h"

#include <chrono>
#include <cstdio>

#include "archive/archive.h"
#include "display/display.h"
#include "platform/clock.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "save/save.h"

namespace orvik {

// ---- The loop ----

namespace {
constexpr int kIdleWaitMs = 100;
}

void DispatchOnePendingEvent() {
  RunMainThreadRequests();
  Event event;
  if (!WaitForEvent(&event, 0)) return;
  if (event.kind == EventKind::kWake) {
    RunMainThreadRequests();
    return;
  }
  if (event.kind == EventKind::kQuit) {
    PostQuitMessage(static_cast<int>(event.wParam));  // the loop must still see it
    return;
  }
  if (!OfferToModelessDialogs(event)) DispatchWindowEvent(event);
}

void RunMessageLoop() {
  int counter = 0;
  for (;;) {
    RunMainThreadRequests();
    Event event;
    // Waiting in the event queue replaces the idle 20 ms sleep: every post
    // from another thread (private messages, quit, main-thread requests)
    // wakes the loop at once, so the wait only bounds how late a lost wake or
    // a stop signal is noticed. Waking 50 times a second cost the engine at
    // rest more than the rest of it put together.
    if (!WaitForEvent(&event, kIdleWaitMs)) {
      counter = 0;
      continue;
    }
    if (event.kind == EventKind::kQuit) return;
    if (event.kind == EventKind::kWake) continue;  // requests run at the top of the loop
    if (OfferToModelessDialogs(event)) continue;
    DispatchWindowEvent(event);
    // Leave processor time to the script and system threads when events pour
    // in. A yield, not a 10 ms sleep: sleeping held back whatever the other
    // threads had just drawn (a finished scene waited up to 10 ms for its
    // present), and on a machine with cores to spare it freed nothing.
    if (++counter % 4 == 0) SleepMs(0);
  }
}

// ---- The whole run ----

namespace {

// Start-up timing is measured from here, the nearest the engine gets to the
// process start; the wall clock lets a caller add what came before main.
void WatchFirstScene() {
  const auto begun = std::chrono::steady_clock::now();
  SetFirstSceneProbe([begun] {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
    const long long wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    std::fprintf(stderr, "orvik: timing: first scene frame on screen after %.1f ms (wall clock %lld ns)\n", ms,
                 wallNs);
  });
}

}  // namespace

int RunEngine(const EngineOptions& options) {
  if (options.timing) WatchFirstScene();
  MarkMainThread();
  ClearEngineStop();
  SetRunFlag(false);
  if (options.headless) SetHeadlessRequested(true);
  // From the first step on, a stop signal ends the run through the shutdown
  // (a box up before the window exists is closed too).
  TakeOverStopSignals();
  OpenMainThreadRequests();

  EngineRun run{options};
  StepOutcome outcome = RunStartupSteps(run);
  // Reads ahead that no step took (it was replaced, or the start ended
  // before it) are not left for a later run.
  if (run.startReads.Valid()) run.startReads.Wait(-1);
  DropGlobalSavePrefetch();
  DropPackPrefetches();
  if (!outcome.proceed) {
    RunMainThreadRequests();  // a box another thread asked for is still shown
    CloseMainThreadRequests();
    RunShutdownSteps(run, /*afterFailedStart=*/true);
    if (run.fontStart.Valid()) run.fontStart.Wait(-1);  // a start that ended before the text step
    RestoreStopSignals();
    return outcome.exitCode;
  }

  RunMessageLoop();

  // Shutdown: nobody may wait for the main thread any more, and every
  // interruptible sleep ends now.
  RunMainThreadRequests();
  CloseMainThreadRequests();
  RequestEngineStop();
  RunShutdownSteps(run, /*afterFailedStart=*/false);
  RestoreStopSignals();
  return RunExitCode();
}

}  // namespace orvik
