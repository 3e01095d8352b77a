// Lip-sync: the mouth frames follow a simulated reveal of the message and
// close on the pausing characters; the threads write the source position the
// compositor draws from.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "core/locks.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "state/state.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8); }

TEST(LipSyncLayout, LevelsFallBehindByTheFadeSpacingAndPunctuationPauses) {
  test::TempDir dir;
  dir.Write("ORVIK.INI", "[CharState]\r\nCHARWAIT-0=2\r\n");
  // "、" pauses by CHARWAIT-0 (here 2), "。" by the default 7; the colour
  // sequence shows nothing; "<...>" is taken literally.
  auto chars = PlainLipSyncLayout(Sjis("あ、い(C,1,2,3)う。<(x)>").c_str());
  ASSERT_EQ(chars.size(), 8u);
  const int levels[] = {0, -64, -192, -256, -320, -768, -832, -896};
  for (std::size_t i = 0; i < chars.size(); ++i) EXPECT_EQ(chars[i].level, levels[i]) << i;
  EXPECT_EQ(chars[1].code, 0x8141);
  EXPECT_EQ(chars[5].code, '(' << 8);
}

TEST(LipSyncFrames, FollowTheRevealAndCloseOnPunctuation) {
  // "あい。": levels 0, -64, -128, rising by 12 per step. Steps 1-10 reveal
  // no speaking character yet, 11-21 あ then い (the mouth keeps moving, four
  // steps per frame of three), from step 22 "。" is being said: the mouth
  // closes and stays closed until "。" is fully shown at step 32.
  std::vector<LipSyncChar> chars = {{0x82A0, 0}, {0x82A2, -64}, {0x8142, -128}};
  const std::vector<int> expected = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(SimulateMouthFrames(chars, 3), expected);
  EXPECT_EQ(CountLipSyncSteps(chars), 33);
  EXPECT_TRUE(SimulateMouthFrames({}, 3).empty());
  // Zero frames (a slot never set up) must not divide by zero.
  EXPECT_EQ(SimulateMouthFrames(chars, 0).back(), 0);
}

TEST(LipSyncFrames, EveryClosingCharacterEndsTheMouthClosed) {
  for (const char* last : {"っ", "、", "，", "・", "。", "…", "ん", "！"}) {
    std::string text = Sjis((std::string("あいうえおかきく") + last).c_str());
    auto frames = SimulateMouthFrames(PlainLipSyncLayout(text.c_str()), 4);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), 0) << last;
    EXPECT_NE(std::count(frames.begin(), frames.end(), 3), 0) << "the mouth never moved";
  }
  // "？" is no closing character: the mouth is left open wherever it is.
  // (64 steps, the counter at 64: frame 16 mod 3 = 1.)
  auto open = SimulateMouthFrames(PlainLipSyncLayout(Sjis("あいうえおかきく？").c_str()), 3);
  EXPECT_NE(open.back(), 0);
}

std::atomic<int> g_layoutCalls{0};
int CountingLayout(const char* text, LipSyncChar* out, int capacity) {
  ++g_layoutCalls;
  std::vector<LipSyncChar> chars = PlainLipSyncLayout(text);
  int n = std::min<int>(capacity, static_cast<int>(chars.size()));
  std::copy(chars.begin(), chars.begin() + n, out);
  return n;
}

class LipSyncThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::int32_t values[kLipSyncValues] = {40, 0, 0, 255, 16, 12, 3, 100, 50, 0};
    SetLipSyncSprite(3, values);
  }
  void TearDown() override {
    StopAllLipSync();
    SetLipSyncLayout(nullptr);
  }
  // Read as the compositor reads it: under the system semaphore.
  LipSyncMouthView Mouth(int slot) {
    LipSyncMouthView v{};
    EXPECT_TRUE(Locks().system.Wait(3000));
    EXPECT_TRUE(LipSyncMouth(slot, &v));
    Locks().system.Release();
    return v;
  }
  test::ErrorCapture errors_;
};

