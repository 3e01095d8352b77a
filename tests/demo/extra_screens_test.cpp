// The title's extra screens through the engine binary, over pictures the
// test paints (a picture whose alpha holds the codes, its lit look): the
// style selection writes its registers, the graph saves its picture in the
// save folder, and the character screen offers the cleared characters and
// gives the one chosen to the script; the "Option" screen previews the
// option under the pointer with its movie; the "MDR" screens, the card
// selection, the character screen's refusals, the scene sequence and a graph
// that cannot be written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/png.h"
#include "tests/script/script_test_util.h"
#include "tests/demo/demo_game.h"
#include "tests/support/engine_process.h"
#include "tests/support/test_support.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 640, kH = 480;

struct Box {
  int x0, y0, x1, y1, code;
};

// A 32-bit bitmap of one colour whose alpha holds `codes` (0 elsewhere), or a
// 24-bit one when `codes` is empty.
std::string Bitmap(std::uint8_t b, std::uint8_t g, std::uint8_t r, const std::vector<Box>& codes, bool alpha) {
  const int bpp = alpha ? 4 : 3;
  const int row = (kW * bpp + 3) / 4 * 4;
  std::string out(54 + static_cast<std::size_t>(row) * kH, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<std::uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, kW);
  put32(22, kH);
  out[26] = 1;
  out[28] = static_cast<char>(bpp * 8);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const std::size_t at = 54 + static_cast<std::size_t>(kH - 1 - y) * row + static_cast<std::size_t>(x) * bpp;
      out[at] = static_cast<char>(b);
      out[at + 1] = static_cast<char>(g);
      out[at + 2] = static_cast<char>(r);
      if (!alpha) continue;
      int code = 0;
      for (const Box& c : codes) {
        if (x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1) code = c.code;
      }
      out[at + 3] = static_cast<char>(code);
    }
  }
  return out;
}

constexpr char kScene[] =
    "$start\r\n"
    "111(20,340,620,470,60,366,590,462,20,340,620,470)\r\n"
    "24(1,2)\r\n"
    "50(\"_Hair\",0)\r\n"
    "50(\"_who\",0)\r\n"
    "_who=-1\r\n"
    "50(\"@FPRS2\",0)\r\n"
    "50(\"@FPRS5\",0)\r\n"
    "50(\"@Graph\",0)\r\n"
    "@Graph[0]=50\r\n"
    "147(2)\r\n"
    "&1\"髪_Hair\"\r\n"
    "147(4)\r\n"
    "142(_who)\r\n"
    "&2\"人_who\"\r\n"
    "%\r\n";

TEST(ExtraScreens, StyleGraphAndCharacter) {
  TempDir dir;
  const std::string game = DemoGameWithScene(dir, kScene);
  const Box back{560, 440, 630, 470, 45};
  dir.Write("game/CG/StyleSelect.bmp", Bitmap(40, 30, 30, {{100, 100, 180, 140, 12}, back}, true));
  dir.Write("game/CG/StyleSelectC.bmp", Bitmap(90, 90, 200, {}, false));
  dir.Write("game/CG/GraphMain.bmp", Bitmap(30, 40, 30, {{100, 420, 200, 460, 10}, back}, true));
  dir.Write("game/CG/GraphMainC.bmp", Bitmap(60, 200, 60, {}, false));
  // Two characters are cleared: 2 and 5 fill the first two slots.
  dir.Write("game/CG/FPRS.bmp", Bitmap(30, 30, 40, {{28, 168, 124, 312, 10}, {128, 168, 224, 312, 11}, back}, true));
  dir.Write("game/CG/FPRSC.bmp", Bitmap(200, 60, 60, {}, false));
  dir.Write("game/CG/FPRSS.bmp", Bitmap(120, 120, 120, {}, false));
  dir.Write("steps.txt",
            "wait screen\nexpect screen extra\n"
            "click 140 120\nsleep 200\nrclick 320 240\n"
            "wait click\nexpect text \"髪２\"\nclick 320 240\n"
            "wait screen\nexpect screen extra\nclick 150 440\nsleep 300\nrclick 320 240\n"
            "wait screen\nexpect screen extra\nclick 170 240\n"
            "wait click\nexpect text \"人５\"\n"
            "quit\n");
  const ProcessResult r =
      RunOrvik({"--game", game, "--autoplay", dir.File("steps.txt"), "--headless"}, dir.path(), {}, 90000);
  ASSERT_TRUE(AutoplayPassed(r));
  int graphs = 0;
  for (const auto& e : fs::directory_iterator(game + "/Save")) {
    const std::string name = e.path().filename().string();
    if (name.rfind("SGraph", 0) == 0 && name.size() == std::strlen("SGraph20240101123456.bmp")) ++graphs;
  }
  EXPECT_EQ(graphs, 1) << "the graph saved as Save/SGraph<date and time>.bmp";
}

