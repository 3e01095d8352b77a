// A numbered movie played in plane mode by the engine binary under automated
// play: the snapshots show the picture of their time, and the movie's sound
// is heard through SDL's disk audio driver at its place in time and level.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/png.h"
#include "platform/process.h"
#include "tests/script/script_test_util.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/pack_archive.h"
#include "tests/support/test_movies.h"
#include "tests/support/test_support.h"

namespace orvik::test {
namespace {

constexpr double kFrameMs = 1000.0 / 30;
// Where the movie layer puts the picture on the screen.
constexpr int kLayerX = 32, kLayerY = 48;
constexpr int kSnapshots = 8;
// A snapshot shows the picture of the last composition: at the default
// processor level the system thread composes at most every 32 ms with 30 ms
// sleeps, so the screen is 0 to 62 ms old when it is read. Around the mean
// age that spreads the pictures by 0.93 frames either way, on top of the
// frame a time lies within.
constexpr double kAgeSpreadFrames = 31.0 / kFrameMs;
constexpr int kToneStartMs = 1000, kToneEndMs = 1400;

// The scenario: the movie on flip plane 40 (the first after the 40 GraPlanes
// of the default settings) through a movie layer; it starts playing when
// the player clicks, with a beep on an effect channel at that moment; the
// story ends at the movie's end.
constexpr char kScenario[] =
    "50(\"_r\",0)\r\n50(\"_x\",0)\r\n50(\"_y\",0)\r\n50(\"_s\",0)\r\n"
    "61(0,\"numbers.mpg\",0,0,0,0,5000,40)\r\n"
    "19(0,4,40,32,48,\\,\\,0,0,\\,\\,255,0,0,0,0)\r\n"
    "4(0,\"0\",0,0,1)\r\n"
    "123(_r,1,=){\r\n34(0,_r,_x,_y,1)\r\n46(1)\r\n}\r\n"
    "100(\"beep\",0,2,0,0)\r\n"
    "62(0,1,0)\r\n"
    "123(_s,2,=){\r\n68(0,_s)\r\n46(10)\r\n}\r\n"
    "%";

// Snapshots one after the other from a moment after the click.
std::string Autoplay() {
  std::string play = "sleep 500\nclick 10 10\nsleep 200\n";
  for (int k = 0; k < kSnapshots; ++k) play += "snap shot" + std::to_string(k) + ".png\n";
  return play + "sleep 300\nquit\n";
}

double WallMs(std::filesystem::file_time_type t) {
  return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

// When a snapshot was written, in milliseconds of the file system's clock.
double WrittenMs(const std::string& path) {
  std::error_code ec;
  return WallMs(std::filesystem::last_write_time(path, ec));
}

// The movie's clock is the mix's: the disk driver writes each block of the
// mix as it is made, at the pace of the driver (which a loaded machine
// slows). Watching the file grow tells how far the mix was at any moment.
class MixWatch {
 public:
  explicit MixWatch(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path_, ec);
        const double now = WallMs(std::filesystem::file_time_type::clock::now());
        if (!ec && (samples_.empty() || static_cast<long>(size / 4) != samples_.back().frames))
          samples_.push_back({now, static_cast<long>(size / 4)});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~MixWatch() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Milliseconds of mix made by the moment `wallMs`: the last block seen,
  // and the time since it came, at most one block's worth.
  double MixMsAt(double wallMs) const {
    const Sample* last = nullptr;
    for (const Sample& s : samples_)
      if (s.wallMs <= wallMs) last = &s;
    if (!last) return 0;
    const double since = std::min(wallMs - last->wallMs, kBlockMs);
    return last->frames * 1000.0 / kRate + since;
  }

 private:
  static constexpr double kBlockMs = 1024 * 1000.0 / kRate;
  struct Sample {
    double wallMs;
    long frames;
  };
  std::string path_;
  std::vector<Sample> samples_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int SnapshotNumber(const std::string& path) {
  BgrImage image;
  if (!ReadPng(path, &image)) return -2;
  return ReadFrameNumber([&](int x, int y) {
    const int px = kLayerX + x, py = kLayerY + y;
    if (px < 0 || py < 0 || px >= image.width || py >= image.height) return 0;
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(py) * image.width + px) * 3];
    return (p[0] + 2 * p[1] + p[2]) / 4;
  });
}

// First sample at or after `from` louder than `level`, or -1.
long Onset(const std::vector<int>& mix, std::size_t from, int level) {
  for (std::size_t i = from; i < mix.size(); ++i)
    if (std::abs(mix[i]) > level) return static_cast<long>(i);
  return -1;
}

TEST(MovieBinary, SnapshotsShowThePictureOfTheirTimeAndTheSoundKeepsToIt) {
  TempDir dir(false);
  const std::string game = dir.File("game");
  // The game: archives, the movie loose in its folder, the settings left at
  // their defaults (a 640 x 480 window, 40 planes and 2 flip planes).
  ASSERT_TRUE(MakeDirectory(game) && MakeDirectory(game + "/CG") && MakeDirectory(game + "/WAVE") &&
              MakeDirectory(game + "/Script") && MakeDirectory(game + "/movie"));
  ASSERT_TRUE(WritePackArchive(game + "/CG/CGPACK", {{"note.txt", "cg"}}, 11));
  ASSERT_TRUE(WritePackArchive(game + "/WAVE/WAVEPACK",
                               {{"loop.wav", LevelWave(100, 0)}, {"beep.wav", SineWave(60, 2000, 0.4)}}, 12));
  ASSERT_TRUE(WritePackArchive(game + "/Script/SCPACK", {{"IniScriptPri.dat", CompileScript(kScenario)}}, 13));
  TestMovie movie;
  movie.frames = 60;  // 2 s
  movie.sound = true;
  movie.tones = {{kToneStartMs, kToneEndMs}};
  std::string log;
  ASSERT_TRUE(MakeTestMovie(game + "/movie/numbers.mpg", movie, &log)) << log;
  dir.Write("play.txt", Autoplay());
  MakeDirectory(dir.File("runtime"));
  MakeDirectory(dir.File("config"));
  MixWatch watch(dir.File("mix.raw"));
  const ProcessResult r =
      RunProcess({BinDir() + "/orvik", "--game", game, "--autoplay", dir.File("play.txt")}, dir.path(),
                 {"XDG_RUNTIME_DIR=" + dir.File("runtime"), "XDG_CONFIG_HOME=" + dir.File("config"),
                  "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir.File("mix.raw")},
                 60000);
  watch.Stop();
  ASSERT_TRUE(r.started);
  ASSERT_FALSE(r.timedOut) << r.errors;
  EXPECT_NE(r.errors.find("autoplay passed"), std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.find("[エラー]"), std::string::npos) << r.errors;

  // Each snapshot shows the picture due at the time it was taken, on the
  // mix's clock: the times are when the files were written (each after a
  // read and an encode of the same length); the movie's start is what fits
  // them best.
  std::vector<double> at, shown;
  for (int k = 0; k < kSnapshots; ++k) {
    const std::string file = dir.File("shot" + std::to_string(k) + ".png");
    const int n = SnapshotNumber(file);
    ASSERT_GE(n, 0) << file << " shows no numbered picture";
    at.push_back(watch.MixMsAt(WrittenMs(file)));
    shown.push_back(n + 0.5);  // a picture covers [n, n + 1) frames of the movie's time
  }
  std::vector<double> starts;
  for (int k = 0; k < kSnapshots; ++k) starts.push_back(at[k] - shown[k] * kFrameMs);
  std::sort(starts.begin(), starts.end());
  const double start = starts[kSnapshots / 2];
  for (int k = 0; k < kSnapshots; ++k)
    EXPECT_NEAR(shown[k], (at[k] - start) / kFrameMs, 1.0 + kAgeSpreadFrames) << "snapshot " << k;
  EXPECT_NEAR(shown.back() - shown.front(), (at.back() - at.front()) / kFrameMs, 1.0 + 2 * kAgeSpreadFrames)
      << "the pictures keep the movie's pace";

  // A first start writes the default settings (sound output on, the movie
  // volume 90), so the beep of the click is heard; the tone comes with
  // picture 30, a second later (each starts with the mixer's next block).
  const std::vector<int> mix = LeftChannel(dir.Read("mix.raw"));
  ASSERT_GT(mix.size(), static_cast<std::size_t>(Ms(1500)));
  const long beep = Onset(mix, 0, 1000);
  ASSERT_GE(beep, 0) << "the beep is not in the mix";
  const long tone = Onset(mix, static_cast<std::size_t>(beep + Ms(200)), 1000);
  ASSERT_GE(tone, 0) << "the movie's tone is missing";
  EXPECT_NEAR((tone - beep) * 1000.0 / kRate, kToneStartMs, 40) << "the tone comes with picture 30";
  // At the script volume 5000 and the movie volume 90: -10 dB.
  int peak = 0;
  for (long i = tone; i < tone + Ms(300) && i < static_cast<long>(mix.size()); ++i)
    peak = std::max(peak, std::abs(mix[static_cast<std::size_t>(i)]));
  EXPECT_NEAR(peak, movie.amplitude * 32767 * std::pow(10.0, -1000 / 2000.0), 0.04 * 32767);
}

}  // namespace
}  // namespace orvik::test
