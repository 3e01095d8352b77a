// Screen transitions: golden pictures of chosen steps of every kind, the
// kind mapping, step counts, the generator, and ShowFrame's skip rules.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "display/transition.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/png.h"
#include "state/state.h"
#include "tests/support/golden.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

// The size of all full pictures here. Three bytes a pixel make kW * kH * 3 = 230400 bytes for a
// whole comparison.
constexpr int kW = 320, kH = 240;

// Calls f for each pixel and channel and keeps the low byte of the result. The parameter is a
// plain function pointer, so only lambdas without captures can be passed.
void PaintPlane(const Plane& p, int (*f)(int x, int y, int c)) {
  for (int y = 0; y < p.LogicalHeight(); ++y)
    for (int x = 0; x < p.LogicalWidth(); ++x)
      for (int c = 0; c < 3; ++c) p.PixelAt(x, y)[c] = static_cast<std::uint8_t>(f(x, y, c));
}

// Copies row by row through PixelAt, so the image has its top row first however the plane stores
// its rows.
BgrImage ToImage(const Plane& p) {
  BgrImage img;
  img.width = p.LogicalWidth();
  img.height = p.LogicalHeight();
  img.pixels.resize(static_cast<std::size_t>(img.width) * img.height * 3);
  for (int y = 0; y < img.height; ++y)
    std::memcpy(&img.pixels[static_cast<std::size_t>(y) * img.width * 3], p.PixelAt(0, y),
                static_cast<std::size_t>(img.width) * 3);
  return img;
}

// Sets up the planes a transition step works with: the old and new pictures, a rule, a scratch
// plane, a stamp and the output. Old and new are made unlike each other, so a comparison can tell
// which of them a pixel came from.
class TransitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    // The zeroed globals would leave the effect speed at 0, at which each transition becomes a
    // cut.
    LiveGlobal().settings.effectSpeed = kEffectSpeedNormal;
    PlaneTableSettings s;
    s.windowWidth = kW;
    s.windowHeight = kH;
    s.maxPlane = 6;
    s.maxFlipPlane = 0;
    s.maxLayer = 4;
    s.maxChildLayer = 2;
    s.maxCharLayer = 2;
    // The graphics tables have to exist before planes are created, and TearDown() goes the
    // opposite way: first the planes, then the tables.
    ASSERT_EQ(InitGraphics(s), 1);
    old_ = CreatePlane(kW, kH);
    next_ = CreatePlane(kW, kH);
    rule_ = CreatePlane(kW, kH);
    out_ = CreatePlane(kW, kH);
    work_ = CreatePlane(kW, kH);
    stamp_ = CreatePlane(100, 80);
    // Old: a smooth two-way gradient. New: coloured checks with a stripe.
    PaintPlane(old_, [](int x, int y, int c) { return c == 0 ? x * 255 / (kW - 1) : c == 1 ? y * 255 / (kH - 1) : 64; });
    PaintPlane(next_, [](int x, int y, int c) {
      const bool check = ((x / 16) + (y / 16)) % 2 == 0;
      // The stripe is tested first and lies over the checks: at (0, 0) the sum is 0, so the pixel
      // is white, while at (10, 10) the sum is 20 and the check shows.
      if ((x + y) % 40 < 4) return 255;
      return check ? (c == 2 ? 220 : 30) : (c == 2 ? 30 : 200);
    });
    // Rule: a diagonal ramp.
    PaintPlane(rule_, [](int x, int y, int) { return (x * 255 / (kW - 1) + y * 255 / (kH - 1)) / 2; });
    // Stamp: an ellipse in its mask.
    stamp_.MaskFlg = kMaskOn;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        // Scales the distance from the centre so that the ellipse's edge is at 1. The centre gives
        // 0 and a mask of 255; (96, 40) gives 0.92 squared, about 0.85, and falls in the
        // half-covered rim; (0, 40) gives 1 and stays clear.
        const double dx = (x - 50) / 50.0, dy = (y - 40) / 40.0;
        const double d = dx * dx + dy * dy;
        *stamp_.MaskAt(x, y) = d >= 1 ? 0 : d > 0.8 ? 128 : 255;
      }
    pics_ = {old_, next_, rule_, work_};
  }
  void TearDown() override {
    // Goes through pointers so that the members themselves are released and not copies of them.
    for (Plane* p : {&old_, &next_, &rule_, &out_, &work_, &stamp_}) ReleasePlane(*p);
    // The seed is kept outside the fixture, so one set by a test would otherwise last into the
    // next.
    SetTransitionSeed(nullptr);
    TeardownGraphics();
  }

  Plane old_, next_, rule_, out_, work_, stamp_;
  TransitionPictures pics_;
};

