// The star effect: command 37 starts and stops the thread, a second start is
// refused, stars are born at the cursor's pace and move and die by the rules.
#include <gtest/gtest.h>

#include "display/stars.h"
#include "input/input.h"
#include "platform/clock.h"
#include "state/state.h"
#include "tests/script/script_fixture.h"

namespace orvik {
namespace {

class Stars : public test::ScriptRunTest {
 protected:
  void SetUp() override {
    test::ScriptRunTest::SetUp();
    ResetStars();
  }
  void TearDown() override {
    test::ScriptRunTest::TearDown();
    ResetStars();
  }
};

TEST_F(Stars, CommandStartsAndStopsAndRefusesASecondStart) {
  Run("37(1,20,300,50,7)\r\n37(1,20,300,50,7)\r\n%");
  EXPECT_TRUE(StarsRunning()) << "the first thread goes on";
  EXPECT_TRUE(errors_.Contains("星スレッドは現在実行中です"));
  const StarParameters p = GetStarParameters();
  EXPECT_TRUE(p.run);
  EXPECT_EQ(p.count, 20);
  EXPECT_EQ(p.minimumLife, 300);
  EXPECT_EQ(p.lifeRange, 50);
  EXPECT_EQ(p.spare, 7) << "kept although unused";
  errors_.Clear();
  Run("37(0,3,4,5,6)\r\n%");
  EXPECT_FALSE(StarsRunning());
  EXPECT_FALSE(GetStarParameters().run);
  EXPECT_EQ(GetStarParameters().count, 3) << "every argument is written, also when stopping";
  EXPECT_TRUE(errors_.messages().empty());
}

TEST_F(Stars, OneStarEvery800MsWhileTheCursorRests) {
  // Far from the edges and long-lived, so no star is cleared while we count.
  Input().cursorPos.Set(5000, 5000);
  SetStarParameters({true, 50, 1000000, 1, 0});
  const std::uint32_t start = TickCount();
  ASSERT_EQ(StartStars(), 1);
  SleepMs(1200);
  const int afterOne = LiveStarCount();
  const std::uint32_t t1 = TicksSince(start, TickCount());
  SleepMs(800);
  const int afterTwo = LiveStarCount();
  StopStars();
  if (t1 < 1500) {  // a loaded machine may have slept past the second birth
    EXPECT_EQ(afterOne, 1) << "born at 800 ms";
  }
  EXPECT_EQ(afterTwo, 2) << "and again at 1600 ms";
}

TEST_F(Stars, AMovingCursorGivesOneStarOrFour) {
  // Long-lived and far from the edges: no star is cleared while we count.
  Input().cursorPos.Set(5000, 5000);
  SetStarParameters({true, 50, 1000000, 1, 0});
  ASSERT_EQ(StartStars(), 1);
  const std::uint32_t start = TickCount();
  SleepMs(100);
  Input().cursorPos.Set(5030, 5000);  // d / 2 = 15: four stars
  SleepMs(150);
  const int afterLong = LiveStarCount();
  Input().cursorPos.Set(5030, 5010);  // d / 2 = 5: one star
  SleepMs(150);
  const int afterShort = LiveStarCount();
  const std::uint32_t took = TicksSince(start, TickCount());
  StopStars();
  if (took < 700) {  // before the first resting birth at 800 ms
    EXPECT_EQ(afterLong, 4) << "a long move gives four stars";
    EXPECT_EQ(afterShort, 5) << "a short one gives one";
  }
}

TEST_F(Stars, MotionRules) {
  SetStarParameters({true, 4, 0, 1, 0});
  ASSERT_EQ(StartStars(), 1);
  StopStars();  // the slots stay; the steps below are taken by hand
  struct Case {
    StarView before;
    bool cleared;
    const char* why;
  };
  const Case cases[] = {
      {{100, 100, 1, 2, 50}, false, "moves, ages by 3 and bends its path"},
      {{5, 40, -10, 0, 50}, true, "leaves the left edge"},
      {{40, 2, 0, 5, 50}, true, "leaves the top edge"},
      {{100, 100, 1, 1, 2}, true, "its life runs out"},
      {{100, 100, 1, 1, 9}, true, "too little life to bend its path"},
  };
  for (const Case& c : cases) {
    PutStar(0, c.before);
    MoveStarsOnce();
    StarView after{};
    ASSERT_TRUE(GetStar(0, &after));
    if (c.cleared) {
      EXPECT_EQ(after.life, 0) << c.why;
      EXPECT_EQ(after.x, 0) << c.why;
      EXPECT_EQ(after.y, 0) << c.why;
    } else {
      EXPECT_DOUBLE_EQ(after.x, 101) << c.why;
      EXPECT_DOUBLE_EQ(after.y, 98) << c.why;
      EXPECT_EQ(after.life, 47) << c.why;
      EXPECT_DOUBLE_EQ(after.vx, 1 - 0.15 / 5) << c.why;
      EXPECT_DOUBLE_EQ(after.vy, 2 + 0.25 / 5) << c.why;
    }
  }
}

}  // namespace
}  // namespace orvik
