// The galleries of the demo through the engine binary, over two runs of one
// game folder: what the first run showed (one branch of the choice, up to the
// cape) is unlocked in the galleries of the second, through "GlobalSave.sav";
// locked items react to neither hover nor click, a replayed scene comes back
// to the scene gallery at its end, and the music room's previous and next
// buttons wrap round the tracks the player has heard, and the CG gallery's
// page turning wraps between its first and sixth pages. Every step that shows
// something is compared with a stored picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png.h"
#include "platform/process.h"
#include "tests/support/engine_process.h"
#include "tests/support/golden.h"
#include "tests/support/test_support.h"

#ifndef ORVIK_DEMO_GAME_DIR
#error "ORVIK_DEMO_GAME_DIR names the assembled demo game folder"
#endif

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// Each run gets its own lock and settings folders (RunOrvik).
ProcessResult Play(const TempDir& dir, const std::string& game, const std::string& steps, const std::string& shots) {
  fs::create_directories(shots);
  const std::string script = shots + "/steps.txt";
  dir.Write(script.substr(dir.path().size() + 1), steps);
  return RunOrvik({"--game", game, "--autoplay", script, "--headless"}, shots, {}, 150000);
}

// A line of the story, read and clicked on (the second click ends the next
// line's reveal early, as demo/autoplay.txt does).
std::string Line(const std::string& text) {
  return "wait click\nexpect text \"" + text + "\"\nclick 320 400\nsleep 150\nclick 320 400\n";
}

BgrImage Snapshot(const std::string& path) {
  BgrImage image;
  EXPECT_TRUE(ReadPng(path, &image)) << "no snapshot " << path;
  return image;
}

void ExpectGolden(const std::string& shots, const std::string& name, const std::string& goldenName = "") {
  const BgrImage actual = Snapshot(shots + "/" + name + ".png");
  if (actual.pixels.empty()) return;
  ExpectMatchesGolden(name, actual, "tests/demo/golden", "demo-golden-failures", 24,
                      actual.width * actual.height / 100, goldenName);
}

