// The demo game's first chapter, played end to end by the engine binary with
// demo/autoplay.txt: every expected message appears, and the snapshots match
// the stored pictures. Headless by default; with ORVIK_DEMO_WINDOW=1 (the
// Xvfb test) the same run happens in a real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/png.h"
#include "tests/support/engine_process.h"
#include "tests/support/golden.h"
#include "tests/support/test_support.h"

#ifndef ORVIK_DEMO_GAME_DIR
#error "ORVIK_DEMO_GAME_DIR names the assembled demo game folder"
#endif

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSnapshots[] = {"title",   "station", "mio",  "ruby",  "history", "choice", "menu",
                                      "save",    "confirm", "saved", "cape", "load",    "end"};
// The title shown again after the end, and after the return to the title
// from the menu, must look as it did the first time.
constexpr const char* kRepeatedTitles[] = {"title-again", "title-return"};

#ifndef ORVIK_SANITIZED
#define ORVIK_SANITIZED 0
#endif

// A sanitizer build runs the engine many times slower, and beside other
// tests: its waits for a click or a screen get a minute instead of the
// default ten seconds, so that only a wait that never ends fails.
std::string Paced(std::string script) {
  if (!ORVIK_SANITIZED) return script;
  std::string out;
  std::size_t at = 0;
  while (at < script.size()) {
    std::size_t end = script.find('\n', at);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(at, end - at);
    if (line == "wait click" || line == "wait screen") line += " 60000";
    out += line;
    if (end < script.size()) out += '\n';
    at = end + 1;
  }
  return out;
}

bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::string(v) == value;
}

// Compares a snapshot with its golden picture. Channels may differ by a
// little (font rasterisers); a few pixels may differ more (the wait cursor
// turns, its frame depends on timing); a changed picture moves many.
void ExpectChapterGolden(const std::string& shots, const std::string& name, const std::string& goldenName = "") {
  const std::string actualPath = shots + "/" + name + ".png";
  BgrImage actual;
  ASSERT_TRUE(ReadPng(actualPath, &actual)) << "the autoplay wrote no snapshot " << actualPath;
  ExpectMatchesGolden(name, actual, "tests/demo/golden", "demo-golden-failures", 24,
                      actual.width * actual.height / 100, goldenName);
}

TEST(DemoChapter, PlaysThroughAndLooksAsStored) {
  TempDir dir;
  // A copy of the game, so that the run's Save folder and logs stay here.
  const std::string game = dir.File("game");
  fs::copy(ORVIK_DEMO_GAME_DIR, game, fs::copy_options::recursive);
  const std::string shots = dir.File("shots");
  fs::create_directories(shots);

  std::vector<std::uint8_t> demoScript;
  ASSERT_TRUE(ReadWholeFile(SourceDir() + "/demo/autoplay.txt", &demoScript));
  dir.Write("autoplay.txt", Paced(std::string(demoScript.begin(), demoScript.end())));
  std::vector<std::string> args = {"--game", game, "--autoplay", dir.File("autoplay.txt")};
  if (!EnvIs("ORVIK_DEMO_WINDOW", "1")) args.push_back("--headless");
  const ProcessResult r = RunOrvik(args, shots, {}, 300000);
  ASSERT_TRUE(AutoplayPassed(r));
  for (const char* name : kSnapshots) ExpectChapterGolden(shots, name);
  if (!EnvIs("ORVIK_UPDATE_GOLDEN", "1")) {
    for (const char* name : kRepeatedTitles) ExpectChapterGolden(shots, name, "title");
  }
}

// A failing expectation ends the run with code 3 and names its line.
TEST(DemoChapter, AWrongExpectationNamesItsLine) {
  TempDir dir;
  const std::string game = dir.File("game");
  fs::copy(ORVIK_DEMO_GAME_DIR, game, fs::copy_options::recursive);
  dir.Write("wrong.txt", Paced("# the title first\nwait click\nclick 320 420\nwait click\nexpect text \"ちがう\"\nquit\n"));
  std::vector<std::string> args = {"--game", game, "--autoplay", dir.File("wrong.txt")};
  if (!EnvIs("ORVIK_DEMO_WINDOW", "1")) args.push_back("--headless");
  const ProcessResult r = RunOrvik(args, dir.path(), {}, 60000);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 3) << r.errors;
  EXPECT_NE(r.errors.find("line 5: expected the message \"ちがう\" but it is \"海辺の小さな駅に"), std::string::npos)
      << r.errors;
}

// The same chapter from a sofa: a controller plugged in, south for the
// clicks, pulled out and plugged in again mid-scene, the right shoulder
// held to skip (up to the choice) and start for the right button; nothing
// of it is an error.
TEST(DemoChapter, PlaysWithAController) {
  TempDir dir;
  const std::string game = dir.File("game");
  fs::copy(ORVIK_DEMO_GAME_DIR, game, fs::copy_options::recursive);
  dir.Write("pad.txt", Paced("pad add\nwait click\npad south\n"
            "wait click\nexpect text \"海辺の小さな駅に、今日さいごの列車が着いた。\"\n"
            "pad south\n"
            "wait click\nexpect text \"夕日がホームを茜色に染めて、潮の香りがふわりと届く。\"\n"
            "pad remove\nsleep 100\npad add\npad start\npad south\nsleep 150\npad south\n"
            "wait click\nexpect text \"こんにちは……。はじめまして、ミオです！\"\n"
            "pad hold rshoulder\nsleep 1500\npad release rshoulder\npad stick right 50 0\nsleep 100\n"
            "pad stick right 0 0\nwait screen\nexpect screen choice\npad remove\nquit\n"));
  std::vector<std::string> args = {"--game", game, "--autoplay", dir.File("pad.txt")};
  if (!EnvIs("ORVIK_DEMO_WINDOW", "1")) args.push_back("--headless");
  const ProcessResult r = RunOrvik(args, dir.path(), {}, 60000);
  ASSERT_TRUE(AutoplayPassed(r));
  EXPECT_EQ(r.errors.find("[エラー]"), std::string::npos) << r.errors;
}

