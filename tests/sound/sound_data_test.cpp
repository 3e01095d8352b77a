// Sound data: Ogg Vorbis files made by real encoders decode to the samples
// ffmpeg decodes them to, broken files are refused, and WAVE images whose
// chunk sizes lie never reach the library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "archive/archive.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/vorbis.h"
#include "state/state.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/pack_archive.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

int RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A tone with a little noise, so the encoder has real work to do.
std::string TestMusic(int ms, int rate, int channels) {
  std::vector<std::uint8_t> bytes(44 + static_cast<std::size_t>(rate) * ms / 1000 * channels * 2);
  std::uint32_t frames = static_cast<std::uint32_t>(rate) * ms / 1000;
  WriteWaveHeader(bytes.data(), channels, rate, frames * channels * 2);
  std::uint32_t noise = 12345;
  for (std::uint32_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      noise = noise * 1103515245u + 12345u;
      double v = 0.6 * std::sin(2 * M_PI * (330.0 + 110 * c) * i / rate) + ((noise >> 16) % 2000 - 1000) / 32768.0;
      auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767)));
      std::size_t at = 44 + (static_cast<std::size_t>(i) * channels + c) * 2;
      bytes[at] = static_cast<std::uint8_t>(s);
      bytes[at + 1] = static_cast<std::uint8_t>(s >> 8);
    }
  return std::string(bytes.begin(), bytes.end());
}

struct EncoderCase {
  const char* name;
  int rate;
  int channels;
  const char* encode;  // %s: input, %s: output
};

class OggDecodeTest : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(OggDecodeTest, MatchesFfmpegWithinOneStep) {
  const EncoderCase& c = GetParam();
  test::TempDir dir;
  dir.Write("in.wav", TestMusic(700, c.rate, c.channels));
  char command[512];
  std::snprintf(command, sizeof command, c.encode, dir.File("in.wav").c_str(), dir.File("x.ogg").c_str());
  ASSERT_EQ(RunTool(command), 0) << command;
  ASSERT_EQ(RunTool("ffmpeg -nostdin -y -i " + dir.File("x.ogg") + " -f s16le -acodec pcm_s16le " + dir.File("ref.raw")), 0);
  std::vector<std::uint8_t> ogg = Bytes(dir.Read("x.ogg"));
  std::vector<std::uint8_t> ref = Bytes(dir.Read("ref.raw"));

  std::vector<std::uint8_t> wave;
  std::string why;
  ASSERT_TRUE(DecodeOggVorbis(ogg.data(), ogg.size(), &wave, &why)) << why;
  std::size_t imageBytes = 0;
  ASSERT_TRUE(CheckWaveImage(wave.data(), wave.size(), &imageBytes));
  EXPECT_EQ(imageBytes, wave.size());
  EXPECT_EQ(wave[22], c.channels);
  EXPECT_EQ(wave[24] | wave[25] << 8 | wave[26] << 16, c.rate);
  // The length is the stream's own (its last granule position): exactly the
  // encoded input. ffmpeg sometimes hands on the padding of the final block.
  const std::size_t inputBytes = static_cast<std::size_t>(c.rate) * 700 / 1000 * c.channels * 2;
  ASSERT_EQ(wave.size() - 44, inputBytes);
  ASSERT_GE(ref.size(), inputBytes);
  ASSERT_LE(ref.size(), inputBytes + 4096u * c.channels);
  int worst = 0;
  for (std::size_t i = 0; i + 1 < inputBytes; i += 2) {
    int a = static_cast<std::int16_t>(wave[44 + i] | wave[45 + i] << 8);
    int b = static_cast<std::int16_t>(ref[i] | ref[i + 1] << 8);
    worst = std::max(worst, std::abs(a - b));
  }
  EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, OggDecodeTest,
    ::testing::Values(EncoderCase{"oggenc_stereo", 44100, 2, "oggenc -Q -q 4 -o %2$s %1$s"},
                      EncoderCase{"oggenc_mono22k", 22050, 1, "oggenc -Q -q 2 -o %2$s %1$s"},
                      EncoderCase{"ffmpeg_stereo", 44100, 2,
                                  "ffmpeg -nostdin -y -i %s -c:a libvorbis -q:a 3 %s"}),
    [](const auto& info) { return std::string(info.param.name); });

class OggRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("in.wav", TestMusic(300, 44100, 2));
    ASSERT_EQ(RunTool("oggenc -Q -o " + dir_.File("x.ogg") + " " + dir_.File("in.wav")), 0);
    ogg_ = Bytes(dir_.Read("x.ogg"));
  }
  bool Decodes(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> wave;
    return DecodeOggVorbis(data.data(), data.size(), &wave);
  }
  test::TempDir dir_;
  std::vector<std::uint8_t> ogg_;
};

TEST_F(OggRefusalTest, BrokenStreamsAreRefused) {
  ASSERT_TRUE(Decodes(ogg_));
  EXPECT_FALSE(Decodes({}));
  EXPECT_FALSE(Decodes(Bytes("OggS but not really an Ogg stream at all")));
  std::vector<std::uint8_t> cut(ogg_.begin(), ogg_.begin() + static_cast<long>(ogg_.size() / 2));
  EXPECT_FALSE(Decodes(cut)) << "truncated";
  std::vector<std::uint8_t> headersOnly(ogg_.begin(), ogg_.begin() + 200);
  EXPECT_FALSE(Decodes(headersOnly));
  std::vector<std::uint8_t> wav = Bytes(dir_.Read("in.wav"));
  EXPECT_FALSE(Decodes(wav)) << "a WAVE file is no Ogg stream";
}

TEST_F(OggRefusalTest, SizeLimitRefusesInsteadOfTruncating) {
  std::vector<std::uint8_t> wave;
  EXPECT_FALSE(DecodeOggVorbis(ogg_.data(), ogg_.size(), &wave, nullptr, 10000));
  EXPECT_TRUE(wave.empty());
  // Larger than the old fixed 3,000,000-byte buffer: sized to the sound.
  dir_.Write("long.wav", TestMusic(20000, 44100, 2));
  ASSERT_EQ(RunTool("oggenc -Q -q 0 -o " + dir_.File("long.ogg") + " " + dir_.File("long.wav")), 0);
  std::vector<std::uint8_t> longOgg = Bytes(dir_.Read("long.ogg"));
  ASSERT_TRUE(DecodeOggVorbis(longOgg.data(), longOgg.size(), &wave));
  EXPECT_EQ(wave.size(), 44u + 20u * 44100 * 4);
}

// WAVE images: (description, bytes to change, accepted).
struct WaveCase {
  const char* what;
  std::size_t offset;
  std::uint32_t value;  // written little-endian at offset
  bool accepted;
};

