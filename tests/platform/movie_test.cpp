// The movie decoder with real FFmpeg and movies made by the ffmpeg command:
// numbered pictures decode in order at their times, sound comes out where the
// tone was put, playback follows the clock, and bad files are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/movie.h"
#include "platform/soundlib/soundlib.h"
#include "tests/support/test_movies.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
// At 30 pictures a second picture n is due at n * 33.3 ms, so picture 30 falls on 1000 ms.
constexpr double kFrameMs = 1000.0 / 30;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The movies of these tests, made once.
class MovieFiles : public ::testing::Test {
 protected:
  // Runs once for the suite, because encoding is slow; the tests share the files and must not
  // change them. dir_ has to be set before the first Make, which builds its path from it.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir(false);
    test::TestMovie plain;  // 3 s, 30 fps, no sound
    Make("plain.mpg", plain);
    test::TestMovie toned = plain;
    toned.sound = true;
    // The tone starts at 1000 ms, the very moment of picture 30, so a test can compare when the
    // two come out.
    toned.tones = {{1000, 1500}};
    Make("tone.mpg", toned);
    test::TestMovie h264 = plain;
    h264.videoCodec = "libx264";
    h264.container = "mp4";
    // Up to two B pictures in a row are stored out of showing order, so the decoder has to put
    // them back in order.
    h264.extra = {"-preset", "veryfast", "-bf", "2"};
    Make("h264.mp4", h264);
    test::TestMovie avi = plain;
    avi.videoCodec = "mpeg4";
    avi.container = "avi";
    avi.extra = {"-q:v", "2"};
    Make("mpeg4.avi", avi);
    test::TestMovie shortOne = plain;
    // One second long, so that a loop test sees several passes in little time.
    shortOne.frames = 30;
    Make("short.mpg", shortOne);
    test::TestMovie wide = plain;
    // Twice the width and height that the size test allows, so fitting it inside halves it exactly
    // and keeps its shape.
    wide.width = 2 * test::kMinNumberedWidth;
    wide.height = 128;
    Make("wide.mpg", wide);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static void Make(const std::string& name, const test::TestMovie& clip) {
    std::string log;
    // A failed assertion returns from this function only: setup goes on with the next movie, and
    // the tests that need this one fail by themselves.
    ASSERT_TRUE(test::MakeTestMovie(dir_->File(name), clip, &log)) << name << ": " << log;
  }
  static std::string Path(const std::string& name) { return dir_->File(name); }
  static test::TempDir* dir_;
};
test::TempDir* MovieFiles::dir_ = nullptr;

// Reads the number drawn into the picture, from packed blue, green and red bytes. The scale tells
// how far the picture was shrunk, 0.5 for half size.
int FrameNumber(const MovieFrame& f, double scale = 1.0) {
  return test::ReadFrameNumberBgr(f.data[0], f.width, f.height, f.pitch[0], scale);
}

