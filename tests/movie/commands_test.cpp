// Commands 60 to 69 from scenario scripts: their checks and results.
#include <gtest/gtest.h>

#include "commands/commands.h"
#include "script/registers.h"
#include "script/script.h"
#include "tests/movie/movie_fixture.h"
#include "tests/script/script_test_util.h"

namespace orvik::test {
namespace {

// Each test writes a script body into the game folder as the primary script, runs it on the script
// engine until thread 0 ends, and only then looks at what is left. Results come back through
// script variables, read with Int, or through the live state and the movie functions. Movies
// outlive a run, so a second Run in the same test goes on from where the first one stopped.
class MovieCommandsTest : public MovieTest {
 protected:
  void Run(const std::string& body) {
    game_->Write("Script/" + std::string(kPrimaryScript), CompileScript(body));
    SetScriptHooks(ScriptHooks{});
    InstallCommands();
    // A failed assertion here leaves Run alone; the calling test still goes on to its own checks.
    ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
    ASSERT_TRUE(WaitScriptThreadEnd(0, 20000)) << "thread 0 did not end";
    StopScriptEngine(nullptr);
  }
  static std::int32_t Int(const std::string& name) { return IntOperand(name); }
};

TEST_F(MovieCommandsTest, LoadPlayAskSeekAndRelease) {
  LiveGlobal().settings.soundOn = 1;
  Run("50(\"_w\",0)\r\n50(\"_h\",0)\r\n50(\"_s\",0)\r\n50(\"_p\",0)\r\n50(\"_ov\",0)\r\n"
      "61(1,\"numbers.mpg\",0,0,0,0,5000,5)\r\n"
      "69(1,_w,_h)\r\n"
      "68(1,_s[0])\r\n"
      "62(1,1,0)\r\n"
      "68(1,_s[1])\r\n"
      "46(300)\r\n"
      "65(1,_p[0])\r\n"
      "64(1,2999)\r\n"
      "65(1,_p[1])\r\n"
      "62(1,3,0)\r\n"
      "68(1,_s[2])\r\n"
      "60(1)\r\n"
      "68(1,_s[3])\r\n"
      "69(1,_w[1],_h[1])\r\n"
      "65(1,_p[2])\r\n"
      "63(_ov)\r\n"
      "%");
  EXPECT_EQ(Int("_w"), kMinNumberedWidth);
  EXPECT_EQ(Int("_h"), 64);
  EXPECT_EQ(Int("_s[0]"), kMovieStopped);
  EXPECT_EQ(Int("_s[1]"), kMoviePlaying);
  EXPECT_GT(Int("_p[0]"), 200);
  // The seek asks for 2999 but is expected to land at 2000; the 100 above that leaves room for
  // playing on until 65 reads the position.
  EXPECT_GE(Int("_p[1]"), 2000);
  EXPECT_LT(Int("_p[1]"), 2100);
  EXPECT_EQ(Int("_s[2]"), kMoviePaused);
  EXPECT_EQ(Int("_s[3]"), kMovieEmpty);
  EXPECT_EQ(Int("_w[1]"), -1) << "an empty channel has no size";
  EXPECT_EQ(Int("_h[1]"), -1);
  EXPECT_EQ(Int("_p[2]"), -1);
  EXPECT_EQ(Int("_ov"), 0) << "no display here to show an overlay";
  EXPECT_TRUE(errors_.messages().empty()) << AllErrors();
}

TEST_F(MovieCommandsTest, OnlyFlipPlanesOrTheOverlayTakeAMovieAndSoundOffLoadsItSilent) {
  LiveGlobal().settings.soundOn = 0;  // sound off: the volume is given as 0
  // The flip planes are 4 and 5, so 3 and 6 lie just outside them on either side. Both loads
  // report an error, and the script still goes on to load channel 2.
  Run("61(0,\"numbers.mpg\",0,0,0,0,5000,3)\r\n"
      "61(1,\"numbers.mpg\",0,0,0,0,5000,6)\r\n"
      "61(2,\"numbers.mpg\",1,2,3,4,5000,4)\r\n"
      "%");
  EXPECT_EQ(errors_.messages().size(), 2u) << AllErrors();
  EXPECT_TRUE(errors_.Contains("ムービー出力先プレーン番号にムービープレーン以外のプレーンを使用することは出来ません"));
  EXPECT_EQ(GetMovieState(0), kMovieEmpty);
  EXPECT_EQ(GetMovieState(1), kMovieEmpty);
  EXPECT_EQ(GetMovieState(2), kMovieStopped);
  EXPECT_EQ(LiveState().movies[2].volume, 0);
  EXPECT_EQ(LiveState().movies[2].plane, 4);
  EXPECT_EQ(LiveState().movies[2].x, 1);
}

TEST_F(MovieCommandsTest, SuspendAndResumeCommands) {
  // The second 66 finds the channel already emptied and must keep the state the first one saved,
  // or 67 would have nothing to resume.
  Run("61(0,\"numbers.mpg\",0,0,0,0,5000,4)\r\n62(0,1,0)\r\n46(200)\r\n66()\r\n66()\r\n%");
  EXPECT_EQ(GetMovieState(0), kMovieEmpty);
  EXPECT_EQ(LiveState().movieResume[0].state, kMoviePlaying);
  EXPECT_EQ(LiveGlobal().systemMenuFlg, 1);
  Run("67()\r\n%");
  // One 67 undoes two 66: the flag is not a count.
  EXPECT_EQ(LiveGlobal().systemMenuFlg, 0);
  EXPECT_EQ(GetMovieState(0), kMoviePlaying);
}

}  // namespace
}  // namespace orvik::test
