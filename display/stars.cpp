// The star effect: sparks that follow the mouse cursor. A thread of its own
// spawns stars beside the cursor and moves them along falling paths; the
// system thread draws the live ones over each composed frame.
#include "display/stars.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "core/core.h"
#include "core/locks.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace orvik {
namespace {

constexpr std::uint32_t kPollMs = 10;          // cursor look
constexpr std::uint32_t kMoveMs = 30;          // motion step
constexpr std::uint32_t kRestSpawnMs = 800;    // spawn interval while the cursor rests
constexpr std::uint32_t kMoveSpawnMs = 60;     // ... and while it moves
constexpr int kFourStarDistance = 11;          // d / 2 from here on gives four stars
constexpr std::int64_t kStopWaitMs = 10000;
constexpr std::uint32_t kStarColour = 0x00C0FFFF;  // 0x00BBGGRR: pale yellow

struct Star {
  double x = 0, y = 0, vx = 0, vy = 0;
  std::int32_t life = 0;
};

// Guarded by Locks().star.
StarParameters g_params;
std::vector<Star> g_stars;
EngineThread g_thread;  // started and stopped by one thread at a time
// Whether the star thread runs, for the system thread's frame pacing: it
// must not look at the handle above while a script thread replaces it.
std::atomic<bool> g_threadRuns{false};
ManualResetEvent g_event;
// The generator of the platform run-time library, private to the stars so
// that their draws never disturb the scenario's own random stream.
std::uint32_t g_random = 1;

int Random() {
  g_random = g_random * 214013u + 2531011u;
  return static_cast<int>((g_random >> 16) & 0x7FFF);
}
int Sign() { return Random() % 2 ? 1 : -1; }

// Free slot from `from` on, or -1.
int FreeSlot(int from) {
  for (int i = from; i < static_cast<int>(g_stars.size()); ++i)
    if (g_stars[i].life < 1) return i;
  return -1;
}

void Place(Star& s, int cx, int cy) {
  s.x = cx + Sign() * (Random() % 15);
  s.y = cy + Sign() * (Random() % 15);
  const int range = g_params.lifeRange > 0 ? g_params.lifeRange : 1;
  s.life = Random() % range + g_params.minimumLife;
}

void SpawnResting(int cx, int cy) {
  const int slot = FreeSlot(0);
  if (slot < 0) return;
  Star& s = g_stars[slot];
  Place(s, cx, cy);
  s.vx = Sign() * (0.9 * (Random() % 5) + 0.1);
  s.vy = Sign() * ((Random() % 4) + 0.1);
}

void SpawnMoving(int cx, int cy, int distance) {
  const int count = distance / 2 < kFourStarDistance ? 1 : 4;
  int slot = 0;
  for (int n = 0; n < count; ++n) {
    slot = FreeSlot(slot);
    if (slot < 0) return;
    Star& s = g_stars[slot];
    Place(s, cx, cy);
    s.vx = -(0.9 * (Random() % 5) + 0.1);
    s.vy = (Random() % 4) + 0.1;
    ++slot;
  }
}

void MoveStars() {
  for (Star& s : g_stars) {
    if (s.life < 1) continue;
    s.x += s.vx;
    s.y -= s.vy;
    if (s.x >= 0 && s.y >= 0) {
      // A life below 10 would make q zero: the star is spent.
      const int q = s.life / 10;
      s.life -= 3;
      if (q == 0) s.life = -1;
      else {
        s.vx -= 0.15 / q;
        s.vy += 0.25 / q;
      }
    }
    if (s.life < 0 || s.x < 0 || s.y < 0) s = Star{};
  }
}

void StarThread() {
  const auto cursor = [] { return InputPos{Input().cursorPos.x.load(), Input().cursorPos.y.load()}; };
  InputPos reference = cursor();
  std::uint32_t lastPoll = TickCount(), lastSpawn = lastPoll, lastMove = lastPoll;
  while (g_event.IsSet() && !EngineStopRequested()) {
    SleepMs(1);
    const std::uint32_t now = TickCount();
    if (TicksSince(lastPoll, now) >= kPollMs) {
      lastPoll = now;
      ScopedSection lock(Locks().star);
      const InputPos at = cursor();
      const int d = std::abs(at.x - reference.x) + std::abs(at.y - reference.y);
      const std::uint32_t interval = d == 0 ? kRestSpawnMs : kMoveSpawnMs;
      if (TicksSince(lastSpawn, now) >= interval) {
        lastSpawn = now;
        const InputPos again = cursor();
        const int moved = std::abs(again.x - reference.x) + std::abs(again.y - reference.y);
        reference = again;
        if (moved == 0) SpawnResting(again.x, again.y);
        else SpawnMoving(again.x, again.y, moved);
      }
    }
    if (TicksSince(lastMove, now) >= kMoveMs) {
      lastMove = now;
      ScopedSection lock(Locks().star);
      MoveStars();
    }
  }
}

}  // namespace