// steps is the number asked for when planning, step the zero-based one to draw: the third of eight
// has step 2. The seed is non-zero only for the kinds tested with a random order, 5 and 16.
struct GoldenCase {
  const char* name;
  int kind, direction, steps, step;
  std::uint32_t seed;
};

// Compares with the stored picture; every channel value within 2.
void ExpectGolden(const char* name, const Plane& plane) {
  test::ExpectMatchesGolden(name, ToImage(plane), "tests/display/golden", "golden-failures", 2, 0);
}

TEST_F(TransitionTest, GoldenSteps) {
  const GoldenCase cases[] = {
      {"rule_wipe_low", 15, 0, 32, 12, 0},      {"rule_wipe_mid", 15, 0, 32, 24, 0},
      {"rule_wipe_high", 15, 0, 32, 36, 0},     {"rule_wipe_reverse_mid", 15, 1, 32, 24, 0},
      {"cross_fade_3_of_8", 14, 0, 8, 2, 0},    {"mosaic_fade_in", 3, 0, 1, 4, 0},
      {"mosaic_fade_out", 3, 0, 1, 10, 0},      {"dither_step5", 4, 0, 1, 5, 0},
      {"dissolve_seed_12345", 5, 0, 1, 9, 12345}, {"white_flash_up", 6, 1, 8, 3, 0},
      {"white_flash_down", 6, 0, 8, 2, 0},      {"black_flash_up", 7, 1, 8, 3, 0},
      {"black_flash_down", 7, 0, 8, 2, 0},      {"vertical_blinds", 8, 0, 1, 12, 0},
      {"vertical_blinds_reverse", 8, 1, 1, 12, 0}, {"horizontal_blinds", 9, 0, 1, 10, 0},
      {"vertical_curtain", 10, 0, 1, 7, 0},     {"horizontal_curtain_reverse", 11, 1, 1, 7, 0},
      {"horizontal_scroll", 12, 0, 1, 100, 0},  {"horizontal_scroll_reverse", 12, 1, 1, 100, 0},
      {"vertical_scroll", 13, 0, 1, 60, 0},     {"vertical_scroll_reverse", 13, 1, 1, 60, 0},
      {"stamp_tiles_seed_777", 16, 0, 1, 30, 777},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy each time, so that the stamp put in for kind 16 does not stay for other cases.
    TransitionPictures pics = pics_;
    if (c.kind == 16) pics.image = stamp_;
    const TransitionPlan plan = PlanTransition(c.kind, c.direction, c.steps, kW, kH, c.seed);
    // Draws one step without the ones before it, into an output that still holds the last case. A
    // step must therefore depend on its plan, its number and the pictures alone, or the goldens
    // would change with the order of the table.
    ASSERT_EQ(RenderTransitionStep(plan, pics, c.step, out_), 1);
    ExpectGolden(c.name, out_);
  }
}

