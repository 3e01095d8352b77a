// The message flow on the real input state: colours of read lines, skip and
// auto, the click wait's exits, name formats, and the text commands run by
// the interpreter.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "platform/thread.h"
#include "commands/commands.h"
#include "script/script.h"
#include "tests/script/script_test_util.h"
#include "tests/text/text_test_util.h"

namespace orvik::test {
namespace {

constexpr std::uint32_t kNormal = 0xFFFFFF, kNormalEdge = 0x010101;
constexpr std::uint32_t kRead = 0xFF8080, kReadEdge = 0x400101;

class FlowTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    TextDisplayState& d = LiveState().textDisplay;
    d.windowRect = {0, 160, 320, 240};
    d.textRect = {10, 170, 310, 230};
    d.textClearRect = {0, 160, 320, 240};
    d.nameRect = {10, 130, 110, 158};
    d.nameClearRect = {0, 128, 120, 160};
    d.normalTextColour = kNormal;
    d.normalEdgeColour = kNormalEdge;
    d.readTextColour = kRead;
    d.readEdgeColour = kReadEdge;
    Settings().mesSpeed = 100;  // lines appear at once unless a test says otherwise
    Settings().skipSpeed = 99;
    Settings().autoSpeed = 60;
    Settings().readColour = 1;
    Settings().messageFade = 1;
  }

  TextLineRequest Line(const std::string& utf8, bool read, bool noWait) {
    text_ = Sjis(utf8.c_str());
    TextLineRequest r{};
    r.thread = 0;
    r.lineNumber = 7;
    r.text = text_.c_str();
    r.speaker = "";
    r.voiceLength = -1;
    r.noWait = noWait;
    r.alreadyRead = read;
    return r;
  }

  // Pixels of the text rectangle in exactly this colour.
  static int ColourCount(std::uint32_t colour) {
    const Plane& mp = GetSpecialPlane(SpecialPlane::kMessage);
    int n = 0;
    for (int y = 170; y < 200; ++y)
      for (int x = 10; x < 200; ++x) n += Alpha(mp, x, y) != 0 && PixelColour(mp, x, y) == colour;
    return n;
  }

  // Pixels of the text rectangle of any plane in exactly this colour.
  static int ColourCountIn(const Plane& p, std::uint32_t colour) {
    int n = 0;
    for (int y = 170; y < 200; ++y)
      for (int x = 10; x < 200; ++x) n += PixelColour(p, x, y) == colour;
    return n;
  }

  // Runs fn on a thread; `done` tells whether it has returned.
  template <typename Fn>
  struct Background {
    std::atomic<bool> done{false};
    std::thread thread;
    explicit Background(Fn fn) : thread([this, fn] { fn(); done = true; }) {}
    ~Background() { thread.join(); }
  };

  std::string text_;
};

TEST_F(FlowTest, ReadLinesUseTheReadColours) {
  struct Case {
    bool read;
    int option;
    std::uint32_t colour;
  };
  const Case cases[] = {{false, 1, kNormal}, {true, 1, kRead}, {true, 0, kNormal}};
  for (const Case& c : cases) {
    Settings().readColour = c.option;
    ASSERT_EQ(ShowTextLine(Line("あいう", c.read, true)), TextLineResult::kShown);
    EXPECT_GT(ColourCount(c.colour), 30) << c.read << " " << c.option;
    EXPECT_EQ(ColourCount(c.colour == kNormal ? kRead : kNormal), 0);
  }
  EXPECT_EQ(std::string(LiveState().textDisplay.currentText), Sjis("あいう"));
}

TEST_F(FlowTest, LineWithoutAWindowRectangleIsReportedOnce) {
  ErrorCapture errors;
  LiveState().textDisplay.textRect = {};
  ShowTextLine(Line("あ", false, true));
  ShowTextLine(Line("い", false, true));
  EXPECT_EQ(errors.messages().size(), 1u);
  EXPECT_TRUE(errors.Contains("111番命令"));
}

TEST_F(FlowTest, SuperSkipDrawsNothing) {
  LiveState().superSkipFlg = 1;
  EXPECT_EQ(ShowTextLine(Line("あいう", false, false)), TextLineResult::kShown);
  EXPECT_EQ(AlphaCount(GetSpecialPlane(SpecialPlane::kMessage), 0, 0, kW, kH), 0);
}

