// A movie's sound in the engine's output, heard through SDL's disk audio
// driver: at the script volume and the movie volume setting, and in step
// with its pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "sound/sound.h"
#include "tests/movie/movie_fixture.h"
#include "tests/sound/sound_test_util.h"

namespace orvik::test {
namespace {

TEST_F(MovieTest, SoundIsMixedIntoTheOutputAtItsVolumeAndMeetsItsPicture) {
  TempDir out(false);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.File("out.raw").c_str(), 1);
  game_->Write("Wave/loop.wav", LevelWave(50, 0));
  LiveGlobal().settings.soundOn = 1;
  LiveGlobal().settings.movieVolume = 90;
  ASSERT_EQ(InitSound(nullptr, nullptr), 1) << AllErrors();
  ASSERT_EQ(LoadMovie(0, "tone.mpg", 0, 0, 0, 0, 5000, kFlip), 1) << AllErrors();
  ASSERT_EQ(ControlMovie(0, kMoviePlay, 0), 1);
  // How far the mix had got when picture 30 (1 s, where the tone begins)
  // reached the plane: the disk driver writes each block once it is mixed.
  long mixedAtPicture = -1;
  const auto t0 = std::chrono::steady_clock::now();
  while (mixedAtPicture < 0 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(4)) {
    std::error_code ec;
    if (NewestNumber(0) >= 30) mixedAtPicture = static_cast<long>(std::filesystem::file_size(out.File("out.raw"), ec) / 4);
    SleepFor(1);
  }
  SleepFor(700);
  ReleaseMovie(0);
  ShutdownSound();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_GE(mixedAtPicture, 0) << "picture 30 never came";
  const std::vector<int> mix = LeftChannel(out.Read("out.raw"));
  long onset = -1;
  int peak = 0;
  for (std::size_t i = 0; i < mix.size(); ++i) {
    if (onset < 0 && std::abs(mix[i]) > 1000) onset = static_cast<long>(i);
    peak = std::max(peak, std::abs(mix[i]));
  }
  ASSERT_GE(onset, 0) << "the tone is not in the mix";
  EXPECT_NEAR(onset * 1000.0 / kRate, mixedAtPicture * 1000.0 / kRate, 40) << "sound and picture meet";
  // Volume 5000 with the setting 90: -10 dB.
  EXPECT_NEAR(peak, 0.5 * 32767 * std::pow(10.0, -1000 / 2000.0), 0.04 * 32767);
  EXPECT_TRUE(errors_.messages().empty()) << AllErrors();
}

}  // namespace
}  // namespace orvik::test