TEST(WaveImageTest, ChunkSizesThatLieAreRefused) {
  const std::string good = test::LevelWave(10, 1000);  // 441 frames, 1764 data bytes
  const WaveCase cases[] = {
      {"as written", 0, 0, true},
      {"RIFF size past the end", 4, static_cast<std::uint32_t>(good.size()), false},
      {"fmt size past the end", 16, 0x7FFFFFFF, false},
      {"fmt too short", 16, 12, false},
      {"data size past the end", 40, 1765, false},
      {"no channels", 22, 0, false},
      {"rate zero", 24, 0, false},
      {"not RIFF", 0, 0x46464952 + 1, false},
      {"not WAVE", 8, 0x45564157 + 1, false},
  };
  for (const WaveCase& c : cases) {
    std::vector<std::uint8_t> b = Bytes(good);
    if (c.offset || c.value) {
      bool narrow = c.offset == 22;  // the 16-bit channel count
      for (int i = 0; i < (narrow ? 2 : 4); ++i) b[c.offset + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
    }
    std::size_t bytes = 0;
    EXPECT_EQ(CheckWaveImage(b.data(), b.size(), &bytes), c.accepted) << c.what;
  }
  // Trailing bytes after the RIFF chunk are not handed on.
  std::vector<std::uint8_t> padded = Bytes(good + std::string(100, 'x'));
  std::size_t bytes = 0;
  ASSERT_TRUE(CheckWaveImage(padded.data(), padded.size(), &bytes));
  EXPECT_EQ(bytes, good.size());
  // Every cut of the file is refused, never read past.
  for (std::size_t n = 0; n < good.size(); n += 97) {
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_FALSE(CheckWaveImage(cut.data(), cut.size(), &bytes)) << n;
  }
}

// The whole path: a broken file in the game folder is reported by name and
// the channel stays silent (dummy audio driver).
TEST(SoundFileTest, BrokenFilesAreReportedByName) {
  test::TempDir dir;
  test::ErrorCapture errors;
  LiveGlobal().settings.soundOn = 1;
  dir.Write("Wave/loop.wav", test::LevelWave(20, 0));
  std::string wave = test::LevelWave(100, 1000);
  dir.Write("Wave/cut.wav", wave.substr(0, 60));
  dir.Write("Wave/junk.ogg", "OggS is not enough");
  dir.Write("Wave/text.wav", "hello, this is not a sound");
  dir.Write("Wave/good.wav", wave);
  ASSERT_EQ(InitSound(nullptr, nullptr), 1);
  EXPECT_TRUE(errors.messages().empty());
  for (const char* name : {"cut", "junk", "text", "..\\escape"}) {
    EXPECT_EQ(PlaySound(name, kSoundPlayOnce, 3, 0, 0, 90), 0) << name;
    EXPECT_TRUE(errors.Contains(std::string(name) + "ファイルが読み込めませんでした")) << name;
    EXPECT_EQ(ChannelPlaying(3), 0);
  }
  EXPECT_EQ(PlaySound("good", kSoundPlayOnce, 3, 0, 0, 90), 1);
  EXPECT_EQ(ChannelPlaying(3), 1);
  // A stream file that is not there: nothing happens, nothing is reported.
  errors.Clear();
  EXPECT_EQ(PlaySound("absent", kSoundLoop, 0, 200, 0, 90), 0);
  EXPECT_TRUE(errors.messages().empty());
  // A stream file beside the game: loaded by the library from its path.
  dir.Write("stream.wav", wave);
  EXPECT_EQ(PlaySound("stream", kSoundLoop, 0, 200, 0, 90), 1);
  EXPECT_EQ(ChannelPlaying(0), 1);
  ShutdownSound();
}

TEST(SoundSearchTest, LooseFilesFirstThenTheArchiveAndWaveBeforeOgg) {
  test::TempDir dir;
  test::ErrorCapture errors;
  LiveGlobal().settings.soundOn = 1;
  dir.Write("in.wav", TestMusic(300, 44100, 2));
  ASSERT_EQ(RunTool("oggenc -Q -o " + dir.File("x.ogg") + " " + dir.File("in.wav")), 0);
  const std::string ogg300 = dir.Read("x.ogg");
  // Each candidate has its own length, so VoiceLength tells which was loaded.
  dir.Write("Wave/a.wav", test::LevelWave(100, 1));
  dir.Write("Wave/b.ogg", ogg300);
  dir.Write("Wave/c.ogg", ogg300);
  ASSERT_TRUE(test::WritePackArchive(dir.File("WavePack"),
                                     {{"loop.wav", test::LevelWave(20, 0)},
                                      {"a.wav", test::LevelWave(200, 1)},
                                      {"b.wav", test::LevelWave(150, 1)},
                                      {"d.ogg", ogg300},
                                      {"e.wav", "RIFF....WAVEbroken"}},
                                     4242));
  ASSERT_EQ(InitSound(dir.path().c_str(), "WavePack"), 1);
  const struct {
    const char* name;
    int length;
  } cases[] = {
      {"a", 100},  // loose WAVE before the archive's
      {"b", 150},  // the archive's WAVE before a loose Ogg
      {"c", 300},  // loose Ogg
      {"D", 300},  // the archive's Ogg, names without regard to case
  };
  for (const auto& c : cases) {
    ASSERT_EQ(PlaySound(c.name, kSoundPlayOnce, 4, 0, 0, 90), 1) << c.name;
    EXPECT_EQ(VoiceLength(4), c.length) << c.name;
  }
  EXPECT_EQ(PlaySound("e", kSoundPlayOnce, 4, 0, 0, 90), 0);
  EXPECT_TRUE(errors.Contains("eファイルが読み込めませんでした"));
  EXPECT_EQ(errors.messages().size(), 1u);
  ShutdownSound();
}

// A request decoded outside the lock gives way to a later request on the
// same channel: a stop that arrives while long music is still being decoded
// is not undone when the decoding ends.
TEST(SoundSearchTest, LaterRequestOnAChannelWinsOverOneStillDecoding) {
  test::TempDir dir;
  test::ErrorCapture errors;
  LiveGlobal().settings.soundOn = 1;
  dir.Write("Wave/loop.wav", test::LevelWave(20, 0));
  dir.Write("long.wav", TestMusic(30000, 44100, 2));
  ASSERT_EQ(RunTool("oggenc -Q -q 0 -o " + dir.File("Wave/long.ogg") + " " + dir.File("long.wav")), 0);
  ASSERT_EQ(InitSound(nullptr, nullptr), 1);
  int result = -1;
  std::thread player([&] { result = PlaySound("long", kSoundLoop, 0, 0, 0, 90); });
  SleepMs(15);  // past the short wait, into the decoding
  EXPECT_EQ(PlaySound("long", kSoundStop, 0, 0, 0, 90), 1);
  player.join();
  EXPECT_EQ(ChannelPlaying(0), 0);
  EXPECT_EQ(VoiceLength(0), 0);
  // Asked for again, it plays: the channel did not keep the abandoned name.
  EXPECT_EQ(PlaySound("long", kSoundLoop, 0, 0, 0, 90), 1);
  EXPECT_EQ(ChannelPlaying(0), 1);
  EXPECT_TRUE(errors.messages().empty());
  ShutdownSound();
}

TEST(SoundStartupTest, FailuresAreReportedWithTheEngineMessages) {
  test::TempDir dir;
  test::ErrorCapture errors;
  LiveGlobal().settings.soundOn = 1;
  dir.Write("Wave/loop.wav", test::LevelWave(20, 0));

  SetSoundLibraryPath(dir.File("nowhere/libORVIK.so"));
  EXPECT_EQ(InitSound(nullptr, nullptr), 0);
  EXPECT_TRUE(errors.Contains("ORVIK.DLL読み込みエラー\n強制終了します"));

  // A shared library without the entry point: the test support library is
  // not one, so use the C library.
  SetSoundLibraryPath("libm.so.6");
  EXPECT_EQ(InitSound(nullptr, nullptr), 0);
  EXPECT_TRUE(errors.Contains("ORVIK.DLLアドレス取得に失敗しました"));

  SetSoundLibraryPath(test::BinDir() + "/liborvik_refusing_soundlib.so");
  EXPECT_EQ(InitSound(nullptr, nullptr), 0);
  EXPECT_TRUE(errors.Contains("ORVIK.DLL初期化に失敗しました"));

  // No output device to be had: the library starts on a silent stand-in and
  // the game goes on; no box stands in the player's way.
  SetSoundLibraryPath("");
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  errors.Clear();
  EXPECT_EQ(InitSound(nullptr, nullptr), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_TRUE(errors.messages().empty());
  for (int waited = 0; ChannelPlaying(kKeepAliveChannel) != 1 && waited < 2000; waited += 5) SleepMs(5);
  EXPECT_EQ(ChannelPlaying(kKeepAliveChannel), 1) << "the channels work as with sound";
  ShutdownSound();

  errors.Clear();
  EXPECT_EQ(InitSound(nullptr, "nosuchpack"), 0);
  EXPECT_TRUE(errors.Contains("Waveパックファイルが読み込めませんでした"));

  // Nothing started: every operation is a quiet no-op.
  EXPECT_EQ(PlaySound("loop", kSoundPlayOnce, 2, 0, 0, 90), 0);
  ShutdownSound();

  errors.Clear();
  ASSERT_EQ(InitSound(nullptr, nullptr), 1);  // beside the executable
  // The sound thread starts the keep-alive loop right after InitSound.
  for (int waited = 0; ChannelPlaying(kKeepAliveChannel) != 1 && waited < 2000; waited += 5) SleepMs(5);
  EXPECT_TRUE(errors.messages().empty());
  EXPECT_EQ(VoiceLength(kKeepAliveChannel), 20);
  EXPECT_EQ(ChannelPlaying(kKeepAliveChannel), 1);
  ShutdownSound();
  ShutdownSound();  // twice is harmless
}

}  // namespace
}  // namespace orvik
