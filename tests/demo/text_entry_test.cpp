// The text entry box and the text input dialog through the engine binary:
// text typed as an input method hands it over (SDL text input events in
// automated play) reaches the Char register as the Shift-JIS of what was
// typed, cut at the box's limit on a character boundary; reading the box
// while it is open is reported and leaves the register as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/encoding.h"
#include "tests/script/script_test_util.h"
#include "tests/demo/demo_game.h"
#include "tests/support/engine_process.h"
#include "tests/support/test_support.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// A scene of its own over the demo's pictures: the message window, then the
// box with a limit of 9 bytes, read once while open and once after.
constexpr char kScene[] =
    "$start\r\n"
    "111(20,340,620,470,60,366,590,462,20,340,620,470)\r\n"
    "112(0,0,0,0,40,318,204,346,34,312,210,350,0,0,0,0)\r\n"
    "24(1,2)\r\n"
    "154(255,250,240,60,40,80,214,226,255,40,40,80)\r\n"
    "0(\"msgwin\",6)\r\n"
    "19(10,1,6,0,0,\\,\\,0,0,\\,\\,255,0,0,0,0)\r\n"
    "115(10,1)\r\n"
    "4(1,\"0\",0,0,1)\r\n"
    "50(\"_r\",1)\r\n"
    "50(\"_t\",1)\r\n"
    "50(\"_open\",0)\r\n"
    "50(\"_done\",0)\r\n"
    "52(\"_r\",\"前\")\r\n"
    "91(200,404,440,432,255,250,240,60,40,80,255,250,240,14,400,\"\",9)\r\n"
    "90()\r\n"
    "93(\"_r\")\r\n"
    "&1\"_r\"\r\n"
    "123(_done,1,=){\r\n"
    "92(_open)\r\n"
    "120(_open,0,=){\r\n"
    "_done=1\r\n"
    "}\r\n"
    "46(20)\r\n"
    "}\r\n"
    "93(\"_r\")\r\n"
    "&2\"_r\"\r\n"
    "172(\"\",\"_t\")\r\n"
    "&3\"_t\"\r\n"
    "%\r\n";

TEST(TextEntry, TypedJapaneseReachesTheRegisterCutAtACharacter) {
  TempDir dir;
  const std::string game = DemoGameWithScene(dir, kScene);
  dir.Write("steps.txt",
            // Read while open: reported, the register keeps its text.
            "wait entry\n"
            "expect error \"EditBoxが終了していなければEditboxGetItem命令は使用できません\"\n"
            "wait click\nexpect text \"前\"\n"
            // Nine bytes of Shift-JIS: "a" and four full-width characters;
            // the fifth and sixth do not fit and are refused as they come.
            "type \"aミオと灯台守\"\n"
            "window key Enter\n"
            "click 320 240\n"
            "wait click\nexpect text \"aミオと灯\"\n"
            // The text input dialog: its edit field has the keyboard.
            "click 320 240\n"
            "dialog wait 1000\n"
            "type \"灯台のある町\"\n"
            "dialog expect 1000 \"灯台のある町\"\n"
            "dialog click 1\n"
            "dialog closed\n"
            "wait click\nexpect text \"灯台のある町\"\n"
            "quit\n");
  const ProcessResult r =
      RunOrvik({"--game", game, "--autoplay", dir.File("steps.txt"), "--headless"}, dir.path(), {}, 90000);
  ASSERT_TRUE(AutoplayPassed(r));
}

}  // namespace
}  // namespace orvik::test
