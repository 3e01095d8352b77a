// The data-folder rules: the start folder, or the install key's folder with
// the data disc found by its label.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/engine.h"
#include "platform/dialogs.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {
namespace fs = std::filesystem;

// Runs the folder resolution against a made-up system held in temporary folders, so real discs,
// settings and dialogs are not involved. The fixture redirects the configuration root through an
// environment variable, supplies its own mount table and label folder, and answers message boxes
// through a responder that records each prompt. A test first writes the install key and the mounts
// it needs, then calls ResolveDataFolders and compares the folders, exit code, prompts and errors.
// The PlayerFolder tests at the end work without the fixture and check on disk what mirroring a
// game folder leaves behind.
class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    settings_ = ReadStartupSettings();  // every default: no ORVIK.INI in the start folder
    discs_.mountTable = system_.File("mounts");
    discs_.labelFolder = system_.File("by-label");
    fs::create_directories(discs_.labelFolder);
    SetMessageBoxResponder([this](const std::string& caption, const std::string& text, BoxButtons) {
      // The prompt is recorded before the callback runs, so the callback receives 1 for the first
      // prompt, and whatever it changes is in place before the answer is returned.
      prompts_.push_back(caption + "|" + text);
      if (onPrompt_) onPrompt_(static_cast<int>(prompts_.size()));
      return prompts_.size() >= answerOkTimes_ + 1 ? BoxAnswer::kCancel : BoxAnswer::kOk;
    });
  }
  void TearDown() override {
    // The responder captures this fixture, so it has to be removed before the fixture is
    // destroyed.
    SetMessageBoxResponder(nullptr);
    unsetenv("XDG_CONFIG_HOME");
  }

  void WriteKey(const std::string& folder, const std::string& mode) {
    config_.Write("orvik/SOFTWARE/VELLMARK/ORVIK.ini", "InstFolder=" + folder + "\nInstMode=" + mode + "\n");
  }
  // A mounted file system `type` at `mountPoint` whose device carries `label`.
  std::string Mount(const std::string& device, const std::string& mountPoint, const std::string& type,
                    const std::string& label) {
    // An empty file serves as the device, and the link's name carries the label. The returned line
    // counts as mounted only once the caller writes it into the mount table. A label can be used
    // once per test, since creating a link that already exists throws.
    system_.Write("dev/" + device, "");
    fs::create_symlink(system_.File("dev/" + device), system_.File("by-label/" + label));
    fs::create_directories(mountPoint);
    return system_.File("dev/" + device) + " " + mountPoint + " " + type + " ro 0 0\n";
  }

  test::TempDir start_;  // the start folder, entered
  test::TempDir config_{false};
  test::TempDir system_{false};
  test::TempDir install_{false};
  test::ErrorCapture errors_;
  StartupSettings settings_;
  DiscSources discs_;
  std::vector<std::string> prompts_;
  // High enough that ordinary tests always get OK, yet finite, so a search that never finds its
  // disc ends in Cancel instead of looping forever.
  size_t answerOkTimes_ = 1000;
  std::function<void(int)> onPrompt_;
};

TEST_F(FoldersTest, WithoutRegistryEverythingIsBelowTheStartFolder) {
  fs::create_directories(start_.File("wave"));  // found without regard to case
  config_.Write("orvik/SOFTWARE/VELLMARK/ORVIK.ini", "InstFolder=/nowhere\nInstMode=0\n");  // never read
  DataFolders f;
  ASSERT_TRUE(ResolveDataFolders(settings_, discs_, &f).proceed);
  std::string root = CurrentDirectory() + "/";
  EXPECT_EQ(f.install, root);
  EXPECT_EQ(f.wave, root + "wave/");
  // Neither CG nor Script exists here: a missing folder keeps its default spelling and does not
  // stop the resolution.
  EXPECT_EQ(f.cg, root + "CG/");
  EXPECT_EQ(f.script, root + "Script/");
  EXPECT_TRUE(prompts_.empty());
  EXPECT_TRUE(errors_.messages().empty());
}

TEST_F(FoldersTest, RegistryModeWithoutKeyIsNotInstalled) {
  settings_.enableRegister = 1;
  DataFolders f;
  StepOutcome o = ResolveDataFolders(settings_, discs_, &f);
  EXPECT_FALSE(o.proceed);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(errors_.Contains("ゲームがインストールされていません"));
  EXPECT_TRUE(prompts_.empty());
}

