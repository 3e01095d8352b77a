// What every system screen shares: the layout of section GameState, work
// planes, the code masks, sounds, waits and the observer automated play reads.
#include <algorithm>
#include <condition_variable>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/core.h"
#include "core/locks.h"
#include "core/setting_keys.h"
#include "display/display.h"
#include "input/input.h"
#include "platform/clock.h"
#include "screens/internal.h"
#include "screens/screens.h"
#include "script/script.h"
#include "sound/sound.h"
#include "state/state.h"

namespace orvik {
namespace {

// Holds the state the system screens share and reduces settings, planes, input and sound to the
// few operations they need. ReadScreenLayout has to run first, since Layout only hands out what it
// stored. A screen copies whole pictures between planes, then copies just the pixels whose mask
// byte matches a control's code; the same mask bytes turn a pointer position back into a code.
// Hover and click sounds pass through a small queue to a separate thread. The active screen and
// the wait counters are atomics, so an observer on another thread reads them without a lock, while
// hooks and the timing probe are copied out under a mutex.
ScreenLayout g_layout;
std::atomic<int> g_planesAlive{0};
// Each OS thread has its own value, starting at 0, so a thread that runs screens for another
// script thread must call SetScreenThread before it sleeps or tests for a stop.
thread_local int t_screenThread = 0;

std::mutex g_hookMutex;
ScreenHooks g_hooks;
ScreenHooks g_hooksCopy;  // what InstalledHooks() hands out; changed only under g_hookMutex

std::atomic<ScreenKind> g_active{ScreenKind::kNone};
std::atomic<std::uint64_t> g_waitPolls{0};
std::atomic<std::uint32_t> g_lastWaitTick{0};

// Reads a key of kind kIntList into `values` (the key's capacity, 10).
struct List {
  // Zeroed first, so entries that ReadSettingList leaves untouched read as 0 in the helpers below,
  // which do not look at n.
  std::int32_t v[kMaxIntListCapacity] = {};
  int n = 0;
  explicit List(SettingId id) { n = ReadSettingList(id, v); }
};

Rect4 RectOf(SettingId id) {
  const List l(id);
  return Rect4{l.v[0], l.v[1], l.v[2], l.v[3]};
}
Point2 PointOf(SettingId id) {
  const List l(id);
  return Point2{l.v[0], l.v[1]};
}
Blit6 BlitOf(SettingId id) {
  const List l(id);
  return Blit6{l.v[0], l.v[1], l.v[2], l.v[3], l.v[4], l.v[5]};
}
// Relies on the numbered keys being consecutive in SettingId: Nth(HistoryMesWnd1, 2) is the id two
// places after HistoryMesWnd1. Inserting a key inside such a run would shift every later slot.
SettingId Nth(SettingId first, int n) { return static_cast<SettingId>(static_cast<int>(first) + n); }

}  // namespace

void ReadScreenLayout() {
  ScreenLayout l;
  l.menuFunc = BlitOf(SettingId::MenuFunc);
  l.menuFuncC = BlitOf(SettingId::MenuFuncC);
  l.menuSystem = BlitOf(SettingId::MenuSystem);
  l.menuSystemC = BlitOf(SettingId::MenuSystemC);
  l.menuFade = RectOf(SettingId::MenuFade);
  l.quickSaveTip = RectOf(SettingId::QuickSaveTipPut);
  l.quickLoadTip = RectOf(SettingId::QuickLoadTipPut);
  {
    const List t(SettingId::TopMostPlane2);  // x, y, width, height
    // This key stores a size, so it is turned into a far corner here: 10, 20, 100, 50 becomes the
    // rectangle 10, 20, 110, 70.
    l.topMost2 = Rect4{t.v[0], t.v[1], t.v[0] + t.v[2], t.v[1] + t.v[3]};
  }
  // The two other overlay keys are read and have no effect.
  (void)List(SettingId::TopMostPlane1);
  (void)List(SettingId::TopMostPlane3);
  {
    const List bar(SettingId::HistoryScrollBarState);
    l.scrollX = bar.v[0];
    l.scrollTop = bar.v[1];
    // The bottom is the fourth value of the key; the third is skipped.
    l.scrollBottom = bar.v[3];
  }
  for (int i = 0; i < kHistorySlots; ++i) {
    l.historyText[i] = RectOf(Nth(SettingId::HistoryMesWnd1, i));
    l.historyNameFrame[i] = PointOf(Nth(SettingId::HistoryNameWnd1, i));
    l.historyNameChar[i] = RectOf(Nth(SettingId::HistoryMesNameChar1, i));
    l.historyVoice[i] = RectOf(Nth(SettingId::HistorySndBtn1, i));
  }
  // The fourth slot's keys are read and not used: the screen shows three.
  (void)List(SettingId::HistoryMesWnd4);
  (void)List(SettingId::HistoryNameWnd4);
  (void)List(SettingId::HistoryMesNameChar4);
  (void)List(SettingId::HistorySndBtn4);
  l.voiceSource = PointOf(SettingId::HistorySndBtnSrc);
  l.voiceOverSource = PointOf(SettingId::HistorySndBtnOverSrc);
  l.scrollThumb = RectOf(SettingId::HistoryScrollTip);
  l.nameFrame = RectOf(SettingId::HistoryNameTip);
  {
    const List x(SettingId::SavePagePointX), y(SettingId::SavePagePointY);
    // The two lists are parallel: page p takes entry p of each, so kSlotPages must not exceed the
    // list capacity.
    for (int p = 0; p < kSlotPages; ++p) l.pageMarker[p] = Point2{x.v[p], y.v[p]};
  }
  l.pageMarkerTip = RectOf(SettingId::SavePageGraTip);
  l.deleteTip = RectOf(SettingId::SaveDelTip);
  l.confirmTip = RectOf(SettingId::SaveChkTip);
  for (int i = 0; i < kSlotsPerPage; ++i) {
    l.slotCaption[i] = RectOf(Nth(SettingId::SaveDataPut1, i));
    l.slotThumb[i] = RectOf(Nth(SettingId::SaveThumbPut1, i));
    l.newMark[i] = PointOf(Nth(SettingId::SaveNewDataMarkPut1, i));
  }
  l.newMarkTip = RectOf(SettingId::SaveNewDataTip);
  l.checkCaption = RectOf(SettingId::SaveCheckDataPut);
  l.checkThumb = PointOf(SettingId::SaveCheckThumbPut);
  l.checkSave = BlitOf(SettingId::SaveCheckSaveState);
  l.checkLoad = BlitOf(SettingId::SaveCheckLoadState);
  l.checkDelete = BlitOf(SettingId::SaveCheckDelState);
  g_layout = l;
}

const ScreenLayout& Layout() { return g_layout; }

// ---- Planes ---------------------------------------------------------------------

int WindowWidth() { return GraphicsSettings().windowWidth; }
int WindowHeight() { return GraphicsSettings().windowHeight; }

// A plane that could not be created is still stored, which keeps the indices stable, but it is not
// counted. Callers learn of the failure through Valid().
WorkPlanes::WorkPlanes(int count) {
  planes_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Plane p = CreatePlane(WindowWidth(), WindowHeight());
    if (p.ValidFlg) g_planesAlive.fetch_add(1);
    planes_.push_back(p);
  }
}

