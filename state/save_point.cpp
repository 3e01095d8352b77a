#include <atomic>
#include <cstring>

#include "core/locks.h"
#include "platform/clock.h"
#include "state/state.h"

namespace orvik {

void TakeSavePoint(int thread, std::int32_t position) {
  if (thread < 0 || thread >= kScriptThreads) return;
  ScopedSection lock(Locks().scriptState);
  LiveState().threads[thread].savePos = position;
  std::memcpy(&SavePointCopy(), &LiveState(), sizeof(StateImage));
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
  std::memcpy(&choice, &live, sizeof(StateImage));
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