TEST_F(FlowTest, PlainSkipStopsAtTheFirstUnreadLine) {
  // A read line is passed over at once.
  LiveState().skipFlg = 1;
  EXPECT_EQ(ShowTextLine(Line("既読", true, false)), TextLineResult::kShown);
  EXPECT_EQ(LiveState().skipFlg, 1);
  // An unread line ends the skip and waits for the player.
  {
    Background wait([this] { ShowTextLine(Line("未読", false, false)); });
    SleepMs(150);
    EXPECT_FALSE(wait.done.load());
    EXPECT_EQ(GetLiveFlag(LiveFlag::kSkip), 0);
    Click();
    EXPECT_TRUE(WaitFor([&] { return wait.done.load(); }, 3000));
  }
  // Unless skipping unread text is allowed.
  Settings().skipUnread = 1;
  LiveState().skipFlg = 1;
  EXPECT_EQ(ShowTextLine(Line("未読", false, false)), TextLineResult::kShown);
  EXPECT_EQ(LiveState().skipFlg, 1);
}

TEST_F(FlowTest, ReadLinesSkipThemselvesWhenAsked) {
  Settings().skipReadAuto = 1;
  EXPECT_EQ(ShowTextLine(Line("既読", true, false)), TextLineResult::kShown);  // no click needed
  EXPECT_EQ(LiveState().skipFlg, 1);
  EXPECT_EQ(LiveState().textDisplay.autoSkipRun, 1);
  EXPECT_EQ(ShowTextLine(Line("既読", true, false)), TextLineResult::kShown);
  Background wait([this] { ShowTextLine(Line("未読", false, false)); });  // the run ends here
  SleepMs(100);
  EXPECT_FALSE(wait.done.load());
  EXPECT_EQ(GetLiveFlag(LiveFlag::kSkip), 0);
  Click();
  EXPECT_TRUE(WaitFor([&] { return wait.done.load(); }, 3000));
  // Read once the line is done: the run ended with the unread line.
  EXPECT_EQ(LiveState().textDisplay.autoSkipRun, 0);
}

TEST_F(FlowTest, SkipKeyWaitsOneMoreThanTheSkipWait) {
  HoldSkipKey(true);
  struct Case {
    int skipWait;
    int atLeast, below;
  };
  const Case cases[] = {{1, 98, 1000}, {51, 48, 1000}, {100, 0, 90}};  // 100 ms, 50 ms, none; ms ticks
  for (const Case& c : cases) {
    Settings().skipSpeed = c.skipWait;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ClickWait(0, 0), 1);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(ms.count(), c.atLeast) << c.skipWait;
    EXPECT_LT(ms.count(), c.below) << c.skipWait;
  }
  HoldSkipKey(false);
}

TEST_F(FlowTest, AutoModeWaitsForTheVoiceWhenAsked) {
  Settings().autoSpeed = 99;  // 100 ms
  struct Case {
    int waitsVoice;
    int atLeast, below;
  };
  const Case cases[] = {{1, 395, 3000}, {0, 95, 400}};  // millisecond ticks
  for (const Case& c : cases) {
    Settings().autoWaitsVoice = c.waitsVoice;
    LiveState().autoFlg = 1;
    FakeVoice::until = TickCount() + 400;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ClickWait(0, 0), 1);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(ms.count(), c.atLeast) << c.waitsVoice;
    EXPECT_LT(ms.count(), c.below) << c.waitsVoice;
  }
}

TEST_F(FlowTest, ClickWaitEndsOnClickOrWheelDown) {
  {
    Background wait([] { EXPECT_EQ(ClickWait(0, 0), 1); });
    SleepMs(60);
    EXPECT_FALSE(wait.done.load());
    Click();
    EXPECT_TRUE(WaitFor([&] { return wait.done.load(); }, 3000));
  }
  {
    Background wait([] { EXPECT_EQ(ClickWait(0, 0), 1); });
    SleepMs(30);
    OnMouseWheel(-120);
    EXPECT_TRUE(WaitFor([&] { return wait.done.load(); }, 3000));
  }
}

std::atomic<int> g_buttonPolls{0};
int CountedButtonPoll() {
  ++g_buttonPolls;
  return -1;
}