constexpr char kMoreScenes[] =
    "$start\r\n"
    "111(20,340,620,470,60,366,590,462,20,340,620,470)\r\n"
    "24(1,2)\r\n"
    "50(\"_Advance\",0)\r\n"
    "50(\"_card\",0)\r\n"
    "50(\"_who\",0)\r\n"
    "_who=9\r\n"
    "50(\"@Reco001\",0)\r\n"
    "139(2,7)\r\n"
    "&1\"進_Advance\"\r\n"
    "147(3)\r\n"
    "_card=@BusSel[10]\r\n"
    "&2\"札_card\"\r\n"
    "142(_who)\r\n"
    "50(\"@FPRS0\",0)\r\n50(\"@FPRS1\",0)\r\n50(\"@FPRS2\",0)\r\n50(\"@FPRS3\",0)\r\n"
    "50(\"@FPRS4\",0)\r\n50(\"@FPRS5\",0)\r\n50(\"@FPRS6\",0)\r\n"
    "142(_who)\r\n"
    "&3\"人_who\"\r\n"
    "147(1)\r\n"
    "147(1)\r\n"
    "143()\r\n"
    "&4\"進_Advance\"\r\n"
    "%\r\n";

// The "MDR" screen of command 139 names its picture by the value and gives
// the choice to "_Advance"; command 143's leaves it; the card selection gives
// the card chosen to "@BusSel"; the character screen refuses with its two
// messages when no character or more than six are cleared; the scene
// sequence keeps a slot's scene in its files from one visit to the next.
TEST(ExtraScreens, MdrCardsCharacterMessagesAndTheSceneSequence) {
  TempDir dir;
  const std::string game = DemoGameWithScene(dir, kMoreScenes);
  const Box back{560, 440, 630, 470, 45};
  dir.Write("game/CG/MDR0700.bmp", Bitmap(40, 30, 30, {{100, 100, 180, 140, 13}, back}, true));
  dir.Write("game/CG/MDR0700C.bmp", Bitmap(90, 90, 200, {}, false));
  dir.Write("game/CG/MDR0.bmp", Bitmap(30, 40, 40, {{200, 200, 280, 240, 50}, back}, true));
  dir.Write("game/CG/MDR0C.bmp", Bitmap(90, 200, 90, {}, false));
  dir.Write("game/CG/BRESTMAIN.bmp", Bitmap(50, 30, 30, {}, false));
  dir.Write("game/CG/CARDN.bmp", Bitmap(120, 120, 120, {{300, 100, 380, 200, 14}}, true));
  dir.Write("game/CG/CARDL.bmp", Bitmap(200, 200, 120, {}, false));
  dir.Write("game/CG/EXIT.bmp", Bitmap(60, 60, 200, {back}, true));
  dir.Write("game/CG/SEMMain.bmp", Bitmap(30, 30, 50, {{100, 120, 180, 160, 10}, back}, true));
  dir.Write("game/CG/SEMMainC.bmp", Bitmap(200, 90, 90, {}, false));
  const std::string empty = dir.File("empty.png"), filled = dir.File("filled.png"), again = dir.File("again.png");
  dir.Write("steps.txt",
            "wait screen\nexpect screen extra\nclick 140 120\n"
            "wait click\nexpect text \"進３\"\nclick 320 240\n"
            "wait screen\nexpect screen extra\nclick 340 150\n"
            "wait click\nexpect text \"札４\"\nclick 320 240\n"
            "wait click\nexpect text \"人９\"\n"
            "expect error \"クリアしているキャラクターがいません\"\n"
            "expect error \"クリアしているキャラクターが規定以上です\"\n"
            "click 320 240\n"
            "wait screen\nexpect screen extra\nmove 20 20\nsleep 150\nsnap " + empty + "\n"
            "click 140 140\nmove 20 20\nsleep 300\nsnap " + filled + "\nrclick 320 240\n"
            "wait screen\nexpect screen extra\nmove 20 20\nsleep 150\nsnap " + again + "\nrclick 320 240\n"
            "wait screen\nexpect screen extra\nclick 240 220\n"
            "wait click\nexpect text \"進３\"\n"
            "quit\n");
  const ProcessResult r =
      RunOrvik({"--game", game, "--autoplay", dir.File("steps.txt"), "--headless"}, dir.path(), {}, 90000);
  ASSERT_TRUE(AutoplayPassed(r));
  BgrImage a, b, c;
  ASSERT_TRUE(ReadPng(empty, &a));
  ASSERT_TRUE(ReadPng(filled, &b));
  ASSERT_TRUE(ReadPng(again, &c));
  EXPECT_NE(a.pixels, b.pixels) << "the slot shows the scene it took";
  EXPECT_EQ(b.pixels, c.pixels) << "and shows it again at the next visit";
}

