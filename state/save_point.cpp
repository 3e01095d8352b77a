#include <atomic>
#include <cstring>

#include "core/locks.h"
#include "platform/clock.h"
#include "state/state.h"

namespace orvik {
namespace {

// The fields of the live record that other threads write as atomics at any
// moment, in the order of their offsets: each thread's running flag (a
// resume from another thread) and the skip, auto and super-skip flags (the
// main thread's input). A copy reads them as atomics too.
struct AtomicField {
  std::size_t offset;
  std::size_t size;
};

constexpr std::size_t RunningOffset(int thread) {
  return offsetof(StateImage, threads) + sizeof(ScriptThreadRecord) * static_cast<std::size_t>(thread) +
         offsetof(ScriptThreadRecord, running);
}

constexpr AtomicField kAtomicFields[] = {
    {RunningOffset(0), 1}, {RunningOffset(1), 1}, {RunningOffset(2), 1}, {RunningOffset(3), 1},
    {RunningOffset(4), 1}, {offsetof(StateImage, skipFlg), 4}, {offsetof(StateImage, autoFlg), 4},
    {offsetof(StateImage, superSkipFlg), 4},
};
static_assert(kScriptThreads == 5);
static_assert(offsetof(StateImage, threads) < offsetof(StateImage, skipFlg) &&
              offsetof(StateImage, skipFlg) < offsetof(StateImage, autoFlg) &&
              offsetof(StateImage, autoFlg) < offsetof(StateImage, superSkipFlg));

// The live record into `to`, under the script-state lock the caller holds.
void CopyLiveRecord(StateImage& to) {
  const auto* from = reinterpret_cast<unsigned char*>(&LiveState());
  auto* out = reinterpret_cast<unsigned char*>(&to);
  std::size_t at = 0;
  for (const AtomicField& f : kAtomicFields) {
    std::memcpy(out + at, from + at, f.offset - at);
    if (f.size == 1) {
      out[f.offset] = __atomic_load_n(from + f.offset, __ATOMIC_RELAXED);
    } else {
      const std::int32_t v = __atomic_load_n(reinterpret_cast<const std::int32_t*>(from + f.offset), __ATOMIC_RELAXED);
      std::memcpy(out + f.offset, &v, sizeof v);
    }
    at = f.offset + f.size;
  }
  std::memcpy(out + at, from + at, sizeof(StateImage) - at);
}

}  // namespace

void TakeSavePoint(int thread, std::int32_t position) {
  if (thread < 0 || thread >= kScriptThreads) return;
  ScopedSection lock(Locks().scriptState);
  LiveState().threads[thread].savePos = position;
  CopyLiveRecord(SavePointCopy());
}

namespace {
std::atomic<bool> g_choiceCopyValid{false};
}  // namespace

void TakeChoicePoint(int thread, std::int32_t position) {
  if (thread < 0 || thread >= kScriptThreads) return;
  ScopedSection lock(Locks().scriptState);
  StateImage& live = LiveState();
  StateImage& choice = ChoiceCopy();
  const std::int32_t previous = live.threads[thread].savePos;
  live.threads[thread].savePos = position;
  CopyLiveRecord(choice);
  live.threads[thread].savePos = previous;
  std::memcpy(choice.movieResume, choice.movies, sizeof choice.movieResume);
  g_choiceCopyValid.store(true);
}

bool ChoiceCopyValid() { return g_choiceCopyValid.load(); }
void SetChoiceCopyValid(bool valid) { g_choiceCopyValid.store(valid); }

// The clock's fields are written under the script-state lock, as the
// save-point copy they are also written into.
void StartPlayClock() {
  ScopedSection lock(Locks().scriptState);
  StateImage& live = LiveState();
  if (live.sceneFlg != 0) {
    live.playClockRunning = 0;
    return;
  }
  if (live.playClockRunning != 0) return;
  live.playClockStart = TickCount();
  live.playClockRunning = 1;
}

void PausePlayClock() {
  ScopedSection lock(Locks().scriptState);
  StateImage& live = LiveState();
  if (live.sceneFlg != 0) {
    live.playClockRunning = 0;
    return;
  }
  if (live.playClockRunning == 0) return;
  live.playTime += TicksSince(live.playClockStart, TickCount());
  live.playClockRunning = 0;
  StateImage& copy = SavePointCopy();
  copy.playClockRunning = 0;
  copy.playTime = live.playTime;
  copy.playClockStart = live.playClockStart;
}

void ResetPlayClock() {
  ScopedSection lock(Locks().scriptState);
  StateImage& live = LiveState();
  live.playTime = 0;
  live.playClockStart = TickCount();
}

}  // namespace orvik
