// Automated play: the script parser, key names, the visible message text,
// and the driver against the real click wait and input state.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "graphics/graphics.h"
#include "host/autoplay.h"
#include "host/engine.h"
#include "core/core.h"
#include "input/input.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/keys.h"
#include "platform/main_thread.h"
#include "platform/png.h"
#include "platform/thread.h"
#include "state/state.h"
#include "tests/support/test_support.h"
#include "text/text.h"

namespace orvik::test {
namespace {

// Tests the script parser and the key table from lists of cases, then plays whole scripts against
// live graphics, fonts and input. ParseOne serves the lists: it parses one line and returns a
// default step when there is none, so a failed case does not index an empty list. The AutoplayRun
// tests mostly go through Play, which parses, starts the driver, answers its main-thread requests
// and returns its verdict. Where a script needs an engine to talk to, a second thread waits for
// clicks, takes the right button or reports errors.
AutoplayStep ParseOne(const std::string& line) {
  AutoplayScript script;
  std::string error;
  EXPECT_TRUE(ParseAutoplay(line, &script, &error)) << line << ": " << error;
  EXPECT_EQ(script.steps.size(), 1u) << line;
  return script.steps.empty() ? AutoplayStep{} : script.steps[0];
}

TEST(AutoplayParse, EveryStepAndItsArguments) {
  // What value means depends on the step: a time-out, a wheel direction, a key code, a pause or a
  // slot. Step words match in either case. A key name stays in text as it was typed ("CTRL"),
  // while a screen name is lowered ("Save" gives "save"). A wait without a number gets
  // kAutoplayDefaultWaitMs.
  struct Case {
    const char* line;
    AutoplayOp op;
    int x, y, value;
    const char* text;
  } cases[] = {
      {"wait click", AutoplayOp::kWaitClick, 0, 0, kAutoplayDefaultWaitMs, ""},
      {"  WAIT Click 2500", AutoplayOp::kWaitClick, 0, 0, 2500, ""},
      {"click 320 240", AutoplayOp::kClick, 320, 240, 0, ""},
      {"rclick 0 479", AutoplayOp::kRightClick, 0, 479, 0, ""},
      {"wheel up", AutoplayOp::kWheel, 0, 0, kWheelUp, ""},
      {"wheel Down", AutoplayOp::kWheel, 0, 0, kWheelDown, ""},
      {"key Enter", AutoplayOp::kKey, 0, 0, kKeyReturn, "Enter"},
      {"hold ctrl", AutoplayOp::kHold, 0, 0, kKeyLeftControl, "ctrl"},
      {"release CTRL", AutoplayOp::kRelease, 0, 0, kKeyLeftControl, "CTRL"},
      {"move 10\t20", AutoplayOp::kMove, 10, 20, 0, ""},
      {"sleep 0", AutoplayOp::kSleep, 0, 0, 0, ""},
      {"sleep 600000", AutoplayOp::kSleep, 0, 0, 600000, ""},
      {"snap out/title.png", AutoplayOp::kSnap, 0, 0, 0, "out/title.png"},
      {"expect text \"こんにちは、世界\"", AutoplayOp::kExpectText, 0, 0, 0, "こんにちは、世界"},
      {"expect text \"say \\\"hi\\\" \\\\ bye\"", AutoplayOp::kExpectText, 0, 0, 0, "say \"hi\" \\ bye"},
      {"expect text \"\"", AutoplayOp::kExpectText, 0, 0, 0, ""},
      {"wait screen", AutoplayOp::kWaitScreen, 0, 0, kAutoplayDefaultWaitMs, ""},
      {"wait entry 500", AutoplayOp::kWaitEntry, 0, 0, 500, ""},
      {"type \"カイト\"", AutoplayOp::kType, 0, 0, 0, "カイト"},
      {"wait Screen 300", AutoplayOp::kWaitScreen, 0, 0, 300, ""},
      {"expect screen Save", AutoplayOp::kExpectScreen, 0, 0, 0, "save"},
      {"expect screen none", AutoplayOp::kExpectScreen, 0, 0, 0, "none"},
      {"save 0", AutoplayOp::kSave, 0, 0, 0, ""},
      {"Load 79", AutoplayOp::kLoad, 0, 0, 79, ""},
      {"expect error \"読み込み失敗\"", AutoplayOp::kExpectError, 0, 0, kAutoplayDefaultWaitMs, "読み込み失敗"},
      {"expect error \"x\" 250", AutoplayOp::kExpectError, 0, 0, 250, "x"},
      {"allow errors", AutoplayOp::kAllowErrors, 0, 0, 0, ""},
      {"quit", AutoplayOp::kQuit, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    const AutoplayStep s = ParseOne(c.line);
    EXPECT_EQ(s.op, c.op) << c.line;
    EXPECT_EQ(s.x, c.x) << c.line;
    EXPECT_EQ(s.y, c.y) << c.line;
    EXPECT_EQ(s.value, c.value) << c.line;
    EXPECT_EQ(s.text, c.text) << c.line;
    EXPECT_EQ(s.line, 1) << c.line;
  }
}

TEST(AutoplayParse, AnsweringADialogByItsButton) {
  const AutoplayStep s = ParseOne("dialog \"タイトルへ戻る\"");
  EXPECT_EQ(s.op, AutoplayOp::kDialog);
  EXPECT_EQ(s.dialog, DialogStep::kAnswer);
  // The quoted button goes into label, not into text, which the other dialog steps use for what is
  // typed, compared or written to a file.
  EXPECT_EQ(s.label, "タイトルへ戻る");
  EXPECT_EQ(s.value, kAutoplayDefaultWaitMs) << "the question is waited for";
}

TEST(AutoplayParse, CommentsBlankLinesAndLineNumbers) {
  AutoplayScript script;
  std::string error;
  ASSERT_TRUE(ParseAutoplay("# the title\r\n\r\n   \r\nwait click\r\n  # indented comment\nclick 1 2\nquit", &script,
                            &error))
      << error;
  ASSERT_EQ(script.steps.size(), 3u);
  EXPECT_EQ(script.steps[0].line, 4);
  EXPECT_EQ(script.steps[1].line, 6);
  EXPECT_EQ(script.steps[2].line, 7);
}

TEST(AutoplayParse, BadLinesAreNamedWithTheirNumber) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"jump 3", "line 1: unknown step \"jump\""},
      {"quit\n\nwait", "line 3: expected \"wait click|screen|entry [MS]\""},
      {"type ミオ", "line 1: expected \"type \"...\"\""},
      {"wait click 0", "line 1: the time-out must be 1 to 600000 ms"},
      {"wait click soon", "line 1: the time-out must be 1 to 600000 ms"},
      {"click 10", "line 1: expected \"click X Y\""},
      {"click -1 5", "line 1: coordinates must be whole numbers from 0 to 32767"},
      {"rclick 5 99999", "line 1: coordinates must be whole numbers from 0 to 32767"},
      {"move 5 5x", "line 1: coordinates must be whole numbers from 0 to 32767"},
      {"wheel left", "line 1: expected \"wheel up|down\""},
      {"key Hyper", "line 1: unknown key \"Hyper\""},
      {"hold", "line 1: expected \"hold NAME\""},
      {"sleep 600001", "line 1: the time must be 0 to 600000 ms"},
      {"sleep", "line 1: expected \"sleep MS\""},
      {"snap picture.bmp", "line 1: the snapshot file must end in .png"},
      {"snap .png", "line 1: the snapshot file must end in .png"},
      {"snap a b.png", "line 1: expected \"snap FILE.png\""},
      {"expect text unquoted", "line 1: expected \"expect text \"...\" | expect screen NAME\""},
      {"expect text \"open", "line 1: the quoted text is not closed"},
      {"expect text \"a\"b", "line 1: a blank must follow the closing quote"},
      {"expect text \"a\" \"b\"", "line 1: expected \"expect text \"...\" | expect screen NAME\""},
      {"expect screen title", "line 1: unknown screen \"title\" (none, menu, save, load, confirm, history, choice, cg, cgview, scenes, music, extra)"},
      {"dialog OK", "line 1: expected \"dialog \"BUTTON\" | dialog wait|closed|click|set|type|expect|value|lines|snap ...\""},
      {"wait screen 0", "line 1: the time-out must be 1 to 600000 ms"},
      {"save 80", "line 1: the slot must be 0 to 79"},
      {"load", "line 1: expected \"load N\""},
      {"expect error", "line 1: expected \"expect error \"...\" [MS]\""},
      {"expect error \"\"", "line 1: expect error needs the text of the report it allows"},
      {"expect error \"x\" 0", "line 1: the time-out must be 1 to 600000 ms"},
      {"allow", "line 1: expected \"allow errors\""},
      {"quit now", "line 1: expected \"quit\""},
      {"\"quit\"", "line 1: unknown step \"quit\""},
  };
  for (const Case& c : cases) {
    AutoplayScript script;
    // One default step is put in beforehand, so that a parser which clears or fills the output
    // before it fails shows up as a size other than 1.
    script.steps.resize(1);
    std::string error;
    EXPECT_FALSE(ParseAutoplay(c.script, &script, &error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
    EXPECT_EQ(script.steps.size(), 1u) << "a bad script leaves the output alone: " << c.script;
  }
}

TEST(AutoplayParse, ControllerSteps) {
  // For press, hold and release, value is the button. For a stick it is the side, 0 for left and 1
  // for right, and x and y are the push in percent.
  struct Case {
    const char* line;
    AutoplayPadAction action;
    int value, x, y;
  } cases[] = {
      {"pad add", AutoplayPadAction::kAdd, 0, 0, 0},
      {"PAD Remove", AutoplayPadAction::kRemove, 0, 0, 0},
      {"pad south", AutoplayPadAction::kPress, static_cast<int>(PadButton::kSouth), 0, 0},
      {"pad Start", AutoplayPadAction::kPress, static_cast<int>(PadButton::kStart), 0, 0},
      {"pad hold rshoulder", AutoplayPadAction::kHold, static_cast<int>(PadButton::kRightShoulder), 0, 0},
      {"pad release rshoulder", AutoplayPadAction::kRelease, static_cast<int>(PadButton::kRightShoulder), 0, 0},
      {"pad up", AutoplayPadAction::kPress, static_cast<int>(PadButton::kUp), 0, 0},
      {"pad stick left -100 25", AutoplayPadAction::kStick, 0, -100, 25},
      {"pad stick right 0 100", AutoplayPadAction::kStick, 1, 0, 100},
  };
  for (const Case& c : cases) {
    const AutoplayStep s = ParseOne(c.line);
    EXPECT_EQ(s.op, AutoplayOp::kPad) << c.line;
    EXPECT_EQ(s.pad, c.action) << c.line;
    EXPECT_EQ(s.value, c.value) << c.line;
    EXPECT_EQ(s.x, c.x) << c.line;
    EXPECT_EQ(s.y, c.y) << c.line;
  }
  // Both ends of the stick's range are accepted above (-100 and 100); 101 is the first value past
  // it.
  const struct {
    const char* line;
    const char* error;
  } bad[] = {
      {"pad", "line 1: expected \"pad add|remove|BUTTON|hold BUTTON|release BUTTON|stick left|right X Y\""},
      {"pad jump", "line 1: unknown controller button \"jump\""},
      {"pad hold", "line 1: expected \"pad add|remove|BUTTON|hold BUTTON|release BUTTON|stick left|right X Y\""},
      {"pad add now", "line 1: expected \"pad add|remove|BUTTON|hold BUTTON|release BUTTON|stick left|right X Y\""},
      {"pad stick middle 0 0", "line 1: expected \"pad add|remove|BUTTON|hold BUTTON|release BUTTON|stick left|right X Y\""},
      {"pad stick left 101 0", "line 1: a stick is pushed -100 to 100 percent"},
  };
  for (const auto& b : bad) {
    AutoplayScript script;
    std::string error;
    EXPECT_FALSE(ParseAutoplay(b.line, &script, &error)) << b.line;
    EXPECT_EQ(error, b.error) << b.line;
  }
}

TEST(AutoplayParse, DialogStepsWindowKeysAndModifiers) {
  // A control is named by number or by label: with a number label stays empty, with a label
  // control stays 0, and a bare "dialog wait" leaves both unset. value is the time-out except for
  // set, where it is the value to put in (here -1), and for value, where it is the one expected.
  // Those two therefore carry no time-out of their own.
  struct Case {
    const char* line;
    DialogStep step;
    int control;
    const char* label;
    int value;
    const char* text;
  } cases[] = {
      {"dialog wait", DialogStep::kWait, 0, "", kAutoplayDefaultWaitMs, ""},
      {"dialog wait 1065", DialogStep::kWait, 1065, "", kAutoplayDefaultWaitMs, ""},
      {"dialog wait \"Config設定変更確認\" 2500", DialogStep::kWait, 0, "Config設定変更確認", 2500, ""},
      {"dialog closed 300", DialogStep::kClosed, 0, "", 300, ""},
      {"Dialog Click 1065", DialogStep::kClick, 1065, "", kAutoplayDefaultWaitMs, ""},
      {"dialog click \"テキスト設定\"", DialogStep::kClick, 0, "テキスト設定", kAutoplayDefaultWaitMs, ""},
      {"dialog set 1054 -1", DialogStep::kSet, 1054, "", -1, ""},
      {"dialog type 1119 \"-5\"", DialogStep::kType, 1119, "", kAutoplayDefaultWaitMs, "-5"},
      {"dialog expect 1069 \"4.0秒\"", DialogStep::kExpect, 1069, "", kAutoplayDefaultWaitMs, "4.0秒"},
      {"dialog value \"画面の垂直同期\" 1", DialogStep::kValue, 0, "画面の垂直同期", 1, ""},
      {"dialog lines 1094 out/system.txt", DialogStep::kLines, 1094, "", kAutoplayDefaultWaitMs, "out/system.txt"},
      {"dialog snap out/config.png", DialogStep::kSnap, 0, "", kAutoplayDefaultWaitMs, "out/config.png"},
  };
  for (const Case& c : cases) {
    const AutoplayStep s = ParseOne(c.line);
    EXPECT_EQ(s.op, AutoplayOp::kDialog) << c.line;
    EXPECT_EQ(s.dialog, c.step) << c.line;
    EXPECT_EQ(s.control, c.control) << c.line;
    EXPECT_EQ(s.label, c.label) << c.line;
    EXPECT_EQ(s.value, c.value) << c.line;
    EXPECT_EQ(s.text, c.text) << c.line;
  }
  // Snap and lines both take a file name and count as writing; a click does not.
  EXPECT_TRUE(AutoplayStepWritesFile(ParseOne("dialog snap a.png")));
  EXPECT_TRUE(AutoplayStepWritesFile(ParseOne("dialog lines 1 a.txt")));
  EXPECT_FALSE(AutoplayStepWritesFile(ParseOne("dialog click 1")));
  // The key goes into value and its modifiers into y as bits. Shift+Tab gives 0x0F with
  // kAutoplayShift, and two modifiers are combined with OR.
  const AutoplayStep back = ParseOne("key Shift+Tab");
  EXPECT_EQ(back.value, 0x0F);
  EXPECT_EQ(back.y, kAutoplayShift);
  EXPECT_EQ(ParseOne("key ctrl+shift+Tab").y, kAutoplayShift | kAutoplayCtrl);
  const AutoplayStep f2 = ParseOne("window key F2");
  EXPECT_EQ(f2.op, AutoplayOp::kWindowKey);
  // The function keys F1 to F10 have consecutive codes, so F2 is one above F1: 0x3C.
  EXPECT_EQ(f2.value, kKeyF1 + 1);
  EXPECT_EQ(ParseOne("memory").op, AutoplayOp::kMemory);
  const struct {
    const char* line;
    const char* error;
  } bad[] = {
      {"dialog", "line 1: expected \"dialog \"BUTTON\" | dialog wait|closed|click|set|type|expect|value|lines|snap ...\""},
      {"dialog jump 3", "line 1: expected \"dialog \"BUTTON\" | dialog wait|closed|click|set|type|expect|value|lines|snap ...\""},
      {"dialog click x", "line 1: a control is a number from 1 to 65535 or a label in quotes"},
      {"dialog click \"\"", "line 1: a control's label cannot be empty"},
      {"dialog set 1054", "line 1: expected \"dialog set CONTROL N\""},
      {"dialog set 1054 many", "line 1: the value must be a whole number from -1 to 1000000"},
      {"dialog type 1119 5", "line 1: expected \"dialog type CONTROL \"...\"\""},
      {"dialog wait 1 0", "line 1: the time-out must be 1 to 600000 ms"},
      {"dialog snap a.bmp", "line 1: the snapshot file must end in .png"},
      {"key Hyper+Tab", "line 1: unknown modifier \"Hyper\""},
      {"window F2", "line 1: expected \"window key NAME\""},
      {"memory now", "line 1: expected \"memory\""},
  };
  for (const auto& b : bad) {
    AutoplayScript script;
    std::string error;
    EXPECT_FALSE(ParseAutoplay(b.line, &script, &error)) << b.line;
    EXPECT_EQ(error, b.error) << b.line;
  }
}

TEST(AutoplayParse, FilesAreReadOrRefusedByName) {
  // Written through dir but loaded by bare name, so the test relies on TempDir making its
  // directory the current one.
  TempDir dir;
  dir.Write("ok.txt", "wait click\nquit\n");
  dir.Write("bad.txt", "wait click\nclick x y\n");
  AutoplayScript script;
  std::string error;
  EXPECT_TRUE(LoadAutoplayFile("ok.txt", &script, &error)) << error;
  EXPECT_EQ(script.steps.size(), 2u);
  EXPECT_FALSE(LoadAutoplayFile("bad.txt", &script, &error));
  // A fault inside a file is reported with the file's name put before the line number, unlike a
  // script parsed from memory.
  EXPECT_EQ(error, "bad.txt, line 2: coordinates must be whole numbers from 0 to 32767");
  // A file that cannot be read has no line to blame, so its message has a form of its own.
  EXPECT_FALSE(LoadAutoplayFile("missing.txt", &script, &error));
  EXPECT_EQ(error, "cannot read the autoplay file \"missing.txt\"");
}

TEST(AutoplayKeys, NamesMapToKeyboardCodes) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {
      {"Enter", 0x1C}, {"space", 0x39}, {"Esc", 0x01},  {"ctrl", 0x1D}, {"RCtrl", 0x9D}, {"Up", 0xC8},
      {"down", 0xD0},  {"F1", 0x3B},    {"f10", 0x44},  {"F11", 0x57}, {"F12", 0x58},   {"Q", 0x10},
      {"p", 0x19},     {"A", 0x1E},     {"L", 0x26},    {"z", 0x2C},   {"M", 0x32},     {"1", 0x02},
      {"9", 0x0A},     {"0", 0x0B},     {"F0", 0},      {"F13", 0},    {"", 0},         {"[", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AutoplayKeyCode(c.name), c.code) << c.name;
}

TEST(AutoplayStart, TheDriverJoinsAtStepsTheEngineRuns) {
  // The driver finds its place in the start-up by step name. Renaming a step without changing the
  // constant would leave it with nowhere to join, and this test notices.
  const std::vector<std::string>& steps = StartupStepNames();
  const auto hook = std::find(steps.begin(), steps.end(), kAutoplayHookStep);
  const auto start = std::find(steps.begin(), steps.end(), kAutoplayStartStep);
  ASSERT_NE(hook, steps.end()) << "no start-up step \"" << kAutoplayHookStep << "\"";
  ASSERT_NE(start, steps.end()) << "no start-up step \"" << kAutoplayStartStep << "\"";
  // The hooks must be in before the driver starts, so that reports made during the steps between
  // are seen.
  EXPECT_LT(hook - steps.begin(), start - steps.begin());
  // The position after the start step is the end of the list, so nothing is left to run once the
  // driver has begun.
  EXPECT_EQ(start + 1, steps.end()) << "the driver starts with the last step";
}

// The real graphics, fonts and input state of a small window.
class AutoplayRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    dir_->Write("ORVIK.INI", "[WindowState]\r\nWindowXsize=320\r\nWindowYsize=240\r\n[CharState]\r\n");
    // Zeroed before graphics and fonts are set up, so values left by an earlier test are gone.
    // Tests below rely on it, for one where a text is copied without its end mark.
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    PlaneTableSettings s;
    // The same 320x240 as in the INI file above; the snapshot test counts on this size.
    s.windowWidth = 320, s.windowHeight = 240;
    s.maxPlane = 4, s.maxFlipPlane = 1, s.largePlane = 1;
    s.lastWindowWidth = 256, s.lastWindowHeight = 256;
    s.maxLayer = 2, s.maxChildLayer = 1, s.maxCharLayer = 1;
    ASSERT_EQ(InitGraphics(s), 1);
    ASSERT_EQ(InitFonts(), 1);
    // Makes the test's own thread the main thread, the one on which Play later answers requests.
    MarkMainThread();
    OpenMainThreadRequests();
    EnableInput();
    ClearInputState();
    SetMessageInput(MessageInput{});
    // Also starts the record of engine reports afresh; a test that plays several scripts calls it
    // again for that reason.
    InstallAutoplayHooks();
  }
  void TearDown() override {
    // Requests are closed before the fonts and graphics they might use are taken down, and the
    // directory goes last.
    CloseMainThreadRequests();
    SetMessageInput(MessageInput{});
    ShutdownFonts();
    TeardownGraphics();
    dir_.reset();
  }

