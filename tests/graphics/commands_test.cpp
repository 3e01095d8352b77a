// The graphics commands, run from small scripts on thread 0 over a real plane
// table: defaults for "\" arguments, what each writes into the tables, and
// numbers outside their tables reported without any change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics/graphics.h"
#include "state/state.h"
#include "commands/commands.h"
#include "script/registers.h"
#include "script/script.h"
#include "tests/graphics/fixture.h"
#include "tests/script/script_test_util.h"
#include "tests/support/test_support.h"

namespace orvik::test {
namespace {

// Each test writes its files into dir, runs a script to its end with Run, and only then reads the
// tables, planes, script variables and captured messages. By that time the engine has been
// stopped, so the checks do not race with the script thread.
class GraphicsCommands : public GraphicsTest {
 protected:
  // The state is zeroed before GraphicsTest::SetUp so that nothing the base writes into it is
  // wiped. The image source is dir, which is how command 0 finds the pictures of WriteImage.
  void SetUp() override {
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    SetScriptHooks(ScriptHooks{});
    GraphicsTest::SetUp();
    SetImageSources(dir.path().c_str(), nullptr);
  }
  // The engine stops before the planes go away. This also covers a Run that left at a failed
  // ASSERT, before its own stop.
  void TearDown() override {
    StopScriptEngine(nullptr);
    SetImageSources(nullptr, nullptr);
    GraphicsTest::TearDown();
  }
  // A failed ASSERT here leaves only Run, and the calling test goes on to its checks. Stopping at
  // the end lets one test call Run several times; script variables are still read after that stop.
  void Run(const std::string& body) {
    dir.Write(std::string("Script/") + kPrimaryScript, CompileScript(body + "%"));  // "%" ends the thread
    InstallCommands();
    ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
    ASSERT_TRUE(WaitScriptThreadEnd(0, 10000));
    StopScriptEngine(nullptr);
  }
  // A 24 x 16 picture, blue = column, green = line.
  void WriteImage(const std::string& name) {
    // A BMP row is padded to a multiple of 4 bytes. 24 * 3 = 72 needs no padding; a width that is
    // not a multiple of 4 would.
    const int w = 24, h = 16, stride = w * 3;
    std::string f(54 + stride * h, '\0');
    auto put32 = [&](int at, std::uint32_t v) { std::memcpy(&f[at], &v, 4); };
    f[0] = 'B', f[1] = 'M';
    // Data offset, header size, width and height. A positive height means the rows are stored
    // bottom-up.
    put32(10, 54), put32(14, 40), put32(18, w), put32(22, h);
    f[26] = 1, f[28] = 24;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        f[54 + (h - 1 - y) * stride + x * 3] = static_cast<char>(x);
        f[54 + (h - 1 - y) * stride + x * 3 + 1] = static_cast<char>(y);
      }
    dir.Write("CG/" + name + ".bmp", f);
  }
  std::string Errors() const {
    std::string all;
    for (const std::string& m : errors.messages()) all += m + "\n";
    return all;
  }

