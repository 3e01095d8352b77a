// The channels heard through SDL's disk audio driver: the mixed output is
// written to a file in real time and read back after shutdown.
//
// Most sounds here are a constant level (a "DC" sound): each output sample is
// then the level times the channel's gain, so volumes and fade steps can be
// read off the file exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/clock.h"
#include "state/state.h"
#include "sound/sound.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

constexpr int kLevel = 16000;

bool g_skipHeld = false;
bool SkipHeld() { return g_skipHeld; }

class SoundOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir_.File("out.raw").c_str(), 1);
    dir_.Write("Wave/loop.wav", test::LevelWave(50, 0));
    dir_.Write("Wave/level.wav", test::LevelWave(2500, kLevel));
    LiveState() = StateImage{};
    UserSettings& s = LiveGlobal().settings;
    s.soundOn = 1;
    s.musicVolume = 100;
    s.effectVolume = 100;
    s.voiceVolume = 100;
    g_skipHeld = false;
    SetSkipKeyProbe(&SkipHeld);
    ASSERT_EQ(InitSound(nullptr, nullptr), 1);
    start_ = TickCount();
  }
  void TearDown() override {
    ShutdownSound();
    SetSkipKeyProbe(nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // Sleeps until `ms` after start-up.
  void At(int ms) {
    std::uint32_t now = TicksSince(start_, TickCount());
    if (now < static_cast<std::uint32_t>(ms)) SleepMs(static_cast<std::uint32_t>(ms) - now);
  }
  std::vector<int> Finish() {
    ShutdownSound();
    return test::LeftChannel(dir_.Read("out.raw"));
  }

  test::TempDir dir_;
  test::ErrorCapture errors_;
  std::uint32_t start_ = 0;
};

TEST_F(SoundOutputTest, EffectIsHeardWhenPlayedAndEndsWithItsLength) {
  dir_.Write("Wave/beep.wav", test::SineWave(200, 441, 0.5));
  At(300);
  ASSERT_EQ(PlaySound("beep", kSoundPlayOnce, 2, 0, 0, 100), 1);
  EXPECT_EQ(VoiceLength(2), 200);
  At(700);
  ASSERT_EQ(PlaySound("beep", kSoundPlayOnce, 3, 0, 0, 100), 1);
  At(1200);
  auto out = Finish();
  long first = test::FirstAbove(out, 1000);
  ASSERT_GE(first, 0) << "nothing audible";
  // Heard about when it was played (the device starts with the library;
  // allow for buffering and a loaded machine).
  EXPECT_NEAR(first, test::Ms(300), test::Ms(200));
  long gap = test::FirstAbove(out, 1000, static_cast<std::size_t>(first + test::Ms(230)));
  ASSERT_GE(gap, 0) << "the second effect is missing";
  // Silent between the two: a one-shot sound ends with its length.
  EXPECT_NEAR(gap - first, test::Ms(400), test::Ms(80));
  EXPECT_TRUE(errors_.messages().empty());
}

// A scene may play one effect twice in a row: the second request of a
// one-shot sound whose record still says "playing once" starts it again.
TEST_F(SoundOutputTest, TheSameEffectRequestedTwiceIsHeardTwice) {
  dir_.Write("Wave/se.wav", test::SineWave(150, 441, 0.5));
  At(300);
  PlayWave("se", 0, 2, 0, 0);
  At(700);
  PlayWave("se", 0, 2, 0, 0);
  At(1100);
  auto out = Finish();
  const long first = test::FirstAbove(out, 1000);
  ASSERT_GE(first, 0) << "nothing audible";
  const long second = test::FirstAbove(out, 1000, static_cast<std::size_t>(first + test::Ms(200)));
  ASSERT_GE(second, 0) << "the second request was not heard";
  EXPECT_NEAR(second - first, test::Ms(400), test::Ms(80));
  EXPECT_TRUE(errors_.messages().empty());
}

TEST_F(SoundOutputTest, MusicAtVolumeZeroIsSilent) {
  ASSERT_EQ(PlaySound("level", kSoundLoop, 0, 0, 0, 0), 1);
  EXPECT_EQ(ChannelPlaying(0), 1);
  At(400);
  auto out = Finish();
  ASSERT_GT(out.size(), static_cast<std::size_t>(test::Ms(300)));
  EXPECT_EQ(test::FirstAbove(out, 0), -1);
}

TEST_F(SoundOutputTest, VolumeMapsToHundredthsOfADecibel) {
  ASSERT_EQ(PlaySound("level", kSoundLoop, 0, 0, 0, 80), 1);
  At(300);
  auto out = Finish();
  auto plateaus = test::Plateaus(out, 2000);
  ASSERT_FALSE(plateaus.empty());
  EXPECT_NEAR(plateaus.back().value, test::ExpectedLevel(kLevel, 80), 1.0);  // -10 dB
}

TEST_F(SoundOutputTest, FadeInRisesInTwentyStepsOverItsDuration) {
  ASSERT_EQ(PlaySound("level", kSoundLoop, 0, 0, 0, 0), 1);
  StartFade(1, 0, 0, 100, 2000);
  At(2600);
  auto out = Finish();
  std::vector<test::Plateau> rising;
  for (const auto& p : test::Plateaus(out, 600))
    if (p.value > 0) rising.push_back(p);
  ASSERT_EQ(rising.size(), 20u);
  for (int k = 0; k < 20; ++k)
    EXPECT_NEAR(rising[k].value, test::ExpectedLevel(kLevel, 5 * (k + 1)), 1.0) << "step " << k + 1;
  // 20 steps of 100 ms: from the first audible step to full volume about 1.9 s.
  double span = static_cast<double>(rising.back().start - rising.front().start) / test::kRate;
  EXPECT_NEAR(span, 1.9, 0.3);
}

TEST_F(SoundOutputTest, FadeOfTenVolumeStepsUsesAStepOfOne) {
  ASSERT_EQ(PlaySound("level", kSoundLoop, 0, 0, 0, 50), 1);
  StartFade(1, 0, 50, 60, 2000);
  At(1700);
  auto out = Finish();
  std::vector<int> levels;
  for (const auto& p : test::Plateaus(out, 600))
    if (p.value > 0) levels.push_back(p.value);
  ASSERT_EQ(levels.size(), 11u);  // the start level and ten steps of one
  for (int k = 0; k <= 10; ++k) EXPECT_NEAR(levels[k], test::ExpectedLevel(kLevel, 50 + k), 1.0);
}

TEST_F(SoundOutputTest, FadeInModeStartsSilentAndReachesTheVolumeAfterASecond) {
  ASSERT_EQ(PlaySound("level", kSoundFadeInLoop, 0, 0, 0, 100), 1);
  At(1600);
  auto out = Finish();
  auto plateaus = test::Plateaus(out, 800);
  std::vector<test::Plateau> rising;
  for (const auto& p : plateaus)
    if (p.value > 0) rising.push_back(p);
  ASSERT_GE(rising.size(), 15u);
  // Steps of 5 every 50 ms; the thread's timing may hide the odd short step.
  EXPECT_LE(rising.front().value, test::ExpectedLevel(kLevel, 10) + 1);
  EXPECT_EQ(rising.back().value, kLevel);
  for (std::size_t i = 1; i < rising.size(); ++i) EXPECT_GT(rising[i].value, rising[i - 1].value);
  double span = static_cast<double>(rising.back().start - rising.front().start) / test::kRate;
  EXPECT_NEAR(span, 0.95, 0.2);
}

TEST_F(SoundOutputTest, FadeOutEndsByEmptyingTheChannel) {
  ASSERT_EQ(PlaySound("level", kSoundLoop, 0, 0, 0, 100), 1);
  At(200);
  ASSERT_EQ(PlaySound("level", kSoundFadeOut, 0, 0, 0, 100), 1);
  At(1500);
  EXPECT_EQ(ChannelPlaying(0), 0);
  EXPECT_EQ(VoiceLength(0), 0);
  // The channel forgot its looping sound: asking for it again starts it.
  ASSERT_EQ(PlaySound("level", kSoundLoop, 0, 0, 0, 100), 1);
  EXPECT_EQ(ChannelPlaying(0), 1);
}

// A marker at the start of a sound shows every (re)start in the output.
std::string MarkedWave(int ms) {
  return test::MakeWave(test::Ms(ms), [](int i) { return i < test::Ms(30) ? kLevel : 0; });
}

std::vector<long> MarkerStarts(const std::vector<int>& out) {
  std::vector<long> starts;
  for (std::size_t i = 1; i < out.size(); ++i)
    if (out[i] != 0 && out[i - 1] == 0) starts.push_back(static_cast<long>(i));
  return starts;
}

TEST_F(SoundOutputTest, RequestingTheLoopingMusicAgainOnlyChangesItsVolume) {
  dir_.Write("Wave/bgm.wav", MarkedWave(600));
  ASSERT_EQ(PlaySound("bgm", kSoundLoop, 0, 0, 0, 100), 1);
  At(300);
  ASSERT_EQ(PlaySound("bgm", kSoundLoop, 0, 0, 0, 90), 1);
  ASSERT_EQ(PlaySound("bgm", kSoundFadeInLoop, 0, 0, 0, 90), 1);
  At(1000);
  auto out = Finish();
  auto starts = MarkerStarts(out);
  ASSERT_EQ(starts.size(), 2u) << "the music restarted";
  EXPECT_NEAR(starts[1] - starts[0], test::Ms(600), 2);  // the loop went on undisturbed
  EXPECT_NEAR(out[static_cast<std::size_t>(starts[1] + 100)], test::ExpectedLevel(kLevel, 90), 1.0);
}

TEST_F(SoundOutputTest, PlayOnceSoundAlwaysRestarts) {
  dir_.Write("Wave/hit.wav", MarkedWave(400));
  ASSERT_EQ(PlaySound("hit", kSoundPlayOnce, 2, 0, 0, 100), 1);
  At(200);
  ASSERT_EQ(PlaySound("hit", kSoundPlayOnce, 2, 0, 0, 100), 1);
  At(800);
  auto out = Finish();
  auto starts = MarkerStarts(out);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_NEAR(starts[1] - starts[0], test::Ms(200), test::Ms(80));
}

TEST_F(SoundOutputTest, SkipKeyTurnsFadesIntoImmediateStopsAndStarts) {
  g_skipHeld = true;
  PlayWave("level", 6, 0, 0, 0);  // looped fade-in: starts at full volume
  EXPECT_EQ(LiveState().channelStates[0], 2);
  At(300);
  PlayWave("level", 4, 0, 0, 0);  // fade-out: stops at once
  EXPECT_EQ(LiveState().channelStates[0], 4);
  EXPECT_EQ(ChannelPlaying(0), 0);
  At(500);
  auto out = Finish();
  long first = test::FirstAbove(out, 0);
  ASSERT_GE(first, 0);
  EXPECT_EQ(out[static_cast<std::size_t>(first)], kLevel) << "started with a fade";
  auto plateaus = test::Plateaus(out, 200);
  ASSERT_GE(plateaus.size(), 2u);
  EXPECT_EQ(plateaus.back().value, 0);
  // Straight from full level to silence, no fade in between.
  long lastFull = -1;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] == kLevel) lastFull = static_cast<long>(i);
  EXPECT_EQ(test::FirstAbove(out, 0, static_cast<std::size_t>(lastFull + 1)), -1);
}