  // Runs the script to its end, answering the driver's main-thread requests
  // as the message loop does. False when it did not finish within 20 s.
  bool Play(const std::string& text, std::string* error) {
    AutoplayScript script;
    // A script that does not parse never starts the driver; the parser's message is passed on as
    // the error.
    if (!ParseAutoplay(text, &script, error)) return false;
    StartAutoplay(script);
    // Counts turns, not time: a turn sleeps at least 1 ms, so 20000 of them take 20 s or somewhat
    // longer.
    for (int waited = 0; !AutoplayFinished() && waited < 20000; waited += 1) {
      // The driver runs beside this thread, and its requests are served only while this loop
      // turns. Sleeping through the whole run would leave them unanswered.
      RunMainThreadRequests();
      SleepMs(1);
    }
    // Called after a time-out as well, where it fails the run and names the step that was cut
    // short.
    return FinishAutoplay(error);
  }

  // Held by pointer so that SetUp and TearDown decide when the directory appears and goes, not the
  // life of the fixture.
  std::unique_ptr<TempDir> dir_;
};

TEST_F(AutoplayRun, ClicksKeysAndTheWheelReachTheClickWaitOneAtATime) {
  Input().keyboardPress = 1;  // Enter stands for the button
  std::atomic<int> results[3] = {};
  std::atomic<int> waits{0};
  // Plays the engine's part: three click waits in a row, ended in turn by the click, the Enter key
  // and the wheel.
  std::thread player([&] {
    for (auto& r : results) {
      r = ClickWait(0, 0);
      ++waits;
    }
  });
  std::string error;
  // A "wait click" stands before each input, so none is sent while the player thread is still
  // between two waits. The move comes before the wheel and sets the position that the end of the
  // test reads.
  EXPECT_TRUE(Play("wait click 5000\nclick 12 34\nwait click 5000\nkey enter\nwait click 5000\nmove 7 8\n"
                   "wheel down\nquit\n",
                   &error))
      << error;
  // A wait the driver could not end is ended by the stop request.
  for (int waited = 0; waits.load() < 3 && waited < 2000; ++waited) SleepMs(1);
  if (waits.load() < 3) RequestEngineStop();
  player.join();
  // Cleared only after the join; sooner, and a wait still running could miss the request to stop.
  ClearEngineStop();
  EXPECT_EQ(waits.load(), 3);
  for (auto& r : results) EXPECT_EQ(r.load(), 1);
  InputPos pos;
  // Called for the position it fills in; whether the button is held does not matter here.
  IsHeld(kAnySlot, &pos);
  EXPECT_EQ(pos.x, 7) << "the cursor follows the moves";
  EXPECT_EQ(pos.y, 8);
}