// A wait with nothing to animate sleeps between passes (a busy wait would
// pass hundreds of times a second), yet a click, a wheel notch and the skip
// key each end it promptly, and a stop request ends it with 0.
TEST_F(FlowTest, ClickWaitSleepsUntilThePlayerActs) {
  MessageInput in = TextInput();
  in.pollSystemButtons = CountedButtonPoll;
  SetMessageInput(in);
  struct Case {
    const char* what;
    std::function<void()> act;
    int result;
  };
  const Case cases[] = {
      {"click", [] { Click(); }, 1},
      {"wheel down", [] { OnMouseWheel(-120); }, 1},
      {"skip key", [] { HoldSkipKey(true); }, 1},
      {"stop request", [] { RequestEngineStop(); }, 0},
  };
  for (const Case& c : cases) {
    ClearInputState();
    std::atomic<int> result{-1};
    Background wait([&result] { result = ClickWait(0, 0); });
    SleepMs(500);
    const int polls = g_buttonPolls.exchange(0);
    EXPECT_GE(polls, 1) << c.what;
    EXPECT_LT(polls, 50) << c.what << ": the wait polls instead of sleeping";
    EXPECT_FALSE(wait.done.load()) << c.what;
    const auto start = std::chrono::steady_clock::now();
    c.act();
    EXPECT_TRUE(WaitFor([&] { return wait.done.load(); }, 3000)) << c.what;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(ms.count(), 200) << c.what << " was seen late";
    EXPECT_EQ(result.load(), c.result) << c.what;
    HoldSkipKey(false);
    ClearEngineStop();
  }
}

TEST_F(FlowTest, RightClickHidesTheWindowsUntilTheNextClick) {
  LiveState().rightClickFlg = 1;
  Settings().rightClick = 1;
  TextDisplayState& d = LiveState().textDisplay;
  d.windowShown = 1;
  LayerTableState& layers = LayerTables();
  layers.live[1].kind = 1;  // the window picture, marked by command 115
  layers.messageWindowLayer[1] = 1;
  layers.live[2].kind = 1;  // a character, not marked
  Background wait([] { EXPECT_EQ(ClickWait(0, 0), 1); });
  SleepMs(30);
  RightClick();
  EXPECT_TRUE(WaitFor([&] { return d.windowsErased == 1; }, 3000));
  EXPECT_EQ(layers.live[1].kind, 0);
  EXPECT_EQ(layers.live[2].kind, 1);
  Click();  // brings the windows back, does not advance
  EXPECT_TRUE(WaitFor([&] { return d.windowsErased == 0; }, 3000));
  EXPECT_EQ(layers.live[1].kind, 1);
  SleepMs(30);
  EXPECT_FALSE(wait.done.load());
  Click();
  EXPECT_TRUE(WaitFor([&] { return wait.done.load(); }, 3000));
}

TEST_F(FlowTest, ClicksOnTheVoiceButtonDoNotAdvance) {
  LiveState().textDisplay.voiceButtonRect = {250, 130, 300, 160};
  OnMouseMove(260, 140);
  Background wait([] { EXPECT_EQ(ClickWait(0, 0), 1); });
  SleepMs(30);
  Click(260, 140);  // replays the voice (when the line has one) and waits on
  SleepMs(60);
  EXPECT_FALSE(wait.done.load());
  Click(100, 100);
  EXPECT_TRUE(WaitFor([&] { return wait.done.load(); }, 3000));
}

TEST_F(FlowTest, CurrentLineIsRedrawnAtOnce) {
  TextLineRequest r = Line("あいう", false, true);
  r.speaker = "A";
  r.voiceLength = 0;
  LiveState().textDisplay.nameMode = 1;
  ASSERT_EQ(ShowTextLine(r), TextLineResult::kShown);
  Plane& mp = GetSpecialPlane(SpecialPlane::kMessage);
  const int text = AlphaCount(mp, 10, 170, 310, 230), name = AlphaCount(mp, 10, 130, 110, 158);
  ClearAlphaRect(mp, 0, 0, kW, kH);
  RedrawCurrentMessage();
  EXPECT_EQ(AlphaCount(mp, 10, 170, 310, 230), text);
  EXPECT_EQ(AlphaCount(mp, 10, 130, 110, 158), name);
}