WorkPlanes::~WorkPlanes() {
  for (Plane& p : planes_) {
    // The flag is tested before ReleasePlane gets the plane, so that the count drops for exactly
    // the planes that raised it.
    if (p.ValidFlg) g_planesAlive.fetch_sub(1);
    ReleasePlane(p);
  }
}

// An empty set counts as valid, because all_of is true for no elements; a nested OpenSystemScreen
// builds such a set.
bool WorkPlanes::Valid() const {
  return std::all_of(planes_.begin(), planes_.end(), [](const Plane& p) { return p.ValidFlg != 0; });
}

int ScreenPlanesAlive() { return g_planesAlive.load(); }

bool ScreensHaveDisplay() {
  const Plane* screen = PlaneByNumber(0);
  return screen != nullptr && screen->ColorBits != nullptr && !GraphicsStopped();
}

void CopyWhole(Plane to, const Plane& from) {
  if (to.ColorBits == nullptr || from.ColorBits == nullptr) return;
  // A picture loaded into a plane may be smaller than the window: the copy
  // takes what it has, the rest keeps what it was.
  CopyPlaneRect(to, 0, 0, WindowWidth(), WindowHeight(), from, 0, 0, kCopyNoMask);
  // The mask is copied as one block, so both masks must have the same width and height; with
  // different sizes the rows would not line up. When the test fails, the target keeps its old mask
  // although its colours may have changed.
  if (to.MaskBits != nullptr && from.MaskBits != nullptr && from.MaskFlg == kMaskOn &&
      from.MaskHeader.biWidth == to.MaskHeader.biWidth && from.MaskHeader.biHeight == to.MaskHeader.biHeight) {
    ScopedSection lock(Locks().layer);
    std::memcpy(to.MaskBits, from.MaskBits,
                static_cast<std::size_t>(to.MaskHeader.biWidth) * static_cast<std::size_t>(to.MaskHeader.biHeight));
  }
}

bool LoadScreenImage(const char* name, Plane* plane) { return LoadCGInto(name, plane); }