TEST_F(AutoplayRun, ARightClickIsHeldUntilTheEngineTakesIt) {
  std::atomic<int> taken{0};
  // Polls for the right button as an engine would. The limit of 3000 turns lets the thread end,
  // and the join return, even if the click never comes.
  std::thread reader([&] {
    for (int waited = 0; waited < 3000 && taken.load() == 0; ++waited) {
      if (TakeRightLatch(1, nullptr) != 0) taken = 1;
      SleepMs(1);
    }
  });
  std::string error;
  EXPECT_TRUE(Play("rclick 3 4\nquit\n", &error)) << error;
  reader.join();
  EXPECT_EQ(taken.load(), 1);
  EXPECT_EQ(Input().rightHeld.load(), 0) << "released after it was taken";
}

TEST_F(AutoplayRun, AWaitWithoutAClickWaitTimesOutWithItsLine) {
  std::string error;
  EXPECT_FALSE(Play("# nothing waits\nsleep 10\nwait click 150\nquit\n", &error));
  EXPECT_EQ(error, "line 3: the engine did not wait for a click within 150 ms");
}

TEST_F(AutoplayRun, ExpectComparesTheVisibleMessage) {
  // The bracketed commands vanish from the visible text: the colour (C,...), the (R,0) after it
  // and the reading (Y,とう) leave only 茜色 and 灯. Inside < > the brackets are text, so <(台)> shows
  // as (台). The message is stored as Shift_JIS, while scripts and errors are UTF-8.
  const std::string raw = Utf8ToSjis("夕日が(C,255,176,120)茜色(R,0)に。(Y,とう)灯<(台)>");
  TextDisplayState& d = LiveState().textDisplay;
  // Copies at most one byte less than the field holds; the last byte is still 0 from SetUp and
  // ends the string.
  std::strncpy(d.currentText, raw.c_str(), sizeof d.currentText - 1);
  d.textRect = TextRectRecord{10, 170, 310, 230};
  d.windowShown = 1;
  EXPECT_EQ(VisibleMessageText(raw.c_str()), "夕日が茜色に。灯(台)");
  std::string error;
  EXPECT_TRUE(Play("expect text \"夕日が茜色に。灯(台)\"\nquit\n", &error)) << error;
  // The whole message must match: 夕日 is only its beginning, and that is not enough.
  EXPECT_FALSE(Play("sleep 1\nexpect text \"夕日\"\nquit\n", &error));
  EXPECT_EQ(error, "line 2: expected the message \"夕日\" but it is \"夕日が茜色に。灯(台)\"");

  // The right text is not enough: the player must be able to read it.
  struct Case {
    void (*set)(TextDisplayState&);
    const char* why;
  } cases[] = {
      {[](TextDisplayState& s) { s.windowsErased = 1; }, "the message window is hidden"},
      {[](TextDisplayState& s) { s.windowShown = 0; }, "the message window is hidden"},
      {[](TextDisplayState& s) { s.textRect = TextRectRecord{}; }, "the message window was never set up (command 111)"},
      {[](TextDisplayState& s) { s.textRect = TextRectRecord{400, 300, 500, 400}; }, "lies outside the screen"},
  };
  for (const Case& c : cases) {
    // The good state is kept and put back after the case, so that the faults do not add up and
    // hide each other.
    const TextDisplayState kept = d;
    c.set(d);
    EXPECT_FALSE(Play("expect text \"夕日が茜色に。灯(台)\"\nquit\n", &error)) << c.why;
    // The fixed opening and the reason are looked for separately, because the last case gives only
    // part of its reason.
    EXPECT_NE(error.find("line 1: the message \"夕日が茜色に。灯(台)\" is set but not on the screen: "), std::string::npos)
        << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    d = kept;
  }
}