TEST_F(MovieFiles, EveryNumberedPictureDecodesInOrderAtItsTime) {
  for (const char* name : {"plain.mpg", "h264.mp4", "mpeg4.avi"}) {
    SCOPED_TRACE(name);
    MovieError error = MovieError::kNotAMovie;
    auto reader = MovieReader::OpenFile(Path(name), MovieOptions{}, &error);
    ASSERT_TRUE(reader) << MovieErrorText(error);
    const MovieInfo& info = reader->Info();
    EXPECT_EQ(info.width, test::kMinNumberedWidth);
    EXPECT_EQ(info.height, 64);
    EXPECT_EQ(info.outWidth, info.width);
    EXPECT_NEAR(info.frameRate, 30.0, 0.01);
    // An MPEG program stream does not record its length; the others do.
    if (std::string(name) != "plain.mpg") {
      EXPECT_NEAR(static_cast<double>(info.durationMs), 3000, 70);
    }
    EXPECT_FALSE(info.hasSound);
    MovieFrame f;
    int count = 0;
    std::int64_t first = -1;
    while (reader->NextFrame(&f)) {
      ASSERT_EQ(f.width, info.width);
      // Rows are packed at three bytes a pixel, with no padding at their ends.
      ASSERT_EQ(f.pitch[0], 3 * f.width);
      // Comparing the drawn number with the count catches a picture that is lost, repeated or out
      // of order, which a count alone would not.
      ASSERT_EQ(FrameNumber(f), count) << "picture " << count;
      if (first < 0) first = f.timeMs;
      // Times are taken from the first picture, since a container may start a little after 0; the
      // check after the loop limits that start to 50 ms.
      EXPECT_NEAR(static_cast<double>(f.timeMs - first), count * kFrameMs, 1.0) << "picture " << count;
      ++count;
    }
    // 3 s at 30 a second. The pictures a decoder still holds back at the end of the file must come
    // out too, or the count falls short.
    EXPECT_EQ(count, 90);
    EXPECT_LE(first, 50) << "pictures are timed from the movie's start";
  }
}

TEST_F(MovieFiles, OverlayPicturesArePlanarYuv) {
  MovieOptions options;
  options.pixels = MoviePixels::kYuv420;
  auto reader = MovieReader::OpenFile(Path("plain.mpg"), options, nullptr);
  ASSERT_TRUE(reader);
  MovieFrame f;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(reader->NextFrame(&f));
    // The first plane is brightness alone, one byte a pixel, and that is enough to read the
    // number.
    const int n = test::ReadFrameNumber([&](int x, int y) { return f.data[0][y * f.pitch[0] + x]; });
    EXPECT_EQ(n, i);
    // The colour planes have half the width, so their rows may be shorter than those of the first
    // plane but not below half a picture.
    EXPECT_GE(f.pitch[1], f.width / 2);
  }
}

TEST_F(MovieFiles, LargerPictureIsRefusedOrFittedInside) {
  MovieOptions options;
  options.maxWidth = test::kMinNumberedWidth;
  options.maxHeight = 64;
  MovieError error = MovieError::kNone;
  std::string why;
  // Limits without fitInside refuse the movie; the same limits with it, below, scale the picture
  // down.
  EXPECT_FALSE(MovieReader::OpenFile(Path("wide.mpg"), options, &error, &why));
  EXPECT_EQ(error, MovieError::kTooLarge) << why;

  options.fitInside = true;
  auto reader = MovieReader::OpenFile(Path("wide.mpg"), options, &error);
  ASSERT_TRUE(reader) << MovieErrorText(error);
  EXPECT_EQ(reader->Info().outWidth, test::kMinNumberedWidth);  // half size, aspect kept
  EXPECT_EQ(reader->Info().outHeight, 64);
  MovieFrame f;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(reader->NextFrame(&f));
    EXPECT_EQ(f.width, test::kMinNumberedWidth);
    EXPECT_EQ(FrameNumber(f, 0.5), i);
  }
}

TEST_F(MovieFiles, SoundIsResampledWithTheToneWhereItWasPut) {
  MovieOptions options;
  options.soundRate = kRate;
  options.soundChannels = 2;
  auto reader = MovieReader::OpenFile(Path("tone.mpg"), options, nullptr);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->Info().hasSound);
  MovieFrame f;
  // Sound is gathered while the pictures are decoded, so the movie must be read to its end before
  // all of it is pending.
  while (reader->NextFrame(&f)) {
  }
  std::vector<std::int16_t> s(reader->PendingSoundSamples());
  reader->TakeSound(s.data(), s.size());
  // The count is of single values, two for each moment: 2 * 44100 * 2 = 176400 is two seconds,
  // well past the tone's end.
  ASSERT_GT(s.size(), 2u * kRate * 2);
  long onset = -1, last = -1;
  int peak = 0;
  // Steps over left and right together and looks at the left value only, so i / 2 is the moment: i
  // = 88200 is moment 44100, or 1000 ms.
  for (std::size_t i = 0; i < s.size(); i += 2) {
    if (std::abs(s[i]) > 3000) {
      if (onset < 0) onset = static_cast<long>(i / 2);
      last = static_cast<long>(i / 2);
    }
    peak = std::max(peak, std::abs(static_cast<int>(s[i])));
  }
  EXPECT_NEAR(onset * 1000.0 / kRate, 1000, 15);
  EXPECT_NEAR(last * 1000.0 / kRate, 1500, 15);
  EXPECT_NEAR(peak, 0.5 * 32767, 0.06 * 32767);
}

