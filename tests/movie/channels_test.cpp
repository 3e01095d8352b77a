// The movie channels with real decoders and numbered movies: the flip-plane
// buffers, seeking, playing, looping, the end, suspension and resumption,
// the refusals, and the compositor drawing a movie layer.
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/locks.h"
#include "movie/movie_internal.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "tests/movie/movie_fixture.h"

namespace orvik::test {
namespace {

using Clock = std::chrono::steady_clock;

// The index names one of three buffers and starts at 2, so that the first step, (2 + 1) % 3, puts
// the first picture in buffer 0. A reader can tell a new picture from a change of the index alone.
TEST_F(MovieTest, FrameIndexIsTwoBeforeThePictureAndThenCyclesThroughTheBuffers) {
  ASSERT_EQ(LoadMovie(0, "numbers.mpg", 1, 2, 3, 4, 5000, kFlip), 1) << AllErrors();
  EXPECT_EQ(GetMovieFrameIndex(0), 2) << "no picture yet";
  EXPECT_EQ(PlaneByNumber(kFlip)->MovieChannel, 0);
  EXPECT_EQ(PlaneByNumber(kFlip)->LogicalWidth(), kMinNumberedWidth) << "the plane shows the picture's size";
  EXPECT_EQ(PlaneByNumber(kFlip)->LogicalHeight(), 64);
  SleepFor(100);
  EXPECT_EQ(GetMovieFrameIndex(0), 2) << "a stopped movie hands out nothing";
  ASSERT_EQ(ControlMovie(0, kMoviePlay, 0), 1);
  // Every change of the index is one step round the three buffers, and the
  // buffer named always holds a complete, newer picture.
  std::vector<int> indices = {2};
  int lastNumber = -1;
  const auto until = Clock::now() + std::chrono::milliseconds(600);
  while (Clock::now() < until) {
    const int i = GetMovieFrameIndex(0);
    // Pictures come about every 33 ms and the loop looks every 2 ms, so it normally sees each
    // step. In 600 ms some 18 pictures are due; the 8 entries required below leave room for a slow
    // machine.
    if (i != indices.back()) {
      indices.push_back(i);
      const int n = NewestNumber(0);
      ASSERT_GE(n, 0) << "a torn or empty picture in buffer " << i;
      EXPECT_GT(n, lastNumber);
      lastNumber = n;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GE(indices.size(), 8u);
  EXPECT_EQ(indices[1], 0);
  for (std::size_t k = 1; k < indices.size(); ++k) EXPECT_EQ(indices[k], (indices[k - 1] + 1) % 3) << k;
}

TEST_F(MovieTest, SeekingGoesToWholeSeconds) {
  ASSERT_EQ(LoadMovie(1, "numbers.mpg", 0, 0, 0, 0, 5000, kFlip), 1) << AllErrors();
  // The call returns the time as it was asked for, but the movie goes to 2999 / 1000 = 2 whole
  // seconds, so the position reads 2000.
  EXPECT_EQ(SeekMovie(1, 2999), 2999);
  EXPECT_EQ(GetMoviePosition(1), 2000);
  // A stopped movie hands out no picture, so the movie is paused to make the one at the new
  // position appear. At 30 pictures a second, 2 s is number 60.
  ASSERT_EQ(ControlMovie(1, kMoviePause, 0), 1);
  SleepFor(150);
  EXPECT_EQ(NewestNumber(1), 60) << "paused, it shows the picture at 2 s";
  ASSERT_EQ(ControlMovie(1, kMoviePlay, 0), 1);
  // Playing waits until the position has moved before it returns, which is why the position is
  // already beyond 2000 here.
  const int playing = GetMoviePosition(1);
  EXPECT_GT(playing, 2000);
  EXPECT_LT(playing, 2200);
  EXPECT_EQ(SeekMovie(1, 500), 500);
  EXPECT_LT(GetMoviePosition(1), 100) << "500 ms is 0 whole seconds";
}

TEST_F(MovieTest, PlayOnARunningMovieNeitherRestartsItNorAddsALoopThread) {
  ASSERT_EQ(LoadMovie(0, "short.mpg", 0, 0, 0, 0, 5000, kFlip), 1) << AllErrors();
  ASSERT_EQ(ControlMovie(0, kMoviePlay, 0), 1);
  SleepFor(400);
  const int before = GetMoviePosition(0);
  const auto t0 = Clock::now();
  // The loop flag is 1 this time, but the movie is already running. The record takes the flag
  // while playback keeps the way it was started, without looping.
  ASSERT_EQ(ControlMovie(0, kMoviePlay, 1), 1);
  const double waited = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  EXPECT_GE(waited, 10) << "the wait for the position to move still happens";
  EXPECT_GE(GetMoviePosition(0), before) << "not started again";
  EXPECT_EQ(LiveState().movies[0].loop, 1) << "the record takes the flag";
  // 400 ms and 900 ms together outlast the movie's 1000 ms, so it has reached its end even if the
  // machine is a little slow.
  SleepFor(900);
  EXPECT_EQ(GetMovieState(0), kMovieStopped) << "no loop thread: the movie ended";
  EXPECT_EQ(GetMoviePosition(0), 1000);
}

TEST_F(MovieTest, AtItsEndAnUnloopedMovieIsStoppedAndALoopedOneStartsAgain) {
  ASSERT_EQ(LoadMovie(0, "short.mpg", 0, 0, 0, 0, 5000, kFlip), 1) << AllErrors();
  ASSERT_EQ(LoadMovie(1, "short.mpg", 0, 0, 0, 0, 5000, kFlip + 1), 1) << AllErrors();
  ASSERT_EQ(ControlMovie(0, kMoviePlay, 0), 1);
  ASSERT_EQ(ControlMovie(1, kMoviePlay, 1), 1);
  EXPECT_EQ(GetMovieState(0), kMoviePlaying);
  // The movie lasts 1 s. After 1400 ms the first channel has ended on picture 29, the last of 30,
  // while the looped one is about 400 ms into its second round, near picture 12.
  SleepFor(1400);
  EXPECT_EQ(GetMovieState(0), kMovieStopped);
  EXPECT_EQ(GetMoviePosition(0), 1000) << "it stays at its end";
  EXPECT_EQ(NewestNumber(0), 29) << "showing its last picture";
  EXPECT_EQ(GetMovieState(1), kMoviePlaying);
  const int looped = GetMoviePosition(1);
  EXPECT_GT(looped, 250);
  EXPECT_LT(looped, 550) << "from position 0 again";
  EXPECT_NEAR(NewestNumber(1, kFlip + 1), looped / kFrameMs, 2.5);
  // Stopping ends the loop thread; a stopped movie is not playing.
  ASSERT_EQ(ControlMovie(1, kMovieStop, 0), 1);
  EXPECT_EQ(GetMovieState(1), kMovieStopped);
  EXPECT_EQ(LiveState().movies[1].state, kMovieStopped);
  EXPECT_EQ(LiveState().moviePlaying[1], 0);
}

TEST_F(MovieTest, SuspendTwiceActsOnceAndResumeRestoresTheRecordsExactly) {
  ResumeMovies();  // without a suspension: nothing
  EXPECT_EQ(LiveGlobal().systemMenuFlg, 0);
  ASSERT_EQ(LoadMovie(2, "numbers.mpg", 10, 20, 30, 40, 4000, kFlip), 1) << AllErrors();
  ASSERT_EQ(ControlMovie(2, kMoviePlay, 0), 1);
  SleepFor(1300);
  // The record is copied while the movie plays, to show that it said playing before the
  // suspension; the resume record has to carry that state on.
  const MovieRecord playing = LiveState().movies[2];
  ASSERT_EQ(playing.state, kMoviePlaying);

  SuspendMovies();
  EXPECT_EQ(LiveGlobal().systemMenuFlg, 1);
  EXPECT_EQ(LiveState().autoIntLayer, 1);
  EXPECT_EQ(GetMovieState(2), kMovieEmpty);
  // Suspending really empties the channel and its record; all that is needed to bring the movie
  // back is in movieResume.
  EXPECT_EQ(LiveState().movies[2].inUse, 0);
  EXPECT_EQ(LiveState().movies[2].state, kMovieEmpty);
  const MovieRecord resume = LiveState().movieResume[2];
  EXPECT_EQ(resume.state, kMoviePlaying) << "the resume record keeps the state from before";
  EXPECT_EQ(resume.inUse, 1);
  EXPECT_EQ(resume.x, 10);
  EXPECT_EQ(resume.height, 40);
  EXPECT_EQ(resume.volume, 4000);
  EXPECT_STREQ(resume.name, "numbers.mpg");
  EXPECT_NEAR(resume.position, 1300, 80);
  // The save point gets the same bytes, so a game saved while the movies are suspended still
  // describes the movie that was playing.
  EXPECT_EQ(std::memcmp(&SavePointCopy().movieResume[2], &resume, sizeof resume), 0);
  // A second suspension changes nothing: the resume records stay.
  SuspendMovies();
  // The channel is empty by now. A second suspension that acted again would overwrite the resume
  // record with that emptiness, and the movie would be lost.
  EXPECT_EQ(std::memcmp(&LiveState().movieResume[2], &resume, sizeof resume), 0);

  ResumeMovies();
  EXPECT_EQ(LiveGlobal().systemMenuFlg, 0);
  EXPECT_EQ(LiveState().autoIntLayer, 0);
  // The record gets back its exact position of about 1300, although the movie itself restarts at a
  // whole second.
  EXPECT_EQ(std::memcmp(&LiveState().movies[2], &resume, sizeof resume), 0) << "restored exactly";
  EXPECT_EQ(GetMovieState(2), kMoviePlaying);
  SleepFor(200);
  // From 1300 ms the movie goes back to 1 s, which is picture 30. Another 200 ms adds about 6, so
  // 36 is expected and 34 to 40 allowed.
  const int n = NewestNumber(2);
  EXPECT_GE(n, 34) << "it goes on from the whole second it was in";
  EXPECT_LE(n, 40);
  ResumeMovies();  // a second resume does nothing
  EXPECT_EQ(GetMovieState(2), kMoviePlaying);
}

TEST_F(MovieTest, AFlagSavedSetDoesNotOutliveTheStart) {
  LiveGlobal().systemMenuFlg = 1;  // as a game that ended inside a system screen saved it
  LiveState().movieResume[0].inUse = 1;
  // The start clears the flag, and ResumeMovies goes by that flag: the record marked in use above
  // is not enough to bring a movie back.
  StartMovies();
  EXPECT_EQ(LiveGlobal().systemMenuFlg, 0);
  ResumeMovies();  // nothing is suspended: nothing comes back
  EXPECT_EQ(GetMovieState(0), kMovieEmpty);
}

TEST_F(MovieTest, RestoringAGameStartsTheMoviesItsResumeRecordsDescribe) {
  ASSERT_EQ(LoadMovie(0, "short.mpg", 0, 0, 0, 0, 5000, kFlip), 1);  // replaced by the restore
  MovieRecord r{};
  r.inUse = 1;
  r.state = kMoviePaused;
  r.plane = kFlip + 1;
  r.volume = 5000;
  r.position = 1500;
  std::strcpy(r.name, "numbers.mpg");
  LiveState().movieResume[3] = r;
  LiveGlobal().systemMenuFlg = 1;  // loaded from the load screen
  // With systemMenuFlg set, the restore only clears the channels and leaves the starting to
  // ResumeMovies, so no movie plays behind the load screen.
  RestoreMovieChannels();
  EXPECT_EQ(GetMovieState(0), kMovieEmpty);
  EXPECT_EQ(GetMovieState(3), kMovieEmpty) << "left for the return to the game";
  ResumeMovies();
  EXPECT_EQ(GetMovieState(3), kMoviePaused);
  // The saved 1500 ms is cut to the whole second 1000 for playing, while the record compared below
  // still says 1500.
  EXPECT_EQ(GetMoviePosition(3), 1000);
  EXPECT_EQ(std::memcmp(&LiveState().movies[3], &r, sizeof r), 0);

  LiveState().movieResume[3].state = kMoviePlaying;
  // The resume above has cleared systemMenuFlg, so this time the restore starts the movie itself.
  RestoreMovieChannels();  // outside the system screens: at once
  EXPECT_EQ(GetMovieState(3), kMoviePlaying);
  EXPECT_EQ(LiveState().movies[3].state, kMoviePlaying);
}

TEST_F(MovieTest, EveryOperationRefusesChannelsOutsideZeroToFour) {
  for (int c : {5, 6, -1}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(LoadMovie(c, "numbers.mpg", 0, 0, 0, 0, 5000, kFlip), 0);
    // The refusal has a code of its own here: 4 for a channel that does not exist, against 0 for a
    // valid one that is empty, as channel 4 shows below.
    EXPECT_EQ(ControlMovie(c, kMoviePlay, 0), 4);
    EXPECT_FALSE(ReleaseMovie(c));
    EXPECT_EQ(SeekMovie(c, 1000), -1);
    EXPECT_EQ(GetMoviePosition(c), -1);
    EXPECT_EQ(GetMovieState(c), kMovieEmpty);
    int w = 7, h = 7;
    EXPECT_FALSE(GetMovieSize(c, &w, &h));
    EXPECT_EQ(GetMovieFrameIndex(c), -1);
  }
  // An empty channel answers as the records say.
  EXPECT_EQ(ControlMovie(4, kMoviePlay, 0), 0);
  EXPECT_EQ(LiveState().movies[4].state, kMovieEmpty);
  EXPECT_FALSE(ReleaseMovie(4));
  EXPECT_EQ(SeekMovie(4, 1000), -1);
  EXPECT_EQ(GetMovieFrameIndex(4), -1);
  // Refusals of this kind are silent: only the return values tell the caller.
  EXPECT_TRUE(errors_.messages().empty()) << AllErrors();
}

TEST_F(MovieTest, AMovieThatCannotPlayIsReportedAndTheChannelStaysEmpty) {
  const struct {
    const char* name;
    int plane;
    const char* report;
  } cases[] = {
      {"gone.mpg", kFlip, "ムービーファイルgone.mpgが見つかりませんでした"},
      {"text.mpg", kFlip, "ムービーファイルtext.mpgを再生できませんでした"},
      {"a_name_of_thirty_two_bytes_1.mpg", kFlip, "が長すぎます"},
      {"..\\numbers.mpg", kFlip, "が見つかりませんでした"},
      {"numbers.mpg", 2, "ムービープレーン以外のプレーン"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.Clear();
    EXPECT_EQ(LoadMovie(0, c.name, 0, 0, 0, 0, 5000, c.plane), 0);
    EXPECT_TRUE(errors_.Contains(c.report)) << AllErrors();
    EXPECT_EQ(GetMovieState(0), kMovieEmpty);
    EXPECT_EQ(LiveState().movies[0].inUse, 0);
    // The failed load must leave nothing half open, so playing the channel afterwards is answered
    // like any empty channel.
    EXPECT_EQ(ControlMovie(0, kMoviePlay, 0), 0);
  }
  // A name of 31 bytes still fits the record.
  std::filesystem::copy_file(game_->File("movie/short.mpg"), game_->File("movie/a_name_of_thirty_one_bytes1.mpg"),
                             std::filesystem::copy_options::overwrite_existing);
  // With its terminating zero this name takes 32 bytes; the name in the table above is one byte
  // longer and is refused.
  EXPECT_EQ(LoadMovie(0, "a_name_of_thirty_one_bytes1.mpg", 0, 0, 0, 0, 5000, kFlip), 1) << AllErrors();
  EXPECT_STREQ(LiveState().movies[0].name, "a_name_of_thirty_one_bytes1.mpg");
}

TEST_F(MovieTest, LargerPicturesAreFittedIntoThePlaneAndOddWidthsPlayWhole) {
  ASSERT_EQ(LoadMovie(0, "big.mpg", 0, 0, 0, 0, 5000, kFlip), 1) << AllErrors();
  int w = 0, h = 0;
  ASSERT_TRUE(GetMovieSize(0, &w, &h));
  EXPECT_EQ(w, kWindowWidth) << "scaled into the plane, aspect kept";
  // The picture is 2 * kMinNumberedWidth by 128, and the height is scaled by the same factor as
  // the width, in whole numbers.
  EXPECT_EQ(h, 128 * kWindowWidth / (2 * kMinNumberedWidth));
  ASSERT_EQ(ControlMovie(0, kMoviePause, 0), 1);
  SleepFor(150);
  const Plane& p = *PlaneByNumber(kFlip);
  // Rows lie 3 * w bytes apart without padding. The last argument is the scale of the fitted
  // picture, without which the number would be looked for in the wrong places.
  EXPECT_EQ(ReadFrameNumberBgr(p.FlipBits[GetMovieFrameIndex(0)], w, h, 3 * w, w / (2.0 * kMinNumberedWidth)), 0);

  ASSERT_EQ(LoadMovie(1, "odd.mpg", 0, 0, 0, 0, 5000, kFlip + 1), 1) << AllErrors();
  ASSERT_TRUE(GetMovieSize(1, &w, &h));
  EXPECT_EQ(w, kMinNumberedWidth + 8);
  ASSERT_EQ(ControlMovie(1, kMoviePause, 0), 1);
  SleepFor(150);
  const Plane& q = *PlaneByNumber(kFlip + 1);
  const std::uint8_t* bits = q.FlipBits[GetMovieFrameIndex(1)];
  EXPECT_EQ(ReadFrameNumberBgr(bits, w, h, 3 * w), 0);
  // The columns beyond the last group of 16 arrive too: the grey field's
  // right edge, not the buffer's untouched zeros.
  EXPECT_GT(bits[3 * (w - 1)], 60);
}

TEST_F(MovieTest, TheCompositorDrawsTheNewestPictureThroughAMovieLayer) {
  ASSERT_EQ(LoadMovie(0, "numbers.mpg", 0, 0, 0, 0, 5000, kFlip), 1) << AllErrors();
  LayerTableState& t = LayerTables();
  Layer& l = t.pending[3];
  l.kind = kLayerMovie;
  l.GraLayerPlaneNum = kFlip;
  l.DstLayerPointX = 40;
  l.DstLayerPointY = 100;
  // Source and destination have the same size, so the picture is drawn unscaled and its number can
  // be read pixel by pixel at the layer's corner, (40, 100).
  l.DstWidth = l.SrcWidth = kMinNumberedWidth;
  l.DstHeight = l.SrcHeight = 64;
  l.Alpha = 255;
  Plane& frame = FramePlane();
  ASSERT_EQ(RenderLayers(frame, 1), 1);
  ASSERT_EQ(ControlMovie(0, kMoviePlay, 0), 1);
  SleepFor(1000);
  ASSERT_EQ(RenderLayers(frame, 0), 1);
  // The position is read after the drawing and may already be slightly ahead of the picture on the
  // frame, which the tolerance of two pictures covers.
  const int playing = GetMoviePosition(0);
  const int n = ReadFrameNumber([&](int x, int y) {
    const std::uint8_t* px = frame.PixelAt(40 + x, 100 + y);
    return (px[0] + 2 * px[1] + px[2]) / 4;
  });
  EXPECT_NEAR(n, playing / kFrameMs, 2.0) << "the picture at the position is on the frame";
  EXPECT_TRUE(LastFrameAnimates()) << "a movie moves by itself";
}

TEST_F(MovieTest, OverlayPicturesGoToTheDisplaysOverlay) {
  // Plane -1 selects the overlay instead of a flip plane. Loading opens it, playing shows it and
  // releasing closes it.
  ASSERT_EQ(LoadMovie(0, "numbers.mpg", 0, 0, 0, 0, 5000, -1), 1) << AllErrors();
  EXPECT_TRUE(MovieOverlayOpen());
  EXPECT_FALSE(MovieOverlayShown()) << "shown once it plays";
  ASSERT_EQ(ControlMovie(0, kMoviePlay, 0), 1);
  EXPECT_TRUE(MovieOverlayShown());
  SleepFor(200);
  EXPECT_NE(GetMovieFrameIndex(0), 2);
  int w = 0, h = 0;
  ASSERT_TRUE(GetMovieSize(0, &w, &h));
  EXPECT_EQ(w, kMinNumberedWidth);
  ASSERT_TRUE(ReleaseMovie(0));
  EXPECT_FALSE(MovieOverlayOpen());
}

TEST(MovieVolume, FollowsTheScriptVolumeAndTheMovieSetting) {
  // With the setting at 100, script volume 2500 gives -5000 and 0 gives -10000; with volume 5000,
  // the setting 90 gives -1000. A volume of 9000 counts as 5000, so the level does not rise above
  // 0.
  const struct {
    int volume, setting, level;
  } cases[] = {
      {5000, 90, -1000}, {5000, 100, 0}, {0, 100, -10000}, {2500, 100, -5000}, {5000, 0, -10000}, {9000, 100, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MovieSoundLevel(c.volume, c.setting), c.level) << c.volume << " " << c.setting;
}

}  // namespace
}  // namespace orvik::test