TEST_F(AutoplayRun, AReportOfTheEngineFailsTheRunUnlessAStepAllowsIt) {
  // Reports from other threads must not wait for a box on this one.
  SetErrorBoxHook([](std::string_view, std::string_view) {});
  std::string error;
  ReportError(Utf8ToSjis("ＣＧファイル読み込み失敗しました bg"));
  EXPECT_FALSE(Play("sleep 1\nquit\n", &error));
  EXPECT_EQ(error, "line 2: the engine reported an error before the first step: \"ＣＧファイル読み込み失敗しました bg\" "
                   "(allow it with expect error \"...\" or allow errors)");

  // Reports come with the step during which they came; an expected one is
  // allowed, whether it came before its step or comes while it waits.
  InstallAutoplayHooks();
  std::thread engine([] {
    SleepMs(100);
    ReportError(Utf8ToSjis("IniScriptPri.dat:7: 二つ目"));
  });
  ReportError(Utf8ToSjis("一つ目"));
  EXPECT_TRUE(Play("expect error \"二つ目\" 5000\nexpect error \"一つ目\"\nquit\n", &error)) << error;
  engine.join();

  InstallAutoplayHooks();
  EXPECT_FALSE(Play("expect error \"来ない\" 50\nquit\n", &error));
  EXPECT_EQ(error, "line 1: expected a report containing \"来ない\" within 50 ms; the engine reported none");

  InstallAutoplayHooks();
  std::thread late([] {
    SleepMs(100);
    ReportError("late");
  });
  EXPECT_FALSE(Play("sleep 1\nsleep 300\nquit\n", &error));
  late.join();
  EXPECT_EQ(error, "line 3: the engine reported an error while line 2 ran: \"late\" (allow it with expect error \"...\" "
                   "or allow errors)");

  InstallAutoplayHooks();
  ReportError("early");
  EXPECT_FALSE(Play("allow errors\nquit\n", &error)) << "allowed from its line on, not before";

  InstallAutoplayHooks();
  // At 50 ms the run is past "allow errors" and inside the 150 ms sleep, so the report falls under
  // the permission.
  std::thread allowed([] {
    SleepMs(50);
    ReportError("anything");
  });
  EXPECT_TRUE(Play("allow errors\nsleep 150\nquit\n", &error)) << error;
  allowed.join();
  // TearDown does not remove this hook, so it has to go here, after the last reporting thread has
  // been joined.
  SetErrorBoxHook(nullptr);
}

