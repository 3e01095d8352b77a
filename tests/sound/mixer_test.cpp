// The sound library's mixer heard through SDL's disk audio driver: the real
// libORVIK.so, called through the sound layer's table, its output file read
// back after shutdown. Sounds whose samples count up (1, 2, 3, ...) show
// every gap, repeat or wrong start in the output exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/movie.h"
#include "platform/soundlib/soundlib.h"
#include "sound/sound_internal.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

// Divides cleanly by ten, so a gain of -20 dB is expected to give exactly 1600.
constexpr int kLevel = 16000;

// 16-bit stereo at the device's rate, left f(i) and right -f(i).
template <typename F>
std::string StereoWave(int frames, F f) {
  // FormatWave takes fractions of full scale, so a wanted sample of 16000 is handed over as 16000
  // / 32767.0. The sign is applied while the value is still an integer.
  return test::FormatWave(1, 16, 2, test::kRate, frames,
                          [&](int i, int c) { return (c == 0 ? 1 : -1) * f(i) / 32767.0; });
}
std::string Level(int ms, int level) {
  return StereoWave(test::Ms(ms), [=](int) { return level; });
}
// Frame i holds i + 1.
std::string Counting(int frames) {
  // The count starts at 1 because Runs takes 0 for silence. It must also stay within 16 bits: a
  // test may ask for more than 32767 frames only if it stops the sound before that frame, about
  // 743 ms in.
  return StereoWave(frames, [](int i) { return i + 1; });
}

struct Output {
  std::vector<int> left, right;
};

class MixerTest : public ::testing::Test {
 protected:
  // SDL reads both variables when the audio device is opened, so they have to be set before
  // OpenSoundLibrary. The clock starts after the open, which makes the times given to At count
  // from a running library.
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir_.File("out.raw").c_str(), 1);
    ASSERT_TRUE(OpenSoundLibrary("", 0));
    start_ = TickCount();
  }
  // Tests that called Finish have already closed the library, so this is a second close for them;
  // it is needed for tests that stop early at a failed ASSERT. The driver goes back to "dummy"
  // because the environment outlives the test.
  void TearDown() override {
    CloseSoundLibrary();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // The final 0 selects the image in memory; loads by path pass 1 and no image. No length is
  // passed, so the image's own RIFF size has to be right. Callers often pass a temporary string
  // that is gone once the call returns, so the sound must be playable without it.
  int Load(int channel, const std::string& image) { return LibLoad(channel, nullptr, image.data(), 0); }
  // Sleeps until a time since SetUp, not for a duration, so delays in earlier steps do not add up.
  // At(250) reached at 40 ms sleeps 210 ms; reached at 260 ms it returns at once.
  void At(int ms) {
    const std::uint32_t now = TicksSince(start_, TickCount());
    if (now < static_cast<std::uint32_t>(ms)) SleepMs(static_cast<std::uint32_t>(ms) - now);
  }
  // Waits (up to two seconds) for the channel to stop playing.
  bool Ends(int channel) {
    for (int waited = 0; waited < 2000; waited += 5) {
      if (LibIsPlaying(channel) == 0) return true;
      SleepMs(5);
    }
    return false;
  }
  // The library is closed first so that the output file is complete when it is read. Sounds can no
  // longer be played after this, so it comes after the last playback step of a test.
  Output Finish() {
    CloseSoundLibrary();
    const std::string bytes = dir_.Read("out.raw");
    return {test::OutputChannel(bytes, 0), test::OutputChannel(bytes, 1)};
  }

  test::TempDir dir_;
  std::uint32_t start_ = 0;
};

// The runs of non-zero samples, as [start, end) pairs.
std::vector<std::pair<std::size_t, std::size_t>> Runs(const std::vector<int>& s) {
  // A single zero frame is enough to split a run, so a dropout inside a sound shows up as an extra
  // run. The end index is one past the last non-zero sample.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && s[j] != 0) ++j;
    runs.push_back({i, j});
    i = j;
  }
  return runs;
}

// Where the run [from, to) first leaves the count 1, 2, ... (modulo
// `period` when looping); `to` when it never does.
std::size_t CountBreak(const std::vector<int>& s, std::size_t from, std::size_t to, int period) {
  // With a period of 1500, frame from + 1499 must hold 1500 and frame from + 1500 must hold 1
  // again. Returning the index instead of a bool lets a failed EXPECT_EQ print where the count
  // broke.
  for (std::size_t i = from; i < to; ++i)
    if (s[i] != static_cast<int>((i - from) % static_cast<std::size_t>(period)) + 1) return i;
  return to;
}

