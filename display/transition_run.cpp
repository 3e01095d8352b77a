// Running transitions against the clock: ShowFrame, RunPlaneTransition and
// the calibration runs.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "display/display.h"
#include "display/transition.h"
#include "core/locks.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "state/state.h"

namespace orvik {
namespace {

// A count and not a flag, so that when runs overlap, the end of one does not hide another.
std::atomic<int> g_running{0};
// Guards both g_buttonHook and g_seedSource.
std::mutex g_hookMutex;
FrameHook g_buttonHook;
std::function<std::uint32_t()> g_seedSource;

bool Stopping() { return EngineStopRequested() || GraphicsStopped(); }

// The wait of one step: until stepMs have passed since `start`. False when
// the transition must stop: the engine stops, the skip key is held, or a
// left click is pending with click skip on.
bool WaitStep(std::uint32_t start, int stepMs) {
  for (;;) {
    // The reasons to stop are tested before the time, so a late step that has no wait left still
    // notices a skip or a stop.
    if (Stopping()) return false;
    if (SkipKeyHeld()) return false;
    if (LiveGlobal().settings.clickSkipsEffects != 0 && LeftClickPending()) return false;
    // The unsigned difference stays right when the tick counter wraps round. The comparison is
    // strict, so even a step time of 0 waits for the tick to move on.
    if (static_cast<std::int32_t>(TickCount() - start) > stepMs) return true;
    SleepMs(1);
  }
}

// Owns three planes and releases them when it goes out of scope, so it has to outlive the
// TransitionPictures built from them. Creation can fail; callers test Valid() before drawing.
struct Scratch {
  Plane a, b, c;
  explicit Scratch(int w, int h) : a(CreatePlane(w, h)), b(CreatePlane(w, h)), c(CreatePlane(w, h)) {}
  ~Scratch() {
    ReleasePlane(a);
    ReleasePlane(b);
    ReleasePlane(c);
  }
  bool Valid() const { return a.ValidFlg && b.ValidFlg && c.ValidFlg; }
};

// Counts a run for as long as the object lives, so early returns end it as well.
struct RunningMark {
  RunningMark() { g_running.fetch_add(1); }
  ~RunningMark() { g_running.fetch_sub(1); }
};

void DrawButtons(Plane& target) {
  FrameHook hook;
  {
    std::lock_guard lock(g_hookMutex);
    // Copied out so that the hook runs without the mutex. It may then take its time, or set a new
    // hook, without blocking on a mutex that cannot be locked twice.
    hook = g_buttonHook;
  }
  if (hook) hook(target);
}

// Steps of a step-time kind, and each step's time.
struct Timing {
  int steps;
  int stepMs;
};

// Divides the duration by the time one step costs, then spreads it over the steps found. With 1000
// ms, a stored fade time of 20 and a t0 of 5, a step costs 25 ms, giving 40 steps of 25 ms. When
// the limit of 255 steps applies, the steps get longer instead.
Timing TimingFor(int kind, int duration, int t0) {
  duration = std::max(duration, 0);
  double per = 1;
  switch (kind) {
    // Kinds 1 and 2 compose the layers again before each step, so the measured cost of that, t0,
    // is added.
    case kTransitionCrossFade: per = StepTime(kFadeTime) + t0; break;
    case kTransitionRuleWipe: per = 1.5 * StepTime(kWipeTime) + t0; break;
    case kTransitionStaticCrossFade: per = 1.5 * StepTime(kFadeTime); break;
    case kTransitionStaticRuleWipe: per = 1.5 * StepTime(kWipeTime); break;
    case kTransitionWhiteFlash:
    case kTransitionBlackFlash: per = StepTime(kFlashTime); break;
    default: break;
  }
  const int steps = StepsFromTime(duration, per);
  return {steps, duration / steps};
}

// Fixed step times of the other kinds: the duration divided as each states.
int FixedStepMs(int kind, int duration) {
  // The divisor need not equal the number of steps. A dissolve of 800 ms has 24 steps of 25 ms,
  // about 600 ms. A duration below the divisor gives 0, and the steps then run as fast as WaitStep
  // allows.
  switch (kind) {
    case kTransitionMosaicFade: return duration / 16;
    case kTransitionDither: return duration / 16;
    case kTransitionDissolve: return duration / 32;
    case kTransitionVerticalBlinds: return duration / 50;
    case kTransitionHorizontalBlinds: return duration / 60;
    case kTransitionVerticalCurtain:
    case kTransitionHorizontalCurtain: return duration / 20;
    case kTransitionStampTiles: return duration / 72;
    default: return 0;
  }
}

void PresentWhole(const Plane& plane, bool sync) {
  const auto& s = GraphicsSettings();
  if (sync) {
    PresentRect(0, 0, s.windowWidth, s.windowHeight, plane, 0, 0);
  } else {
    PresentRectNoSync(0, 0, s.windowWidth, s.windowHeight, plane, 0, 0);
  }
}

// Presents only what a blinds or curtain step changed.
void PresentChangedStrips(const TransitionPlan& plan, int step, const Plane& screen) {
  const auto& s = GraphicsSettings();
  if (plan.kind == kTransitionVerticalCurtain || plan.kind == kTransitionHorizontalCurtain) {
    // Every twentieth line changed: one present of the whole is cheaper than
    // dozens of one-pixel strips.
    PresentWhole(screen, false);
    return;
  }
  const int span = plan.kind == kTransitionVerticalBlinds ? s.windowWidth : s.windowHeight;
  const int slats = span / 20;
  for (int i = 0; i < slats && i <= step; ++i) {
    const int opening = step - i + 1;
    if (opening > 10) continue;
    // The two-pixel strip that was just opened. At step 12, slat 5 has opening 8, which gives 114
    // in direction 0, or 524 in direction 1 with 32 slats.
    const int a = plan.direction == 0 ? 20 * i + 2 * (opening - 1) : 20 * (slats - 1 - i) + 20 - 2 * opening;
    if (plan.kind == kTransitionVerticalBlinds) {
      PresentRectNoSync(a, 0, 2, s.windowHeight, screen, a, 0);
    } else {
      PresentRectNoSync(0, a, s.windowWidth, 2, screen, 0, a);
    }
  }
}

// Runs the steps of a plan on the screen plane. `rerender` re-composes the
// new picture before each step (kinds 1 and 2).
void RunSteps(const TransitionPlan& plan, TransitionPictures& pics, int stepMs, bool rerender,
              const std::function<void()>& firstShown = nullptr) {
  Plane screen = ScreenPlane();
  const int total = TransitionStepTotal(plan);
  if (plan.kind == kTransitionHorizontalScroll || plan.kind == kTransitionVerticalScroll) {
    const int span = plan.kind == kTransitionHorizontalScroll ? plan.width : plan.height;
    // For the scrolls stepMs carries the whole duration. At least 1, because it is a divisor
    // below.
    const int duration = std::max(stepMs, 1);
    const std::uint32_t start = TickCount();
    bool announced = false;
    for (;;) {
      const std::uint32_t elapsed = TickCount() - start;
      if (static_cast<int>(elapsed) >= duration) break;
      // The position follows the clock, so a slow machine leaves positions out instead of taking
      // longer: 250 ms into 1000 with a span of 640 gives 160. The product is formed in 64 bits
      // because it can exceed an int.
      const int o = static_cast<int>(static_cast<std::int64_t>(elapsed) * span / duration);
      DrawTransitionStep(plan, pics, std::min(o, total - 1), screen);
      PresentWhole(screen, true);
      // Runs after the present, so the first step is already on show when the callback is told.
      if (firstShown && !announced) firstShown();
      announced = true;
      // A wait of 0 from now lets one tick pass and tests for a skip or a stop.
      if (!WaitStep(TickCount(), 0)) break;
    }
    return;
  }
  for (int step = 0; step < total; ++step) {
    const std::uint32_t start = TickCount();
    // Keeps the layers moving during the transition, since the new picture is composed afresh for
    // each step.
    if (rerender) RenderLayers(pics.next, 0);
    DrawTransitionStep(plan, pics, step, screen);
    // Relies on the two blinds and the two curtains having consecutive kind numbers.
    if (plan.kind >= kTransitionVerticalBlinds && plan.kind <= kTransitionHorizontalCurtain) {
      PresentChangedStrips(plan, step, screen);
    } else {
      PresentWhole(screen, !(plan.kind == kTransitionRuleWipe || plan.kind == kTransitionStaticRuleWipe));
    }
    if (step == 0 && firstShown) firstShown();
    // Measured from before the drawing, so the time spent composing and presenting counts towards
    // the step.
    if (!WaitStep(start, stepMs)) return;
  }
}

}  // namespace

// The stored milliseconds per step, as written by MeasureOne. A bad index or a value of 0 or less
// gives 1, so TimingFor does not divide by zero.
int StepTime(int index) {
  if (index < 0 || index >= kStepTimeCount) return 1;
  const int v = UserSettingAt(LiveGlobal().settings, kStepTimeOffsets[index]);
  return v <= 0 ? 1 : v;
}

void SetTransitionSeed(std::function<std::uint32_t()> source) {
  std::lock_guard lock(g_hookMutex);
  g_seedSource = std::move(source);
}

std::uint32_t TransitionSeed() {
  std::lock_guard lock(g_hookMutex);
  // The source is called while g_hookMutex is held, so it must not call the two setters here,
  // which lock the same mutex.
  return g_seedSource ? g_seedSource() : TickCount();
}

void SetTransitionButtonHook(FrameHook hook) {
  std::lock_guard lock(g_hookMutex);
  g_buttonHook = std::move(hook);
}

bool TransitionRunning() { return g_running.load() != 0; }

// Brings the frame plane to the screen through a transition. It works on copies of the old and new
// picture and ends by putting the finished picture on the screen, however the steps ended. Returns
// 0 when the engine or the graphics are stopping and 1 otherwise, also after a skip.
int ShowFrame(int kind, const char* image, int duration, int direction, int update) {
  // Without the plane table (no display) there is nothing to show.
  if (!PlaneByNumber(0) || !PlaneByNumber(1)) return EngineStopRequested() ? 0 : 1;
  NoteSceneStarting();
  RunningMark mark;
  const auto& s = GraphicsSettings();
  const int W = s.windowWidth, H = s.windowHeight;
  { SystemSection wait; }  // waits out a holder of the shared state, at most its bound
  // A pending click ends the steps when click skip is on, so clicks made before the transition are
  // dropped. This is done again after the layers are composed, which may take a while.
  DropPendingClicks();
  Plane frame = FramePlane();
  Plane screen = ScreenPlane();

  // Skipping shows the frame plane at once, without scratch planes or steps.
  if (GetLiveFlag(LiveFlag::kSuperSkip) || GetLiveFlag(LiveFlag::kSkip) || SkipKeyHeld()) {
    if (update) RenderLayers(frame, 1);
    CopyPlaneRect(screen, 0, 0, W, H, frame, 0, 0, kCopyNoMask);
    PresentWhole(screen, true);
    SleepMs(1);
    return Stopping() ? 0 : 1;
  }

  Scratch scratch(W, H);
  if (update) RenderLayers(frame, 1);
  DropPendingClicks();
  const int mapped = MapTransitionKind(kind, LiveGlobal().settings.effectSpeed);
  if (!scratch.Valid() || mapped == 0) {
    // The cut (also when no scratch planes could be had: the change is shown at once).
    RenderLayers(frame, 0);
    CopyPlaneRect(screen, 0, 0, W, H, frame, 0, 0, kCopyNoMask);
    DrawButtons(screen);
    PresentWhole(screen, true);
  } else {
    // scratch.c serves as both image and work. That holds because no kind uses both: the rule
    // kinds and the stamps read the image, and the mosaic draws in the work plane.
    TransitionPictures pics{scratch.a, scratch.b, scratch.c, scratch.c};
    // The steps overwrite the screen plane, so the old picture is kept apart from it.
    CopyPlaneRect(pics.old, 0, 0, W, H, screen, 0, 0, kCopyNoMask);
    CopyPlaneRect(pics.next, 0, 0, W, H, frame, 0, 0, kCopyNoMask);
    // Drawn into the copy, so the buttons come in with the new picture while the frame plane stays
    // without them.
    DrawButtons(pics.next);
    if ((mapped == 2 || mapped == 15 || mapped == 16) && image && *image) {
      pics.image = LoadCG(image, scratch.c);
    }
    int t0 = 0;
    if (mapped == 1 || mapped == 2) {
      // Times one round of composing and presenting for TimingFor. The screen plane still holds
      // the old picture, so nothing visible changes.
      const std::uint32_t before = TickCount();
      RenderLayers(pics.next, 0);
      DrawButtons(pics.next);
      PresentWhole(screen, false);
      t0 = static_cast<int>(TickCount() - before);
    }
    int stepMs;
    int steps = 1;
    if (mapped == 1 || mapped == 2 || mapped == 6 || mapped == 7 || mapped == 14 || mapped == 15) {
      const Timing t = TimingFor(mapped, duration, t0);
      steps = t.steps;
      stepMs = t.stepMs;
    } else if (mapped == 12 || mapped == 13) {
      // The whole duration, which RunSteps turns into positions by the clock.
      stepMs = duration;
    } else {
      stepMs = FixedStepMs(mapped, duration);
    }
    const TransitionPlan plan = PlanTransition(mapped, direction, steps, W, H, TransitionSeed());
    RunSteps(plan, pics, stepMs, mapped == 1 || mapped == 2);
    // E1: the new picture, whatever stopped the steps.
    if (mapped == 1 || mapped == 2) {
      // Kinds 1 and 2 composed their layers during the run, so the final picture is composed anew;
      // the frame plane may be behind by now.
      RenderLayers(screen, 0);
    } else {
      CopyPlaneRect(screen, 0, 0, W, H, frame, 0, 0, kCopyNoMask);
    }
  }
  // E2-E3.
  PresentWhole(screen, true);
  DropMouseInput();
  SleepMs(1);
  return Stopping() ? 0 : 1;
}

// Shows a given picture without composing layers or touching the frame plane. Kinds 2, 15 and 16
// need an image and cut here. That test comes after the mapping, so at effect speed 1 a rule wipe
// has already become a cross fade and does run.
int ShowPicture(int kind, const Plane& next, int duration, const std::function<void()>& firstShown) {
  if (!PlaneByNumber(0)) return EngineStopRequested() ? 0 : 1;
  RunningMark mark;
  const auto& s = GraphicsSettings();
  const int W = s.windowWidth, H = s.windowHeight;
  Plane screen = ScreenPlane();
  DropPendingClicks();
  const int mapped = MapTransitionKind(kind, LiveGlobal().settings.effectSpeed);
  Scratch scratch(W, H);
  // Unlike ShowFrame, this does not look at kSkip.
  const bool skipping = GetLiveFlag(LiveFlag::kSuperSkip) || SkipKeyHeld();
  if (!skipping && scratch.Valid() && mapped != 0 && mapped != 2 && mapped != 15 && mapped != 16) {
    TransitionPictures pics{scratch.a, scratch.b, scratch.c, scratch.c};
    CopyPlaneRect(pics.old, 0, 0, W, H, screen, 0, 0, kCopyNoMask);
    CopyPlaneRect(pics.next, 0, 0, W, H, next, 0, 0, kCopyNoMask);
    int stepMs;
    int steps = 1;
    if (mapped == 1 || mapped == 6 || mapped == 7 || mapped == 14) {
      // No t0, because the picture is fixed and is not composed again between steps.
      const Timing t = TimingFor(mapped, duration, 0);
      steps = t.steps;
      stepMs = t.stepMs;
    } else if (mapped == 12 || mapped == 13) {
      stepMs = duration;
    } else {
      stepMs = FixedStepMs(mapped, duration);
    }
    const TransitionPlan plan = PlanTransition(mapped, 0, steps, W, H, TransitionSeed());
    RunSteps(plan, pics, stepMs, false, firstShown);
  } else {
    CopyPlaneRect(screen, 0, 0, W, H, next, 0, 0, kCopyNoMask);
    PresentWhole(screen, true);
    if (firstShown) firstShown();
  }
  // The picture itself, however the steps ended (the rule kinds need an
  // image this call does not have: they cut).
  CopyPlaneRect(screen, 0, 0, W, H, next, 0, 0, kCopyNoMask);
  PresentWhole(screen, true);
  DropPendingClicks();
  return Stopping() ? 0 : 1;
}

// Moves a numbered plane from one picture to another. Type 1 is the static cross fade and type 2
// the static rule wipe; any other type copies the new picture at once. A missing destination, old
// or new plane returns 0 before anything is changed, while a missing rule plane is allowed.
int RunPlaneTransition(int type, int dstPlane, int oldPlane, int newPlane, int rulePlane, int duration, int reverse) {
  Plane* dst = PlaneByNumber(dstPlane);
  Plane* a = PlaneByNumber(oldPlane);
  Plane* b = PlaneByNumber(newPlane);
  Plane* r = PlaneByNumber(rulePlane);
  if (!dst || !a || !b) return 0;
  RunningMark mark;
  StateImage& state = LiveState();
  const std::int32_t before = state.autoIntLayer;
  // Held at 1 during the run and put back below. The step loop therefore leaves with break and not
  // return, so that the old value is restored after a skip as well.
  state.autoIntLayer = 1;
  const auto& s = GraphicsSettings();
  const bool toScreen = dstPlane == 0;
  auto present = [&](bool sync) {
    // Plane 0 is the one that gets presented. Steps on another plane take the same time but are
    // not shown.
    if (toScreen) PresentWhole(*dst, sync);
  };
  if (type == 1 || type == 2) {
    const int kind = type == 1 ? 14 : 15;
    const Timing t = TimingFor(kind, duration, 0);
    // The seed is 0 because neither of these kinds uses a shuffled order.
    const TransitionPlan plan = PlanTransition(kind, reverse, t.steps, s.windowWidth, s.windowHeight, 0);
    TransitionPictures pics{*a, *b, r ? *r : Plane{}, Plane{}};
    const int total = TransitionStepTotal(plan);
    for (int step = 0; step < total; ++step) {
      const std::uint32_t start = TickCount();
      DrawTransitionStep(plan, pics, step, *dst);
      present(type == 1);
      if (!WaitStep(start, t.stepMs)) break;
    }
  }
  // Completes the change after a skip, and also because the cross fade's last step stops short of
  // full strength.
  CopyPlaneRect(*dst, 0, 0, s.windowWidth, s.windowHeight, *b, 0, 0, kCopyNoMask);
  present(true);
  DropMouseInput();
  state.autoIntLayer = before;
  SleepMs(1);
  return Stopping() ? 0 : 1;
}

// --- Calibration ----------------------------------------------------------------------

namespace {

// Runs `count` steps of a plan between two copies of the screen and returns
// the milliseconds they took (-1 when stopped).
int Measure(const TransitionPlan& plan, TransitionPictures& pics, int count) {
  Plane screen = ScreenPlane();
  const std::uint32_t start = TickCount();
  const int total = TransitionStepTotal(plan);
  for (int i = 0; i < count; ++i) {
    if (Stopping()) return -1;
    // Starts again when more steps are measured than the plan has: a cross fade planned with 32
    // steps has 31, so the last of 32 rounds draws step 0 again.
    DrawTransitionStep(plan, pics, i % std::max(total, 1), screen);
    PresentWhole(screen, false);
    SleepMs(1);
  }
  return static_cast<int>(TickCount() - start);
}

int MeasureOne(int index, TransitionPictures& pics, const char* ruleName) {
  const auto& s = GraphicsSettings();
  const int W = s.windowWidth, H = s.windowHeight;
  struct Recipe { int kind, steps, count, divisor; };
  // Kind, plan steps, measured steps and divisor of each stored value.
  static constexpr Recipe kRecipes[kStepTimeCount] = {
      {14, 32, 32, 40},   // FadeTime: 32 cross-fade steps
      {15, 32, 32, 40},   // WipeTime: 32 rule steps
      {5, 1, 24, 40},     // DitherTime: the 768-position dissolve
      {8, 1, 41, 41},     // Blind1Time
      {9, 1, 33, 33},     // Blind2Time
      {10, 1, 20, 20},    // Curtain1Time
      {11, 1, 20, 20},    // Curtain2Time
      {12, 1, 32, 32},    // Scroll1Time
      {13, 1, 32, 32},    // Scroll2Time
      {3, 1, 15, 17},     // MozaicTime: 15 mosaic steps
      {6, 64, 64, 32},    // FlashTime: 64 brightness steps
  };
  const Recipe& r = kRecipes[index];
  if (r.kind == kTransitionStaticRuleWipe) pics.image = LoadCG(ruleName, pics.work);
  TransitionPlan plan = PlanTransition(r.kind, 0, r.steps, W, H, TransitionSeed());
  if (r.kind == kTransitionWhiteFlash) {
    // Replaces the planned levels with 0, 4 and so on up to 252, which makes exactly the 64 steps
    // the recipe measures.
    plan.levels.clear();
    for (int level = 0; level < 256; level += 4) plan.levels.push_back(level);
  }
  const int elapsed = Measure(plan, pics, r.count);
  // A stopped measurement leaves the stored value as it was.
  if (elapsed < 0) return 0;
  // The added 1 keeps the stored time above zero on a fast machine. 640 ms with a divisor of 40 is
  // stored as 17.
  SetUserSettingAt(LiveGlobal().settings, kStepTimeOffsets[index], elapsed / r.divisor + 1);
  return 1;
}

std::mutex g_progressMutex;
std::function<void(int, int)> g_progress;

void ReportCalibrationProgress(int done, int total) {
  std::function<void(int, int)> progress;
  {
    std::lock_guard hold(g_progressMutex);
    // Copied out so that the callback runs without the mutex and may itself set a new one.
    progress = g_progress;
  }
  if (progress) progress(done, total);
}

// Measures the values first to last, both included, and ends at the first failure; values stored
// up to then remain. The screen and autoIntLayer are put back in either case.
int Calibrate(int first, int last, const char* ruleName) {
  if (!PlaneByNumber(0)) return 0;
  RunningMark mark;
  StateImage& state = LiveState();
  const std::int32_t before = state.autoIntLayer;
  state.autoIntLayer = 1;
  const auto& s = GraphicsSettings();
  Scratch scratch(s.windowWidth, s.windowHeight);
  int ok = scratch.Valid() ? 1 : 0;
  if (ok) {
    Plane screen = ScreenPlane();
    CopyPlaneRect(scratch.a, 0, 0, s.windowWidth, s.windowHeight, screen, 0, 0, kCopyNoMask);
    // Old and new picture are the same copy of the screen, since the cost of the steps is what
    // counts and not their look.
    CopyPlaneRect(scratch.b, 0, 0, s.windowWidth, s.windowHeight, screen, 0, 0, kCopyNoMask);
    TransitionPictures pics{scratch.a, scratch.b, Plane{}, scratch.c};
    for (int i = first; i <= last && ok; ++i) {
      ok = MeasureOne(i, pics, ruleName);
      if (ok) ReportCalibrationProgress(i - first + 1, last - first + 1);
      // A pause between two measurements, left out after the last. A stop during it ends the
      // calibration.
      if (i < last && !SleepUnlessStopped(200)) ok = 0;
    }
    CopyPlaneRect(screen, 0, 0, s.windowWidth, s.windowHeight, scratch.a, 0, 0, kCopyNoMask);
    PresentWhole(screen, false);
  }
  state.autoIntLayer = before;
  return ok;
}

}  // namespace

int CalibratePrepare() {
  SurveyMachine(LiveGlobal().machine, MachineSurvey::kCalibration);
  return 1;
}

// Surveys the machine first and then measures every stored step time, with "wipe1" as the rule
// image.
int CalibrateAll() {
  SurveyMachine(LiveGlobal().machine, MachineSurvey::kCalibration);
  return Calibrate(0, kStepTimeCount - 1, "wipe1");
}

void SetCalibrationProgress(std::function<void(int done, int total)> progress) {
  std::lock_guard hold(g_progressMutex);
  g_progress = std::move(progress);
}

// Measures a single value with "mini1" as the rule image. It does no survey of the machine;
// CalibratePrepare does that separately.
int CalibrateOne(int index) {
  if (index < 0 || index >= kStepTimeCount) return 0;
  return Calibrate(index, index, "mini1");
}

}  // namespace orvik
