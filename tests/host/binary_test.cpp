// The engine binary as a player starts it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "archive/archive.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/process.h"
#include "tests/host/game_folder.h"
#include "tests/support/engine_process.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

class BinaryTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1); }
  void TearDown() override {
    ReleaseSingleInstance();
    unsetenv("XDG_RUNTIME_DIR");
  }
  // The runs share this test's runtime folder, where the test itself may
  // hold the one-instance lock.
  std::vector<std::string> Folders() const {
    return {"XDG_RUNTIME_DIR=" + runtime_.path(), "XDG_CONFIG_HOME=" + config_.path()};
  }
  ProcessResult Run(const std::vector<std::string>& args) { return test::RunOrvik(args, game_.path(), Folders()); }
  test::TempDir game_{false};
  test::TempDir runtime_{false};
  test::TempDir config_{false};
};

TEST_F(BinaryTest, HeadlessInAnEmptyFolderSaysWhatIsMissingAndEndsWithZero) {
  ProcessResult r = Run({"--headless"});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_NE(r.errors.find("[エラー] ＣＧパックファイルが読み込めませんでした"), std::string::npos) << r.errors;
  EXPECT_FALSE(DirectoryExists(game_.File("Save"))) << "start-up ended before the save folder";
}

// A game whose story ends at once: a normal quit, exit code 1. --game names
// the folder instead of the current one.
TEST_F(BinaryTest, AGameWhoseStoryEndsQuitsWithOne) {
  test::TempDir other{false};
  ASSERT_TRUE(test::WriteGameFolder(other, "%"));
  ProcessResult g = Run({"--headless", "--game", other.path()});
  EXPECT_EQ(g.exitCode, 1) << g.errors;
  EXPECT_EQ(g.errors, "");
  EXPECT_TRUE(DirectoryExists(other.File("Save")));
}

// --timing names every start-up step with its time and says when the first
// scene (the first frame update) reached the screen.
TEST_F(BinaryTest, TimingReportsTheStepsAndTheFirstScene) {
  ASSERT_TRUE(test::WriteGameFolder(game_, "0(\"red\",2)\r\n20(2,0,0,8,8,0,0,8,8,0,0,0,255,0)\r\n"
                                           "4(0,\"0\",0,0,1)\r\n%"));
  game_.Write("CG/red.bmp", test::SolidBitmap(0, 0, 255));
  ProcessResult r = Run({"--headless", "--timing"});
  EXPECT_EQ(r.exitCode, 1) << r.errors;
  for (const char* step : {"settings", "main window", "sound", "text", "script engine", "system thread"}) {
    EXPECT_NE(r.errors.find(std::string("orvik: timing: ") + step), std::string::npos) << step << "\n" << r.errors;
  }
  EXPECT_NE(r.errors.find("orvik: timing: first scene frame on screen after "), std::string::npos) << r.errors;
  ProcessResult quiet = Run({"--headless"});
  EXPECT_EQ(quiet.errors.find("timing"), std::string::npos) << "only when asked";
}

// kill (SIGTERM) and Ctrl+C (SIGINT) end a running game through the normal
// shutdown without asking: headless nobody could answer the dialog.
TEST_F(BinaryTest, StopSignalsEndARunningGameWithOne) {
  ASSERT_TRUE(test::WriteGameFolder(game_, test::kWaitingScript));
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    std::filesystem::remove_all(game_.File("Save"));
    test::OrvikProcess engine;
    ASSERT_TRUE(engine.Start({"--headless"}, game_.path(), Folders()));
    // The global save is made after the engine has taken over the signals,
    // and written again by the shutdown.
    const std::string global = game_.File("Save/GlobalSave.sav");
    ASSERT_TRUE(test::WaitFor([&] { return FileExists(global); }, 10000)) << engine.child().Errors();
    const auto written = std::filesystem::last_write_time(global);
    SleepMs(300);
    engine.child().Signal(signalNumber);
    ProcessResult r = engine.child().Finish(30000);
    EXPECT_EQ(r.exitCode, 1) << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_GT(std::filesystem::last_write_time(global), written);
  }
}