struct SumCase {
  const char* name;
  int a, b;
};

class MixerSumTest : public MixerTest, public ::testing::WithParamInterface<SumCase> {};

TEST_P(MixerSumTest, ChannelsAreSummedAndSaturatedToSixteenBits) {
  const SumCase& c = GetParam();
  ASSERT_EQ(Load(0, Level(500, c.a)), 1);
  ASSERT_EQ(Load(5, Level(500, c.b)), 1);
  // Both sounds loop, so neither can end before the output is closed. The two starts are separate
  // calls and may be heard at different frames, which is why only the last plateau is compared
  // with the sum.
  ASSERT_EQ(LibPlay(0, 1, 0), 1);
  ASSERT_EQ(LibPlay(5, 1, 0), 1);
  At(250);
  const Output out = Finish();
  const auto left = test::Plateaus(out.left, 2000);
  const auto right = test::Plateaus(out.right, 2000);
  ASSERT_FALSE(left.empty());
  ASSERT_FALSE(right.empty());
  EXPECT_EQ(left.back().value, std::clamp(c.a + c.b, -32768, 32767));
  EXPECT_EQ(right.back().value, std::clamp(-(c.a + c.b), -32768, 32767));
}

// The sums are 7000, 40000, -40000 and 32767. The second and third must clip to 32767 and -32768
// on the left, with the opposite limits on the right; the last reaches the upper limit without
// clipping.
INSTANTIATE_TEST_SUITE_P(Levels, MixerSumTest,
                         ::testing::Values(SumCase{"within_range", 12000, -5000}, SumCase{"above", 20000, 20000},
                                           SumCase{"below", -20000, -20000}, SumCase{"exactly_full", 30000, 2767}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MixerTest, ALoopWrapsWithoutAGap) {
  constexpr int kFrames = 1500;  // not a multiple of the device's buffer
  ASSERT_EQ(Load(2, Counting(kFrames)), 1);
  ASSERT_EQ(LibPlay(2, 1, 0), 1);
  // 400 ms is about 17640 frames, or nearly twelve passes of 1500. Asking for more than eight
  // leaves room for a slow start of the output.
  At(400);
  EXPECT_EQ(LibIsPlaying(2), 1);
  const Output out = Finish();
  const auto runs = Runs(out.left);
  ASSERT_EQ(runs.size(), 1u);
  const auto [from, to] = runs[0];
  ASSERT_GT(to - from, 8u * kFrames) << "fewer than eight passes";
  EXPECT_EQ(CountBreak(out.left, from, to, kFrames), to) << "the loop broke its count";
  for (std::size_t i = from; i < to; ++i) ASSERT_EQ(out.right[i], -out.left[i]) << "frame " << i;
}

TEST_F(MixerTest, ASoundPlayedOnceEndsOnItsLastFrameAndPlaysAgainFromItsStart) {
  constexpr int kFrames = 3000;
  ASSERT_EQ(Load(1, Counting(kFrames)), 1);
  ASSERT_EQ(LibPlay(1, 0, 0), 1);
  EXPECT_EQ(LibIsPlaying(1), 1);
  ASSERT_TRUE(Ends(1));
  EXPECT_EQ(LibIsActive(1), 1) << "the sound stays loaded";
  // The pause puts silence between the two plays, so that they appear as two separate runs.
  At(300);
  ASSERT_EQ(LibPlay(1, 0, 0), 1);
  ASSERT_TRUE(Ends(1));
  At(500);
  const Output out = Finish();
  const auto runs = Runs(out.left);
  ASSERT_EQ(runs.size(), 2u);
  for (const auto& [from, to] : runs) {
    // The exact length catches a final partial buffer that is dropped, or padded with repeated
    // frames: 3000 frames are two buffers of 1024 and 952 more.
    EXPECT_EQ(to - from, static_cast<std::size_t>(kFrames));
    EXPECT_EQ(CountBreak(out.left, from, to, kFrames), to);
  }
}

TEST_F(MixerTest, GainStepsAreRampedAndTheirEndsAreExact) {
  ASSERT_EQ(Load(0, Level(500, kLevel)), 1);
  ASSERT_EQ(LibSetVolume(0, 0), 1);
  At(100);
  ASSERT_EQ(LibPlay(0, 1, 0), 1);
  At(200);
  // Volumes are in hundredths of a decibel: -600 is -6 dB, a factor of 10^(-6/20) = 10^-0.3, which
  // turns 16000 into about 8019. By the same formula -5000 would still leave about 51, so the 0
  // expected below shows that the bottom of the scale is a true mute.
  LibSetVolume(0, -600);
  At(400);
  LibSetVolume(0, -5000);
  At(600);
  LibSetVolume(0, 0);
  At(800);
  const Output out = Finish();
  const auto plateaus = test::Plateaus(out.left, 2000);
  ASSERT_EQ(plateaus.size(), 5u);  // silence before the start, then the four gains
  EXPECT_EQ(plateaus[1].value, kLevel) << "0 is unity";
  EXPECT_NEAR(plateaus[2].value, kLevel * std::pow(10.0, -0.3), 1.0);
  EXPECT_EQ(plateaus[3].value, 0) << "-5000 is silence";
  EXPECT_EQ(plateaus[4].value, kLevel);
  // Each step goes across one buffer of 1024 frames in small steps.
  for (int k = 1; k < 4; ++k) {
    // The ramp is what lies between two plateaus. Slightly under 1024 frames is accepted because
    // ramp samples that round to a plateau's value are counted with that plateau. The first
    // plateau is skipped, as the start of a sound is no gain step.
    const std::size_t from = plateaus[k].start + plateaus[k].length;
    const std::size_t to = plateaus[k + 1].start;
    EXPECT_GE(to - from, 1000u) << "step " << k << " was not ramped";
    // For the step from 16000 to 8019 this allows 7981 / 1000 + 3 = 10 per frame, where an even
    // ramp over 1024 frames needs about 7.8. A jump of the whole step would exceed it at once.
    const int largest = std::abs(plateaus[k + 1].value - plateaus[k].value) / 1000 + 3;
    for (std::size_t i = from; i <= to; ++i)
      ASSERT_LE(std::abs(out.left[i] - out.left[i - 1]), largest) << "step " << k << " at " << i;
  }
}

TEST_F(MixerTest, TheGainOfAnEmptyChannelIsKeptForItsNextSound) {
  // The call reports 0 yet the value is stored: the sounds loaded below are heard at -20 dB with
  // no further volume call. The unload and second load show that the gain belongs to the channel
  // and not to the sound.
  EXPECT_EQ(LibSetVolume(3, -2000), 0) << "no sound to set it on";
  ASSERT_EQ(Load(3, Level(500, kLevel)), 1);
  ASSERT_EQ(LibUnload(3), 1);
  ASSERT_EQ(Load(3, Level(500, kLevel)), 1);
  ASSERT_EQ(LibPlay(3, 1, 0), 1);
  At(200);
  const Output out = Finish();
  const long first = test::FirstAbove(out.left, 0);
  ASSERT_GE(first, 0);
  // -20 dB from the first frame on, with no ramp down from full gain.
  EXPECT_EQ(out.left[static_cast<std::size_t>(first)], kLevel / 10);
  EXPECT_EQ(test::Plateaus(out.left, 2000).back().value, kLevel / 10);
}

TEST_F(MixerTest, PauseAndHaltSilenceAChannelAndPlayStartsItAgainFromItsStart) {
  // One second of sound, longer than any of the plays below, so neither a loop wrap nor the
  // sound's own end can occur. Each play is stopped after about 150 ms.
  constexpr int kFrames = 44100;
  ASSERT_EQ(Load(4, Counting(kFrames)), 1);
  ASSERT_EQ(LibPlay(4, 1, 0), 1);
  At(150);
  ASSERT_EQ(LibPause(4), 1);
  EXPECT_EQ(LibIsPlaying(4), 0);
  EXPECT_EQ(LibIsActive(4), 1);
  At(300);
  ASSERT_EQ(LibPlay(4, 1, 0), 1);
  EXPECT_EQ(LibIsPlaying(4), 1);
  At(450);
  ASSERT_EQ(LibHalt(4), 1);
  EXPECT_EQ(LibIsPlaying(4), 0);
  EXPECT_EQ(LibIsActive(4), 1);
  EXPECT_EQ(LibPause(4), 1) << "pausing a halted channel is harmless";
  At(600);
  ASSERT_EQ(LibPlay(4, 0, 0), 1);
  At(750);
  ASSERT_EQ(LibUnload(4), 1);
  EXPECT_EQ(LibIsActive(4), 0);
  EXPECT_EQ(LibIsPlaying(4), 0);
  EXPECT_EQ(LibPlay(4, 1, 0), 0) << "nothing to play";
  EXPECT_EQ(LibGetLength(4), 0);
  At(900);
  // Channels outside the nine the engine asks for are refused.
  for (int outside : {-1, kSoundChannels, 32}) {
    EXPECT_EQ(Load(outside, Level(10, kLevel)), 0) << outside;
    EXPECT_EQ(LibPlay(outside, 0, 0), 0) << outside;
    EXPECT_EQ(LibSetVolume(outside, 0), 0) << outside;
  }
  const Output out = Finish();
  const auto runs = Runs(out.left);
  ASSERT_EQ(runs.size(), 3u) << "played, paused, played, halted, played, unloaded";
  for (const auto& [from, to] : runs) {
    // The check covers whole runs, so it also shows that starting, pausing, halting and unloading
    // cut the sound without a fade; a faded frame would not hold its count.
    EXPECT_EQ(CountBreak(out.left, from, to, kFrames), to) << "a run that did not start at the sound's start";
    EXPECT_NEAR(static_cast<double>(to - from), test::Ms(150), test::Ms(60));
  }
}

struct FormatCase {
  const char* name;
  int tag, bits, channels, rate;
};

class MixerFormatTest : public MixerTest, public ::testing::WithParamInterface<FormatCase> {};

// A 441 Hz tone at half scale, the right channel (of a stereo sound) in
// opposite phase: after conversion to 16-bit stereo at 44100 Hz it is still
// that tone, as long as it was.
TEST_P(MixerFormatTest, SoundsAreConvertedToTheDeviceFormatOnLoad) {
  const FormatCase& c = GetParam();
  constexpr double kHz = 441, kAmplitude = 0.5;
  // Half a second at the sound's own rate, so every format must report 500 ms whatever its rate.
  const int frames = c.rate / 2;
  const std::string wave = test::FormatWave(c.tag, c.bits, c.channels, c.rate, frames, [&](int i, int ch) {
    return (ch == 0 ? 1 : -1) * kAmplitude * std::sin(2 * M_PI * kHz * i / c.rate);
  });
  ASSERT_EQ(Load(6, wave), 1);
  EXPECT_NEAR(LibGetLength(6), 500, 1);
  ASSERT_EQ(LibPlay(6, 0, 0), 1);
  ASSERT_TRUE(Ends(6));
  At(700);
  const Output out = Finish();
  const long first = test::FirstAbove(out.left, 0);
  ASSERT_GE(first, 0);
  // A steady stretch inside the sound, clear of any filter's edges.
  const std::size_t from = static_cast<std::size_t>(first) + 2000;
  const std::size_t to = from + 15000;
  ASSERT_LT(to, out.left.size());
  double power = 0;
  int crossings = 0;
  int worstPhase = 0;
  for (std::size_t i = from; i < to; ++i) {
    power += static_cast<double>(out.left[i]) * out.left[i];
    if ((out.left[i] < 0) != (out.left[i - 1] < 0)) ++crossings;
    const int expectedRight = c.channels == 2 ? -out.left[i] : out.left[i];
    worstPhase = std::max(worstPhase, std::abs(out.right[i] - expectedRight));
  }
  const double rms = std::sqrt(power / static_cast<double>(to - from));
  // A sine's RMS is its peak over the square root of 2, here about 11585; the tolerance is 3% of
  // the peak, about 491.
  EXPECT_NEAR(rms, kAmplitude * 32767 / std::sqrt(2.0), 0.03 * kAmplitude * 32767);
  // A tone crosses zero twice per period: 2 * 441 * 15000 / 44100 = 300 crossings. Resampling to a
  // wrong rate would change this count even if the level were right.
  EXPECT_NEAR(crossings, 2 * kHz * static_cast<double>(to - from) / test::kRate, 3);
  EXPECT_LE(worstPhase, 2) << "the channels were not kept apart";
  // Heard for its length at the device's rate.
  const long last = [&] {
    long l = -1;
    for (std::size_t i = 0; i < out.left.size(); ++i)
      if (std::abs(out.left[i]) > 1000) l = static_cast<long>(i);
    return l;
  }();
  EXPECT_NEAR(static_cast<double>(last - first), test::Ms(500), test::Ms(5));
}

TEST_F(MixerTest, SixteenBitStereoAtTheDeviceRateIsPlayedSampleForSample) {
  const std::string wave = test::FormatWave(1, 16, 2, test::kRate, 5000, [](int i, int ch) {
    // The offset of 0.001 makes the very first left sample positive, about 33. Without it the sine
    // would start on 0, FirstAbove would find a later frame, and the comparison below would be
    // shifted.
    return (ch == 0 ? 0.7 : -0.3) * std::sin(0.01 * i) + 0.001;
  });
  ASSERT_EQ(Load(7, wave), 1);
  ASSERT_EQ(LibPlay(7, 0, 0), 1);
  ASSERT_TRUE(Ends(7));
  const Output out = Finish();
  const long first = test::FirstAbove(out.left, 0);
  ASSERT_GE(first, 0);
  // The image's samples are laid out as the output file's.
  const std::vector<int> left = test::OutputChannel(wave.substr(44), 0);
  const std::vector<int> right = test::OutputChannel(wave.substr(44), 1);
  for (std::size_t i = 0; i < left.size(); ++i) {
    ASSERT_EQ(out.left[static_cast<std::size_t>(first) + i], left[i]) << "frame " << i;
    ASSERT_EQ(out.right[static_cast<std::size_t>(first) + i], right[i]) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MixerFormatTest,
    ::testing::Values(FormatCase{"pcm8_mono_22050", 1, 8, 1, 22050}, FormatCase{"pcm16_stereo_48000", 1, 16, 2, 48000},
                      FormatCase{"pcm24_mono_44100", 1, 24, 1, 44100},
                      FormatCase{"float_stereo_32000", 3, 32, 2, 32000}),
    [](const auto& info) { return std::string(info.param.name); });

// An image whose RIFF size is its length - 8, as the library is promised.
std::string Image(std::string bytes) {
  // Load passes no length, so a shortened image with its old RIFF size would claim bytes past the
  // end of the string. The size is stored little-endian at offset 4; a bare 12-byte header gets 4.
  const auto riff = static_cast<std::uint32_t>(bytes.size() - 8);
  for (int b = 0; b < 4; ++b) bytes[4 + static_cast<std::size_t>(b)] = static_cast<char>(riff >> (8 * b));
  return bytes;
}

TEST_F(MixerTest, WhatIsNotAReadableWaveIsRefused) {
  const std::string good = Level(100, kLevel);
  std::string noChannels = good;
  noChannels[22] = 0;
  std::string unknownCode = good;
  unknownCode[20] = 0x34;
  unknownCode[21] = 0x12;
  // Only the chunk's name changes, from "data" to "junk". All sizes stay right, so the refusal can
  // only come from the missing data chunk.
  std::string noData = good.substr(0, 36) + "junk" + good.substr(40);
  const struct {
    const char* name;
    std::string image;
  } cases[] = {
      {"only the RIFF header", Image(good.substr(0, 12))},
      {"cut inside the format chunk", Image(good.substr(0, 28))},
      {"no channels", noChannels},
      {"unknown format code", unknownCode},
      {"no data chunk", noData},
      {"garbage after RIFF", Image("RIFF....garbage that is not a wave at all")},
      {"not RIFF", "OggS" + good.substr(4)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Load(0, c.image), 0) << c.name;
    EXPECT_EQ(LibIsActive(0), 0) << c.name;
    EXPECT_EQ(LibGetLength(0), 0) << c.name;
  }
  dir_.Write("garbage.wav", "this is not a sound file");
  dir_.Write("empty.wav", "");
  dir_.Write("folder/x", "");
  for (const char* file : {"garbage.wav", "empty.wav", "missing.wav", "folder"}) {
    EXPECT_EQ(LibLoad(1, dir_.File(file).c_str(), nullptr, 1), 0) << file;
    EXPECT_EQ(LibIsActive(1), 0) << file;
  }
  // A file cut inside its samples plays the frames that are there.
  dir_.Write("cut.wav", good.substr(0, 44 + 4 * test::Ms(40) + 3));
  ASSERT_EQ(LibLoad(1, dir_.File("cut.wav").c_str(), nullptr, 1), 1);
  // The file keeps 40 ms of whole frames plus 3 stray bytes, less than one 4-byte frame, while its
  // header still claims 100 ms. The length follows the frames present.
  EXPECT_EQ(LibGetLength(1), 40);
  // A failed load empties the channel; the library goes on working.
  ASSERT_EQ(Load(0, good), 1);
  EXPECT_EQ(Load(0, cases[0].image), 0);
  EXPECT_EQ(LibIsActive(0), 0);
  ASSERT_EQ(Load(0, good), 1);
  EXPECT_EQ(LibGetLength(0), 100);
  ASSERT_EQ(LibPlay(0, 0, 0), 1);
  ASSERT_TRUE(Ends(0));
  SleepMs(100);
  const Output out = Finish();
  EXPECT_EQ(test::Plateaus(out.left, 2000).back().value, 0);
  EXPECT_GE(test::FirstAbove(out.left, kLevel - 1), 0);
}

// A stream as the movie sound uses it: it adds to the block it is handed, so
// a block the mixer did not zero shows in the output.
struct TestStream {
  static void Fill(void* user, std::int16_t* out, int frames) {
    auto* s = static_cast<TestStream*>(user);
    s->inside = true;
    for (int i = 0; i < frames; ++i) {
      out[2 * i] = static_cast<std::int16_t>(out[2 * i] + 3000);
      out[2 * i + 1] = static_cast<std::int16_t>(out[2 * i + 1] - 3000);
    }
    SleepMs(5);  // a call a detach must wait out
    // Counted before inside is cleared, so a test that sees inside as false also sees the finished
    // call in the count.
    s->calls.fetch_add(1);
    s->inside = false;
  }
  std::atomic<bool> inside{false};
  std::atomic<int> calls{0};
};

TEST_F(MixerTest, AStreamIsMixedInUntilDetachedAndNeverCalledAfterwards) {
  // Opening a loaded library again yields the same instance, so the stream functions act on the
  // running mixer. This handle also keeps the code mapped after Finish, which the format call made
  // after shutdown needs.
  DynamicLibrary library = OpenDynamicLibrary(ExecutableFolder() + "/libORVIK.so");  // the one already open
  auto get = reinterpret_cast<SoundGetStreamFunctionsFn>(FindLibrarySymbol(library, kSoundStreamEntry));
  ASSERT_NE(get, nullptr);
  SoundStreamFunctions streams{};
  ASSERT_EQ(get(&streams), 1);
  int rate = 0, channels = 0;
  ASSERT_EQ(streams.format(&rate, &channels), 1);
  EXPECT_EQ(rate, test::kRate);
  EXPECT_EQ(channels, 2);
  EXPECT_TRUE(MovieSoundFormat(nullptr, nullptr)) << "the sound layer handed the streams to the movie sound";

  TestStream stream;
  EXPECT_EQ(streams.attach(kSoundStreamSlots, &TestStream::Fill, &stream), 0);
  EXPECT_EQ(streams.attach(0, nullptr, &stream), 0);
  ASSERT_EQ(Load(0, Level(500, 4000)), 1);
  ASSERT_EQ(LibPlay(0, 1, 0), 1);
  ASSERT_EQ(streams.attach(kSoundStreamSlots - 1, &TestStream::Fill, &stream), 1);
  At(300);
  // Detached while a call is under way.
  for (int spins = 0; !stream.inside.load() && spins < 1000000; ++spins) std::this_thread::yield();
  ASSERT_EQ(streams.detach(kSoundStreamSlots - 1), 1);
  // The stream lives on the test's stack, so detach may return only when no call is using it any
  // more.
  EXPECT_FALSE(stream.inside.load()) << "detach returned during a call";
  const int calls = stream.calls.load();
  EXPECT_GT(calls, 3);
  At(500);
  EXPECT_EQ(stream.calls.load(), calls) << "called after its detach";
  const Output out = Finish();
  EXPECT_EQ(streams.format(&rate, &channels), 0) << "no format once shut down";
  EXPECT_FALSE(MovieSoundFormat(nullptr, nullptr));
  CloseDynamicLibrary(library);
  const auto left = test::Plateaus(out.left, 2000);
  const auto right = test::Plateaus(out.right, 2000);
  ASSERT_GE(left.size(), 2u);
  // 4000 from the channel plus 3000 from the stream. A block that was not zeroed, or was filled
  // twice, would come out higher. The plateau before the last is the time both were heard.
  EXPECT_EQ(left[left.size() - 2].value, 7000) << "the stream was not added once per frame";
  EXPECT_EQ(left.back().value, 4000) << "still heard after its detach";
  EXPECT_EQ(right[right.size() - 2].value, -7000);
}

}  // namespace
}  // namespace orvik