  TempDir dir;
  ErrorCapture errors;
};

TEST_F(GraphicsCommands, PlanesImagesAndDrawing) {
  WriteImage("pic");
  // 0 load, 6 info, 1 mask flag, 2 copy, 9 blend, 21/22 script planes.
  Run("50(\"_ok\",0)\r\n50(\"_nm\",1)\r\n50(\"_w\",0)\r\n50(\"_h\",0)\r\n50(\"_ok2\",0)\r\n"
      "0(\"pic\",2)\r\n6(2,_ok,\"_nm\",_w,_h)\r\n6(3,_ok2,\"_nm\",_w,_h)\r\n"
      "1(4,1)\r\n2(5,1,1,4,4,2,3,2,0)\r\n9(6,0,0,4,4,2,0,0,255)\r\n"
      "21(7,32,8)\r\n22(8)\r\n");
  EXPECT_EQ(IntOperand("_ok"), 1);
  EXPECT_EQ(CharOperand("_nm").value_or(""), "pic");
  EXPECT_EQ(IntOperand("_w"), 24);
  EXPECT_EQ(IntOperand("_h"), 16);
  // Plane 3 was never loaded, so the variable keeps or gets 0.
  EXPECT_EQ(IntOperand("_ok2"), 0);
  EXPECT_EQ(P(4).MaskFlg, kMaskOn);
  // The copy puts (3, 2) of plane 2 at (1, 1) of plane 5.
  EXPECT_EQ(PixelOf(P(5), 1, 1), (Bgr{3, 2, 0}));
  // At strength 255 the blend gives the source pixel unchanged.
  EXPECT_EQ(PixelOf(P(6), 2, 3), (Bgr{2, 3, 0}));
  EXPECT_EQ(P(7).Width, 32);
  EXPECT_EQ(P(7).Height, 8);
  EXPECT_TRUE(IsScriptPlane(7));
  EXPECT_NE(Errors().find("プレーン8はスクリプトで作成されたプレーンではありません"), std::string::npos) << Errors();
}

TEST_F(GraphicsCommands, LayersWithDefaults) {
  WriteImage("pic");
  // Layer 0 shows plane 2 whole and centred; child 1 of layer 0 takes plane 2
  // at its defaults; a background with apply; an effect entry; a layer with a
  // click flag (29); a swap; the message-window mark.
  Run("0(\"pic\",2)\r\n"
      "19(0,1,2,\\,\\,\\,\\,0,0,\\,\\,200,0,0,0,0)\r\n"
      "17(0,1,2,\\,\\,\\,\\,\\,\\)\r\n"
      "20(2,0,0,64,48,0,0,64,48,0,0,0,255,1)\r\n"
      "13(-1,2,1,3,5,6,7,8,9)\r\n13(0,9,1,0,1,2,3,4,0)\r\n"
      "29(3,2,2,1,2,10,12,0,0,10,12,255,0,0,0,1,0)\r\n"
      "19(4,1,2,0,0,8,8,0,0,8,8,255,0,0,0,1,77,1)\r\n"
      "115(4,1)\r\n14(3,5)\r\n");
  const LayerTableState& t = LayerTables();
  const Layer& l = t.pending[0];
  EXPECT_EQ(l.kind, kLayerAlpha);
  EXPECT_EQ(l.DstWidth, 24);
  EXPECT_EQ(l.DstHeight, 16);
  EXPECT_EQ(l.SrcWidth, 24);
  // The 24 x 16 picture is centred by taking half its size from the middle of the window.
  EXPECT_EQ(l.DstLayerPointX, kW / 2 - 12);
  EXPECT_EQ(l.DstLayerPointY, kH / 2 - 8);
  EXPECT_EQ(l.Alpha, 200);
  // This 19 ends at its apply argument. The longer form used for layer 4 adds this value and the
  // click flag.
  EXPECT_EQ(l.reservedValue, -1);
  EXPECT_EQ(t.live[0].kind, kLayerOff) << "apply 0 writes only the pending table";
  const ChildLayer& c = l.children[1];
  EXPECT_EQ(c.PlaneNum, 2);
  EXPECT_EQ(c.DstWidth, 24);
  EXPECT_EQ(c.DstPointX, kW / 2 - 12);
  // A child's omitted source point defaults to the same centred position as its destination, not
  // to 0.
  EXPECT_EQ(c.SrcPointY, kH / 2 - 8);
  EXPECT_EQ(t.liveBackground.BGPlaneNum, 2);
  EXPECT_EQ(t.liveBackground.BGFade, 255);
  // Layer -1 means the frame. After the type, the script gives frequency, amplitude and interval
  // in that order: 5, 6, 7.
  const ScreenEffect& e = t.frameEffects[2];
  EXPECT_EQ(e.active, 1);
  EXPECT_EQ(e.type, 3);
  EXPECT_EQ(e.interval, 7);
  EXPECT_EQ(e.frequency, 5);
  EXPECT_EQ(e.amplitude, 6);
  EXPECT_EQ(e.parameter, 9);
  EXPECT_EQ(t.layerEffects[0][9].active, 1);
  EXPECT_EQ(t.pending[5].ClickFlg, 1) << "layer 3 swapped into 5";
  EXPECT_EQ(t.pending[5].kind, kLayerNoAlpha);
  EXPECT_EQ(t.live[5].kind, kLayerOff) << "its apply was 0";
  // The swap goes both ways: layer 3 receives the empty entry that 5 held.
  EXPECT_EQ(t.pending[3].kind, kLayerOff);
  EXPECT_EQ(t.live[4].reservedValue, 77);
  EXPECT_EQ(t.live[4].ClickFlg, 1);
  EXPECT_EQ(t.messageWindowLayer[4], 1);
  EXPECT_EQ(Errors(), "");
}

TEST_F(GraphicsCommands, ClearingAndComposing) {
  WriteImage("pic");
  Run("0(\"pic\",2)\r\n19(0,1,2,0,0,\\,\\,0,0,\\,\\,255,0,0,0,1)\r\n19(1,1,2,0,0,\\,\\,0,0,\\,\\,255,0,0,0,1)\r\n"
      "18(1)\r\n15(0,2,1)\r\n16(0,0)\r\n"
      "20(2,0,0,64,48,0,0,64,48,0,0,0,255,0)\r\n12(1,1)\r\n11(0,0,32,24)\r\n");
  const LayerTableState& t = LayerTables();
  EXPECT_EQ(t.pending[1].kind, kLayerOff);
  EXPECT_EQ(t.live[0].kind, kLayerNoAlpha);
  EXPECT_EQ(LiveState().display.compositionTarget, 1);
  EXPECT_EQ(PixelOf(FramePlane(), 5, 3), (Bgr{5, 3, 0})) << "composed by command 12";
  EXPECT_EQ(t.cacheRect[2], 32);
  Run("0(\"pic\",2)\r\n19(0,1,2,0,0,\\,\\,0,0,\\,\\,255,0,0,0,1)\r\n134()\r\n");
  // t refers to the table itself, so these checks see what the second script left. Command 134
  // empties the layer in both tables.
  EXPECT_EQ(t.pending[0].kind, kLayerOff);
  EXPECT_EQ(t.live[0].kind, kLayerOff);
}

TEST_F(GraphicsCommands, MotionHelpers) {
  Run("50(\"_x\",0)\r\n50(\"_y\",0)\r\n50(\"_in\",0)\r\n50(\"_bx\",0)\r\n50(\"_by\",0)\r\n"
      "26(_x,_y,_in,0,0,10,5,4)\r\n28(_bx,_by,0,0,0,100,100,100,100,0,5000)\r\n");
  // Step 4 on the line from (0, 0) to (10, 5): y = 4 * 5 / 10 = 2.
  EXPECT_EQ(IntOperand("_x"), 4);
  EXPECT_EQ(IntOperand("_y"), 2);
  EXPECT_EQ(IntOperand("_in"), 1);
  // A cubic Bezier curve at 5000 of 10000, its middle: x = (0 + 3 * 0 + 3 * 100 + 100) / 8 = 50, y
  // = (0 + 300 + 300 + 0) / 8 = 75.
  EXPECT_EQ(IntOperand("_bx"), 50);
  EXPECT_EQ(IntOperand("_by"), 75);
  Run("50(\"_x\",0)\r\n50(\"_y\",0)\r\n50(\"_in\",0)\r\n50(\"_bx\",0)\r\n50(\"_by\",0)\r\n"
      "26(_x,_y,_in,0,0,10,5,11)\r\n27(_bx,_by,0,0,100,0,100,100,5000)\r\n");
  // Step 11 lies past the end at 10, which gives -1 and clears the flag.
  EXPECT_EQ(IntOperand("_x"), -1);
  EXPECT_EQ(IntOperand("_in"), 0);
  // The quadratic curve of command 27 at its middle: (0 + 2 * 100 + 100) / 4 = 75.
  EXPECT_EQ(IntOperand("_bx"), 75);
}

TEST_F(GraphicsCommands, NumbersOutsideTheirTablesAreReported) {
  struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"2(99,0,0,4,4,2,0,0,0)", "命令2: プレーン番号99は使用できません"},
      {"9(3,0,0,4,4,-1,0,0,255)", "命令9: プレーン番号-1は使用できません"},
      {"19(20,1,2,0,0,4,4,0,0,4,4,255,0,0,0,1)", "命令19: レイヤ番号20は範囲外です"},
      {"19(0,7,2,0,0,4,4,0,0,4,4,255,0,0,0,1)", "命令19: レイヤの種類7は使用できません"},
      {"17(0,5,2,0,0,4,4,0,0)", "命令17: 子レイヤ番号5は範囲外です"},
      {"13(0,10,1,0,0,0,0,0,0)", "命令13: エフェクト番号10は範囲外です"},
      {"13(-3,0,1,0,0,0,0,0,0)", "命令13: レイヤ番号-3は範囲外です"},
      {"14(0,30)", "命令14: レイヤ番号30は範囲外です"},
      {"21(0,32,32)", "命令21: プレーン0を32x32で作成できませんでした"},
      {"110(7,\"pic\")", "命令110: ウインドウプレーン番号7は範囲外です"},
      {"0(\"pic\",40)", "命令0: プレーン番号40は使用できません"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.line);
    // Tables and messages are cleared for each case, so neither a layer nor a message left by an
    // earlier one can decide the result.
    std::memset(static_cast<void*>(&LayerTables()), 0, sizeof(LayerTableState));
    errors.Clear();
    // Run also requires the thread to end, so a reported error must not leave the script hanging.
    Run(std::string(c.line) + "\r\n");
    EXPECT_NE(Errors().find(c.message), std::string::npos) << Errors();
    const LayerTableState& t = LayerTables();
    EXPECT_EQ(t.pending[0].kind, kLayerOff);
    EXPECT_EQ(t.layerEffects[0][0].active, 0);
  }
}

}  // namespace
}  // namespace orvik::test
