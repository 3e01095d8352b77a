// A game folder from the internet, played by the engine binary: every name
// it takes from the folder's settings, scripts and archives stays inside the
// folder, and symbolic links in it that lead outside are refused, each with
// the engine's report. Nothing outside the folder is read or written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/encoding.h"
#include "platform/files.h"
#include "tests/host/game_folder.h"
#include "tests/support/engine_process.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// Every file below `dir` with its bytes, to see that nothing changed there.
std::map<std::string, std::string> Contents(const test::TempDir& dir) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    if (e.is_regular_file()) all[e.path().string()] = dir.Read(fs::relative(e.path(), dir.path()).string());
  }
  return all;
}

TEST(HostileFolder, NamesStayInsideTheGameFolder) {
  struct Case {
    const char* what;
    const char* script;                                  // the story
    std::function<void(test::TempDir& game, test::TempDir& outside)> make;
    int exitCode;
    const char* report;  // on standard error (the boxes of a headless run)
    const char* absent = nullptr;  // a file of the game folder the run must not make
  } cases[] = {
      {"the CG folder is a link to a folder outside", "%",
       [](test::TempDir& game, test::TempDir& outside) {
         fs::rename(game.File("CG"), outside.File("CG"));
         fs::create_symlink(outside.File("CG"), game.File("CG"));
       },
       0, "設定 HD_CGFolderName の値「CG\\」はゲームフォルダの外を指すため使えません"},
      {"a picture is a link to a picture outside", "0(\"leak\",2)\r\n%",
       [](test::TempDir& game, test::TempDir& outside) {
         outside.Write("leak.bmp", test::SolidBitmap(0x40, 0x40, 0x40));
         fs::create_symlink(outside.File("leak.bmp"), game.File("CG/leak.bmp"));
       },
       1, "ＣＧファイル読み込み失敗しました leak"},
      {"a script names a picture above the game folder", "0(\"..\\..\\leak\",2)\r\n%",
       [](test::TempDir&, test::TempDir& outside) { outside.Write("leak.bmp", test::SolidBitmap(0x40, 0x40, 0x40)); }, 1,
       "ＣＧファイル読み込み失敗しました ..\\..\\leak"},
      {"the Save folder is a link to a folder outside", "%",
       [](test::TempDir& game, test::TempDir& outside) {
         fs::create_directories(outside.File("Save"));
         fs::create_symlink(outside.File("Save"), game.File("Save"));
       },
       1, "セーブファイルが作成できませんでした"},
      {"a link planted as the global save's temporary file", "%",
       [](test::TempDir& game, test::TempDir& outside) {
         outside.Write("precious.txt", "the player's own file");
         fs::create_directories(game.File("Save"));
         fs::create_symlink(outside.File("precious.txt"), game.File("Save/GlobalSave.sav.tmp"));
       },
       1, ""},
      {"the error log is a link to a file outside", "0(\"missing\",2)\r\n%",
       [](test::TempDir& game, test::TempDir& outside) {
         game.Write("ORVIK.INI", "[SystemState]\r\nErrorLog=1\r\n");
         outside.Write("ErrorLog.txt", "the player's own file\r\n");
         fs::create_symlink(outside.File("ErrorLog.txt"), game.File("ErrorLog.txt"));
       },
       1, "ＣＧファイル読み込み失敗しました missing"},
      {"ORVIK.INI is a link to settings outside", "0(\"missing\",2)\r\n%",
       [](test::TempDir& game, test::TempDir& outside) {
         // Were they read, the report would also go to an error log.
         outside.Write("ORVIK.INI", "[SystemState]\r\nErrorLog=1\r\n");
         fs::create_symlink(outside.File("ORVIK.INI"), game.File("ORVIK.INI"));
       },
       1, "ＣＧファイル読み込み失敗しました missing", "ErrorLog.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir game{false};
    test::TempDir outside{false};
    ASSERT_TRUE(test::WriteGameFolder(game, c.script));
    c.make(game, outside);
    const auto before = Contents(outside);
    ProcessResult r = test::RunOrvik({"--headless"}, game.path());
    ASSERT_FALSE(r.timedOut) << r.errors;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.errors;
    EXPECT_NE(r.errors.find(c.report), std::string::npos) << r.errors;
    EXPECT_EQ(Contents(outside), before) << "nothing outside the game folder is written";
    if (c.absent) {
      EXPECT_FALSE(fs::exists(game.File(c.absent))) << c.absent;
    }
  }
}

}  // namespace
}  // namespace orvik
