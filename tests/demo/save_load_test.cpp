// Saving and loading end to end through the engine binary and automated play:
// a game saved in one run goes on in the next at the saved line, with the
// same picture, registers, music and threads; a quick save and a quick load
// work within one run. The save files are read with orvik-tool save dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/png.h"
#include "platform/process.h"
#include "tests/host/game_folder.h"
#include "tests/support/golden.h"
#include "tests/support/test_support.h"

#ifndef ORVIK_DEMO_GAME_DIR
#error "ORVIK_DEMO_GAME_DIR names the assembled demo game folder"
#endif

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// One run of the engine in `game` with the autoplay script `steps`; the
// snapshots land in `shots`. `recording`: the mix goes to that file.
ProcessResult Play(const TempDir& dir, const std::string& game, const std::string& steps, const std::string& shots,
                   const std::string& recording = "") {
  static int runs = 0;
  const std::string script = dir.File("autoplay" + std::to_string(++runs) + ".txt");
  dir.Write(fs::path(script).filename().string(), steps);
  fs::create_directories(shots);
  fs::create_directories(dir.File("runtime"));
  fs::create_directories(dir.File("config"));
  std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.File("runtime"), "XDG_CONFIG_HOME=" + dir.File("config")};
  if (!recording.empty()) {
    env.push_back("SDL_AUDIODRIVER=disk");
    env.push_back("SDL_DISKAUDIOFILE=" + recording);
  }
  return RunProcess({BinDir() + "/orvik", "--headless", "--game", game, "--autoplay", script}, shots, env, 90000);
}

// The run passed (evaluates the run once).
#define EXPECT_PASSED(run)                    \
  do {                                        \
    const ProcessResult passed_ = (run);      \
    ASSERT_TRUE(passed_.started);             \
    ASSERT_FALSE(passed_.timedOut) << passed_.errors; \
    ASSERT_EQ(passed_.exitCode, 0) << passed_.errors; \
  } while (0)

std::string Dump(const std::string& file) {
  const ProcessResult r = RunProcess({BinDir() + "/orvik-tool", "save", "dump", file}, "", {}, 30000);
  EXPECT_EQ(r.exitCode, 0) << file << ": " << r.errors;
  return r.output;
}

// The demo's own autoplay up to (and with) the snapshot `snap` of a line.
std::string DemoStepsUpTo(const std::string& snap) {
  std::ifstream in(SourceDir() + "/demo/autoplay.txt");
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  const std::size_t at = text.find("snap " + snap + ".png");
  EXPECT_NE(at, std::string::npos);
  return text.substr(0, text.find('\n', at) + 1);
}

std::int64_t SavePosOfThread0(const std::string& dump) {
  const std::string key = "{\"thread\":0,\"active\":true,\"readPos\":";
  const std::size_t at = dump.find(key);
  if (at == std::string::npos) return -1;
  const std::size_t pos = dump.find("\"savePos\":", at);
  return pos == std::string::npos ? -1 : std::atoll(dump.c_str() + pos + 10);
}

bool Audible(const std::string& rawMix) {
  for (std::size_t i = 0; i + 1 < rawMix.size(); i += 2) {
    const int sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(rawMix[i]) |
                                                 static_cast<std::uint8_t>(rawMix[i + 1]) << 8);
    if (std::abs(sample) > 100) return true;
  }
  return false;
}