TEST_F(SoundOutputTest, SkipKeyStartsAFadeInOnceAtFullVolume) {
  g_skipHeld = true;
  PlayWave("level", 5, 2, 0, 0);
  EXPECT_EQ(LiveState().channelStates[2], 1);
  At(250);
  auto out = Finish();
  long first = test::FirstAbove(out, 0);
  ASSERT_GE(first, 0);
  EXPECT_EQ(out[static_cast<std::size_t>(first)], kLevel);
}

TEST_F(SoundOutputTest, SoundOffOnlyRecordsAndSwitchingOnRestartsTheLoops) {
  SetSoundOutput(false);
  PlayWave("level", 1, 0, 0, 0);  // looped music
  PlayWave("level", 0, 3, 0, 0);  // a one-shot effect
  EXPECT_STREQ(LiveState().channelNames[0], "level");
  EXPECT_EQ(LiveState().channelStates[0], 2);
  EXPECT_EQ(LiveState().channelStates[3], 1);
  EXPECT_EQ(ChannelPlaying(0), 0);
  At(300);
  SetSoundOutput(true);
  EXPECT_EQ(ChannelPlaying(0), 1);
  EXPECT_EQ(ChannelPlaying(3), 0) << "one-shot effects are not replayed";
  At(600);
  auto out = Finish();
  long first = test::FirstAbove(out, 0);
  ASSERT_GE(first, 0);
  EXPECT_GT(first, test::Ms(200)) << "heard while sound was off";
  EXPECT_EQ(out.back(), kLevel);
}

