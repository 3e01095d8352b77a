// Every command of the table, once, in the engine binary: the scenario made
// from the command shapes (tests/support/shape_scenario.h) played over the
// demo's pictures, automated play answering each command that waits for the
// player (the click wait, the galleries, the save and load screens, the
// close and title questions, the configuration window, the performance
// set-up, the text input dialog). Every command has its handler, so none is
// reported as missing, none reads arguments its shape does not list, and the
// scenario reaches its last line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/commands.h"
#include "platform/encoding.h"
#include "script/command.h"
#include "tests/script/script_test_util.h"
#include "tests/demo/demo_game.h"
#include "tests/support/engine_process.h"
#include "tests/support/shape_scenario.h"
#include "tests/support/test_support.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

void ReplaceOnce(std::string& s, const std::string& what, const std::string& with) {
  const std::size_t at = s.find(what);
  ASSERT_NE(at, std::string::npos) << what;
  s.replace(at, what.size(), with);
}

// The shape scenario, made to run through once: leaving the scene gallery
// leaves :SceneFlg at its page (command 140 would then end a "replay"), and
// a quick load goes back to the save point before its quick save, which it
// then passes over.
std::string Scenario() {
  std::string s = ShapeScenario();
  ReplaceOnce(s, "132()\r\n", "132()\r\n:SceneFlg=0\r\n");
  ReplaceOnce(s, "144(", "50(\"@quick\",0)\r\n40()\r\n144(");
  const std::size_t at = s.find("145(");
  const std::size_t end = s.find("\r\n", at);
  s.replace(at, end + 2 - at, "120(@quick,0,=){\r\n@quick=1\r\n" + s.substr(at, end + 2 - at) + "}\r\n");
  // The last line, in a message window of the usual size.
  ReplaceOnce(s, "%\r\n$sub",
              "111(20,340,620,470,60,366,590,462,20,340,620,470)\r\n"
              "24(1,2)\r\n"
              "&9\"おわり\"\r\n"
              "%\r\n$sub");
  return s;
}

TEST(EveryCommand, RunsOnceInTheEngine) {
  for (const CommandEntry& e : kCommandTable) {
    if (e.name != nullptr) {
      EXPECT_NE(e.handler, nullptr) << e.number << " " << e.name;
    }
  }
  TempDir dir;
  const std::string game = DemoGameWithScene(dir, Scenario());
  dir.Write(std::string("game/Script/") + kShapeThreadFile, CompileScript(ShapeThreadScript()));
  dir.Write("steps.txt",
            // Pictures, sounds and movies named "x" are missing: reported,
            // and allowed here.
            "allow errors\n"
            "wait click\nclick 320 240\n"
            "wait screen\nexpect screen music\nrclick 320 240\n"
            "wait screen\nexpect screen cg\nrclick 320 240\n"
            "wait screen\nexpect screen scenes\nrclick 320 240\n"
            "dialog \"ｷｬﾝｾﾙ\"\n"
            "dialog wait \"System Config\"\nkey Esc\ndialog closed\n"
            "wait screen\nexpect screen save\nrclick 320 240\n"
            "wait screen\nexpect screen load\nrclick 320 240\n"
            "dialog \"自動取得(推奨)\"\ndialog closed 60000\n"
            "dialog \"ｷｬﾝｾﾙ\"\n"
            "dialog wait 1000\ndialog click 1\ndialog closed\n"
            "wait click 30000\nexpect text \"おわり\"\n"
            "quit\n");
  const ProcessResult r =
      RunOrvik({"--game", game, "--autoplay", dir.File("steps.txt"), "--headless"}, dir.path(), {}, 180000);
  ASSERT_TRUE(AutoplayPassed(r));
  EXPECT_EQ(r.errors.find("まだ使えません"), std::string::npos) << "a command without its handler";
  EXPECT_EQ(r.errors.find("無効な文字列"), std::string::npos) << "a line that is no command";
  EXPECT_EQ(r.errors.find("の引数が"), std::string::npos) << "arguments the shape does not list";
}

}  // namespace
}  // namespace orvik::test
