// The system thread: keeps the key state honest, moves the pointer with the
// arrow keys in cursor-key mode 1, and composes and presents the live frame
// at the pace of the CPU level while no script or transition has taken
// presentation over.
#include <mutex>

#include "input/input.h"
#include "input/settings.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace orvik {
namespace {

std::mutex g_threadMutex;
EngineThread g_thread;

constexpr int kArrowStep = 3;

void ArrowCursorMode(const SystemThreadHooks& hooks) {
  if (CursorKeyMode() != 1) return;
  if (hooks.configWindowOpen && hooks.configWindowOpen()) return;
  int dx = 0, dy = 0;
  if (KeyDown(kKeyLeft)) dx -= kArrowStep;
  if (KeyDown(kKeyRight)) dx += kArrowStep;
  if (KeyDown(kKeyUp)) dy -= kArrowStep;
  if (KeyDown(kKeyDown)) dy += kArrowStep;
  if (dx == 0 && dy == 0) return;
  InputState& in = Input();
  // The pointer moves through the warp, which also updates cursorPos; the
  // smooth mover with delay 0 and one step does exactly that.
  MoveCursorSmoothly(in.cursorPos.x.load() + dx, in.cursorPos.y.load() + dy, 0, 1 << 20, nullptr);
}

bool ArrowKeyHeld() {
  return KeyDown(kKeyLeft) || KeyDown(kKeyRight) || KeyDown(kKeyUp) || KeyDown(kKeyDown) || PadMotionActive();
}

// While the frame is at rest the thread need not wake at the pace: the first
// lock traffic of another thread (a pixel operation, a change of game state)
// or any input wakes it. The signal is armed before the last look, so
// whatever happens after that look cuts the wait short.
bool RestUntilSomethingHappens(const SystemThreadHooks& hooks) {
  if (!hooks.frameAtRest || ArrowKeyHeld()) return false;
  ArmLockTrafficSignal(NotifyInputWaiters);
  const std::uint64_t seen = InputGeneration();
  const bool resting = hooks.frameAtRest();
  if (resting) WaitForInput(seen, kSystemRestWaitMs);
  ArmLockTrafficSignal(nullptr);
  return resting;
}

}  // namespace

SystemPacing PacingForCpuLevel(int level) {
  switch (level) {
    case 1: return {24, 20};
    case 2: return {16, 10};
    default: return {32, 30};
  }
}

bool SystemThreadPass(const SystemThreadHooks& hooks, std::uint32_t now, std::uint32_t* lastFrame) {
  // 1. Without a keyboard (the window is not in front) no key is down.
  if (hooks.keyboardAttached && !hooks.keyboardAttached()) OnKeyboardLost();
  // 2. Arrow keys move the pointer in cursor-key mode 1; controllers'
  // held directions repeat and their sticks move the pointer.
  ArrowCursorMode(hooks);
  if (!hooks.configWindowOpen || !hooks.configWindowOpen()) PadTick(now);
  // 3.-4. Compose at the interval of the CPU level.
  const SystemPacing pacing = PacingForCpuLevel(CpuLevel());
  if (static_cast<std::int32_t>(now - (*lastFrame + static_cast<std::uint32_t>(pacing.intervalMs))) <= 0) return false;
  *lastFrame = now;
  if (hooks.compositionHeld && hooks.compositionHeld()) return false;
  if (hooks.composeAndPresent) hooks.composeAndPresent();
  return true;
}

bool StartSystemThread(const SystemThreadHooks& hooks) {
  std::lock_guard lock(g_threadMutex);
  if (g_thread.Valid() && !g_thread.Finished()) return true;
  g_thread = StartThread("orvik-system", ThreadPriority::kNormal, [hooks] {
    // The composition looks at the lock traffic of the other threads to know
    // whether a frame at rest must be composed again; its own does not count.
    ExcludeThisThreadFromLockTraffic();
    std::uint32_t lastFrame = TickCount();
    while (!hooks.mayRun || hooks.mayRun()) {
      SystemThreadPass(hooks, TickCount(), &lastFrame);
      if (!RestUntilSomethingHappens(hooks)) {
        SleepMs(static_cast<std::uint32_t>(PacingForCpuLevel(CpuLevel()).sleepMs));
      }
    }
    if (hooks.left) hooks.left();
  });
  return g_thread.Valid();
}

bool WaitSystemThread(int timeoutMs) {
  std::lock_guard lock(g_threadMutex);
  if (!g_thread.Valid()) return true;
  return g_thread.Wait(timeoutMs);
}

}  // namespace orvik