// Puts the mask's top left corner at (x, y) of dst and copies the look wherever a code matches.
// With the mask at (100, 50), its pixel (3, 2) writes dst (103, 52); the look is read at (3, 2)
// when lookAtOrigin is set, otherwise at (103, 52). Pixels falling outside dst or the look are
// skipped.
void CopyWhereCode(Plane dst, int x, int y, const Plane& look, const Plane& codes, int code, bool lookAtOrigin) {
  if (dst.ColorBits == nullptr || look.ColorBits == nullptr || codes.MaskBits == nullptr ||
      codes.MaskFlg != kMaskOn) {
    return;
  }
  const int w = codes.MaskHeader.biWidth, h = codes.MaskHeader.biHeight;
  ScopedSection lock(Locks().layer);
  for (int j = 0; j < h; ++j) {
    const int dy = y + j;
    if (dy < 0 || dy >= dst.LogicalHeight()) continue;
    const int ly = lookAtOrigin ? j : dy;
    if (ly < 0 || ly >= look.LogicalHeight()) continue;
    const std::uint8_t* m = codes.MaskAt(0, j);
    for (int i = 0; i < w; ++i) {
      const int c = m[i];
      // Code 0 is background and is never copied, even when 0 is asked for; a negative code
      // selects every control at once.
      if (c == 0 || (code >= 0 && c != code)) continue;
      const int dx = x + i;
      const int lx = lookAtOrigin ? i : dx;
      if (dx < 0 || dx >= dst.LogicalWidth() || lx < 0 || lx >= look.LogicalWidth()) continue;
      std::memcpy(dst.PixelAt(dx, dy), look.PixelAt(lx, ly), 3);
    }
  }
}

int CodeUnderPointer(const Plane& codes, int x, int y) {
  if (codes.MaskBits == nullptr || codes.MaskFlg != kMaskOn) return 0;
  const InputState& in = Input();
  return GetMaskUnderCursor(codes.MaskBits, in.cursorPos.x.load(), in.cursorPos.y.load(), x, y,
                            codes.MaskHeader.biWidth, codes.MaskHeader.biHeight);
}

// Tests a position recorded earlier, so a press is judged by where it landed and not by where the
// pointer has moved since.
int CodeAt(const Plane& codes, int x, int y, InputPos at) {
  if (codes.MaskBits == nullptr || codes.MaskFlg != kMaskOn) return 0;
  return GetMaskUnderCursor(codes.MaskBits, at.x, at.y, x, y, codes.MaskHeader.biWidth, codes.MaskHeader.biHeight);
}

// ---- Sounds, waits, stop requests --------------------------------------------------

namespace {
// Starting a sound waits for the library (a few milliseconds around each
// call) and decodes it: the screens hand their hover and click sounds to a
// player thread of their own, so that a click is answered at once. A newer
// sound for a channel replaces one that has not started yet, as it would
// replace it on the channel anyway.
class SystemSoundPlayer {
 public:
  ~SystemSoundPlayer() { Stop(); }

  void Play(const char* name, int channel) {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      Pending& p = pending_[channel == kVoiceChannel ? 1 : 0];
      // Only the pointer is kept, so the name must outlive the playing; the callers here pass
      // string literals.
      p.name = name;
      p.channel = channel;
      p.waiting = true;
      // The thread starts with the first sound, and the mutex held here keeps two callers from
      // both starting one.
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_one();
    // Joined after the mutex is released: Run needs that mutex to wake and see stopped_, so
    // joining while holding it would deadlock. A second Stop finds nothing to join.
    if (thread_.joinable()) thread_.join();
  }

  void Restart() {
    std::lock_guard lock(mutex_);
    // Only lifts the refusal in Play; the next sound starts a new thread, as Stop has joined the
    // old one.
    stopped_ = false;
  }

 private:
  struct Pending {
    const char* name = nullptr;
    int channel = kSystemSoundChannel;
    bool waiting = false;
  };

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopped_ || pending_[0].waiting || pending_[1].waiting; });
      if (stopped_) return;
      for (Pending& p : pending_) {
        if (!p.waiting) continue;
        const Pending now = p;
        // Cleared before unlocking, so a sound queued while PlaySound runs sets the flag again and
        // is found by the next wait instead of being lost.
        p.waiting = false;
        lock.unlock();
        // The system sound group sets the volume even when the sound goes out on the voice
        // channel.
        PlaySound(now.name, kSoundPlayOnce, now.channel, 0, 0, ChannelGroupVolume(kSystemSoundChannel));
        lock.lock();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  Pending pending_[2];  // channel 7, and channel 6 (the confirmation screen's)
  bool stopped_ = false;
  std::thread thread_;
};

SystemSoundPlayer& SoundPlayer() {
  static SystemSoundPlayer player;
  return player;
}

void PlaySystemSound(const char* name, int channel) {
  if (!SoundOutputOn()) return;
  SoundPlayer().Play(name, channel);
}
}  // namespace