TEST_F(FlowTest, NameFormats) {
  GlobalImage& g = LiveGlobal();
  std::snprintf(g.nameFormats[0].format, sizeof g.nameFormats[0].format, "%s", Sjis("「%s」").c_str());
  std::snprintf(g.nameFormats[1].format, sizeof g.nameFormats[1].format, "%s", "[%s]");
  std::snprintf(g.nameFormats[5].name, sizeof g.nameFormats[5].name, "%s", Sjis("太郎").c_str());
  std::snprintf(g.nameFormats[5].format, sizeof g.nameFormats[5].format, "%s", Sjis("%s（%d%n%%）").c_str());
  struct Case {
    const char* name;
    const char* formatted;
  };
  const Case cases[] = {
      {":NamePrefix", "[:NamePrefix]"},  // ":" names take entry 1
      {"太郎", "太郎（%d%n%）"},          // a key match; only "%s" is ever replaced
      {"花子", "「花子」"},               // no key: entry 0
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSpeakerName(Sjis(c.name).c_str()), Sjis(c.formatted)) << c.name;
}

TEST_F(FlowTest, NameInFrontOfTheTextShiftsIt) {
  TextDisplayState& d = LiveState().textDisplay;
  d.nameMode = 0;
  TextLineRequest r = Line("あ", false, true);
  r.speaker = "A";
  r.voiceLength = 0;
  ASSERT_EQ(ShowTextLine(r), TextLineResult::kShown);
  EXPECT_EQ(d.namePresent, 1);
  const Plane& mp = GetSpecialPlane(SpecialPlane::kMessage);
  const TextRect name = MeasureText(TextRect{10, 170, 310, 230}, 3, "A");
  // Nothing between the name and the text, which starts after the name's box.
  EXPECT_GT(AlphaCount(mp, 10, 170, name.x1 - 3, 200), 10);
  EXPECT_EQ(AlphaCount(mp, name.x1 - 2, 170, 10 + name.x1 - name.x0, 200), 0);
  EXPECT_GT(AlphaCount(mp, 10 + name.x1 - name.x0, 170, 60 + name.x1, 200), 30);
}

// The name window picture in the three message modes under the text, in step
// 13 of the composition. The message window's own picture is its layers; the
// wait-cursor sheet in WndPlane 0 is never drawn as a window.
TEST_F(FlowTest, MessageWindowsInTheComposition) {
  ASSERT_EQ(StartText(), 1);
  Plane& window = *WndPlane(6);
  FillColorRect(window, 0, 0, kW, kH, Rgb(200, 0, 0));
  FillMaskRows(window, 0, 0, kW, kH, 0);
  FillMaskRows(window, 0, 160, kW, 80, 255);  // the window's own shape
  window.MaskFlg = kMaskOn;
  std::snprintf(WndPlaneName(6), kWndPlaneNameSize, "%s", "NAMEWND");
  Plane& sheet = *WndPlane(0);
  FillColorRect(sheet, 0, 0, kW, kH, Rgb(0, 255, 0));
  FillMaskRows(sheet, 0, 0, kW, kH, 255);
  sheet.MaskFlg = kMaskOn;
  std::snprintf(WndPlaneName(0), kWndPlaneNameSize, "%s", "CURSOR");
  TextDisplayState& d = LiveState().textDisplay;
  d.windowOpacity = 255;
  d.nameMode = 1;
  TextLineRequest line = Line("あ", false, true);
  line.speaker = "A";
  line.voiceLength = 0;  // a name line without a voice
  ASSERT_EQ(ShowTextLine(line), TextLineResult::kShown);
  struct Case {
    int mode;
    std::uint32_t windowPixel;
  };
  const Case cases[] = {{0, Rgb(200, 0, 0)}, {1, Rgb(100, 0, 0)}, {2, Rgb(0, 0, 0)}};
  for (const Case& c : cases) {
    d.messageMode = c.mode;
    Plane& target = Filled(2, Rgb(0, 0, 0));
    DrawMessageWindows(target);
    const std::uint32_t w = PixelColour(target, 300, 235);
    EXPECT_NEAR(static_cast<int>(w & 0xFF), static_cast<int>(c.windowPixel & 0xFF), 2) << c.mode;
    EXPECT_EQ(PixelColour(target, 300, 100), 0u) << c.mode;           // outside the window: no cursor sheet
    EXPECT_GT(ColourCountIn(target, kNormal), 30) << c.mode;          // the text on top
  }
  // Hidden windows draw nothing; the composition calls the same drawing.
  d.windowShown = 0;
  Plane& target = Filled(2, Rgb(0, 0, 0));
  DrawMessageWindows(target);
  EXPECT_EQ(ColourCountIn(target, kNormal), 0);
  d.windowShown = 1;
  d.messageMode = 0;
  ASSERT_EQ(RenderLayers(ScreenPlane(), 1), 1);
  EXPECT_GT(ColourCountIn(ScreenPlane(), kNormal), 30);
  StopText();
}

