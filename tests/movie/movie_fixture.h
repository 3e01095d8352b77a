// The fixture of the movie tests: a plane table with two flip planes, a game
// folder whose "movie" folder holds numbered test movies made with the
// ffmpeg command, and the errors the engine reported.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "graphics/graphics.h"
#include "movie/movie.h"
#include "platform/files.h"
#include "state/state.h"
#include "tests/support/test_movies.h"
#include "tests/support/test_support.h"

namespace orvik::test {

class MovieTest : public ::testing::Test {
 protected:
  static constexpr int kWindowWidth = 320, kWindowHeight = 240;
  static constexpr int kMaxPlane = 4;  // flip planes are 4 and 5
  static constexpr int kFlip = kMaxPlane;
  static constexpr double kFrameMs = 1000.0 / 30;

  static void SetUpTestSuite() {
    game_ = new TempDir(false);
    TestMovie numbers;  // 3 s, 30 pictures per second
    Make("numbers.mpg", numbers);
    TestMovie shortOne = numbers;
    shortOne.frames = 30;
    Make("short.mpg", shortOne);
    TestMovie toned = numbers;
    toned.sound = true;
    toned.tones = {{1000, 1500}};
    Make("tone.mpg", toned);
    TestMovie big = numbers;  // twice as large as it is wide: fitted into the plane
    big.width = 2 * kMinNumberedWidth;
    big.height = 128;
    Make("big.mpg", big);
    TestMovie odd = numbers;  // a width that is not a multiple of 16
    odd.width = kMinNumberedWidth + 8;
    odd.frames = 15;
    Make("odd.mpg", odd);
    game_->Write("movie/text.mpg", std::string(3000, 'x'));
  }
  static void TearDownTestSuite() {
    delete game_;
    game_ = nullptr;
  }
  static void Make(const std::string& name, const TestMovie& clip) {
    MakeDirectory(game_->File("movie"));
    std::string log;
    ASSERT_TRUE(MakeTestMovie(game_->File("movie/" + name), clip, &log)) << name << ": " << log;
  }

  void SetUp() override {
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    std::memset(static_cast<void*>(&SavePointCopy()), 0, sizeof(StateImage));
    LiveGlobal().settings.movieVolume = 100;
    PlaneTableSettings s;
    s.windowWidth = kWindowWidth;
    s.windowHeight = kWindowHeight;
    s.maxPlane = kMaxPlane;
    s.maxFlipPlane = 2;
    ASSERT_EQ(InitGraphics(s), 1);
    previous_ = CurrentDirectory();
    SetCurrentDirectory(game_->path());
    StartMovies();
  }
  void TearDown() override {
    ShutdownMovies();
    SetMovieFrameQuery(nullptr);
    TeardownGraphics();
    SetCurrentDirectory(previous_);
  }

  static void SleepFor(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // The number painted into flip plane `plane`'s newest picture of `channel`.
  static int NewestNumber(int channel, int plane = kFlip) {
    const int i = GetMovieFrameIndex(channel);
    if (i < 0) return -1;
    const Plane& p = *PlaneByNumber(plane);
    return ReadFrameNumberBgr(p.FlipBits[i], p.LogicalWidth(), p.LogicalHeight(), 3 * p.LogicalWidth());
  }
  std::string AllErrors() const {
    std::string all;
    for (const std::string& m : errors_.messages()) all += m + "\n";
    return all;
  }

  static TempDir* game_;
  std::string previous_;
  ErrorCapture errors_;
};

inline TempDir* MovieTest::game_ = nullptr;

}  // namespace orvik::test