// A new player hears the demo: a fresh game folder gets a global file with
// the default settings, sound on among them.
TEST(SaveLoad, AFreshGameFolderGetsTheDefaultsAndTheDemoIsHeard) {
  TempDir dir;
  const std::string game = dir.File("game");
  fs::copy(ORVIK_DEMO_GAME_DIR, game, fs::copy_options::recursive);
  const std::string mix = dir.File("demo.raw");
  EXPECT_PASSED(Play(dir, game, DemoStepsUpTo("mio") + "quit\n", dir.File("shots"), mix));
  EXPECT_TRUE(Audible(dir.Read("demo.raw"))) << "music, chime and voice are in the mix";

  const std::string global = Dump(game + "/Save/GlobalSave.sav");
  // Every default of the table; the CPU level, MMX and SSE depend on the machine.
  for (const char* expected :
       {"{\"selectedTab\":0,\"cpuLevel\":", ",\"effectSpeed\":2,\"fullScreen\":0,\"mouseCursor\":2,\"mesSpeed\":50,"
        "\"skipSpeed\":99,\"skipReadAuto\":0,\"skipUnread\":0,\"selectEnd\":0,\"unused40\":0,\"autoSpeed\":60,"
        "\"voiceSync\":1,\"autoWaitsVoice\":1,\"readColour\":1,\"rightClick\":1,\"cursorKeys\":0,\"fontSet\":0,"
        "\"messageFade\":1,\"clickForcesNext\":0,\"unused80\":0,\"mouseAutoMove\":1,\"soundOn\":1,\"musicVolume\":90,"
        "\"effectVolume\":90,\"voiceVolume\":90,\"movieVolume\":90,\"soundDeviceMode\":2,\"mmx\":",
        ",\"hideWindowWhileSkipping\":0,\"vsync\":0,\"clickSkipsEffects\":0,",
        "\"lastSavedSlot\":-1,\"confirmSave\":1,\"optionNum\":[0,0,0,0,0,0,0,0,0,0,0],\"lastSaveLoadScreen\":3}",
        "\"gameCount\":0,\"systemMenuFlg\":0", "\"sceneSeqReturn\":0"}) {
    EXPECT_NE(global.find(expected), std::string::npos) << expected << "\n" << global;
  }
}

TEST(SaveLoad, TheDemoGoesOnAtTheSavedLineInTheNextRun) {
  TempDir dir;
  const std::string game = dir.File("game");
  fs::copy(ORVIK_DEMO_GAME_DIR, game, fs::copy_options::recursive);
  EXPECT_PASSED(Play(dir, game, DemoStepsUpTo("ruby") + "save 3\nquit\n", dir.File("first")));

  // The next run starts at the title and loads the slot from there.
  const std::string secondRun =
      "wait click\n"
      "load 3\n"
      "wait click\n"
      "expect text \"祖母が話してくれた灯台を、どうしても見たくて。\"\n"
      "snap ruby.png\n"
      "click 320 400\n"
      "wait click\n"
      "expect text \"ミオは、暮れていく空を見上げた。\"\n"
      "save 4\n"
      "quit\n";
  EXPECT_PASSED(Play(dir, game, secondRun, dir.File("second")));

  // The same picture as the chapter played through shows at that line.
  BgrImage after;
  ASSERT_TRUE(ReadPng(dir.File("second/ruby.png"), &after));
  ExpectMatchesGolden("ruby-after-load", after, "tests/demo/golden", "demo-golden-failures", 24,
                      after.width * after.height / 100, "ruby");

  const std::string saved = Dump(game + "/Save/Save3.sav");
  // The story's thread was saved at the name line of that line, in the first scene.
  EXPECT_NE(saved.find("{\"thread\":0,\"active\":true"), std::string::npos) << saved.substr(0, 400);
  EXPECT_NE(saved.find("\"script\":\"00Init.dat\""), std::string::npos);
  EXPECT_NE(saved.find("{\"channel\":0,\"name\":\"bgm01\",\"state\":2"), std::string::npos) << "the music";
  EXPECT_NE(saved.find("\"planes\":{\"2\":\"bg_station\",\"3\":\"bg_lighthouse\",\"4\":\"mio\""), std::string::npos);
  // A save point holds the line shown before it: the loaded game went on.
  EXPECT_NE(saved.find("\"lastMessage\":\"この町に来るのは"), std::string::npos);
  const std::string later = Dump(game + "/Save/Save4.sav");
  EXPECT_NE(later.find("\"lastMessage\":\"祖母が話してくれた"), std::string::npos) << "the loaded game went on";
  EXPECT_GT(SavePosOfThread0(later), SavePosOfThread0(saved));
  EXPECT_NE(later.find("{\"channel\":0,\"name\":\"bgm01\",\"state\":2"), std::string::npos);
  // Read marks outlive the run: lines 1 to 5 clicked in the first run, 6 in the second.
  const std::string global = Dump(game + "/Save/GlobalSave.sav");
  EXPECT_NE(global.find("\"readMarksSet\":6"), std::string::npos) << global.substr(global.find("readMarks"), 40);
  EXPECT_NE(global.find("\"lastSavedSlot\":4"), std::string::npos);
}

// A scene of its own, so that what comes back can only come from the file:
// the register and the music change after the first line, a second thread
// starts, and the second run loads while it is still at the first line.
constexpr char kScene[] =
    "$start\r\n"
    "111(20,340,620,470,60,366,590,462,20,340,620,470)\r\n"
    "50(\"_n\",0)\r\n"
    "_n=7\r\n"
    "&1\"one _n\"\r\n"
    "100(\"bgm\",1,0,0,0)\r\n"
    "80(1,\"waiter.dat\")\r\n"
    "_n=8\r\n"
    "&2\"two _n\"\r\n"
    "_n=9\r\n"
    "&3\"three _n\"\r\n"
    "%\r\n";