bool SamePicture(const BgrImage& a, const BgrImage& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

TEST(DemoGalleries, ShowWhatAnEarlierRunSawAndReplayIt) {
  TempDir dir;
  const std::string game = dir.File("game");
  fs::copy(ORVIK_DEMO_GAME_DIR, game, fs::copy_options::recursive);

  // The first run: the station, the way to the cape (not the wait at the
  // station), the cape's first lines; the player quits there.
  std::string first = "wait click\nclick 320 420\n";
  for (const char* text : {"海辺の小さな駅に、今日さいごの列車が着いた。", "夕日がホームを茜色に染めて、潮の香りがふわりと届く。",
                           "こんにちは……。はじめまして、ミオです！", "駅の鐘が、やさしく一度だけ鳴った。",
                           "この町に来るのは、１０年ぶりなんです。", "祖母が話してくれた灯台を、どうしても見たくて。",
                           "ミオは、暮れていく空を見上げた。"}) {
    first += Line(text);
  }
  first += "wait click\nexpect text \"……さて、これからどうしよう？\"\nclick 320 400\n"
           "wait screen\nexpect screen choice\nmove 320 172\nsleep 150\nclick 320 172\n";
  first += Line("ミオは、岬へつづく坂道をのぼりはじめた。");
  first += "wait click\nexpect text \"岬の先で、灯台がゆっくりと光をめぐらせている。\"\nquit\n";
  const ProcessResult one = Play(dir, game, first, dir.File("first"));
  ASSERT_TRUE(one.started);
  ASSERT_FALSE(one.timedOut) << one.errors;
  ASSERT_EQ(one.exitCode, 0) << one.errors;
  ASSERT_TRUE(fs::exists(game + "/Save/GlobalSave.sav")) << "the unlocks are kept in the global file";

  // The second run, from the title: the CG gallery, the scene gallery with a
  // replay, the music room.
  const std::string second =
      "wait click\n"
      // The CG gallery: the station (with its smile) and the cape are there;
      // the wait at the station and the falling stars are not.
      "click 164 457\nwait screen\nexpect screen cg\nmove 320 300\nsleep 150\nsnap cg.png\n"
      "move 200 110\nsleep 150\nsnap cg-locked-hover.png\n"
      "click 200 110\nsleep 300\nexpect screen cg\n"
      // The viewer: the first picture, then its alternative, back to the page.
      "click 80 110\nwait screen\nexpect screen cgview\nsnap cgview.png\n"
      "click 275 458\nsleep 700\nsnap cgview-next.png\n"
      // Zoomed in and out again.
      "click 360 458\nsleep 300\nsnap cgview-zoom.png\n"
      "click 360 458\nsleep 300\nmove 275 458\nsleep 150\nsnap cgview-unzoom.png\n"
      "rclick 320 240\nwait screen\nexpect screen cg\n"
      // Back from the first page to the sixth (as its own button shows it),
      // on from the sixth to the first.
      "click 64 459\nsleep 600\nmove 320 300\nsleep 150\nsnap cg-previous.png\n"
      "click 514 29\nsleep 600\nmove 320 300\nsleep 150\nsnap cg-page6.png\n"
      "click 154 459\nsleep 600\nmove 320 300\nsleep 150\nsnap cg-next.png\n"
      "rclick 320 240\nwait click\nexpect screen none\n"
      // The scene gallery: the keeper's scene is there, the wait is not.
      "click 320 457\nwait screen\nexpect screen scenes\nsnap scenes.png\n"
      "click 320 196\nsleep 300\nexpect screen scenes\n"
      "click 320 120\n" +
      Line("岬の先で、灯台がゆっくりと光をめぐらせている。") + Line("それでは、さようなら……いや、ちがうな。") +
      Line("「おかえり」、だ。きみのおばあさんも、そう言っていた。") + Line("え、本当に……？") +
      Line("明日も、また会いましょう。きっと、来ますから。") +
      "wait click\nexpect text \"灯台の光が、海をそっと撫でていった。――第一章　おわり\"\nclick 320 400\n"
      // Its end comes back to the gallery.
      "wait screen\nexpect screen scenes\nsnap scenes-again.png\n"
      "rclick 320 240\nwait click\nexpect screen none\n"
      // The music room: track 1, back past the first to the last one heard,
      // on past it to the first again.
      "click 476 457\nwait screen\nexpect screen music\n"
      "click 175 82\nmove 620 320\nsleep 400\nsnap music.png\n"
      "click 180 345\nmove 620 320\nsleep 400\nsnap music-previous.png\n"
      "click 390 345\nmove 620 320\nsleep 400\nsnap music-next.png\n"
      "rclick 320 240\nwait click\nexpect screen none\nquit\n";
  const std::string shots = dir.File("second");
  const ProcessResult two = Play(dir, game, second, shots);
  ASSERT_TRUE(two.started);
  ASSERT_FALSE(two.timedOut) << two.errors;
  ASSERT_EQ(two.exitCode, 0) << two.errors;
  EXPECT_NE(two.errors.find("autoplay passed"), std::string::npos) << two.errors;

  for (const char* name : {"cg", "cgview", "cgview-next", "scenes", "music", "music-previous"}) {
    ExpectGolden(shots, name);
  }
  EXPECT_TRUE(SamePicture(Snapshot(shots + "/cg.png"), Snapshot(shots + "/cg-locked-hover.png")))
      << "a locked entry does not light up under the pointer";
  EXPECT_FALSE(SamePicture(Snapshot(shots + "/cgview-next.png"), Snapshot(shots + "/cgview-zoom.png")))
      << "the viewer zooms in";
  EXPECT_TRUE(SamePicture(Snapshot(shots + "/cgview-next.png"), Snapshot(shots + "/cgview-unzoom.png")))
      << "and out again to the picture as it was";
  EXPECT_FALSE(SamePicture(Snapshot(shots + "/cg.png"), Snapshot(shots + "/cg-previous.png")))
      << "previous from the first page turns the page";
  EXPECT_TRUE(SamePicture(Snapshot(shots + "/cg-previous.png"), Snapshot(shots + "/cg-page6.png")))
      << "previous from the first page shows the sixth";
  EXPECT_TRUE(SamePicture(Snapshot(shots + "/cg.png"), Snapshot(shots + "/cg-next.png")))
      << "next from the sixth page shows the first again";
  EXPECT_TRUE(SamePicture(Snapshot(shots + "/scenes.png"), Snapshot(shots + "/scenes-again.png")))
      << "the replay's end shows the gallery as it was";
  EXPECT_TRUE(SamePicture(Snapshot(shots + "/music.png"), Snapshot(shots + "/music-next.png")))
      << "next from the last track heard wraps round to the first";
  EXPECT_FALSE(SamePicture(Snapshot(shots + "/music.png"), Snapshot(shots + "/music-previous.png")))
      << "previous from the first track goes round to another";
}

}  // namespace
}  // namespace orvik::test
