// Lip-sync: one thread per character layer whose voice is playing. It replays
// the message reveal with the fade constants (every character's level rising
// by 12 per step) and moves the mouth one sub-frame per step, closing it while
// the reveal stands on a pausing character.
#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "core/core.h"
#include "core/locks.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "state/state.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"

namespace orvik {
namespace {

constexpr int kFadeLevelSpacing = 64;
constexpr int kFadeLevelStep = 12;
constexpr int kSpeakingLevel = 129;  // a character at this level or above is being "said"
constexpr int kMaxChars = 4096;
// Levels below this are taken as it, which keeps every count finite.
constexpr int kLowestLevel = -(1 << 24);
constexpr int kStopWaitMs = 5000;
constexpr std::uint32_t kStartDelayMs = 30;

bool ClosesMouth(std::uint16_t code) {
  switch (code) {
    case 0x82C1:  // っ
    case 0x8141:  // 、
    case 0x8143:  // ，
    case 0x8145:  // ・
    case 0x8142:  // 。
    case 0x8163:  // …
    case 0x82F1:  // ん
    case 0x8149:  // ！
      return true;
    default:
      return false;
  }
}

// The mouth counter: four reveal steps per frame.
struct MouthCounter {
  int counter = 0;
  bool closing = false;
  int frames = 1;

  void Step(bool closingChar) {
    if (closingChar) {
      if (!closing) counter = ((counter - 1) / 4) % frames;
      else if ((counter / 4) % frames != 0) --counter;
      closing = true;
    } else {
      ++counter;
      closing = false;
    }
  }
  int Frame() const { return ((counter / 4) % frames + frames) % frames; }
};

// Raises every level by `steps` reveal steps and returns the index of the last
// character at speaking level, or -1.
int AdvanceReveal(std::vector<LipSyncChar>& chars, int steps) {
  int current = -1;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    chars[i].level = std::min(255, chars[i].level + kFadeLevelStep * steps);
    if (chars[i].level >= kSpeakingLevel) current = static_cast<int>(i);
  }
  return current;
}

bool StepMouth(std::vector<LipSyncChar>& chars, MouthCounter& mouth, int steps) {
  int current = AdvanceReveal(chars, steps);
  mouth.Step(current >= 0 && ClosesMouth(chars[static_cast<std::size_t>(current)].code));
  return chars.back().level >= 255;
}

int PunctuationMultiple(std::uint16_t code) {
  struct Pause {
    std::uint16_t code;
    const char* key;
    int def;
  };
  static constexpr Pause kPauses[] = {
      {0x8141, "CHARWAIT-0", 7}, {0x8142, "CHARWAIT-1", 7}, {0x8145, "CHARWAIT-2", 3},
      {0x8163, "CHARWAIT-3", 5}, {0x8148, "CHARWAIT-4", 3}, {0x8149, "CHARWAIT-5", 3},
  };
  for (const Pause& p : kPauses)
    if (p.code == code) return std::clamp(ReadSettingInt("CharState", p.key, p.def), 0, 100);
  return 1;
}

struct Slot {
  // Under the system semaphore: what the compositor reads.
  bool active = false;
  std::int32_t sourceX = 0;
  std::int32_t sourceY = 0;
  // Under g_slotMutex: the running animation.
  std::shared_ptr<ManualResetEvent> keepRunning;
  std::shared_ptr<ManualResetEvent> finished;
  std::shared_ptr<std::atomic<bool>> stopRequested;
  std::thread thread;
  std::atomic<std::uint32_t> generation{0};
};

Slot g_slots[kLipSyncSlots];
std::mutex g_slotMutex;
std::atomic<LipSyncLayoutFn> g_layout{nullptr};

// The system semaphore, bounded as every wait on it is. Without it the write
// is skipped: a mouth frame late by one step is harmless.
using SystemLock = SystemSection;

std::vector<LipSyncChar> Layout(const char* text) {
  LipSyncLayoutFn layout = g_layout.load();
  if (!layout) return PlainLipSyncLayout(text);
  std::vector<LipSyncChar> chars(kMaxChars);
  int n = layout(text, chars.data(), kMaxChars);
  chars.resize(static_cast<std::size_t>(std::clamp(n, 0, kMaxChars)));
  for (LipSyncChar& c : chars) c.level = std::clamp(c.level, kLowestLevel, 255);
  return chars;
}

struct Run {
  int slot;
  std::uint32_t generation;
  std::string text;
  std::int32_t voiceLength;
  std::int32_t values[kLipSyncValues];
  std::shared_ptr<ManualResetEvent> keepRunning;
  std::shared_ptr<ManualResetEvent> finished;
  std::shared_ptr<std::atomic<bool>> stopRequested;