class WaitCursorTest : public FlowTest {
  std::string WindowStateLines() override { return "MesWaitCursor=290,210,8,8,0,0,2,30,1\r\n"; }
};

// Two 8 x 8 frames side by side at the top left of the window picture sheet.
TEST_F(WaitCursorTest, CursorAnimatesDuringTheWaitAndIsClearedAfter) {
  Plane& sheet = *WndPlane(0);
  FillColorRect(sheet, 0, 0, 8, 8, Rgb(0, 255, 0));
  FillColorRect(sheet, 8, 0, 8, 8, Rgb(0, 0, 255));
  FillMaskRows(sheet, 0, 0, 16, 8, 255);
  StartMessageWindow();
  LiveState().textDisplay.windowShown = 1;
  std::snprintf(WndPlaneName(0), kWndPlaneNameSize, "%s", "CURSOR");
  LiveState().textDisplay.windowOpacity = 255;
  LiveState().textDisplay.messageMode = 0;  // window pictures on: still only the cursor cell shows
  std::set<std::uint32_t> seen;
  {
    Background wait([] { EXPECT_EQ(ClickWait(0, 0), 1); });
    for (int i = 0; i < 400 && seen.size() < 3; ++i) {  // black, then both frames
      Plane& target = Filled(2, Rgb(0, 0, 0));
      DrawMessageWindows(target);
      seen.insert(PixelColour(target, 293, 213));
      EXPECT_EQ(PixelColour(target, 4, 4), 0u) << "the sheet drawn as a window";
      SleepMs(5);
    }
    Click();
    EXPECT_TRUE(WaitFor([&] { return wait.done.load(); }, 3000));
  }
  EXPECT_TRUE(seen.count(Rgb(0, 255, 0)));
  EXPECT_TRUE(seen.count(Rgb(0, 0, 255)));
  Plane& target = Filled(2, Rgb(0, 0, 0));
  DrawMessageWindows(target);
  EXPECT_EQ(PixelColour(target, 293, 213), 0u);
  SetMessageWindowHook(nullptr);
}

class TextCommandsTest : public FlowTest {
 protected:
  void TearDown() override {
    StopScriptEngine(nullptr);
    SetScriptHooks(ScriptHooks{});
    FlowTest::TearDown();
  }
  void Run(const std::string& utf8Body) {
    dir_->Write("Script/IniScriptPri.dat", CompileScript(Sjis(utf8Body.c_str())));
    ScriptHooks hooks;
    hooks.showTextLine = ShowTextLine;
    InstallCommands();
    SetScriptHooks(hooks);
    InstallCommands();
    ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
    ASSERT_TRUE(WaitScriptThreadEnd(0, 10000)) << "thread 0 did not end";
    StopScriptEngine(nullptr);
  }
};

