// A game folder played by the real engine binary with an autoplay script:
// its own lock, settings and data folders, headless (or heard through SDL's
// disk audio driver), and the user settings read back from "GlobalSave.sav"
// with the save format's independent reader (tests/save/reference_save.py).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "platform/files.h"
#include "platform/process.h"
#include "state/state.h"
#include "tests/script/script_test_util.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/pack_archive.h"
#include "tests/support/test_support.h"

namespace orvik::test {

class EnginePlay : public ::testing::Test {
 protected:
  static constexpr std::size_t kSettingsAt = 786872;  // the user settings in the global record

  // A game folder with `script` as its primary script, two small rule
  // pictures (the calibration draws with "wipe1" and "mini1") and these
  // sounds beside the silent "loop" and "test".
  void WriteGame(const std::string& script, Members sounds = {}, const std::string& ini = "") {
    ASSERT_TRUE(MakeDirectory(game_.File("CG")));
    ASSERT_TRUE(WritePackArchive(game_.File("CG/CGPACK"), {{"wipe1.bmp", SolidBitmap(128, 128, 128)}, {"mini1.bmp", SolidBitmap(64, 64, 64)}},
                                 11));
    sounds.push_back({"loop.wav", LevelWave(100, 0)});
    sounds.push_back({"test.wav", LevelWave(200, 0)});
    ASSERT_TRUE(MakeDirectory(game_.File("WAVE")));
    ASSERT_TRUE(WritePackArchive(game_.File("WAVE/WAVEPACK"), sounds, 12));
    ASSERT_TRUE(MakeDirectory(game_.File("Script")));
    ASSERT_TRUE(WritePackArchive(game_.File("Script/SCPACK"), {{"IniScriptPri.dat", CompileScript(script)}}, 13));
    if (!ini.empty()) game_.Write("ORVIK.INI", ini);
  }

  // Runs the engine on the autoplay steps. With `heard` the sound goes to
  // SDL's disk driver, into "out.raw" of the game folder (the window stays
  // headless through the dummy video driver).
  ProcessResult Play(const std::string& steps, bool heard = false) {
    game_.Write("autoplay.txt", steps);
    std::vector<std::string> args = {BinDir() + "/orvik", "--autoplay", "autoplay.txt"};
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime_.path(), "XDG_CONFIG_HOME=" + config_.path(),
                                    "XDG_DATA_HOME=" + config_.path()};
    if (heard) {
      env.push_back("SDL_VIDEODRIVER=dummy");
      env.push_back("SDL_AUDIODRIVER=disk");
      env.push_back("SDL_DISKAUDIOFILE=" + game_.File("out.raw"));
    } else {
      args.insert(args.begin() + 1, "--headless");
    }
    return RunProcess(args, game_.path(), env, 300000);
  }

  // The global record "GlobalSave.sav" holds, read by the reference reader.
  std::vector<std::uint8_t> GlobalRecord() {
    const std::string out = game_.File("global-record");
    ProcessResult r = RunProcess({"python3", SourceDir() + "/tests/save/reference_save.py", "save-decode", "global",
                                  BuildKeys().archiveKey, game_.File("Save/GlobalSave.sav"), out},
                                 "", {}, 60000);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    std::vector<std::uint8_t> record;
    EXPECT_TRUE(ReadWholeFile(out + ".0", &record));
    EXPECT_EQ(record.size(), sizeof(GlobalImage));
    return record;
  }
  UserSettings Stored() {
    UserSettings s{};
    const std::vector<std::uint8_t> record = GlobalRecord();
    if (record.size() == sizeof(GlobalImage)) std::memcpy(&s, record.data() + kSettingsAt, sizeof s);
    return s;
  }

  TempDir game_{false};
  TempDir runtime_{false};
  TempDir config_{false};
};

}  // namespace orvik::test