TEST_F(FoldersTest, ModeTwoNeverLooksForADiscAndTheFolderGetsItsSeparator) {
  settings_.enableRegister = 1;
  // Written with and without the final slash, the folder must come out with exactly one.
  for (const std::string& written : {install_.path(), install_.path() + "/"}) {
    WriteKey(written, "2");
    DataFolders f;
    ASSERT_TRUE(ResolveDataFolders(settings_, discs_, &f).proceed);
    EXPECT_EQ(f.install, install_.path() + "/") << written;
    EXPECT_EQ(f.wave, install_.path() + "/WAVE/");
    EXPECT_EQ(f.cg, install_.path() + "/CG/");
    EXPECT_EQ(f.script, install_.path() + "/Script/");
    EXPECT_EQ(CurrentDirectory(), install_.path());  // later settings reads come from here
  }
  EXPECT_TRUE(prompts_.empty());
}

TEST_F(FoldersTest, DiscModesPromptUntilADiscWithTheLabelIsMounted) {
  settings_.enableRegister = 1;
  settings_.windowTitle = Utf8ToSjis("体験版");
  std::string wrongType = Mount("sda1", system_.File("hd"), "ext4", "ORVIK");   // right label, not a disc
  std::string wrongLabel = Mount("sr0", system_.File("cd0"), "iso9660", "OTHER");
  system_.Write("mounts", wrongType + wrongLabel);
  // The label link exists from the start; only the mount table line is held back, so the disc
  // stays unfound until that line is written.
  std::string right = Mount("sr1", system_.File("cd1"), "udf", "orvik");  // compared without case
  struct Case {
    const char* mode;
    std::string wave, cg;
  } cases[] = {
      {"0", system_.File("cd1") + "/ORVIK/WAVE/", system_.File("cd1") + "/ORVIK/CG/"},
      {"1", system_.File("cd1") + "/ORVIK/WAVE/", install_.path() + "/CG/"},
      {"7", install_.path() + "/WAVE/", install_.path() + "/CG/"},  // an unknown mode: as 2, after the disc
  };
  for (const Case& c : cases) {
    prompts_.clear();
    // The previous case left the right disc in the table, which would let this one finish without
    // a prompt.
    system_.Write("mounts", wrongType + wrongLabel);
    onPrompt_ = [&](int n) {
      if (n == 2) system_.Write("mounts", wrongType + wrongLabel + right);  // the player inserts the disc
    };
    WriteKey(install_.path(), c.mode);
    DataFolders f;
    ASSERT_TRUE(ResolveDataFolders(settings_, discs_, &f).proceed) << c.mode;
    // The first search sees only the two wrong entries and prompts. After OK the second search
    // fails too, and during prompt 2 the callback adds sr1, so the third search succeeds: two
    // prompts exactly.
    ASSERT_EQ(prompts_.size(), 2u) << c.mode;
    EXPECT_EQ(prompts_[0], "ＤＶＤ確認|体験版 DiscをＤＶＤドライブに入れてください");
    EXPECT_EQ(f.wave, c.wave) << c.mode;
    EXPECT_EQ(f.cg, c.cg) << c.mode;
    EXPECT_EQ(f.script, install_.path() + "/Script/");
  }
}

TEST_F(FoldersTest, CancelledDiscPromptEndsWithOne) {
  settings_.enableRegister = 1;
  WriteKey(install_.path(), "0");
  // With 2, prompts 1 and 2 get OK, and the third reaches 3 >= 2 + 1 and gets Cancel.
  answerOkTimes_ = 2;  // OK twice, then Cancel
  DataFolders f;
  StepOutcome o = ResolveDataFolders(settings_, discs_, &f);
  EXPECT_FALSE(o.proceed);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(prompts_.size(), 3u);
}

TEST_F(FoldersTest, MissingInstallFolderIsNotInstalled) {
  settings_.enableRegister = 1;
  // The key is present but its folder is not, which is reported like a missing key.
  WriteKey(install_.path() + "/gone", "2");
  DataFolders f;
  StepOutcome o = ResolveDataFolders(settings_, discs_, &f);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(errors_.Contains("ゲームがインストールされていません"));
}