TEST_F(AutoplayRun, SnapWritesTheScreenPlane) {
  Plane& screen = ScreenPlane();
  // The plane's colours hold red in the low byte, so 0x204080 is red 0x80, green 0x40 and blue
  // 0x20. The image read back is in blue, green, red order, which is why index 2 is the red of the
  // first pixel.
  FillColorRect(screen, 0, 0, 320, 240, 0x204080);
  FillColorRect(screen, 0, 0, 10, 5, 0x0000FF);  // red in the low byte, top left
  std::string error;
  EXPECT_TRUE(Play("snap shot.png\nquit\n", &error)) << error;
  BgrImage image;
  ASSERT_TRUE(ReadPng("shot.png", &image));
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 240);
  EXPECT_EQ(image.pixels[2], 255) << "top-left red";
  EXPECT_EQ(image.pixels[0], 0);
  // A pixel takes three bytes, so the last one begins three before the end.
  const std::size_t last = image.pixels.size() - 3;
  EXPECT_EQ(image.pixels[last + 0], 0x20) << "bottom-right blue";
  EXPECT_EQ(image.pixels[last + 1], 0x40);
  EXPECT_EQ(image.pixels[last + 2], 0x80);
  // The folders are not created for the script; a snapshot that cannot be written fails its step.
  EXPECT_FALSE(Play("snap no/such/folder/shot.png\nquit\n", &error));
  EXPECT_EQ(error, "line 1: cannot write the snapshot \"no/such/folder/shot.png\"");
}

TEST_F(AutoplayRun, AnEngineEndingFirstFailsTheStepItInterrupted) {
  AutoplayScript script;
  std::string error;
  ASSERT_TRUE(ParseAutoplay("sleep 1\nwait click 20000\nquit\n", &script, &error));
  // Started without Play, which would keep waiting for the script to end; here the engine must end
  // first.
  StartAutoplay(script);
  SleepMs(50);
  EXPECT_FALSE(AutoplayFinished());
  EXPECT_FALSE(FinishAutoplay(&error));  // the player closed the window
  EXPECT_EQ(error, "line 2: the engine ended during this step");
}

TEST_F(AutoplayRun, AScriptWithoutQuitFails) {
  std::string error;
  // Its only step succeeds, yet running out of lines does not count as an ending. The message has
  // no line number, since no step is at fault.
  EXPECT_FALSE(Play("sleep 1\n", &error));
  EXPECT_EQ(error, "the script ended without quit");
}

}  // namespace
}  // namespace orvik::test
