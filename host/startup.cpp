// The life of the process: start-up in order, the message loop, shutdown in
// order. The steps themselves are listed in subsystems.cpp.
#include <atomic>
#include <mutex>

#include "host/engine.h"
#include "platform/clock.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace orvik {
namespace {

std::mutex g_mutex;
DataFolders g_folders;
WindowProcedure g_procedure;
DialogFilter g_dialogFilter;

// The run flag byte shared with the system thread: 1 lets it run; shutdown
// writes 0 and the thread answers by writing 1 as it leaves.
std::atomic<std::uint8_t> g_runFlag{0};

void Dispatch(const Event& event) {
  WindowProcedure procedure;
  {
    std::lock_guard lock(g_mutex);
    procedure = g_procedure;
  }
  if (procedure) {
    procedure(event);
  } else {
    PlainWindowProcedure(event);
  }
}

bool OfferToDialogs(const Event& event) {
  DialogFilter filter;
  {
    std::lock_guard lock(g_mutex);
    filter = g_dialogFilter;
  }
  return filter && filter(event);
}

}  // namespace

// ---- Host services (host.h) ----

const DataFolders& EngineFolders() { return g_folders; }
void SetEngineFolders(const DataFolders& folders) { g_folders = folders; }

bool SystemThreadMayRun() { return g_runFlag.load() == 1; }
void SystemThreadLeft() { g_runFlag.store(1); }
void SetRunFlag(bool run) { g_runFlag.store(run ? 1 : 0); }
bool RunFlagAcknowledged() { return g_runFlag.load() == 1; }

bool PostMainThreadMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
  return PostPrivateMessage(message, wParam, lParam);
}

bool RequestQuit() { return PostQuitMessage(1); }

bool IsHeadless() { return VideoIsHeadless(); }

void SetWindowProcedure(WindowProcedure procedure) {
  std::lock_guard lock(g_mutex);
  g_procedure = std::move(procedure);
}

void SetModelessDialogFilter(DialogFilter filter) {
  std::lock_guard lock(g_mutex);
  g_dialogFilter = std::move(filter);
}

// ---- The main window's plain procedure and the loop ----

void PlainWindowProcedure(const Event& event) {
  // Closing destroys the window, and the destroyed window posts the quit
  // message. A second close request (SDL repeats it as a quit event) finds
  // no window and changes nothing.
  if (event.kind == EventKind::kCloseRequest && MainWindowExists()) {
    DestroyMainWindow();
    PostQuitMessage(1);
  }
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
  if (!OfferToDialogs(event)) Dispatch(event);
}

void RunMessageLoop() {
  int counter = 0;
  for (;;) {
    RunMainThreadRequests();
    Event event;
    // Waiting in the event queue replaces the idle 20 ms sleep: a post from
    // any thread wakes the loop at once instead of up to 20 ms later.
    if (!WaitForEvent(&event, 20)) {
      counter = 0;
      continue;
    }
    if (event.kind == EventKind::kQuit) return;
    if (event.kind == EventKind::kWake) continue;  // requests run at the top of the loop
    if (OfferToDialogs(event)) continue;
    Dispatch(event);
    // Leave processor time to the script and system threads when events pour in.
    if (++counter % 4 == 0) SleepMs(10);
  }
}

// ---- The whole run ----

int RunEngine(const EngineOptions& options) {
  MarkMainThread();
  ClearEngineStop();
  SetRunFlag(false);
  if (options.headless) SetHeadlessRequested(true);
  OpenMainThreadRequests();

  EngineRun run{options};
  StepOutcome outcome = RunStartupSteps(run);
  if (!outcome.proceed) {
    RunMainThreadRequests();  // a box another thread asked for is still shown
    CloseMainThreadRequests();
    RunShutdownSteps(run, /*afterFailedStart=*/true);
    return outcome.exitCode;
  }

  RunMessageLoop();

  // Shutdown: nobody may wait for the main thread any more, and every
  // interruptible sleep ends now.
  RunMainThreadRequests();
  CloseMainThreadRequests();
  RequestEngineStop();
  RunShutdownSteps(run, /*afterFailedStart=*/false);
  return 1;
}

}  // namespace orvik