TEST_F(MovieFiles, BadFilesAreRefusedWithTheirReason) {
  test::TempDir dir(false);
  dir.Write("text.mpg", std::string(4000, 'x') + "this is not a movie\n");
  std::filesystem::create_directories(dir.File("folder.mpg"));
  std::vector<std::uint8_t> movie;
  ASSERT_TRUE(ReadWholeFile(Path("plain.mpg"), &movie));
  // 24 bytes are the start of a real movie with no picture in it, which must count as no movie at
  // all.
  dir.Write("header.mpg", std::string(movie.begin(), movie.begin() + 24));
  test::TestMovie soundOnly;
  soundOnly.sound = true;
  std::string log;
  const std::string wav = dir.File("sound.wav");
  {
    // A proper sound file without pictures: the raw 16-bit stereo samples at 48000 a second are
    // written first and ffmpeg wraps them as WAV. Each sample is two bytes, hence the doubled
    // size.
    std::vector<std::int16_t> pcm = test::TestMovieSound(soundOnly);
    ASSERT_TRUE(WriteWholeFile(wav + ".pcm", pcm.data(), pcm.size() * 2));
    ProcessResult r = RunProcess({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "s16le", "-ar", "48000",
                                  "-ac", "2", "-i", wav + ".pcm", wav},
                                 "", {}, 60000);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
  }
  const struct {
    std::string path;
    MovieError error;
  } cases[] = {
      {dir.File("missing.mpg"), MovieError::kMissing},
      {dir.File("nofolder/missing.mpg"), MovieError::kMissing},
      {dir.File("folder.mpg"), MovieError::kUnreadable},
      {dir.File("text.mpg"), MovieError::kNotAMovie},
      {dir.File("header.mpg"), MovieError::kNotAMovie},
      {wav, MovieError::kNoVideo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    MovieError error = MovieError::kNone;
    std::string why;
    EXPECT_FALSE(MovieReader::OpenFile(c.path, MovieOptions{}, &error, &why));
    EXPECT_EQ(error, c.error) << why;
    // The playing decoder must refuse with the same error as the plain reader.
    EXPECT_FALSE(MovieDecoder::Open(c.path, MovieOptions{}, nullptr, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(MovieFiles, TruncatedOrDamagedMovieEndsEarlyWithoutHarm) {
  std::vector<std::uint8_t> movie;
  ASSERT_TRUE(ReadWholeFile(Path("h264.mp4"), &movie));
  std::vector<std::uint8_t> mpeg;
  ASSERT_TRUE(ReadWholeFile(Path("plain.mpg"), &mpeg));
  std::vector<std::uint8_t> damaged = mpeg;
  // Spoils every seventh byte between a third and a half of the file, so the start still reads as
  // a movie and the damage is met while decoding.
  for (std::size_t i = damaged.size() / 3; i < damaged.size() / 2; i += 7) damaged[i] ^= 0x5A;
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"mpeg cut in half", {mpeg.begin(), mpeg.begin() + static_cast<std::ptrdiff_t>(mpeg.size() / 2)}},
      {"mp4 cut in half", {movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(movie.size() / 2)}},
      {"mpeg with damaged bytes", damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MovieError error = MovieError::kNone;
    auto reader = MovieReader::OpenMemory(c.bytes.data(), c.bytes.size(), MovieOptions{}, &error);
    // Either outcome will do: a refusal that names an error, or a movie that opens and yields no
    // more than its 90 pictures.
    if (!reader) {
      EXPECT_NE(error, MovieError::kNone);
      continue;
    }
    MovieFrame f;
    int count = 0;
    while (reader->NextFrame(&f) && count < 1000) ++count;
    EXPECT_LE(count, 90);
  }
}

// --- Playback ------------------------------------------------------------------

struct Shown {
  int number;
  double wallMs;  // since Run
  std::int64_t timeMs;
};

// Keeps what the decoder shows, with the wall time of each picture. The lock is needed because
// pictures arrive while the test's own thread reads the list. The sink points back to this object,
// so the tests declare it before the decoder, which is then destroyed first.
class Recorder {
 public:
  MovieDecoder::FrameSink Sink() {
    return [this](const MovieFrame& f) {
      std::lock_guard lock(m_);
      // The hook runs before the picture is noted and with the lock held. A hook that sleeps
      // therefore delays its picture's wall time and holds up Take and Count, and one that called
      // the recorder would lock up.
      if (hook_) hook_(f);
      shown_.push_back({FrameNumber(f), MsSince(start_), f.timeMs});
    };
  }
  void Start() {
    std::lock_guard lock(m_);
    start_ = Clock::now();
  }
  Clock::time_point StartTime() {
    std::lock_guard lock(m_);
    return start_;
  }
  // Returns a copy, so a test can go through it while more pictures arrive.
  std::vector<Shown> Take() {
    std::lock_guard lock(m_);
    return shown_;
  }
  std::size_t Count() {
    std::lock_guard lock(m_);
    return shown_.size();
  }
  void SetHook(std::function<void(const MovieFrame&)> hook) {
    std::lock_guard lock(m_);
    hook_ = std::move(hook);
  }

 private:
  std::mutex m_;
  Clock::time_point start_ = Clock::now();
  std::vector<Shown> shown_;
  std::function<void(const MovieFrame&)> hook_;
};

// A picture is shown within a frame of its time (plus the scheduler's slack).
constexpr double kOnTimeMs = kFrameMs + 8;

TEST_F(MovieFiles, PicturesFollowTheWallClockAndTheEndHoldsThePosition) {
  Recorder rec;
  MovieError error = MovieError::kNone;
  auto d = MovieDecoder::Open(Path("plain.mpg"), MovieOptions{}, rec.Sink(), &error);
  ASSERT_TRUE(d) << MovieErrorText(error);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(rec.Count(), 0u) << "a stopped movie shows nothing";
  EXPECT_EQ(d->PositionMs(), 0);
  EXPECT_EQ(d->GetState(), MovieDecoder::State::kStopped);
  // The recorder's zero is set right before Run, so that wall times and movie times can be
  // compared directly.
  rec.Start();
  d->Run();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::int64_t mid = d->PositionMs();
  EXPECT_NEAR(static_cast<double>(mid), 1500, 60);
  // 1500 + 1800 = 3300 ms have passed, more than the movie's 3000.
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));
  EXPECT_TRUE(d->Ended());
  EXPECT_TRUE(d->TakeCompletion());
  EXPECT_FALSE(d->TakeCompletion()) << "one completion per end";
  EXPECT_EQ(d->GetState(), MovieDecoder::State::kRunning) << "it stays running at its end";
  EXPECT_EQ(d->PositionMs(), d->StopTimeMs());
  EXPECT_NEAR(static_cast<double>(d->StopTimeMs()), 3000, 50);
  const auto shown = rec.Take();
  ASSERT_GE(shown.size(), 85u);
  // Each picture is either shown or counted as dropped; none may vanish without being counted.
  EXPECT_EQ(shown.size() + d->FramesDropped(), 90u);
  for (const Shown& s : shown) {
    ASSERT_GE(s.number, 0);
    EXPECT_NEAR(s.timeMs, s.number * kFrameMs, 1.5);
    EXPECT_NEAR(s.wallMs, s.number * kFrameMs, kOnTimeMs) << "picture " << s.number;
  }
}

TEST_F(MovieFiles, PauseShowsThePictureAtThePositionAndStopsTheClock) {
  Recorder rec;
  auto d = MovieDecoder::Open(Path("plain.mpg"), MovieOptions{}, rec.Sink(), nullptr);
  ASSERT_TRUE(d);
  // Seeking a stopped movie shows nothing yet; the pause then brings up the picture at 1000 ms,
  // number 30.
  d->Seek(1000);
  d->Pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto shown = rec.Take();
  ASSERT_EQ(shown.size(), 1u) << "paused: the one picture at the position";
  EXPECT_EQ(shown[0].number, 30);
  EXPECT_EQ(d->PositionMs(), 1000);
  rec.Start();
  d->Run();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  d->Stop();
  const std::int64_t stopped = d->PositionMs();
  EXPECT_NEAR(static_cast<double>(stopped), 1500, 60);
  const std::size_t count = rec.Count();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(d->PositionMs(), stopped);
  EXPECT_EQ(rec.Count(), count);
  shown = rec.Take();
  // The list still begins with the paused picture 30, so this also shows that Run went on with 31,
  // neither repeating 30 nor skipping one.
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i].number, shown[i - 1].number + 1);
}