void StopSystemSounds() { SoundPlayer().Stop(); }
void StartSystemSounds() { SoundPlayer().Restart(); }

void PlayHoverSound(int channel) { PlaySystemSound("SYS_OV", channel); }
void PlayClickSound(int channel) { PlaySystemSound("SYS_OK", channel); }

void SetScreenThread(int thread) { t_screenThread = (thread >= 0 && thread < kScriptThreads) ? thread : 0; }
int ScreenThread() { return t_screenThread; }
bool ScreenSleep(std::uint32_t ms) { return ScriptSleep(t_screenThread, ms); }
// A sleep of zero length serves as the test: ScriptSleep returns false once the engine is
// stopping, which is also how ScreenSleep tells its caller to give up.
bool ScreenStopping() { return !ScriptSleep(t_screenThread, 0); }

void OpenConfigWindowAndWait() {
  // A copy: the window's wait may outlast the thread's copy of the hooks.
  const auto open = InstalledHooks().configWindow;
  if (open) open([](int ms) { return ScreenSleep(static_cast<std::uint32_t>(ms)); });
}

bool TakeClick(InputPos* pos) { return TakePressLatch(kAnySlot, 1, pos) != 0; }
bool TakeRightButton() { return TakeRightLatch(1, nullptr) != 0; }
void ForgetClicks() { DropPendingClicks(); }

void PresentScreenPlane() { PresentScreen(); }

// ---- Hooks and the observer --------------------------------------------------------

void SetScreenHooks(const ScreenHooks& hooks) {
  std::lock_guard lock(g_hookMutex);
  g_hooks = hooks;
}

// The reference points at the calling thread's own copy, which its next call here overwrites. Copy
// out a hook that may run for long or call back into the screens.
const ScreenHooks& InstalledHooks() {
  // The screens run on one thread at a time; a copy per call keeps a hook
  // being replaced from vanishing under its caller.
  static thread_local ScreenHooks copy;
  std::lock_guard lock(g_hookMutex);
  copy = g_hooks;
  return copy;
}

// Scopes nest by remembering the kind they replaced: if kConfirm opens over kSave, its end puts
// kSave back. They must therefore end in the reverse order of their start.
ActiveScreenScope::ActiveScreenScope(ScreenKind kind) : previous_(g_active.exchange(kind)) {}
ActiveScreenScope::~ActiveScreenScope() { g_active.store(previous_); }

void NoteScreenWait() {
  // The tick is stored before the count goes up, so an observer that sees a new count also finds a
  // tick at least that recent.
  g_lastWaitTick.store(TickCount());
  g_waitPolls.fetch_add(1);
}

namespace {
std::mutex g_timingMutex;
ScreenTimingProbe g_timing;
}  // namespace

void SetScreenTimingProbe(ScreenTimingProbe probe) {
  std::lock_guard lock(g_timingMutex);
  g_timing = std::move(probe);
}

void NoteScreenShown(ScreenKind kind) {
  ScreenTimingProbe probe;
  {
    std::lock_guard lock(g_timingMutex);
    probe = g_timing;
  }
  // Called on a copy after the lock is released, so a slow probe does not block
  // SetScreenTimingProbe and may even call it. The time reported runs from the last recorded
  // press.
  if (probe) probe(ScreenKindName(kind), TicksSince(Input().pressTick.load(), TickCount()));
}

ScreenKind ActiveScreen() { return g_active.load(); }
std::uint64_t ScreenWaitPolls() { return g_waitPolls.load(); }
std::uint32_t LastScreenWaitTick() { return g_lastWaitTick.load(); }

const char* ScreenKindName(ScreenKind kind) {
  switch (kind) {
    case ScreenKind::kNone: return "none";
    case ScreenKind::kMenu: return "menu";
    case ScreenKind::kSave: return "save";
    case ScreenKind::kLoad: return "load";
    case ScreenKind::kConfirm: return "confirm";
    case ScreenKind::kHistory: return "history";
    case ScreenKind::kChoice: return "choice";
    case ScreenKind::kCgGallery: return "cg";
    case ScreenKind::kCgViewer: return "cgview";
    case ScreenKind::kSceneGallery: return "scenes";
    case ScreenKind::kMusicRoom: return "music";
    case ScreenKind::kTitleExtra: return "extra";
  }
  return "none";
}

int FunctionKeyCode(int fkey) {
  // Indexed by key number less one: key 3 gives 100 and key 12 gives 230, while 0 or 13 gives 0,
  // meaning no code.
  static constexpr int kCodes[kFunctionKeys] = {170, 160, 100, 110, 130, 120, 180, 70, 60, 240, 220, 230};
  return fkey >= 1 && fkey <= kFunctionKeys ? kCodes[fkey - 1] : 0;
}

}  // namespace orvik