TEST_F(TransitionTest, EveryKindEndsOnTheNewPictureOrBeforeIt) {
  // The last step of the cumulative kinds covers the whole picture; the
  // others come within one step of it (the end step then copies the frame).
  for (int kind : {4, 5, 10, 11}) {
    // Steps count from 0, so the last one is the total less 1.
    const TransitionPlan plan = PlanTransition(kind, 0, 1, kW, kH, 99);
    ASSERT_EQ(RenderTransitionStep(plan, pics_, TransitionStepTotal(plan) - 1, out_), 1);
    EXPECT_EQ(std::memcmp(out_.ColorBits, next_.ColorBits, kW * kH * 3), 0) << "kind " << kind;
  }
  // Blinds open every whole slat.
  const TransitionPlan blinds = PlanTransition(8, 0, 1, kW, kH, 0);
  RenderTransitionStep(blinds, pics_, TransitionStepTotal(blinds) - 1, out_);
  EXPECT_EQ(std::memcmp(out_.ColorBits, next_.ColorBits, kW * kH * 3), 0);
  // A rule wipe past its last threshold shows the new picture everywhere.
  const TransitionPlan wipe = PlanTransition(15, 0, 16, kW, kH, 0);
  RenderTransitionStep(wipe, pics_, TransitionStepTotal(wipe) - 1, out_);
  EXPECT_EQ(std::memcmp(out_.ColorBits, next_.ColorBits, kW * kH * 3), 0);
}

TEST_F(TransitionTest, RuleStepSoftEdge) {
  // One rule value, three thresholds: kept, blended, taken.
  PaintPlane(rule_, [](int, int, int) { return 100; });
  struct Case {
    int h;
    int expectOld;  // 1 old, 0 new, -1 between
  };
  // The thresholds stand around the rule value of 100: at 36, which is 64 below it, the old
  // picture is untouched; at 70 the two are mixed; from 100 on the new one is complete.
  for (const Case c : {Case{36, 1}, Case{70, -1}, Case{100, 0}, Case{120, 0}}) {
    RuleStep(out_, old_, next_, rule_, c.h);
    // At (10, 10) the old picture has 7, 10, 64 and the new one 30, 30, 220. They differ in each
    // channel, so the comparisons below cannot confuse them.
    const std::uint8_t* o = old_.PixelAt(10, 10);
    const std::uint8_t* n = next_.PixelAt(10, 10);
    const std::uint8_t* d = out_.PixelAt(10, 10);
    if (c.expectOld == 1) {
      EXPECT_EQ(std::memcmp(d, o, 3), 0) << c.h;
    }
    if (c.expectOld == 0) {
      EXPECT_EQ(std::memcmp(d, n, 3), 0) << c.h;
    }
    if (c.expectOld == -1) {
      for (int ch = 0; ch < 3; ++ch) {
        // The mix must lie between the two pictures; the 1 allows for rounding.
        EXPECT_GE(d[ch], std::min(o[ch], n[ch]) - 1) << c.h;
        EXPECT_LE(d[ch], std::max(o[ch], n[ch]) + 1) << c.h;
      }
    }
  }
  // Reverse: 255 - 100 = 155, so at a threshold where the forward wipe is
  // already blending the reverse one still keeps the old picture.
  RuleStep(out_, old_, next_, rule_, 80);
  EXPECT_NE(std::memcmp(out_.PixelAt(10, 10), old_.PixelAt(10, 10), 3), 0);
  // 155 - 80 = 75 is a wider gap than the 64 at which the forward wipe above still kept the old
  // picture.
  RuleStepReverse(out_, old_, next_, rule_, 80);
  EXPECT_EQ(std::memcmp(out_.PixelAt(10, 10), old_.PixelAt(10, 10), 3), 0);
}