TEST_F(SoundOutputTest, SameRequestTwiceIsIgnoredAndStatesAreNormalised) {
  dir_.Write("Wave/bgm.wav", MarkedWave(600));
  PlayWave("bgm", 1, 0, 0, 0);
  At(150);
  PlayWave("BGM", 1, 0, 0, 0);  // same state and name (case does not matter)
  At(450);
  auto out = Finish();
  EXPECT_EQ(MarkerStarts(out).size(), 1u);
  EXPECT_EQ(LiveState().channelStates[0], 2);
}

TEST_F(SoundOutputTest, MissingSoundIsReportedAndTheChannelStaysSilent) {
  EXPECT_EQ(PlaySound("nothing", kSoundPlayOnce, 2, 0, 0, 100), 0);
  EXPECT_TRUE(errors_.Contains("nothingファイルが読み込めませんでした"));
  EXPECT_EQ(ChannelPlaying(2), 0);
  // The game goes on: the next sound plays.
  EXPECT_EQ(PlaySound("level", kSoundPlayOnce, 2, 0, 0, 100), 1);
  EXPECT_EQ(ChannelPlaying(2), 1);
}

TEST_F(SoundOutputTest, VoiceOfANameLinePlaysUnlessSkippingAndStopsWithTheLine) {
  dir_.Write("Wave/v001.wav", test::LevelWave(700, kLevel));
  EXPECT_EQ(PlayNameVoice(0, "v001", nullptr, 0), 700);
  EXPECT_EQ(ChannelPlaying(kVoiceChannel), 1);
  StopLineVoice();
  EXPECT_EQ(ChannelPlaying(kVoiceChannel), 0);
  LiveState().skipFlg = 1;
  EXPECT_EQ(PlayNameVoice(0, "v001", nullptr, 0), -1);
  EXPECT_EQ(ChannelPlaying(kVoiceChannel), 0);
  LiveState().skipFlg = 0;
  // Sound off: loaded silently, so the reveal still follows its length.
  SetSoundOutput(false);
  EXPECT_EQ(PlayNameVoice(0, "v001", nullptr, 0), 700);
  EXPECT_EQ(ChannelPlaying(kVoiceChannel), 0);
  ReplayVoice("v001");
  EXPECT_EQ(ChannelPlaying(kVoiceChannel), 0);
  SetSoundOutput(true);
  ReplayVoice("v001");
  EXPECT_EQ(ChannelPlaying(kVoiceChannel), 1);
}