TEST_F(MovieFiles, SeekWhilePlayingGoesOnFromThePictureSought) {
  Recorder rec;
  auto d = MovieDecoder::Open(Path("plain.mpg"), MovieOptions{}, rec.Sink(), nullptr);
  ASSERT_TRUE(d);
  d->Run();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Counted right before the seek, so shown[before] is the first picture after it. It must be 60,
  // due at 2000 ms: a picture from the old place that was still waiting may not slip through.
  const std::size_t before = rec.Count();
  d->Seek(2000);
  // The new position holds at once, before a picture from there has been shown.
  EXPECT_EQ(d->PositionMs(), 2000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto shown = rec.Take();
  ASSERT_GT(shown.size(), before);
  EXPECT_EQ(shown[before].number, 60);
  EXPECT_NEAR(static_cast<double>(d->PositionMs()), 2200, 60);
}

TEST_F(MovieFiles, LoopingGoesOnFromTheStartWithoutAGap) {
  Recorder rec;
  auto d = MovieDecoder::Open(Path("short.mpg"), MovieOptions{}, rec.Sink(), nullptr);
  ASSERT_TRUE(d);
  d->SetLoop(true);
  rec.Start();
  d->Run();
  // 2400 ms are two whole passes of 1000 ms and 400 ms of the third, hence two wraps and a
  // position near 400.
  std::this_thread::sleep_for(std::chrono::milliseconds(2400));
  EXPECT_FALSE(d->Ended());
  EXPECT_FALSE(d->TakeCompletion());
  EXPECT_NEAR(static_cast<double>(d->PositionMs()), 400, 60) << "the position counts from the pass's start";
  const auto shown = rec.Take();
  int wraps = 0;
  for (std::size_t i = 1; i < shown.size(); ++i) {
    if (shown[i].number < shown[i - 1].number) {
      ++wraps;
      EXPECT_EQ(shown[i].number, 0);
      EXPECT_NEAR(shown[i].wallMs - shown[i - 1].wallMs, kFrameMs, 12) << "the loop point has no gap";
    }
    // Pictures are timed across passes: after one wrap picture 5 is the 35th since the start, due
    // at 1167 ms.
    EXPECT_NEAR(shown[i].wallMs, (30 * wraps + shown[i].number) * kFrameMs, kOnTimeMs);
  }
  EXPECT_EQ(wraps, 2);
  d->SetLoop(false);
  // The third pass ends 3000 ms after Run, and by now 4100 have passed, so the movie stands at its
  // end and not in a fourth pass.
  std::this_thread::sleep_for(std::chrono::milliseconds(1700));
  EXPECT_TRUE(d->Ended()) << "without the loop the pass it is in is the last";
  EXPECT_NEAR(static_cast<double>(d->PositionMs()), 1000, 50);
}

// A short movie is read to its end long before it plays: a loop set only
// then still goes round.
TEST_F(MovieFiles, ALoopSetAfterTheWholeMovieWasReadGoesRound) {
  Recorder rec;
  auto d = MovieDecoder::Open(Path("short.mpg"), MovieOptions{}, rec.Sink(), nullptr);
  ASSERT_TRUE(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the reader is at the end by now
  d->SetLoop(true);
  rec.Start();
  d->Run();
  // Long enough to cross the end at 1000 ms once, and too short to reach it twice.
  std::this_thread::sleep_for(std::chrono::milliseconds(1400));
  EXPECT_FALSE(d->Ended());
  EXPECT_FALSE(d->TakeCompletion());
  const auto shown = rec.Take();
  int wraps = 0;
  for (std::size_t i = 1; i < shown.size(); ++i) wraps += shown[i].number < shown[i - 1].number ? 1 : 0;
  EXPECT_EQ(wraps, 1);
}

TEST_F(MovieFiles, LatePicturesAreDroppedNotQueuedUp) {
  Recorder rec;
  auto d = MovieDecoder::Open(Path("plain.mpg"), MovieOptions{}, rec.Sink(), nullptr);
  ASSERT_TRUE(d);
  rec.SetHook([](const MovieFrame& f) {
    // Picture 10 is due at 333 ms and the sink holds it for 200, until 533 ms, when picture 16 is
    // due. Pictures 11 to 15 are late by then, which gives the five drops expected below.
    if (FrameNumber(f) == 10) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  rec.Start();
  d->Run();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const auto shown = rec.Take();
  std::size_t at = 0;
  while (at < shown.size() && shown[at].number != 10) ++at;
  ASSERT_LT(at + 1, shown.size());
  // The picture after the stall is the one due then, not picture 11.
  EXPECT_GE(shown[at + 1].number, 16);
  EXPECT_NEAR(shown[at + 1].wallMs, shown[at + 1].number * kFrameMs, kOnTimeMs);
  EXPECT_GE(d->FramesDropped(), 5u);
}

// A mixer that calls the sound hook in real time, 1024 frames a pass, and
// keeps what it got with the wall time of each pass.
class FakeMixer {
 public:
  explicit FakeMixer(MovieDecoder* d) : d_(d) {
    // The movie is put on the sound clock before the thread starts, so its time comes from the
    // MixSound calls below.
    d_->UseSoundClock(true);
    thread_ = std::thread([this] {
      const auto start = Clock::now();
      std::vector<std::int16_t> block(2 * kBlockFrames);
      for (long n = 0; !stop_; ++n) {
        // Each pass waits for a time reckoned from the start, not from the pass before, so small
        // delays don't add up. Pass 43 is due at 43 * 1024 / 44100 s, about 998 ms.
        std::this_thread::sleep_until(start + std::chrono::microseconds(n * kBlockFrames * 1000000LL / kRate));
        d_->MixSound(block.data(), kBlockFrames);
        std::lock_guard lock(m_);
        // One time is kept for each block of 1024 moments, so passes_ and out_ must grow together
        // under the same lock; OnsetMs finds the pass from a sample's place.
        passes_.push_back(MsSince(start0_));
        out_.insert(out_.end(), block.begin(), block.end());
      }
    });
  }
  ~FakeMixer() {
    // The thread must have ended before the decoder leaves the sound clock, as it calls the
    // decoder until then. The mixer is declared after the decoder and so goes first.
    stop_ = true;
    thread_.join();
    d_->UseSoundClock(false);
  }
  void SetZero(Clock::time_point t) {
    std::lock_guard lock(m_);
    // Only later passes are measured from the new zero. Those already noted keep their old times,
    // which does no harm while they are silent.
    start0_ = t;
  }
  // The wall time (since SetZero) at which the tone was first heard.
  double OnsetMs(int threshold, int* peak) {
    std::lock_guard lock(m_);
    *peak = 0;
    double onset = -1;
    for (std::size_t i = 0; i < out_.size(); i += 2) {
      const int v = std::abs(static_cast<int>(out_[i]));
      if (v > threshold && onset < 0) {
        const std::size_t frame = i / 2;
        // The pass's time plus the way into its block: moment 3000 lies in pass 2 at place 952, so
        // 21.6 ms are added.
        onset = passes_[frame / kBlockFrames] + (frame % kBlockFrames) * 1000.0 / kRate;
      }
      *peak = std::max(*peak, v);
    }
    return onset;
  }

  static constexpr int kBlockFrames = 1024;

 private:
  MovieDecoder* d_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  Clock::time_point start0_ = Clock::now();
  std::vector<double> passes_;
  std::vector<std::int16_t> out_;
};

TEST_F(MovieFiles, WithSoundTheMixerDrivesTheClockAndTheToneMeetsItsPicture) {
  Recorder rec;
  MovieOptions options;
  options.soundRate = kRate;
  options.soundChannels = 2;
  auto d = MovieDecoder::Open(Path("tone.mpg"), options, rec.Sink(), nullptr);
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->Info().hasSound);
  // The level is in hundredths of a decibel. -10 dB leaves about 0.316 of the height, so the peak
  // of 16384 falls to about 5181, and the tone is looked for above 1000 instead of 3000.
  d->SetSoundLevel(-1000);  // -10 dB
  FakeMixer mixer(d.get());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(d->PositionMs(), 0) << "the mixer's calls do not move a stopped movie";
  const auto t0 = Clock::now();
  mixer.SetZero(t0);
  rec.Start();
  d->Run();
  std::this_thread::sleep_for(std::chrono::milliseconds(1800));
  const auto shown = rec.Take();
  double pictureMs = -1;
  for (const Shown& s : shown)
    if (s.number == 30) pictureMs = s.wallMs;
  ASSERT_GE(pictureMs, 0) << "picture 30 (1 s) was not shown";
  int peak = 0;
  const double toneMs = mixer.OnsetMs(1000, &peak);
  ASSERT_GE(toneMs, 0) << "no tone";
  EXPECT_NEAR(toneMs, pictureMs, 40) << "sound and picture meet";
  EXPECT_NEAR(pictureMs, 1000, kOnTimeMs);
  EXPECT_NEAR(peak, 0.5 * 32767 * std::pow(10.0, -0.5), 0.05 * 32767);
}

// The real sound library, started as the sound layer starts it, its streams
// handed to the movie sound.
class SoundLibrary {
 public:
  SoundLibrary() {
    library_ = OpenDynamicLibrary(ExecutableFolder() + "/libORVIK.so");
    auto get = reinterpret_cast<SoundGetFunctionFn>(FindLibrarySymbol(library_, kSoundLibraryEntry));
    auto getStreams = reinterpret_cast<SoundGetStreamFunctionsFn>(FindLibrarySymbol(library_, kSoundStreamEntry));
    // The checks run from left to right, so no missing function is called. Leaving here keeps
    // ready_ false, and the destructor then skips the shutdown.
    if (!get || !getStreams || !get(table_) || !getStreams(&streams_)) return;
    auto init = reinterpret_cast<SoundInitFn>(table_[kSlotInit]);
    ready_ = init && init(nullptr, kRate, 16, 2, 9, 0) == kSoundInitReady;
    // The streams are handed over only once the library runs. The address of a member is passed,
    // so the destructor takes it back first, before the shutdown and before the library's code is
    // unloaded.
    if (ready_) SetMovieSoundOutput(&streams_);
  }
  ~SoundLibrary() {
    SetMovieSoundOutput(nullptr);
    if (ready_) reinterpret_cast<SoundShutdownFn>(table_[kSlotShutdown])();
    CloseDynamicLibrary(library_);
  }
  bool ready() const { return ready_; }

 private:
  DynamicLibrary library_ = nullptr;
  void* table_[kSoundLibrarySlots] = {};
  SoundStreamFunctions streams_{};
  bool ready_ = false;
};

// The disk driver writes each block as soon as it is mixed, so the size of
// its file when picture 30 is shown says how far the mix had got: the
// mixer's own clock, which a loaded machine may hold back behind the wall.
TEST_F(MovieFiles, MovieSoundIsMixedIntoTheSoundLibrarysOutput) {
  test::TempDir dir(false);
  const std::string outFile = dir.File("out.raw");
  // The driver and its file must be in the environment before the library starts, since SDL reads
  // them when it opens the sound device.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", outFile.c_str(), 1);
  EXPECT_FALSE(MovieSoundFormat(nullptr, nullptr)) << "no mixer yet";
  auto library = std::make_unique<SoundLibrary>();
  ASSERT_TRUE(library->ready());
  int rate = 0, channels = 0;
  ASSERT_TRUE(MovieSoundFormat(&rate, &channels));
  EXPECT_EQ(rate, kRate);
  EXPECT_EQ(channels, 2);
  Recorder rec;
  std::atomic<long> mixedAtPicture{-1};
  rec.SetHook([&](const MovieFrame& f) {
    std::error_code ec;
    // Divides the bytes by 4, two channels of 16 bits, to get moments. The error code keeps a
    // failing size query from throwing inside the sink.
    if (FrameNumber(f) == 30) mixedAtPicture = static_cast<long>(std::filesystem::file_size(outFile, ec) / 4);
  });
  MovieOptions options;
  options.soundRate = rate;
  options.soundChannels = channels;
  {
    auto d = MovieDecoder::Open(Path("tone.mpg"), options, rec.Sink(), nullptr);
    ASSERT_TRUE(d);
    ASSERT_TRUE(AttachMovieSound(2, d.get()));
    // The silence mixed before Run doesn't disturb the comparison, because the picture's mark and
    // the tone's start are both counted from the beginning of the file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    d->Run();
    std::this_thread::sleep_for(std::chrono::milliseconds(1700));
    // The movie is detached before the decoder ends with this block, so the mixer no longer draws
    // on it.
    DetachMovieSound(2);
  }
  // Shutting the library down first means that nothing is still being written when the file is
  // read.
  library.reset();
  EXPECT_FALSE(MovieSoundFormat(nullptr, nullptr)) << "the library's streams are gone with it";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_GE(mixedAtPicture.load(), 0) << "picture 30 was not shown";
  const std::string out = dir.Read("out.raw");
  long onset = -1;
  for (std::size_t i = 0; i + 1 < out.size(); i += 4) {
    // Joins two bytes, low one first, and reads them as signed: 0x00 and 0xF0 make 0xF000, which
    // is -4096.
    const int v = static_cast<std::int16_t>(static_cast<std::uint8_t>(out[i]) | static_cast<std::uint8_t>(out[i + 1]) << 8);
    if (std::abs(v) > 3000) {
      onset = static_cast<long>(i / 4);
      break;
    }
  }
  ASSERT_GE(onset, 0) << "the tone is not in the mix";
  EXPECT_NEAR(onset * 1000.0 / kRate, mixedAtPicture.load() * 1000.0 / kRate, 40) << "sound and picture meet";
}

}  // namespace
}  // namespace orvik