TEST(TransitionRules, KindMappingByEffectSpeed) {
  struct Case {
    int kind, speed, mapped;
  };
  // Speed 0 turns each kind into a cut. Speed 1 keeps kinds 1 and 2 and replaces the higher ones
  // with 5, even 17. Speed 2 keeps the kinds as they are, but 17 and -3 lie outside the range and
  // become 0.
  const Case cases[] = {
      {0, 2, 0}, {5, 0, 0}, {1, 0, 0}, {16, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 1, 5}, {16, 1, 5}, {17, 1, 5},
      {0, 1, 0}, {12, 2, 12}, {17, 2, 0}, {-3, 2, 0}, {2, 2, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(MapTransitionKind(c.kind, c.speed), c.mapped) << c.kind << " at " << c.speed;
}

TEST(TransitionRules, StepCountsFromStepTimes) {
  // The count is the duration divided by the step time, held between 1 and 255: 10 / 40 would be 0
  // and becomes 1, while 1000 / 10 stays at 100.
  EXPECT_EQ(StepsFromTime(10, 40), 1) << "shorter than one step: one step";
  EXPECT_EQ(StepsFromTime(1000, 10), 100);
  EXPECT_EQ(StepsFromTime(100000, 1), 255) << "clamped to 255";
  EXPECT_EQ(StepsFromTime(1000, 0), 255) << "a step time of 0 counts as 1";
  EXPECT_EQ(StepsFromTime(0, 10), 1);
  EXPECT_EQ(StepsFromTime(-50, 10), 1);
  std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
  EXPECT_EQ(StepTime(kFadeTime), 1) << "a stored 0 is read as 1";
  LiveGlobal().settings.flashTime = 7;
  EXPECT_EQ(StepTime(kFlashTime), 7);
  // A single step of a cross-fade draws no intermediate frame.
  EXPECT_EQ(TransitionStepTotal(PlanTransition(14, 0, 1, 640, 480, 0)), 0);
  EXPECT_EQ(TransitionStepTotal(PlanTransition(15, 0, 8, 640, 480, 0)), 12);
  // Asked for one step, blinds still take 41 and the dissolve 24: these kinds do not take their
  // total from the steps argument.
  EXPECT_EQ(TransitionStepTotal(PlanTransition(8, 0, 1, 640, 480, 0)), 41);
  EXPECT_EQ(TransitionStepTotal(PlanTransition(5, 0, 1, 640, 480, 0)), 24);
}

TEST(TransitionRules, RandomPermutationFollowsTheRunTimeGenerator) {
  // rand() after seed 1 gives 41, 18467, 6334, 26500: modulo 4 that is 1, 3, 2, 0.
  EXPECT_EQ(RandomPermutation(1, 4), (std::vector<int>{1, 3, 2, 0}));
  // Sorting a copy and comparing it with 0 to 767 proves that each number occurs exactly once. The
  // same seed must give the same order, since the golden pictures depend on it.
  const std::vector<int> p = RandomPermutation(12345, 768);
  std::vector<int> sorted = p;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 768; ++i) ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(p, RandomPermutation(12345, 768));
  EXPECT_NE(p, RandomPermutation(12346, 768));
  EXPECT_TRUE(RandomPermutation(5, 0).empty());
}

// ShowFrame over the live frame: the new picture is plane 2 as background.
class ShowFrameTest : public TransitionTest {
 protected:
  // Puts the old picture on the screen and the new one in plane 2, then describes plane 2 as the
  // pending background at full size and full fade. ShowFrame has all it needs from that. The base
  // class must run first, because it creates the tables and the pictures.
  void SetUp() override {
    TransitionTest::SetUp();
    ResetLayerTables();
    Plane* two = PlaneByNumber(2);
    CopyPlaneRect(*two, 0, 0, kW, kH, next_, 0, 0, kCopyNoMask);
    CopyPlaneRect(ScreenPlane(), 0, 0, kW, kH, old_, 0, 0, kCopyNoMask);
    BackGround& bg = LayerTables().pendingBackground;
    bg.BGPlaneNum = 2;
    bg.DstWidth = bg.SrcWidth = kW;
    bg.DstHeight = bg.SrcHeight = kH;
    bg.BGFade = 255;
    ClearInputState();
    EnableInput();
  }
  void TearDown() override {
    // Input is switched off before the base class takes the graphics down.
    DisableInput();
    TransitionTest::TearDown();
  }
  // Compares the pixel memory in one go, which works because both planes have the same size and
  // layout.
  bool ScreenShowsNew() { return std::memcmp(ScreenPlane().ColorBits, next_.ColorBits, kW * kH * 3) == 0; }
  // Runs ShowFrame and returns the milliseconds it took.
  std::uint32_t Timed(int kind, int duration) {
    const std::uint32_t start = TickCount();
    EXPECT_EQ(ShowFrame(kind, "", duration, 0, 1), 1);
    return TickCount() - start;
  }
};

TEST_F(ShowFrameTest, InstantSpeedCutsEveryKind) {
  LiveGlobal().settings.effectSpeed = kEffectSpeedInstant;
  for (int kind = 0; kind <= 17; ++kind) {
    // The last round left the new picture on the screen; without the old one put back, the check
    // below would pass even if nothing was drawn.
    CopyPlaneRect(ScreenPlane(), 0, 0, kW, kH, old_, 0, 0, kCopyNoMask);
    // The duration asked for is 20 seconds, so finishing in under 5 shows that the transition was
    // cut and not played.
    EXPECT_LT(Timed(kind, 20000), 5000u) << "kind " << kind << " did not cut";
    EXPECT_TRUE(ScreenShowsNew()) << kind;
  }
}

TEST_F(ShowFrameTest, KindAbove16IsACutAtNormalSpeed) {
  EXPECT_LT(Timed(17, 20000), 5000u);
  EXPECT_TRUE(ScreenShowsNew());
}

TEST_F(ShowFrameTest, SkipFlagShowsTheNewPictureAtOnce) {
  LiveState().skipFlg = 1;
  EXPECT_LT(Timed(14, 20000), 5000u);
  EXPECT_TRUE(ScreenShowsNew());
}

TEST_F(ShowFrameTest, PendingClickWithEffectSkipEndsTheTransition) {
  LiveGlobal().settings.clickSkipsEffects = 1;
  LiveGlobal().settings.fadeTime = 40;
  std::atomic<bool> done{false};
  // Clicks from a second thread, because ShowFrame holds this one until it is finished. The 100 ms
  // let the transition start; the flag keeps the click back if ShowFrame has already returned.
  std::thread clicker([&] {
    SleepMs(100);
    if (!done.load()) OnMouseDown(1, 5, 5);
  });
  EXPECT_LT(Timed(14, 20000), 5000u);
  done.store(true);
  // The thread uses the local flag and clicks into the shared input, so it must end before the
  // press is checked and the test returns.
  clicker.join();
  EXPECT_TRUE(ScreenShowsNew());
  EXPECT_EQ(TakePress(kAnySlot, nullptr), 0) << "the click that skipped is dropped";
}

TEST_F(ShowFrameTest, ShortDurationRunsAndEndsOnTheNewPicture) {
  for (int kind = 1; kind <= 16; ++kind) {
    CopyPlaneRect(ScreenPlane(), 0, 0, kW, kH, old_, 0, 0, kCopyNoMask);
    // The time is of no interest here; what counts is that even a run of 30 ms ends exactly on the
    // new picture, for each of the 16 kinds.
    Timed(kind, 30);
    EXPECT_TRUE(ScreenShowsNew()) << "kind " << kind;
  }
}

TEST_F(ShowFrameTest, PlaneTransitionHoldsAutoIntLayerAndRestoresIt) {
  LiveState().autoIntLayer = 0;
  Plane* three = PlaneByNumber(3);
  Plane* four = PlaneByNumber(4);
  CopyPlaneRect(*three, 0, 0, kW, kH, old_, 0, 0, kCopyNoMask);
  CopyPlaneRect(*four, 0, 0, kW, kH, next_, 0, 0, kCopyNoMask);
  std::atomic<int> seen{0};
  // The flag is raised only while the transition runs, so another thread has to look for it. It
  // looks every millisecond, up to 200 times, and is started before the transition, which is asked
  // to last 150 ms.
  std::thread watcher([&] {
    for (int i = 0; i < 200 && seen.load() == 0; ++i) {
      if (LiveState().autoIntLayer == 1) seen.store(1);
      SleepMs(1);
    }
  });
  ASSERT_EQ(three->LogicalWidth(), kW);
  ASSERT_EQ(four->LogicalWidth(), kW);
  EXPECT_EQ(RunPlaneTransition(1, 2, 3, 4, 0, 150, 0), 1);
  watcher.join();
  EXPECT_EQ(seen.load(), 1);
  EXPECT_EQ(LiveState().autoIntLayer, 0);
  const Plane five = *PlaneByNumber(2);
  // Plane 2 received the result and must equal the new picture that was copied to plane 4. Every
  // seventh row is enough to notice a part left out.
  for (int y = 0; y < kH; y += 7) {
    ASSERT_EQ(std::memcmp(five.PixelAt(0, y), next_.PixelAt(0, y), kW * 3), 0) << "row " << y;
  }
  // The table was set up with maxPlane 6, so 99 is refused with 0 and nothing is drawn.
  EXPECT_EQ(RunPlaneTransition(1, 99, 3, 4, 0, 10, 0), 0) << "planes outside the table";
}

TEST_F(ShowFrameTest, CalibrationStoresEveryStepTimeAndKeepsTheScreen) {
  // All step times start at 0, so a value of 1 or more afterwards must have been measured. This
  // also clears the effect speed set by the base class.
  std::memset(static_cast<void*>(&LiveGlobal().settings), 0, sizeof(LiveGlobal().settings));
  test::ErrorCapture errors;  // "wipe1" does not exist here: reported, the run goes on
  // Static, because a lambda passed as a plain function pointer cannot capture a local. It is set
  // to 0 separately, since a static keeps its value if the test is repeated in one process.
  static int surveys;  // counted by a plain function: the hook is one
  surveys = 0;
  SetMachineSurveyHook([](MachineInfo&, MachineSurvey kind) {
    if (kind == MachineSurvey::kCalibration) ++surveys;
  });
  EXPECT_EQ(CalibrateOne(kFlashTime), 1);
  EXPECT_GE(StepTime(kFlashTime), 1);
  EXPECT_EQ(LiveGlobal().settings.fadeTime, 0) << "one value measures only itself";
  // Valid indices end at kStepTimeCount - 1, so the count itself is the first one to be refused.
  EXPECT_EQ(CalibrateOne(kStepTimeCount), 0) << "no such value";
  EXPECT_EQ(surveys, 0) << "measuring one value surveys nothing";
  EXPECT_EQ(CalibratePrepare(), 1);
  EXPECT_EQ(surveys, 1) << "the preparation step surveys the machine";
  EXPECT_EQ(CalibrateAll(), 1);
  EXPECT_EQ(surveys, 2) << "calibrating everything surveys the machine first";
  // The hook is global and is taken out again so that later tests do not count into this variable.
  SetMachineSurveyHook(nullptr);
  // Goes through the table of offsets rather than naming settings, so a step time added to the
  // table is checked as well.
  for (int i = 0; i < kStepTimeCount; ++i) EXPECT_GE(UserSettingAt(LiveGlobal().settings, kStepTimeOffsets[i]), 1) << i;
  // Calibrating draws on the screen to measure; the old picture from SetUp() has to be there again
  // byte for byte.
  EXPECT_EQ(std::memcmp(ScreenPlane().ColorBits, old_.ColorBits, kW * kH * 3), 0) << "the screen is put back";
  EXPECT_EQ(LiveState().autoIntLayer, 0);
}

}  // namespace
}  // namespace orvik