void ResetStars() {
  StopStars();
  ScopedSection lock(Locks().star);
  g_params = StarParameters{};
  g_stars.clear();
}

void SetStarParameters(const StarParameters& params) {
  ScopedSection lock(Locks().star);
  g_params = params;
  g_params.count = std::clamp(params.count, 0, kStarCapacity);
}

StarParameters GetStarParameters() {
  ScopedSection lock(Locks().star);
  return g_params;
}

int StartStars() {
  if (g_thread.Valid() && !g_thread.Finished()) {
    ReportErrorF("星スレッドは現在実行中です\n一度スレッドを終了させてから再度開始してください");
    return 0;
  }
  if (g_thread.Valid()) g_thread.Wait(kStopWaitMs);
  {
    ScopedSection lock(Locks().star);
    g_stars.assign(static_cast<std::size_t>(g_params.count), Star{});
    g_random = TickCount();
  }
  // Set before the thread runs, so that a stop right after the start is
  // never undone by the new thread.
  g_event.Set();
  g_threadRuns.store(true);
  g_thread = StartThread("orvik-stars", ThreadPriority::kLowest, [] {
    StarThread();
    g_threadRuns.store(false);
  });
  if (!g_thread.Valid()) {
    g_threadRuns.store(false);
    g_event.Reset();
    WriteTrace(0, "CreateThread Error\r\n");
    return 0;
  }
  return 1;
}

void StopStars() {
  g_event.Reset();
  if (g_thread.Valid()) g_thread.Wait(kStopWaitMs);
  g_thread = EngineThread{};
  g_threadRuns.store(false);
}

bool StarsRunning() { return g_threadRuns.load(); }

int LiveStarCount() {
  ScopedSection lock(Locks().star);
  int n = 0;
  for (const Star& s : g_stars) n += s.life >= 1;
  return n;
}

bool DrawStars(Plane& target) {
  ScopedSection lock(Locks().star);
  bool any = false;
  for (const Star& s : g_stars) {
    if (s.life < 1) continue;
    const int x = static_cast<int>(s.x), y = static_cast<int>(s.y);
    FillColorRect(target, x - 1, y, 3, 1, kStarColour);
    FillColorRect(target, x, y - 1, 1, 3, kStarColour);
    any = true;
  }
  return any;
}

void MoveStarsOnce() {
  ScopedSection lock(Locks().star);
  MoveStars();
}

bool GetStar(int slot, StarView* out) {
  ScopedSection lock(Locks().star);
  if (slot < 0 || slot >= static_cast<int>(g_stars.size())) return false;
  const Star& s = g_stars[slot];
  *out = StarView{s.x, s.y, s.vx, s.vy, s.life};
  return true;
}

void PutStar(int slot, const StarView& star) {
  ScopedSection lock(Locks().star);
  if (slot < 0 || slot >= static_cast<int>(g_stars.size())) return;
  g_stars[slot] = Star{star.x, star.y, star.vx, star.vy, star.life};
}

}  // namespace orvik