// F11 opens the configuration window over the title (the demo's script on
// thread 1 watches the key); Cancel closes it and the story goes on.
TEST(DemoChapter, F11OpensTheConfigurationWindow) {
  TempDir dir;
  const std::string game = dir.File("game");
  fs::copy(ORVIK_DEMO_GAME_DIR, game, fs::copy_options::recursive);
  dir.Write("config.txt",
            Paced("wait click\nhold F11\nsleep 150\nrelease F11\n"
            "dialog wait \"System Config\"\ndialog expect 1065 \"音声出力をすべて停止\"\n"
            "dialog click \"テキスト設定\"\ndialog expect 1069 \"4.0秒\"\n"
            "key Esc\ndialog closed\n"
            "click 320 420\nwait click\nexpect text \"海辺の小さな駅に、今日さいごの列車が着いた。\"\nquit\n"));
  const ProcessResult r = RunOrvik({"--game", game, "--autoplay", dir.File("config.txt"), "--headless"},
                                   dir.path(), {}, 60000);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.errors.find("[エラー]"), std::string::npos) << r.errors;
}

// The menu's "設定" (system page) opens the configuration window through the
// system screens (id 5) and waits for it; F11 pressed at the title, which
// opened the window there, does not open it again when the story waits.
TEST(DemoChapter, TheMenuOpensTheConfigurationWindow) {
  TempDir dir;
  const std::string game = dir.File("game");
  fs::copy(ORVIK_DEMO_GAME_DIR, game, fs::copy_options::recursive);
  dir.Write("menu.txt",
            Paced("wait click\nhold F11\nsleep 150\nrelease F11\n"
            "dialog wait \"System Config\"\nkey Esc\ndialog closed\n"
            "click 320 420\nwait click\nexpect text \"海辺の小さな駅に、今日さいごの列車が着いた。\"\n"
            "sleep 500\ndialog closed 1\n"
            "click 589 356\nwait screen\nexpect screen menu\n"
            "click 532 444\nwait screen\nclick 106 402\n"
            "dialog wait \"System Config\"\ndialog click \"テキスト設定\"\ndialog expect 1069 \"4.0秒\"\n"
            "dialog click 2\ndialog closed\nwait screen\nexpect screen menu\n"
            "rclick 320 240\nwait click\nexpect screen none\n"
            "expect text \"海辺の小さな駅に、今日さいごの列車が着いた。\"\nquit\n"));
  const ProcessResult r = RunOrvik({"--game", game, "--autoplay", dir.File("menu.txt"), "--headless"},
                                   dir.path(), {}, 60000);
  ASSERT_TRUE(AutoplayPassed(r));
  EXPECT_EQ(r.errors.find("[エラー]"), std::string::npos) << r.errors;
}

// With GamePad=0 in ORVIK.INI no controller is opened.
TEST(DemoChapter, ControllersSwitchedOffInTheSettings) {
  TempDir dir;
  const std::string game = dir.File("game");
  fs::copy(ORVIK_DEMO_GAME_DIR, game, fs::copy_options::recursive);
  std::string ini = dir.Read("game/ORVIK.INI");
  const std::size_t at = ini.find("[SystemState]\r\n");
  ASSERT_NE(at, std::string::npos);
  ini.insert(at + std::strlen("[SystemState]\r\n"), "GamePad=0\r\n");
  dir.Write("game/ORVIK.INI", ini);
  dir.Write("pad.txt", Paced("wait click\npad add\nquit\n"));
  const ProcessResult r = RunOrvik({"--game", game, "--autoplay", dir.File("pad.txt"), "--headless"}, dir.path(), {},
                                   60000);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 3) << r.errors;
  EXPECT_NE(r.errors.find("line 2: cannot plug a controller in: game controllers are switched off"), std::string::npos)
      << r.errors;
}

// Headless runs keep the sound driver the player chose: the disk driver
// records the title music.
TEST(DemoChapter, HeadlessWithTheDiskDriverRecordsTheMix) {
  if (EnvIs("ORVIK_DEMO_WINDOW", "1")) GTEST_SKIP() << "headless only";
  TempDir dir;
  const std::string game = dir.File("game");
  fs::copy(ORVIK_DEMO_GAME_DIR, game, fs::copy_options::recursive);
  dir.Write("title.txt", Paced("wait click\nsleep 1500\nquit\n"));
  const ProcessResult r =
      RunOrvik({"--game", game, "--autoplay", dir.File("title.txt"), "--headless"}, dir.path(),
               {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir.File("mix.raw"), "SDL_DISKAUDIODELAY=0"}, 60000);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const std::string mix = dir.Read("mix.raw");
  EXPECT_GT(mix.size(), 44100u * 4 / 2) << "at least half a second of 16-bit stereo";
  EXPECT_NE(mix.find_first_not_of('\0'), std::string::npos) << "the title music is in the recording";
}

}  // namespace
}  // namespace orvik::test