TEST_F(BinaryTest, WithErrorLogTheMessageGoesToTheLogAndStandardError) {
  game_.Write("ORVIK.INI", "[SystemState]\r\nErrorLog=1\r\n");
  ProcessResult r = Run({"--headless"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.errors.find("[エラー] ＣＧパックファイルが読み込めませんでした"), std::string::npos) << r.errors;
  std::string log = game_.Read("ErrorLog.txt");
  EXPECT_EQ(log.rfind("ErrorLog ", 0), 0u) << log;
  EXPECT_NE(log.find("\t"), std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

TEST_F(BinaryTest, SecondInstanceEndsAtOnceWithOneLineWhateverTheTitle) {
  ASSERT_EQ(AcquireSingleInstance("O.R.V.I.K System"), InstanceLock::kAcquired);  // "the first instance"
  game_.Write("ORVIK.INI", "[WindowState]\r\nWindowTitle=Another Title\r\n");
  ProcessResult r = Run({"--headless"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.errors, "orvik: another engine is already running for this user (lock " +
                          InstanceLockPath("O.R.V.I.K System") + "); this start ends\n");
  EXPECT_EQ(r.output, "");
  EXPECT_FALSE(DirectoryExists(game_.File("Save")));  // it went no further than the check
}

// Headless and without autoplay nobody could ever close a game whose story
// has stopped on an error: the run ends through the shutdown with code 4.
TEST_F(BinaryTest, AHeadlessStoryThatStopsOnAnErrorEndsTheRun) {
  // The same script scrambled with an asset key of another build.
  ArchiveKeys otherKeys = BuildKeys();
  otherKeys.assetKey = "Zq7Wm2Xp";
  std::string foreign = test::CompileScript(test::kWaitingScript);
  auto* body = reinterpret_cast<std::uint8_t*>(foreign.data()) + kLabelTableBytes;
  DescrambleScript(body, foreign.size() - kLabelTableBytes);
  DescrambleScript(body, foreign.size() - kLabelTableBytes, otherKeys);
  struct Case {
    const char* what;
    std::function<bool()> make;
    const char* report;
  } cases[] = {
      {"an unknown command number", [&] { return test::WriteGameFolder(game_, "46(1)\r\n999(1)\r\n46(10)\r\n%"); },
       "無効な文字列があります 999"},
      {"a truncated script archive",
       [&] {
         if (!test::WriteGameFolder(game_, test::kWaitingScript)) return false;
         std::filesystem::resize_file(game_.File("Script/SCPACK.pak"), 100);
         return true;
       },
       "シナリオファイルIniScriptPri.datがオープンできませんでした"},
      {"a script made with another key",
       [&] {
         return test::WriteGameFolder(game_, "%") &&
                test::WritePackArchive(game_.File("Script/SCPACK"), {{"IniScriptPri.dat", foreign}}, 13);
       },
       "無効な文字列があります"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(game_.path() + "/Script");
    ASSERT_TRUE(c.make());
    ProcessResult r = Run({"--headless"});
    ASSERT_FALSE(r.timedOut) << r.errors;
    EXPECT_EQ(r.exitCode, 4) << r.errors;
    EXPECT_NE(r.errors.find(c.report), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("orvik: the story's script stopped on an error; the headless run ends (exit code 4)"),
              std::string::npos)
        << r.errors;
  }
}

// A machine without a working sound output (no card, no sound server, a
// driver that cannot start) still plays the game, silent, and says so once:
// on standard error, and in the error log when the game keeps one.
TEST_F(BinaryTest, WithoutASoundDeviceTheGamePlaysOnSilently) {
  ASSERT_TRUE(test::WriteGameFolder(game_, "46(200)\r\n%"));
  std::vector<std::string> drivers = {"nosuchdriver"};
  if (!std::filesystem::exists("/dev/snd")) drivers.push_back("alsa");  // ALSA without a card
  const std::string notice = "orvik: no sound output device could be opened; the game plays on without sound\n";
  for (const std::string& driver : drivers) {
    for (int errorLog : {0, 1}) {
      SCOPED_TRACE(driver + ", ErrorLog=" + std::to_string(errorLog));
      std::filesystem::remove(game_.File("ErrorLog.txt"));
      game_.Write("ORVIK.INI", "[SystemState]\r\nErrorLog=" + std::to_string(errorLog) + "\r\n");
      std::vector<std::string> env = Folders();
      env.push_back("SDL_AUDIODRIVER=" + driver);
      ProcessResult r = test::RunOrvik({"--headless"}, game_.path(), env);
      EXPECT_EQ(r.exitCode, 1) << "the story played to its end\n" << r.errors;
      // (ALSA's library adds lines of its own.)
      const std::size_t said = r.errors.find(notice);
      ASSERT_NE(said, std::string::npos) << r.errors;
      EXPECT_EQ(r.errors.find(notice, said + 1), std::string::npos) << "once\n" << r.errors;
      const std::string log = SjisToUtf8(game_.Read("ErrorLog.txt"));
      const std::string logged = "サウンドの出力デバイスを開けませんでした。音なしで続けます";
      if (errorLog == 1) {
        ASSERT_NE(log.find(logged), std::string::npos) << log;
        EXPECT_EQ(log.find(logged, log.find(logged) + 1), std::string::npos) << "once\n" << log;
      } else {
        EXPECT_EQ(log, "");
      }
    }
  }
}

// A "Save" that is a file, not a folder: start-up reports that the save file
// cannot be made and the game goes on; the file is left as it was.
TEST_F(BinaryTest, ASaveFolderThatIsAFileIsReportedAndTheGameGoesOn) {
  ASSERT_TRUE(test::WriteGameFolder(game_, "46(10)\r\n%"));
  game_.Write("Save", "the player's notes");
  ProcessResult r = Run({"--headless"});
  EXPECT_EQ(r.exitCode, 1) << "the story played to its end\n" << r.errors;
  EXPECT_NE(r.errors.find("セーブファイルが作成できませんでした\nＨＤの空き容量が足りないか、又はＨＤのエラーです"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(game_.Read("Save"), "the player's notes");
}

TEST_F(BinaryTest, RegistryModeWithoutKeyFileIsNotInstalled) {
  game_.Write("ORVIK.INI", "[SystemState]\r\nEnableRegister=1\r\n");
  ProcessResult r = Run({"--headless"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.errors.find("ゲームがインストールされていません"), std::string::npos) << r.errors;
}

TEST_F(BinaryTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* outputHas;
    const char* errorsHas;
  } cases[] = {
      {{"--help"}, 0, "Usage: orvik", ""},
      {{"--version"}, 0, "orvik ", ""},
      {{"--bogus"}, 2, "", "unknown option \"--bogus\""},
      {{"--game", "/no/such/folder"}, 2, "", "cannot enter the game folder"},
  };
  for (const Case& c : cases) {
    ProcessResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
    EXPECT_NE(r.output.find(c.outputHas), std::string::npos) << c.args[0] << ": " << r.output;
    EXPECT_NE(r.errors.find(c.errorsHas), std::string::npos) << c.args[0] << ": " << r.errors;
  }
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

TEST_F(BinaryTest, VersionsShowTheSameKeyFingerprintAsTheTools) {
  const ProcessResult engine = Run({"--version"});
  const ProcessResult tool = RunProcess({test::BinDir() + "/orvik-tool", "--version"}, game_.path(), {}, 10000);
  ASSERT_EQ(engine.exitCode, 0);
  ASSERT_EQ(tool.exitCode, 0);
  const std::string keys = "(keys " + KeyFingerprint(BuildKeys()) + ")";
  EXPECT_NE(engine.output.find(keys), std::string::npos) << engine.output;
  EXPECT_NE(tool.output.find(keys), std::string::npos) << tool.output;
  EXPECT_EQ(engine.output.find(BuildKeys().archiveKey), std::string::npos);
}

// A report from a scenario line names its file and line, in the log and on
// standard error.
TEST_F(BinaryTest, AScenarioReportNamesItsLineInTheLogAndOnStandardError) {
  ASSERT_TRUE(test::WriteGameFolder(game_, "$start\r\n50(\"_a\",0)\r\n55(\"_b\",1)\r\n%"));
  game_.Write("ORVIK.INI", "[SystemState]\r\nErrorLog=1\r\n");
  const ProcessResult r = Run({"--headless"});
  EXPECT_EQ(r.exitCode, 1) << r.errors;
  const std::string report = "IniScriptPri.dat:3: InsertRegister : _bの名前での変数が見つかりません";
  EXPECT_NE(SjisToUtf8(game_.Read("ErrorLog.txt")).find(report), std::string::npos) << game_.Read("ErrorLog.txt");
  EXPECT_NE(r.errors.find("[エラー] " + report), std::string::npos) << r.errors;
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

// An autoplay cannot pass over a scene the engine complained about.
TEST_F(BinaryTest, AnAutoplayFailsWhenTheEngineReportedAnError) {
  ASSERT_TRUE(test::WriteGameFolder(game_, "$start\r\n0(\"nothing\",2)\r\n30(0)\r\n%"));
  game_.Write("play.txt", "wait click\nquit\n");
  game_.Write("allowed.txt", "expect error \"nothing\"\nwait click\nquit\n");
  ProcessResult r = Run({"--headless", "--autoplay", "play.txt"});
  EXPECT_EQ(r.exitCode, 3) << r.errors;
  // The script may reach its error before the first step starts or while it runs.
  EXPECT_NE(r.errors.find("orvik: autoplay failed: line 2: the engine reported an error "), std::string::npos)
      << r.errors;
  EXPECT_NE(r.errors.find(": \"IniScriptPri.dat:2: ＣＧファイル読み込み失敗しました nothing\""), std::string::npos)
      << r.errors;
  r = Run({"--headless", "--autoplay", "allowed.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.errors;
}

}  // namespace
}  // namespace orvik