constexpr char kWaiter[] = "$top\r\n46(20)\r\n41(\"top\",\"0\")\r\n%\r\n";

void WriteScene(const TempDir& dir, const std::string& primary) {
  ASSERT_TRUE(WriteGameFolder(dir, primary));
  dir.Write("Script/waiter.dat", CompileScript(kWaiter));
  dir.Write("WAVE/bgm.wav", LevelWave(3000, 12000));
}

TEST(SaveLoad, RegistersMusicAndThreadsComeBackFromTheFile) {
  TempDir dir;
  TempDir game(false);
  WriteScene(game, kScene);
  EXPECT_PASSED(Play(dir, game.path(),
                     "wait click\nexpect text \"one ７\"\nclick 320 400\n"
                     "wait click\nexpect text \"two ８\"\nsave 1\nquit\n",
                     dir.File("first")));
  const std::string saved = Dump(game.File("Save/Save1.sav"));
  EXPECT_NE(saved.find("{\"thread\":1,\"active\":true"), std::string::npos) << saved.substr(0, 600);
  EXPECT_NE(saved.find("\"script\":\"waiter.dat\""), std::string::npos);

  // The second run waits at the first line (no music, one thread, _n 7) and loads.
  const std::string mix = dir.File("second.raw");
  EXPECT_PASSED(Play(dir, game.path(),
                     "wait click\nexpect text \"one ７\"\nsleep 500\nload 1\n"
                     "wait click\nexpect text \"two ８\"\nsleep 700\nsave 2\n"
                     "click 320 400\nwait click\nexpect text \"three ９\"\nquit\n",
                     dir.File("second"), mix));
  const std::string recorded = dir.Read("second.raw");
  // Nothing plays before the load; the restored music does after it.
  const std::size_t firstHalfSecond = 44100 * 4 / 2;
  ASSERT_GT(recorded.size(), firstHalfSecond);
  EXPECT_FALSE(Audible(recorded.substr(0, firstHalfSecond)));
  EXPECT_TRUE(Audible(recorded.substr(firstHalfSecond))) << "the music of the saved game is heard";
  // After the load the second thread runs its script again from the start.
  const std::string loaded = Dump(game.File("Save/Save2.sav"));
  EXPECT_NE(loaded.find("{\"thread\":1,\"active\":true"), std::string::npos) << loaded.substr(0, 600);
  EXPECT_NE(loaded.find("{\"channel\":0,\"name\":\"bgm\",\"state\":2"), std::string::npos);
  EXPECT_NE(loaded.find("\"script\":\"waiter.dat\""), std::string::npos);
}

// Quick save keeps the game in memory; quick load goes back to it within the
// run. A global register (not part of a saved game) lets the scene load once.
TEST(SaveLoad, QuickSaveAndQuickLoadInOneRun) {
  TempDir dir;
  TempDir game(false);
  WriteScene(game,
             "$start\r\n"
             "111(20,340,620,470,60,366,590,462,20,340,620,470)\r\n"
             "50(\"_n\",0)\r\n"
             "50(\"@loaded\",0)\r\n"
             "145(0,0,0,0)\r\n"
             "_n=1\r\n"
             "&1\"first _n\"\r\n"
             "144(10,10,300,40)\r\n"
             "_n=2\r\n"
             "&2\"second _n\"\r\n"
             "120(@loaded,0,=){\r\n"
             "@loaded=1\r\n"
             "145(10,10,300,40)\r\n"
             "}\r\n"
             "&3\"third _n\"\r\n"
             "%\r\n");

  ASSERT_FALSE(fs::exists(game.File("Save"))) << "a fresh game folder";
  EXPECT_PASSED(Play(dir, game.path(),
                     "wait click\nexpect text \"first １\"\nclick 320 400\n"
                     "wait click\nexpect text \"second ２\"\nclick 320 400\n"
                     "wait click\nexpect text \"first １\"\nclick 320 400\n"
                     "wait click\nexpect text \"second ２\"\nclick 320 400\n"
                     "wait click\nexpect text \"third ２\"\nquit\n",
                     dir.File("shots")));
}

}  // namespace
}  // namespace orvik::test