// The window setup, colours, name format and a line without a wait, as a
// scenario writes them.
TEST_F(TextCommandsTest, SetupCommandsAndALineThroughTheInterpreter) {
  ErrorCapture errors;
  Run("24(5,7)\n"
      "24(1,0,200)\n"
      "111(0,160,320,240,10,170,310,230,0,160,320,240)\n"
      "112(250,130,300,160,10,130,110,160,0,128,120,160,1,2,3,4)\n"
      "154(255,255,255,1,1,1,255,128,128,64,1,1)\n"
      "151(2,\"太郎\",\"【%s】\")\n"
      "#太郎\n"
      "\\&5\"こんにちは\"\n"
      "%\n");
  EXPECT_TRUE(errors.Contains("GraMsgWindowFlg命令のネームウインドウ引数記述が間違っています"));
  EXPECT_TRUE(errors.Contains("GraMsgWindowFlg命令のメッセージウインドウ引数記述が間違っています"));
  const TextDisplayState& d = LiveState().textDisplay;
  EXPECT_EQ(d.nameMode, 1);
  EXPECT_EQ(d.windowOpacity, 200);
  EXPECT_EQ(d.textRect.x0, 10);
  EXPECT_EQ(d.nameClearRect.y0, 128);
  EXPECT_EQ(d.nameExtra[3], 4);
  EXPECT_EQ(d.readTextColour, Rgb(255, 128, 128));
  EXPECT_EQ(d.readEdgeColour, Rgb(64, 1, 1));
  EXPECT_EQ(std::string(d.formattedName), Sjis("【太郎】"));
  EXPECT_EQ(LiveGlobal().readMarks[5], 1);
  EXPECT_EQ(LiveState().interpreter.historyCount, 1);
  const Plane& mp = GetSpecialPlane(SpecialPlane::kMessage);
  EXPECT_GT(AlphaCount(mp, 10, 130, 110, 158), 30);   // the name, centred in its window
  EXPECT_GT(AlphaCount(mp, 10, 170, 310, 230), 100);  // the text
}

TEST_F(TextCommandsTest, TextIntoACharacterLayerAndOntoASolidField) {
  Run("156(1,0,5,0,0,200,40,0,0,200,40,255,0,0,0)\n"
      "152(1,0,0,200,40,0,0,200,40,255,255,255,1,1,1,0,100,\"あいう\")\n"
      "114(6,0,10,10,0,0,255,255,255,255,0,\"あ\")\n"
      "%\n");
  const CharLayer& layer = LiveState().charLayers[1];
  EXPECT_EQ(layer.active, 1);
  CharLayerText t;
  std::memcpy(&t, layer.textState, sizeof t);
  EXPECT_EQ(std::string(t.text), Sjis("あいう"));
  EXPECT_EQ(t.rect.x1, 200);
  EXPECT_GT(AlphaCount(*PlaneByNumber(5), 50, 0, 75, 40), 50);  // the last character too: shown whole
  // A restored game draws the layer's text again from its record.
  const int drawn = AlphaCount(*PlaneByNumber(5), 0, 0, kW, kH);
  ClearAlphaRect(*PlaneByNumber(5), 0, 0, kW, kH);
  RedrawCharacterLayers();
  EXPECT_EQ(AlphaCount(*PlaneByNumber(5), 0, 0, kW, kH), drawn);
  const Plane& solid = *PlaneByNumber(6);
  int blue = 0;
  for (int y = 10; y < 34; ++y)
    for (int x = 10; x < 36; ++x) blue += PixelColour(solid, x, y) == Rgb(0, 0, 255);
  EXPECT_GT(blue, 50);
  EXPECT_EQ(AlphaCount(solid, 0, 0, kW, kH), 0);
}

TEST_F(TextCommandsTest, CharacterLayersAndPlanes) {
  ErrorCapture errors;
  Run("156(0,0,3,0,0,100,50,0,0,100,50,255,0,0,0)\n"
      "155(0,0,0,100,50,255,0,0,1,1,1,0,abc,1)\n"
      "155(1,0,0,100,50,255,0,0,1,1,1,0,abc,1)\n"
      "159(4,0,0,100,40,255,255,255,1,1,1,0,\"あ\",1)\n"
      "157(0,0,0,20,50)\n"
      "158(0)\n"
      "%\n");
  EXPECT_TRUE(errors.Contains("1番文字列レイヤは有効ではありません"));
  const CharLayer& layer = LiveState().charLayers[0];
  EXPECT_EQ(layer.active, 0);
  EXPECT_EQ(layer.inUse, 0);
  CharLayerText t;
  std::memcpy(&t, layer.textState, sizeof t);
  EXPECT_EQ(std::string(t.text), "abc");
  EXPECT_EQ(t.mode, 1);
  const Plane& p3 = *PlaneByNumber(3);
  EXPECT_EQ(AlphaCount(p3, 0, 0, 20, 50), 0);  // cleared by 157
  EXPECT_GT(AlphaCount(p3, 20, 0, 100, 50), 20);
  EXPECT_GT(AlphaCount(*PlaneByNumber(4), 0, 0, 40, 40), 50);
}

}  // namespace
}  // namespace orvik::test
