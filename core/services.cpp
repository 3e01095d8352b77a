// The running engine's shared services (core.h): the data folders, the run
// flag, private messages and the quit request, and the window procedure and
// dialog filter the main loop hands events to. On the ground floor, so
// that every subsystem reaches them without linking the start-up sequence.
#include <atomic>
#include <mutex>

#include "core/core.h"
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

}  // namespace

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

void PlainWindowProcedure(const Event& event) {
  // Closing destroys the window, and the destroyed window posts the quit
  // message. A second close request (SDL repeats it as a quit event) finds
  // no window and changes nothing.
  if (event.kind == EventKind::kCloseRequest && MainWindowExists()) {
    DestroyMainWindow();
    PostQuitMessage(1);
  }
}

void DispatchWindowEvent(const Event& event) {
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

bool OfferToModelessDialogs(const Event& event) {
  DialogFilter filter;
  {
    std::lock_guard lock(g_mutex);
    filter = g_dialogFilter;
  }
  return filter && filter(event);
}

}  // namespace orvik