TEST_F(FoldersTest, FolderSettingsThatLeaveTheGameFolderAreRefused) {
  // One path climbs out through the parent, one starts at the root and one names a drive.
  for (const char* bad : {"..\\CG\\", "\\etc\\", "C:\\CG\\"}) {
    errors_.Clear();
    StartupSettings s = settings_;
    s.hdCgFolder = bad;
    DataFolders f;
    StepOutcome o = ResolveDataFolders(s, discs_, &f);
    EXPECT_FALSE(o.proceed) << bad;
    // A refused setting ends with 0, unlike the 1 of a game that is not installed.
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_TRUE(errors_.Contains("HD_CGFolderName")) << bad;
    EXPECT_TRUE(errors_.Contains("ゲームフォルダの外")) << bad;
  }
}

// The player's folder of a game that may not be written into: links to the
// game's files, but its own saves and logs.
TEST(PlayerFolder, LinksTheGameAndKeepsThePlayersOwnFiles) {
  test::TempDir game(false), home(false);
  game.Write("ORVIK.INI", "[WindowState]\r\n");
  game.Write("Script/SCPACK.idx", "s");
  game.Write("CG/CGPACK.idx", "c");
  game.Write("SAVE/Save1.sav", "shipped");  // what the engine writes never links
  game.Write("ErrorLog.txt", "old");
  game.Write("ThreadNo1.txt", "old");
  const std::string player = home.File("data/orvik/game-1");
  std::string why;
  // The parent folders below home do not exist yet, so mirroring has to create them.
  ASSERT_TRUE(MirrorGameFolder(game.path(), player, &why)) << why;
  for (const char* linked : {"ORVIK.INI", "Script", "CG"}) {
    EXPECT_TRUE(fs::is_symlink(player + "/" + linked)) << linked;
    EXPECT_EQ(fs::read_symlink(player + "/" + linked), fs::path(game.path() + "/" + linked)) << linked;
  }
  for (const char* own : {"SAVE", "ErrorLog.txt", "ThreadNo1.txt"}) {
    EXPECT_FALSE(fs::exists(player + "/" + own)) << own;
  }

  // The player saved; the game lost its CG folder and gained a movie
  // folder; a link of the player's to elsewhere is theirs to keep.
  fs::create_directories(player + "/Save");
  home.Write("data/orvik/game-1/Save/Save1.sav", "mine");
  fs::remove_all(game.File("CG"));
  game.Write("movie/op.mpg", "m");
  fs::create_symlink(home.path(), player + "/mine");
  ASSERT_TRUE(MirrorGameFolder(game.path(), player, &why)) << why;
  // symlink_status looks at the link itself. Plain exists follows it and would report false even
  // if the dangling link were still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(player + "/CG"))) << "a link that leads nowhere goes";
  EXPECT_TRUE(fs::is_symlink(player + "/movie"));
  EXPECT_EQ(home.Read("data/orvik/game-1/Save/Save1.sav"), "mine");
  EXPECT_TRUE(fs::is_symlink(player + "/mine"));

  // Something of the player's own where the game has a file: refused, not overwritten.
  fs::remove(player + "/ORVIK.INI");
  // The link was removed first; writing through it would have changed the game's own file instead
  // of creating one for the player.
  home.Write("data/orvik/game-1/ORVIK.INI", "the player's");
  EXPECT_FALSE(MirrorGameFolder(game.path(), player, &why));
  EXPECT_NE(why.find("ORVIK.INI"), std::string::npos) << why;
  EXPECT_EQ(home.Read("data/orvik/game-1/ORVIK.INI"), "the player's");
}

TEST(PlayerFolder, AGameThePlayerMayWriteIsPlayedWhereItIs) {
  test::TempDir game(false);
  std::string why;
  // A writable game folder comes back unchanged, with no reason given.
  EXPECT_EQ(PlayFolderFor(game.path(), &why), game.path());
  EXPECT_TRUE(why.empty());
  EXPECT_EQ(PlayFolderFor(game.File("missing"), &why), game.File("missing")) << "nothing to mirror";
}

}  // namespace
}  // namespace orvik