TEST_F(LipSyncThreadTest, MouthMovesWithTheVoiceAndStopsWhenTheRevealEnds) {
  g_layoutCalls = 0;
  SetLipSyncLayout(&CountingLayout);
  std::string text = Sjis("あいうえおかきくけこ。");
  std::uint32_t start = TickCount();
  StartLipSync(3, text.c_str(), 400);
  std::set<int> xs;
  bool wasActive = false;
  while (TicksSince(start, TickCount()) < 3000) {
    LipSyncMouthView v = Mouth(3);
    if (v.active) {
      wasActive = true;
      xs.insert(v.sourceX);
      EXPECT_EQ(v.sourceY, 50);
    } else if (wasActive) {
      break;
    }
    SleepMs(2);
  }
  std::uint32_t took = TicksSince(start, TickCount());
  EXPECT_TRUE(wasActive);
  EXPECT_FALSE(Mouth(3).active);
  EXPECT_EQ(g_layoutCalls, 1);
  // Frames 0..2 of width 16 from x 100.
  for (int x : xs) EXPECT_TRUE(x == 100 || x == 116 || x == 132) << x;
  EXPECT_GE(xs.size(), 2u);
  // The reveal is spread over the voice: about 400 ms, plus the start delay.
  EXPECT_GE(took, 350u);
  EXPECT_LT(took, 1500u);
  EXPECT_EQ(Mouth(3).values[3], 255);
}

// Sprite values come straight from scripts: a frame position beyond 32 bits
// stays in range instead of overflowing.
TEST_F(LipSyncThreadTest, HugeSpriteValuesKeepTheSourceInRange) {
  const std::int32_t values[kLipSyncValues] = {40, 0, 0, 255, 2147483647, 12, 3, 2147483647, 0, 0};
  SetLipSyncSprite(3, values);
  std::string text = Sjis("あいうえおかきくけこ。");
  StartLipSync(3, text.c_str(), 300);
  std::uint32_t start = TickCount();
  std::set<std::int32_t> xs;
  while (TicksSince(start, TickCount()) < 2000) {
    LipSyncMouthView v = Mouth(3);
    if (v.active) xs.insert(v.sourceX);
    SleepMs(2);
  }
  ASSERT_FALSE(xs.empty());
  for (std::int32_t x : xs) EXPECT_EQ(x, 2147483647);
}

TEST_F(LipSyncThreadTest, StopEndsTheAnimationAtOnce) {
  std::string text = Sjis("とても長い台詞がゆっくりと続いていきます");
  StartLipSync(3, text.c_str(), 20000);
  std::uint32_t start = TickCount();
  while (!Mouth(3).active && TicksSince(start, TickCount()) < 2000) SleepMs(1);
  ASSERT_TRUE(Mouth(3).active);
  start = TickCount();
  StopLipSync(3);
  EXPECT_LT(TicksSince(start, TickCount()), 200u);
  EXPECT_FALSE(Mouth(3).active);
  // Starting again and stopping every slot works the same.
  StartLipSync(3, text.c_str(), 20000);
  StartLipSync(4, text.c_str(), 20000);
  start = TickCount();
  StopAllLipSync();  // even before the threads are under way
  EXPECT_LT(TicksSince(start, TickCount()), 200u);
  EXPECT_FALSE(Mouth(3).active);
  EXPECT_FALSE(Mouth(4).active);
}

TEST_F(LipSyncThreadTest, EmptyTextAndBadSlotsDoNothing) {
  StartLipSync(3, "", 500);
  SleepMs(80);
  EXPECT_FALSE(Mouth(3).active);
  StartLipSync(30, "x", 500);
  StartLipSync(-1, "x", 500);
  LipSyncMouthView v{};
  EXPECT_FALSE(LipSyncMouth(30, &v));
  const std::int32_t values[kLipSyncValues] = {};
  SetLipSyncSprite(30, values);
  EXPECT_EQ(errors_.messages().size(), 1u);
  // The values travel in the saved state and are cleared with the table.
  EXPECT_EQ(LiveState().interpreterB.lipSyncSlots[3][7], 100);
  ClearLipSyncTable();
  EXPECT_EQ(LiveState().interpreterB.lipSyncSlots[3][7], 0);
}

}  // namespace
}  // namespace orvik
