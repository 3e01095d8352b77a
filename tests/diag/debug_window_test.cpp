// The debug window of debug mode 2: a hidden scene's registers, layers,
// planes and threads as its lists show them, line for line, opened with F2
// in the real engine binary; reading, writing and creating registers through
// its fields; the memory speed test.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "diag/debug_window.h"
#include "platform/encoding.h"
#include "state/state.h"
#include "tests/support/engine_play.h"

namespace orvik {
namespace {

// A final line feed adds no empty element and an empty text gives no element at all, which the
// header-line check relies on. Only line feeds split: a carriage return would stay at the end of
// its line and make the comparison fail.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class DebugWindowPlay : public test::EnginePlay {
 protected:
  // A failed ASSERT here is fatal for the fixture, so the test body is not run on a game without
  // its scripts. The member script_ already holds its text at this point, because members are
  // initialised before SetUp is called.
  void SetUp() override {
    // Thread 1 pauses itself; thread 0 waits inside a subroutine.
    const std::string side = test::CompileScript("87(1)\r\n46(100000)\r\n%");
    // The limits set here fix how many rows the lists have. MaxLayer=5 gives layers 0 to 4 and
    // then the background in row 5; MaxPlane=4 gives GraPlane00 to 03, and the single flip plane
    // continues the numbering as FlipPlane04.
    WriteGame(Utf8ToSjis(script_), {{"bgm.wav", test::LevelWave(500, 0)}},
              "[WindowState]\r\nEnableDebugMode2=8260\r\nMaxLayer=5\r\nMaxPlane=4\r\nMaxFlipPlane=1\r\n");
    // Both scripts go into the pack in compiled form, under the names that the thread list later
    // shows as each thread's file.
    ASSERT_TRUE(test::WritePackArchive(game_.File("Script/SCPACK"),
                                       {{"IniScriptPri.dat", test::CompileScript(Utf8ToSjis(script_))}, {"side.dat", side}}, 13));
  }
  // Most of the numbers in this scene come back in the lists, so a change here needs the same
  // change in the expectations. For example, 19(3,1,2,10,20,8,8,...) is read back as layer 3 with
  // plane 2 at 10,20 and size 8 by 8. The register _zeta is created before _alpha on purpose: a
  // list in creation order would then differ from a sorted one.
  std::string script_ =
      "111(20,340,620,470,60,366,590,462,21,341,619,469)\r\n"
      "50(\"_zeta\",0)\r\n50(\"_alpha\",0)\r\n55(\"_alpha\",7)\r\n"
      "50(\"_name\",1)\r\n52(\"_name\",\"ミオ\")\r\n"
      "50(\"@glob\",0)\r\n50(\"@gchar\",1)\r\n"
      "0(\"mini1\",2)\r\n"
      "19(3,1,2,10,20,8,8,0,0,8,8,128,0,4,4,0)\r\n"
      "17(3,1,2,5,6,4,4,0,0)\r\n"
      "20(2,1,2,8,8,0,0,8,8,0,0,0,200,0)\r\n"
      "100(\"bgm\",1,0,0,0)\r\n"
      ":OptionNum3=5\r\n:SceneFlg=12\r\n:MouseWaitSleepTime=3\r\n"
      "80(1,\"side.dat\")\r\n"
      "42(\"deep\",\"0\")\r\n%\r\n"
      "$deep\r\n46(50)\r\n41(\"deep\",\"0\")\r\n";
};

// Setting a list selects a row by its index from 0, and the detail list beside it then describes
// that row. In list 1092 the index equals the layer number, but list 1094 begins with a header
// row, so index 3 there is GraPlane02 and index 0 is the header itself.
TEST_F(DebugWindowPlay, TheListsShowAHiddenSceneLineForLine) {
  ProcessResult r = Play(
      "sleep 800\n"
      "window key F2\n"
      "dialog wait 1088\n"
      "dialog lines 1088 local-int.txt\ndialog lines 1089 local-char.txt\n"
      "dialog lines 1090 global-int.txt\ndialog lines 1091 global-char.txt\n"
      "dialog click \"レイヤ\"\n"
      "dialog lines 1092 layers.txt\n"
      "dialog set 1092 3\ndialog lines 1093 layer3.txt\n"
      "dialog set 1092 5\ndialog lines 1093 background.txt\n"
      "dialog click \"システム\"\n"
      "dialog lines 1094 system.txt\n"
      "dialog set 1094 3\ndialog lines 1095 plane2.txt\n"
      "dialog set 1094 0\ndialog lines 1095 header.txt\n"
      "dialog click 1042\n"
      "dialog lines 1095 header.txt\n"
      "key Esc\ndialog closed\n"
      "quit\n");
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  // Creation order would give _zeta first.
  EXPECT_EQ(Lines(game_.Read("local-int.txt")), (std::vector<std::string>{"_alpha", "_zeta"})) << "sorted";
  EXPECT_EQ(Lines(game_.Read("local-char.txt")), (std::vector<std::string>{"_name"}));
  EXPECT_EQ(Lines(game_.Read("global-int.txt")), (std::vector<std::string>{"@glob"}));
  EXPECT_EQ(Lines(game_.Read("global-char.txt")), (std::vector<std::string>{"@gchar"}));
  EXPECT_EQ(Lines(game_.Read("layers.txt")),
            (std::vector<std::string>{"　Layer No 0 : OFF", "　Layer No 1 : OFF", "　Layer No 2 : OFF",
                                      "　Layer No 3 : Layer", "　Layer No 4 : OFF", "　BackGround : ON(Always ON)"}));
  // Expected values follow the script's 19 and 17 commands: destination 10,20 and alpha 128 belong
  // to the layer itself, while 5,6 and 4 by 4 belong to its child 1.
  EXPECT_EQ(Lines(game_.Read("layer3.txt")),
            (std::vector<std::string>{"----Layer No 3 DATA----", "　GraLayerPlaneNum = 2", "　ClickFlg = 0",
                                      "　DstLayerPointX = 10", "　DstLayerPointY = 20", "　DstWidth = 8",
                                      "　DstHeight = 8", "　SrcLayerPointX = 0", "　SrcLayerPointY = 0",
                                      "　SrcWidth = 8", "　SrcHeight = 8", "　Alpha = 128", "　Radian = 0",
                                      "　CenterPointX = 4", "　CenterPointY = 4", "　★ChildLayer No 1 : ON",
                                      "　　PlaneNum = 2", "　　DstPointX = 5", "　　DstPointY = 6",
                                      "　　DstWidth = 4", "　　DstHeight = 4"}));
  EXPECT_EQ(Lines(game_.Read("background.txt")),
            (std::vector<std::string>{"----BackGround DATA----", "　BGPlaneNum = 2", "　BGDstPointX = 1",
                                      "　BGDstPointY = 2", "　DstWidth = 8", "　DstHeight = 8", "　BGSrcPointX = 0",
                                      "　BGSrcPoinY = 0", "　SrcWidth = 8", "　SrcHeight = 8", "　Radian = 0",
                                      "　CenterPointX = 0", "　CenterPointY = 0", "　BGFade = 200"}));
  // The expected system list is built from top to bottom in the order of the rows, because the
  // comparison below is for the whole list and a row out of place fails it.
  std::vector<std::string> system = {
      "------Plane情報------", "GraPlane00 = ", "GraPlane01 = ", "GraPlane02 = mini1", "GraPlane03 = ",
      "------FlipPlane情報------", "FlipPlane04 = ", "---WindowPlane情報---"};
  for (int n = 0; n < 7; ++n) system.push_back("WndPlane0" + std::to_string(n) + " = ");
  // The WindowRect rows are the last four numbers of the script's 111 command: 21, 341, 619, 469.
  // Thread 1 is alive but paused, and only thread 0 has a subroutine level, since it is waiting
  // inside "deep".
  for (const char* l : {"WindowRect左上X = 21", "WindowRect左上Y = 341", "WindowRect右下X = 619",
                        "WindowRect右下Y = 469", "-----ＢＧＭ情報-----", "BGM0 = bgm", "BGM1 = ",
                        "-----ＭＯＶＩＥ情報-----", "MOVIE0 = FALSE", "MOVIE1 = FALSE", "MOVIE2 = FALSE",
                        "MOVIE3 = FALSE", "MOVIE4 = FALSE", "-----スレッド情報-----", "　Thread No 0 : 生存",
                        "　┗File : IniScriptPri.dat", "　Thread No 1 : 生存／停止", "　┗File : side.dat",
                        "　Thread No 2 : 殉職", "　Thread No 3 : 殉職", "　Thread No 4 : 殉職",
                        "-----SubRoutineStack情報-----", "　Thread No 0 SCount : 1", "　Thread No 1 SCount : 0",
                        "　Thread No 2 SCount : 0", "　Thread No 3 SCount : 0", "　Thread No 4 SCount : 0",
                        "-----Option情報-----"})
    system.push_back(l);
  // Only OptionNum3 was set by the script, so it shows 5 and the other nine show 0.
  for (int n = 1; n <= 10; ++n) system.push_back("　OptionNum" + std::to_string(n) + " : " + (n == 3 ? "5" : "0"));
  for (const char* l : {"-----Prog情報-----", "　NameWnd.VoiceFlg : 0", "　MouseWaitSleepTime : 3", "　SceneFlg : 12"})
    system.push_back(l);
  EXPECT_EQ(Lines(game_.Read("system.txt")), system);
  EXPECT_EQ(Lines(game_.Read("plane2.txt")),
            (std::vector<std::string>{"----PlaneNo 2 DATA----", "　Width = 8", "　Height = 8", "　MaskFlg = 0"}));
  EXPECT_TRUE(Lines(game_.Read("header.txt")).empty()) << "a header line shows nothing";
}

// The fields read, write and create registers; a created register appears
// in its sorted place.
TEST_F(DebugWindowPlay, RegistersAreReadWrittenAndCreatedThroughTheFields) {
  // Row 0 of list 1088 is _alpha, whose value 7 came from the script. After 99 is written, field
  // 1079 is emptied before 1113 is clicked, so the 99 that appears must come from the register and
  // not from text left in the field. The string register is checked in a similar way: row 0 of
  // 1089 is selected again and must show the new text.
  ProcessResult r = Play(
      "sleep 800\n"
      "window key F2\n"
      "dialog wait 1088\n"
      "dialog set 1088 0\ndialog expect 1079 \"7\"\ndialog expect 1106 \"0\"\n"
      "dialog type 1079 \"99\"\ndialog type 1106 \"5\"\ndialog click 1008\n"
      "dialog type 1079 \"\"\ndialog click 1113\ndialog expect 1079 \"99\"\n"
      "dialog type 1106 \"x\"\ndialog click 1008\n"  // not a number: nothing written, no message
      "dialog set 1089 0\ndialog expect 1080 \"ミオ\"\n"
      "dialog type 1080 \"ユキ\"\ndialog click 1009\n"
      "dialog type 1083 \"_beta\"\ndialog type 1084 \"0\"\ndialog click 1041\n"
      "dialog lines 1088 local-int.txt\n"
      "dialog set 1089 0\ndialog expect 1080 \"ユキ\"\n"
      "dialog click \"システム\"\ndialog click 1042\n"
      "dialog lines 1094 unused.txt\n"
      "quit\n");
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  // The register _beta was typed in last but stands between the two older names, which shows that
  // creating it also refreshed the list in sorted order.
  EXPECT_EQ(Lines(game_.Read("local-int.txt")), (std::vector<std::string>{"_alpha", "_beta", "_zeta"}));
  // The exit code alone would not reveal an error message caused by typing "x" as a number, so the
  // error output is searched too.
  EXPECT_EQ(r.errors.find("[エラー]"), std::string::npos) << r.errors;
}

// The speed test copies a window-size picture ten times each way; with the
// SSE setting off the streaming copy is not run and shows 0 ms.
TEST(DebugWindowListings, SpeedTestWithoutSseShowsNoStreamingTime) {
  // The setting lives in the global state shared by the whole process. It is set explicitly before
  // each measurement, and the test ends with it at 1.
  LiveGlobal().settings.sse = 0;
  const std::string text = SjisToUtf8(MemorySpeedTest());
  // regex_match has to fit the whole text, so "SSE 0ms" at the end cannot be satisfied by a longer
  // figure such as 10ms.
  EXPECT_TRUE(std::regex_match(text, std::regex("640x480 10回memcpy : 32bit [0-9]+ms SSE 0ms"))) << text;
  LiveGlobal().settings.sse = 1;
  const std::string with = SjisToUtf8(MemorySpeedTest());
  // With the setting on, just the form is checked, since the time depends on the machine and may
  // itself round to 0.
  EXPECT_TRUE(std::regex_match(with, std::regex("640x480 10回memcpy : 32bit [0-9]+ms SSE [0-9]+ms"))) << with;
}

}  // namespace
}  // namespace orvik