constexpr char kGraphScene[] =
    "$start\r\n"
    "111(20,340,620,470,60,366,590,462,20,340,620,470)\r\n"
    "24(1,2)\r\n"
    "147(4)\r\n"
    "&1\"済\"\r\n"
    "%\r\n";

// A graph that cannot be written (the save folder is a file here) is
// reported, and the screen stays until the player leaves it.
TEST(ExtraScreens, AGraphThatCannotBeWrittenIsReported) {
  TempDir dir;
  const std::string game = DemoGameWithScene(dir, kGraphScene);
  fs::remove_all(game + "/Save");
  dir.Write("game/Save", "");
  const Box back{560, 440, 630, 470, 45};
  dir.Write("game/CG/GraphMain.bmp", Bitmap(30, 40, 30, {{100, 420, 200, 460, 10}, back}, true));
  dir.Write("game/CG/GraphMainC.bmp", Bitmap(60, 200, 60, {}, false));
  dir.Write("steps.txt",
            "wait screen\nexpect screen extra\nclick 150 440\n"
            "expect error \"ファイルの作成に失敗しました\"\n"
            "sleep 200\nexpect screen extra\nrclick 320 240\n"
            "wait click\nexpect text \"済\"\n"
            "quit\n");
  const ProcessResult r =
      RunOrvik({"--game", game, "--autoplay", dir.File("steps.txt"), "--headless"}, dir.path(), {}, 90000);
  ASSERT_TRUE(AutoplayPassed(r));
}

constexpr char kWaitingScene[] =
    "$start\r\n"
    "111(20,340,620,470,60,366,590,462,20,340,620,470)\r\n"
    "24(1,2)\r\n"
    "&1\"待つ\"\r\n"
    "%\r\n";

// Hovering option 0 plays "Option0.mpg" in the preview rectangle; the
// screen's own colour stays elsewhere, and leaving gives the game back.
TEST(ExtraScreens, OptionPreviewsTheOptionUnderThePointer) {
  TempDir dir;
  const std::string game = DemoGameWithScene(dir, kWaitingScene);
  fs::copy_file(game + "/movie/beacon.mpg", game + "/movie/Option0.mpg");
  const Box back{560, 440, 630, 470, 45};
  dir.Write("game/CG/Option.bmp", Bitmap(40, 30, 30, {{100, 100, 180, 140, 10}, back}, true));
  dir.Write("game/CG/OptionC.bmp", Bitmap(90, 90, 200, {}, false));
  const std::string before = dir.File("before.png"), during = dir.File("during.png");
  dir.Write("steps.txt", "wait click\nkey f10\nwait screen\nexpect screen extra\nsnap " + before +
                             "\nmove 140 120\nsleep 1500\nsnap " + during +
                             "\nrclick 320 240\nwait click\nexpect screen none\nquit\n");
  const ProcessResult r =
      RunOrvik({"--game", game, "--autoplay", dir.File("steps.txt"), "--headless"}, dir.path(), {}, 90000);
  ASSERT_TRUE(AutoplayPassed(r));
  BgrImage a, b;
  ASSERT_TRUE(ReadPng(before, &a));
  ASSERT_TRUE(ReadPng(during, &b));
  ASSERT_EQ(a.width, kW);
  ASSERT_EQ(b.width, kW);
  // Pixels of the preview rectangle (320, 80)-(608, 296) that changed, and
  // pixels outside it and the lit option that did.
  int inside = 0, outside = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * kW + x) * 3;
      const bool changed = std::memcmp(&a.pixels[at], &b.pixels[at], 3) != 0;
      const bool inPreview = x >= 320 && x < 608 && y >= 80 && y < 296;
      const bool inOption = x >= 100 && x < 180 && y >= 100 && y < 140;
      if (changed && inPreview) ++inside;
      if (changed && !inPreview && !inOption) ++outside;
    }
  }
  EXPECT_GT(inside, 288 * 216 / 2) << "the movie shows in the preview rectangle";
  EXPECT_EQ(outside, 0) << "nothing else of the screen changes";
}

}  // namespace
}  // namespace orvik::test
