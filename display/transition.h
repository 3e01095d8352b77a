// Screen transitions: ShowFrame animates from the picture on the screen to
// the newly composed frame with one of seventeen kinds; RunPlaneTransition
// does the same between planes named by a script; the calibration runs
// measure the per-machine step times kept in the user settings.
//
// Every kind is drawn step by step by RenderTransitionStep, which can render
// any single step from (old picture, new picture, step) alone; ShowFrame runs
// the same drawing against the clock. Transitions run on the caller's thread
// (a script thread or a system screen) and take the layer lock per drawing
// step; the random kinds take their seed from one place (SetTransitionSeed).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "state/config.h"
#include "graphics/graphics.h"

namespace orvik {

// The kinds of ShowFrame. The re-rendered kinds compose the frame again at
// every step (a scene that moves during the change); the static ones blend
// two fixed pictures.
enum TransitionKind : int {
  kTransitionCut = 0,
  kTransitionCrossFade = 1,          // re-rendered
  kTransitionRuleWipe = 2,           // re-rendered, through a rule image
  kTransitionMosaicFade = 3,
  kTransitionDither = 4,             // ordered 4 x 4 dither
  kTransitionDissolve = 5,           // random cells
  kTransitionWhiteFlash = 6,
  kTransitionBlackFlash = 7,
  kTransitionVerticalBlinds = 8,
  kTransitionHorizontalBlinds = 9,
  kTransitionVerticalCurtain = 10,
  kTransitionHorizontalCurtain = 11,
  kTransitionHorizontalScroll = 12,  // continuous, by elapsed time
  kTransitionVerticalScroll = 13,    // continuous, by elapsed time
  kTransitionStaticCrossFade = 14,
  kTransitionStaticRuleWipe = 15,
  kTransitionStampTiles = 16,
};
inline constexpr int kTransitionKinds = 17;  // 0..16

// The step times in the calibration dialog's order (kStepTimeOffsets gives
// where each is stored).
enum StepTimeIndex {
  kFadeTime, kWipeTime, kDitherTime, kBlind1Time, kBlind2Time, kCurtain1Time, kCurtain2Time,
  kScroll1Time, kScroll2Time, kMozaicTime, kFlashTime,
};
// The stored value, 0 read as 1.
int StepTime(int index);

// The kind actually run for `kind` at EffectSpeedFlg `speed` (0 instant,
// 1 shortened, 2 normal): 0 cuts everything, 1 keeps kind 0, makes 1 and 2
// the cross-fade and every other number the dissolve; 2 keeps 0..16 and cuts
// anything else.
int MapTransitionKind(int kind, int speed);

// Step counts from a duration and a step time (ms): duration / stepTime,
// clamped to 1..255.
int StepsFromTime(double duration, double stepTime);

// What one transition draws from.
struct TransitionPictures {
  Plane old;     // the picture on the screen before (A)
  Plane next;    // the new frame (B)
  Plane image;   // rule image (kinds 2, 15) or stamp image (16)
  Plane work;    // scratch of window size (mosaic fade)
};

// Everything that fixes the drawing of one run of a kind.
struct TransitionPlan {
  int kind = 0;
  int direction = 0;  // 1 selects the reverse variant
  int steps = 1;      // kinds 1, 2, 6, 7, 14, 15: from the step times
  int width = 640, height = 480;
  std::vector<int> order;   // kinds 5 and 16: the random order of offsets or tiles
  std::vector<int> levels;  // kinds 6 and 7: the brightness of each step
};

// Builds the plan (orders from `seed`, flash levels from the steps).
TransitionPlan PlanTransition(int kind, int direction, int steps, int width, int height, std::uint32_t seed);
// Number of drawn steps of the plan. Kinds 12 and 13 are continuous: their
// "steps" are offsets 0..width (12) or 0..height (13) in pixels.
int TransitionStepTotal(const TransitionPlan& plan);
// Whether a step adds to the previous one (true) or draws the whole picture.
bool TransitionStepIsDelta(int kind);
// Draws step `step` of the plan into `out`: the whole picture for whole-
// picture kinds, the change since the previous step for the others.
int DrawTransitionStep(const TransitionPlan& plan, const TransitionPictures& p, int step, Plane out);
// The picture of step `step` on its own: `out` gets the old picture and then
// every step up to this one (what the screen shows after that step).
int RenderTransitionStep(const TransitionPlan& plan, const TransitionPictures& p, int step, Plane out);

// RuleStep: for every pixel r = the rule's first byte (reverse: 255 - r),
// d = r - h; d >= 64 keeps old, d <= 0 takes new, otherwise a blend with a
// soft edge 64 levels wide. Covers the window area.
int RuleStep(Plane screen, Plane old, Plane next, Plane rule, int h);
int RuleStepReverse(Plane screen, Plane old, Plane next, Plane rule, int h);

// n values 0..n-1 in the order the run-time generator seeded with `seed`
// draws them (each new draw modulo n that is not yet used).
std::vector<int> RandomPermutation(std::uint32_t seed, int n);

// The seed of the random kinds: the current time unless a test fixed one.
void SetTransitionSeed(std::function<std::uint32_t()> source);
std::uint32_t TransitionSeed();

// --- Running transitions -----------------------------------------------------------

// Draws the message window's buttons into the new picture (text subsystem).
void SetTransitionButtonHook(FrameHook hook);
// True while a transition runs (the system thread then does not compose).
bool TransitionRunning();

// Shows the pending frame with transition `kind` lasting about `duration`
// ms. `image` names the rule or stamp image; `update` first makes the
// pending layers live. The new picture is always shown at the end, also when
// skipped. Returns 1, or 0 when the engine is stopping.
int ShowFrame(int kind, const char* image, int duration, int direction, int update);

// Shows `next` (a window-sized picture a system screen composed) with
// transition `kind` over about `duration` ms, from the picture on the
// screen; no layers are composed. The rule kinds (2, 15, 16) cut. Skipping
// shows the picture at once. Returns 1, or 0 when the engine is stopping.
// `firstShown`, when given, runs as soon as the first step is on its way to
// the screen (how quickly a screen answers a click is measured there).
int ShowPicture(int kind, const Plane& next, int duration, const std::function<void()>& firstShown = nullptr);

// Type 0 cut, 1 cross-fade, 2 rule wipe from plane `oldPlane` to `newPlane`
// into `dstPlane` through rule plane `rulePlane`; `reverse` selects the reverse
// wipe. Holds :AutoIntLayer at 1 while it runs. Returns 1, 0 when stopping,
// or 0 for plane numbers outside the table (nothing drawn).
int RunPlaneTransition(int type, int dstPlane, int oldPlane, int newPlane, int rulePlane, int duration, int reverse);

// Measures every step time (CalibrateAll) or one (CalibrateOne, index as
// StepTimeIndex) and stores it in the user settings. Return 1, 0 when stopping.
// CalibrateAll first gathers the machine information and the operating-system
// text into the global record (SurveyMachine, state/diag.h).
int CalibrateAll();
int CalibrateOne(int index);
// The manual calibration's preparation ("initialise before measuring"):
// gathers the machine information as CalibrateAll does and measures nothing.
// Returns 1.
int CalibratePrepare();
// Told, on the measuring thread, each time a step time has been measured:
// how many of how many. Null removes it.
void SetCalibrationProgress(std::function<void(int done, int total)> progress);

}  // namespace orvik
