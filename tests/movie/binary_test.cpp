// A numbered movie played in plane mode by the engine binary under automated
// play: the snapshots show the picture of their time, and the movie's sound
// follows the sound setting, heard through SDL's disk audio driver at its
// place in time. (Its level is checked where the settings are known, in
// sound_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <string>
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
// The autoplay's snap lets the engine compose for this long before it reads
// the screen.
constexpr int kSnapSettleMs = 80;
// What stands between a time and the picture the screen shows for it: the
// movie's clock starts with the first sound block after the play (blocks of
// 1024 frames: 0 to 23 ms), and at the default processor level the system
// thread composes at most every 32 ms with 30 ms sleeps (so the screen may
// be up to 62 ms old). Within a frame of that: the picture on the screen
// covers [n, n + 1) frames of the movie's time, its centre lies within one
// frame of the mean, plus the spread of those two latencies (0.8 frames).
constexpr double kMeanLatencyMs = 23 / 2.0 + (30 + 32) / 2.0;
constexpr double kLatencySpreadFrames = 0.8;
constexpr int kFirstSleepMs = 400, kSecondSleepMs = 600;
// The movie's sound: a mark at its start and the tone under picture 30.
constexpr int kToneStartMs = 1000, kToneEndMs = 1400;

// The scenario: the movie on flip plane 40 (the first after the 40 GraPlanes
// of the default settings) through a movie layer; it starts playing when
// the player clicks, with a beep on the effect channel at that moment; the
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

std::string Autoplay() {
  return "sleep 500\nclick 10 10\nsleep " + std::to_string(kFirstSleepMs) + "\nsnap first.png\nsleep " +
         std::to_string(kSecondSleepMs) + "\nsnap second.png\nsleep 300\nquit\n";
}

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
  const ProcessResult r =
      RunProcess({BinDir() + "/orvik", "--game", game, "--autoplay", dir.File("play.txt")}, dir.path(),
                 {"XDG_RUNTIME_DIR=" + dir.File("runtime"), "XDG_CONFIG_HOME=" + dir.File("config"),
                  "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir.File("mix.raw")},
                 60000);
  ASSERT_TRUE(r.started);
  ASSERT_FALSE(r.timedOut) << r.errors;
  EXPECT_NE(r.errors.find("autoplay passed"), std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.find("[エラー]"), std::string::npos) << r.errors;

  // The movie starts when the click is taken; each snapshot reads the screen
  // its settle time after the sleep before it.
  const double first = kFirstSleepMs + kSnapSettleMs;
  const double second = first + kSecondSleepMs + kSnapSettleMs;
  const int n1 = SnapshotNumber(dir.File("first.png")), n2 = SnapshotNumber(dir.File("second.png"));
  const double tolerance = 1.0 + kLatencySpreadFrames;
  EXPECT_NEAR(n1 + 0.5, (first - kMeanLatencyMs) / kFrameMs, tolerance) << "first snapshot: picture " << n1;
  EXPECT_NEAR(n2 + 0.5, (second - kMeanLatencyMs) / kFrameMs, tolerance) << "second snapshot: picture " << n2;

  // The movie's sound is played only while sound output is on, as the beep
  // of the same moment is. With both, the tone comes with picture 30, a
  // second after the beep (each starts with the mixer's next block); without,
  // the movie is silent too.
  const std::vector<int> mix = LeftChannel(dir.Read("mix.raw"));
  ASSERT_GT(mix.size(), static_cast<std::size_t>(Ms(1500)));
  const long beep = Onset(mix, 0, 1000);
  if (beep < 0) {
    EXPECT_EQ(Onset(mix, 0, 200), -1) << "sound output is off, yet the movie was heard";
    return;
  }
  const long tone = Onset(mix, static_cast<std::size_t>(beep + Ms(200)), 1000);
  ASSERT_GE(tone, 0) << "the movie's tone is missing";
  EXPECT_NEAR((tone - beep) * 1000.0 / kRate, kToneStartMs, 40) << "the tone comes with picture 30";
}

}  // namespace
}  // namespace orvik::test