  // The event set means "keep running"; a stop request also counts when it
  // came before the thread had set the event.
  bool Running() const { return keepRunning->IsSet() && !stopRequested->load(); }
};

bool Current(const Run& run) { return g_slots[run.slot].generation == run.generation; }

void LipSyncThreadMain(Run run) {
  run.keepRunning->Set();
  std::uint32_t waitStart = TickCount();
  while (TicksSince(waitStart, TickCount()) < kStartDelayMs && run.Running()) SleepMs(1);
  std::vector<LipSyncChar> chars;
  if (!run.text.empty()) chars = Layout(run.text.c_str());
  if (!chars.empty() && run.Running()) {
    int steps = CountLipSyncSteps(chars);
    int divisor = steps - 3;
    std::uint32_t interval = static_cast<std::uint32_t>(std::max<std::int32_t>(
        1, divisor > 0 ? run.voiceLength / divisor : run.voiceLength));
    MouthCounter mouth;
    mouth.frames = std::max(1, run.values[6]);
    const std::int32_t width = run.values[4], baseX = run.values[7], baseY = run.values[8];
    std::uint32_t deadline = TickCount() + interval;
    bool done = false;
    while (!done && run.Running()) {
      std::uint32_t now = TickCount();
      if (static_cast<std::int32_t>(now - deadline) < 0) {
        SleepMs(1);
        continue;
      }
      // Missed intervals are applied together, as the reveal does.
      std::uint32_t late = now - deadline;
      int pending = 1 + static_cast<int>(late / interval);
      deadline = now + interval - late % interval;
      done = StepMouth(chars, mouth, pending);
      SystemLock lock;
      if (lock.held() && Current(run)) {
        Slot& s = g_slots[run.slot];
        s.active = true;
        s.sourceY = baseY;
        // Script values may be anything: widen, then keep the result in range
        // (the compositor refuses a rectangle outside the plane).
        const std::int64_t x = static_cast<std::int64_t>(mouth.Frame()) * width + baseX;
        s.sourceX = static_cast<std::int32_t>(std::clamp<std::int64_t>(x, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
      }
    }
  }
  {
    SystemLock lock;
    if (Current(run)) g_slots[run.slot].active = false;
  }
  run.finished->Set();
}

// Stops the slot's thread; g_slotMutex held.
void StopSlotLocked(int slot) {
  Slot& s = g_slots[slot];
  if (s.stopRequested) s.stopRequested->store(true);
  if (s.keepRunning && s.keepRunning->IsSet()) s.keepRunning->Reset();
  if (s.thread.joinable()) {
    if (s.finished->Wait(kStopWaitMs)) {
      s.thread.join();
    } else {
      // It will see the reset event within a step; its writes check the
      // generation, so it cannot touch a later animation of the slot.
      s.thread.detach();
      ++s.generation;
    }
  }
  {
    SystemLock lock;
    s.active = false;
  }
  // A detached thread keeps its own references to both events.
  s.keepRunning.reset();
  s.finished.reset();
  s.stopRequested.reset();
}

}  // namespace

int CountLipSyncSteps(const std::vector<LipSyncChar>& chars) {
  if (chars.empty()) return 0;
  // Counted as the reveal counts: every step raises the level by 12 up to
  // 255, a level of 255 becomes 256, and the count ends when the last
  // character is at 256. Only the last character matters, so count directly.
  const std::int64_t last = std::max<std::int64_t>(chars.back().level, kLowestLevel);
  if (last >= 255) return last == 255 ? 1 : 2;
  return static_cast<int>((255 - last + kFadeLevelStep - 1) / kFadeLevelStep) + 1;
}

std::vector<int> SimulateMouthFrames(const std::vector<LipSyncChar>& chars, int frames) {
  std::vector<int> out;
  if (chars.empty()) return out;
  std::vector<LipSyncChar> work = chars;
  MouthCounter mouth;
  mouth.frames = std::max(1, frames);
  bool done = false;
  while (!done) {
    done = StepMouth(work, mouth, 1);
    out.push_back(mouth.Frame());
  }
  return out;
}

std::vector<LipSyncChar> PlainLipSyncLayout(const char* text) {
  std::vector<LipSyncChar> out;
  if (!text) return out;
  std::size_t len = strnlen(text, 4096);
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  int level = 0;
  auto add = [&](std::uint16_t code) {
    if (out.size() >= static_cast<std::size_t>(kMaxChars)) return;
    out.push_back({code, std::max(level, kLowestLevel)});
    level -= kFadeLevelSpacing * PunctuationMultiple(code);
  };
  for (std::size_t i = 0; i < len;) {
    unsigned char c = t[i];
    if (IsSjisLead(c) && i + 1 < len) {
      add(static_cast<std::uint16_t>(c << 8 | t[i + 1]));
      i += 2;
    } else if (c == '(' && i + 1 < len && std::isalpha(t[i + 1])) {
      // A control sequence: nothing of it is revealed.
      std::size_t close = i + 1;
      while (close < len && t[close] != ')') close += IsSjisLead(t[close]) ? 2 : 1;
      i = close + 1;
    } else if (c == '<') {
      std::size_t close = i + 1;
      while (close < len && t[close] != '>') {
        if (IsSjisLead(t[close]) && close + 1 < len) {
          add(static_cast<std::uint16_t>(t[close] << 8 | t[close + 1]));
          close += 2;
        } else {
          add(static_cast<std::uint16_t>(t[close] << 8));
          ++close;
        }
      }
      i = close + 1;
    } else {
      add(static_cast<std::uint16_t>(c << 8));  // one-byte characters: the byte, then 0
      ++i;
    }
  }
  return out;
}

void SetLipSyncLayout(LipSyncLayoutFn layout) { g_layout.store(layout); }

namespace {
// The compositor draws mouths only once a slot has been set or started, so
// that is when it is told where to find them.
void HandMouthsToCompositor() { SetMouthSource(&LipSyncMouth); }
}  // namespace

void SetLipSyncSprite(int slot, const std::int32_t values[kLipSyncValues]) {
  HandMouthsToCompositor();
  if (slot < 0 || slot >= kLipSyncSlots) {
    ReportErrorF("リップシンクのスロット番号%dが不正です", slot);
    return;
  }
  SystemLock lock;
  std::memcpy(LiveState().interpreterB.lipSyncSlots[slot], values, kLipSyncValues * sizeof(std::int32_t));
}

void StartLipSync(int slot, const char* text, std::int32_t voiceLengthMs) {
  if (slot < 0 || slot >= kLipSyncSlots) return;
  HandMouthsToCompositor();
  std::lock_guard guard(g_slotMutex);
  StopSlotLocked(slot);
  Slot& s = g_slots[slot];
  Run run;
  run.slot = slot;
  run.generation = ++s.generation;
  run.text = text ? std::string(text, strnlen(text, 4096)) : std::string();
  run.voiceLength = std::max<std::int32_t>(0, voiceLengthMs);
  {
    SystemLock lock;
    std::memcpy(run.values, LiveState().interpreterB.lipSyncSlots[slot], sizeof run.values);
    s.sourceX = run.values[7];
    s.sourceY = run.values[8];
  }
  s.keepRunning = std::make_shared<ManualResetEvent>(false);
  s.finished = std::make_shared<ManualResetEvent>(false);
  run.keepRunning = s.keepRunning;
  run.finished = s.finished;
  s.stopRequested = std::make_shared<std::atomic<bool>>(false);
  run.stopRequested = s.stopRequested;
  s.thread = std::thread(LipSyncThreadMain, std::move(run));
}

void StopLipSync(int slot) {
  if (slot < 0 || slot >= kLipSyncSlots) return;
  std::lock_guard guard(g_slotMutex);
  StopSlotLocked(slot);
}

void StopAllLipSync() {
  std::lock_guard guard(g_slotMutex);
  for (int slot = 0; slot < kLipSyncSlots; ++slot) StopSlotLocked(slot);
}

void ClearLipSyncTable() {
  std::lock_guard guard(g_slotMutex);
  for (int slot = 0; slot < kLipSyncSlots; ++slot) {
    StopSlotLocked(slot);
    SystemLock lock;
    Slot& s = g_slots[slot];
    std::memset(LiveState().interpreterB.lipSyncSlots[slot], 0, kLipSyncValues * sizeof(std::int32_t));
    s.sourceX = s.sourceY = 0;
  }
}

bool LipSyncMouth(int slot, LipSyncMouthView* out) {
  if (slot < 0 || slot >= kLipSyncSlots || !out) return false;
  const Slot& s = g_slots[slot];
  out->active = s.active;
  out->sourceX = s.sourceX;
  out->sourceY = s.sourceY;
  std::memcpy(out->values, LiveState().interpreterB.lipSyncSlots[slot], sizeof out->values);
  return true;
}

}  // namespace orvik
