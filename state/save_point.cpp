#include <atomic>
#include <cstring>

#include "core/locks.h"
#include "platform/clock.h"
#include "state/state.h"

namespace orvik {
namespace {

// How a copy of the live record takes a span of it.
enum class Take : std::uint8_t {
  kAtomic,  // written by other threads as an atomic at any moment
  kKeep,    // another thread's own while it runs: the copy keeps what it held
};

struct Span {
  std::size_t offset;
  std::size_t size;
  Take take;
};

constexpr std::size_t ThreadOffset(int thread) {
  return offsetof(StateImage, threads) + sizeof(ScriptThreadRecord) * static_cast<std::size_t>(thread);
}

// The 32-bit and one-byte flags written as atomics outside the thread
// records (the main thread's input, the screens and the system thread), in
// the order of their offsets.
constexpr Span kFlagSpans[] = {
    {offsetof(StateImage, autoIntLayer), 4, Take::kAtomic},
    {offsetof(StateImage, intLayerStop), 1, Take::kAtomic},
    {offsetof(StateImage, skipFlg), 4, Take::kAtomic},
    {offsetof(StateImage, autoFlg), 4, Take::kAtomic},
    {offsetof(StateImage, superSkipFlg), 4, Take::kAtomic},
};
static_assert(offsetof(StateImage, threads) + sizeof(StateImage::threads) < offsetof(StateImage, autoIntLayer));
static_assert(offsetof(StateImage, autoIntLayer) < offsetof(StateImage, intLayerStop) &&
              offsetof(StateImage, intLayerStop) < offsetof(StateImage, skipFlg) &&
              offsetof(StateImage, skipFlg) < offsetof(StateImage, autoFlg) &&
              offsetof(StateImage, autoFlg) < offsetof(StateImage, superSkipFlg));

constexpr std::size_t kMaxSpans = kScriptThreads * 4 + std::size(kFlagSpans);

// The spans of a copy taken by script thread `self` (-1: by none, all of the
// threads' records are taken), in the order of their offsets. Each running
// flag may be set by a resume from another thread. Of another thread's
// record only what is written under the script-state lock is taken: whether
// it is active, its file and (thread 0) its save position.
std::size_t CopySpans(int self, Span* spans) {
  std::size_t n = 0;
  for (int t = 0; t < kScriptThreads; ++t) {
    const std::size_t base = ThreadOffset(t);
    spans[n++] = {base + offsetof(ScriptThreadRecord, running), 1, Take::kAtomic};
    if (self < 0 || t == self) continue;
    const std::size_t readPos = base + offsetof(ScriptThreadRecord, readPos);
    const std::size_t savePos = base + offsetof(ScriptThreadRecord, savePos);
    const std::size_t fileName = base + offsetof(ScriptThreadRecord, fileName);
    const std::size_t callDepth = base + offsetof(ScriptThreadRecord, callDepth);
    if (t == 0) {
      spans[n++] = {readPos, savePos - readPos, Take::kKeep};
    } else {
      spans[n++] = {readPos, fileName - readPos, Take::kKeep};
    }
    spans[n++] = {callDepth, base + sizeof(ScriptThreadRecord) - callDepth, Take::kKeep};
  }
  for (const Span& f : kFlagSpans) spans[n++] = f;
  return n;
}
static_assert(offsetof(ScriptThreadRecord, running) < offsetof(ScriptThreadRecord, readPos) &&
              offsetof(ScriptThreadRecord, readPos) < offsetof(ScriptThreadRecord, savePos) &&
              offsetof(ScriptThreadRecord, savePos) < offsetof(ScriptThreadRecord, fileName) &&
              offsetof(ScriptThreadRecord, fileName) < offsetof(ScriptThreadRecord, callDepth));

void LoadAtomic(unsigned char* to, const unsigned char* from, std::size_t size) {
  if (size == 1) {
    *to = __atomic_load_n(from, __ATOMIC_RELAXED);
  } else {
    const std::int32_t v = __atomic_load_n(reinterpret_cast<const std::int32_t*>(from), __ATOMIC_RELAXED);
    std::memcpy(to, &v, sizeof v);
  }
}

void StoreAtomic(unsigned char* to, const unsigned char* from, std::size_t size) {
  if (size == 1) {
    __atomic_store_n(to, *from, __ATOMIC_RELAXED);
  } else {
    std::int32_t v = 0;
    std::memcpy(&v, from, sizeof v);
    __atomic_store_n(reinterpret_cast<std::int32_t*>(to), v, __ATOMIC_RELAXED);
  }
}

// Copies `from` into `to` span by span; `intoLive` says which side the
// atomics are on.
void CopyBySpans(unsigned char* to, const unsigned char* from, const Span* spans, std::size_t n, bool intoLive) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Span& s = spans[i];
    std::memcpy(to + at, from + at, s.offset - at);
    if (s.take == Take::kAtomic) {
      if (intoLive) {
        StoreAtomic(to + s.offset, from + s.offset, s.size);
      } else {
        LoadAtomic(to + s.offset, from + s.offset, s.size);
      }
    }
    at = s.offset + s.size;
  }
  std::memcpy(to + at, from + at, sizeof(StateImage) - at);
}

}  // namespace

void CopyLiveRecord(int self, StateImage& to) {
  Span spans[kMaxSpans];
  const std::size_t n = CopySpans(self, spans);
  CopyBySpans(reinterpret_cast<unsigned char*>(&to), reinterpret_cast<const unsigned char*>(&LiveState()), spans, n,
              false);
}

void TakeSavePoint(int thread, std::int32_t position) {
  if (thread < 0 || thread >= kScriptThreads) return;
  ScopedSection lock(Locks().scriptState);
  ScopedSection registers(Locks().registers);
  LiveState().threads[thread].savePos = position;
  CopyLiveRecord(thread, SavePointCopy());
}

namespace {
std::atomic<bool> g_choiceCopyValid{false};
}  // namespace

void TakeChoicePoint(int thread, std::int32_t position) {
  if (thread < 0 || thread >= kScriptThreads) return;
  ScopedSection lock(Locks().scriptState);
  ScopedSection registers(Locks().registers);
  StateImage& live = LiveState();
  StateImage& choice = ChoiceCopy();
  const std::int32_t previous = live.threads[thread].savePos;
  live.threads[thread].savePos = position;
  CopyLiveRecord(thread, choice);
  live.threads[thread].savePos = previous;
  std::memcpy(choice.movieResume, choice.movies, sizeof choice.movieResume);
  g_choiceCopyValid.store(true);
}

void ReplaceLiveRecord(const StateImage& source) {
  Span spans[kMaxSpans];
  const std::size_t n = CopySpans(-1, spans);
  CopyBySpans(reinterpret_cast<unsigned char*>(&LiveState()), reinterpret_cast<const unsigned char*>(&source), spans,
              n, true);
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