TEST_F(SoundOutputTest, RestoredGameRestartsItsLoopsAndStopsTheRest) {
  dir_.Write("Wave/bgm.wav", MarkedWave(600));
  PlayWave("level", 0, 2, 0, 0);
  StateImage& s = LiveState();
  std::snprintf(s.channelNames[0], 64, "bgm");
  s.channelStates[0] = 2;
  std::snprintf(s.channelNames[4], 64, "level");
  s.channelStates[4] = 7;
  RestartSoundAfterLoad();
  EXPECT_EQ(ChannelPlaying(0), 1);
  EXPECT_EQ(ChannelPlaying(2), 0);
  EXPECT_EQ(ChannelPlaying(4), 1);
}

TEST_F(SoundOutputTest, InvalidPlayWaveArgumentsAreReported) {
  PlayWave("level", 0, 7, 0, 0);
  EXPECT_TRUE(errors_.Contains("PlayWaveのチャンネル数が不正です"));
  PlayWave("level", 0, -1, 0, 0);
  PlayWave("level", 9, 0, 0, 0);
  EXPECT_EQ(errors_.messages().size(), 3u);
  EXPECT_EQ(ChannelPlaying(0), 0);
}

TEST_F(SoundOutputTest, SuperSkipDropsOneShotEffectsButKeepsMusic) {
  LiveState().superSkipFlg = 1;
  PlayWave("level", 0, 2, 0, 0);
  EXPECT_EQ(ChannelPlaying(2), 0);
  EXPECT_EQ(LiveState().channelStates[2], 1);
  PlayWave("level", 1, 0, 0, 0);
  EXPECT_EQ(ChannelPlaying(0), 1);
}

}  // namespace
}  // namespace orvik
