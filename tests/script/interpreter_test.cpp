// The interpreter run headless over small scenarios: line kinds, blocks,
// loops, jumps and calls, the message line, the history and the limits.
// Each test quotes its script; the values it must leave are checked after
// thread 0 has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "orvik_build_settings.h"
#include "platform/encoding.h"
#include "state/state.h"
#include "commands/commands.h"
#include "script/command.h"
#include "script/registers.h"
#include "script/script.h"
#include "tests/script/script_fixture.h"
#include "tests/script/script_test_util.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

// Feeds short scripts to the script engine and checks what thread 0 leaves in the live state. In
// place of a message window, a hook copies the lines it is handed into a shared list, and the
// tests read that list after the run. A script that reaches its end goes through Run; one that
// stops at an error goes through RunUntilReported, which waits for the report and then stops the
// engine. Setup clears the list and the global image first, so nothing from an earlier test is
// counted.
struct ShownLine {
  int thread;
  std::int32_t lineNumber;
  std::string text;
  std::string speaker;
  std::int32_t voiceLength;
  std::vector<std::int32_t> lipTargets;
  bool noWait;
  std::int32_t savePos;
};

std::mutex g_shownMutex;
std::vector<ShownLine> g_shown;
std::vector<std::string> g_voices;

// savePos is not part of the request, so it is read from the live thread record during the call; a
// later line may have moved it by the time the run ends. The lock is needed because the hooks run
// while the script does.
TextLineResult RecordLine(const TextLineRequest& line) {
  std::lock_guard<std::mutex> lock(g_shownMutex);
  g_shown.push_back({line.thread, line.lineNumber, line.text, line.speaker, line.voiceLength,
                     std::vector<std::int32_t>(line.lipTargets, line.lipTargets + line.lipTargetCount), line.noWait,
                     LiveState().threads[line.thread].savePos});
  return TextLineResult::kShown;
}

std::int32_t PlayVoice(int, const char* voice, const std::int32_t*, int) {
  std::lock_guard<std::mutex> lock(g_shownMutex);
  g_voices.push_back(voice);
  return 1234;
}

class Interpreter : public test::ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    // Read marks live in the global image, so without this clear a mark set by one test could
    // decide the result of another.
    std::memset(&LiveGlobal(), 0, sizeof(GlobalImage));
    g_shown.clear();
    g_voices.clear();
    ScriptHooks hooks;
    hooks.showTextLine = RecordLine;
    InstallCommands();
    SetScriptHooks(hooks);
  }

  // Runs until `messages` errors were reported (the script has stopped at one).
  void RunUntilReported(const std::string& body, std::size_t messages = 1) {
    Script(kPrimaryScript, body);
    InstallCommands();
    ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(test::WaitFor([&] { return errors_.messages().size() >= messages; }, 5000));
    // Gives a thread that wrongly went on the time to run its next lines; without the pause, a
    // check that _a is still 0 could pass too early.
    SleepMs(20);
    StopScriptEngine(nullptr);
  }

  static const ScriptThreadRecord& Thread0() { return LiveState().threads[0]; }
  std::size_t Errors() const { return errors_.messages().size(); }
  bool Reported(const std::string& utf8) const { return errors_.Contains(utf8); }
};

// Byte offset of the first match, to compare with script positions. An earlier match wins, so the
// text must not occur before the wanted place; a missing text gives -1.
std::int32_t Offset(const std::string& body, const std::string& what) {
  return static_cast<std::int32_t>(body.find(what));
}

// $start / #Speaker=voice01,3 / &120"..." / 46(30) / %
TEST_F(Interpreter, WorkedExampleRunsHeadless) {
  ScriptHooks hooks;
  hooks.showTextLine = RecordLine;
  hooks.playNameVoice = PlayVoice;
  InstallCommands();
  SetScriptHooks(hooks);
  const std::string body =
      "$start\r\n#Speaker=voice01,3\r\n&120\"Good morning.\"\r\n46(30)\r\n%\r\n";
  Run(body);
  EXPECT_EQ(AllErrors(), "");
  EXPECT_STREQ(Thread0().lastLabel, "start");
  ASSERT_EQ(g_shown.size(), 1u);
  const ShownLine& line = g_shown[0];
  EXPECT_EQ(line.lineNumber, 120);
  EXPECT_EQ(line.text, "Good morning.");
  EXPECT_EQ(line.speaker, "Speaker");
  // This is the number PlayVoice returned: the voice hook runs at the name line, and its result
  // travels on to the message line. The 3 after voice01 arrives as the lip target.
  EXPECT_EQ(line.voiceLength, 1234);
  EXPECT_EQ(line.lipTargets, std::vector<std::int32_t>{3});
  ASSERT_EQ(g_voices, std::vector<std::string>{"voice01"});
  // The message line after a name line keeps the name line's save position.
  EXPECT_EQ(line.savePos, Offset(body, "#Speaker"));
  EXPECT_EQ(LiveGlobal().readMarks[120], 1);
  EXPECT_STREQ(LiveState().lastMessage, "Good morning.");
  ASSERT_EQ(LiveState().interpreter.historyCount, 1);
  // The history entry starts at the name line, so the history shows the
  // speaker and the voice with the text.
  EXPECT_EQ(LiveState().interpreter.history[0].position, Offset(body, "#Speaker"));
  EXPECT_STREQ(LiveState().interpreter.history[0].fileName, kPrimaryScript);
  EXPECT_EQ(SavePointCopy().threads[0].savePos, Offset(body, "#Speaker"));
}

// A message line on its own takes its own save point and is narration; after
// a no-wait marker the line does not wait and the marker is cleared for the
// next line.
TEST_F(Interpreter, MessageLinesTakeSavePointsAndHonourNoWait) {
  const std::string body = "#Ann\r\n&1\"one\"\r\n\\&2'two'\r\n&3\"three\"\r\n%";
  // Counted in bytes, #Ann starts at 0, &1 at 6, the backslash at 15 and &3 at 25. The first line
  // must report 0, since the name line took the save point, and the second 15, not the 16 of its
  // own &.
  Run(body);
  ASSERT_EQ(g_shown.size(), 3u);
  EXPECT_EQ(g_shown[0].savePos, Offset(body, "#Ann"));
  EXPECT_EQ(g_shown[0].speaker, "Ann");
  EXPECT_EQ(g_shown[0].voiceLength, 0);
  EXPECT_FALSE(g_shown[0].noWait);
  EXPECT_TRUE(g_shown[1].noWait);
  EXPECT_EQ(g_shown[1].savePos, Offset(body, "\\&2"));
  EXPECT_EQ(g_shown[1].text, "two");
  EXPECT_EQ(g_shown[1].voiceLength, -1);
  EXPECT_FALSE(g_shown[2].noWait);
  EXPECT_EQ(g_shown[2].speaker, "") << "a line without a name line before it is narration";
  EXPECT_EQ(g_shown[2].savePos, Offset(body, "&3"));
  EXPECT_EQ(LiveState().interpreter.historyCount, 3);
}

TEST_F(Interpreter, TextLineResultsDecideReadMarkAndHistory) {
  ScriptHooks hooks;
  hooks.showTextLine = [](const TextLineRequest& line) {
    return line.lineNumber == 5 ? TextLineResult::kSystemAction
                                : (line.lineNumber == 6 ? TextLineResult::kStop : TextLineResult::kShown);
  };
  InstallCommands();
  SetScriptHooks(hooks);
  Run("50(\"_after\",0)\r\n&5\"a\"\r\n&6\"b\"\r\n_after=1\r\n%");
  EXPECT_EQ(LiveGlobal().readMarks[5], 1);
  EXPECT_EQ(LiveGlobal().readMarks[6], 0);
  EXPECT_EQ(LiveState().interpreter.historyCount, 0);
  EXPECT_EQ(Int("_after"), 0) << "a stop result ends the thread";
}

struct ChainCase {
  int x;
  int expected;
};

// The branches store different tens, and the last line adds 1 after the chain, so the result shows
// which branch ran and that the chain was left properly. For x = 4 the first three conditions
// fail, the else block is entered, its inner if stores 40 and the final step makes 41.
TEST_F(Interpreter, IfElseIfElseChainsTakeExactlyOneBranch) {
  // The else branch holds a nested if/else of its own.
  const std::string body =
      "50(\"_x\",0)\r\n50(\"_r\",0)\r\n_x=@X@\r\n"
      "120(_x,1,=){\r\n_r=10\r\n}\r\n"
      "122(_x,2,=){\r\n_r=20\r\n}\r\n"
      "122(_x,3,=){\r\n_r=30\r\n}\r\n"
      "121(){\r\n"
      "  120(_x,4,=){\r\n  _r=40\r\n  }\r\n"
      "  121{\r\n  _r=50\r\n  }\r\n"
      "}\r\n"
      "_r=_r,1,+\r\n%";
  for (const ChainCase c : {ChainCase{1, 11}, {2, 21}, {3, 31}, {4, 41}, {9, 51}}) {
    std::string script = body;
    script.replace(script.find("@X@"), 3, std::to_string(c.x));
    Run(script);
    EXPECT_EQ(Int("_r"), c.expected) << "x = " << c.x;
    EXPECT_EQ(Thread0().nestDepth, 0) << "x = " << c.x;
  }
  EXPECT_EQ(AllErrors(), "");
}

// The condition of 123 says when to leave the loop, not when to go on: 123(_i,5,=) counts _i up
// from 0 and ends once it is 5. The empty plain block must give its level back too, or nestDepth
// would not be 0.
TEST_F(Interpreter, LoopsTestBeforeEveryPass) {
  Run("50(\"_i\",0)\r\n50(\"_never\",0)\r\n"
      "123(1){\r\n_never=1\r\n}\r\n"
      "123(_i,5,=){\r\n_i=_i,1,+\r\n}\r\n"
      "{\r\n}\r\n%");
  EXPECT_EQ(Int("_never"), 0) << "a condition true on entry never runs the block";
  EXPECT_EQ(Int("_i"), 5);
  EXPECT_EQ(Thread0().nestDepth, 0);
  EXPECT_EQ(AllErrors(), "");
}

// The first loop raises _i before using it, so its passes see 1 to 6. The condition is postfix for
// "_i modulo 2 equals 0": 2, 4 and 6 reach 125, which goes back to the loop test, and 1 + 3 + 5
// gives 9. In the second loop 124 runs at _i = 3 and has to unwind the if, the plain block and the
// loop together.
TEST_F(Interpreter, LoopExitAndContinueFromNestedBlocks) {
  Run("50(\"_i\",0)\r\n50(\"_s\",0)\r\n50(\"_after\",0)\r\n"
      // sum of the odd numbers below 7, skipping the even ones with continue
      "123(_i,6,=){\r\n_i=_i,1,+\r\n"
      "  120(_i,2,%,0,=){\r\n  125()\r\n  }\r\n"
      "  _s=_s,_i,+\r\n}\r\n"
      // an endless loop left from inside an if inside a plain block
      "_i=0\r\n123(0){\r\n_i=_i,1,+\r\n  {\r\n    120(_i,3,=){\r\n    124()\r\n    }\r\n  }\r\n}\r\n"
      "_after=1\r\n%");
  EXPECT_EQ(Int("_s"), 9);
  EXPECT_EQ(Int("_i"), 3);
  EXPECT_EQ(Int("_after"), 1);
  EXPECT_EQ(Thread0().nestDepth, 0);
  EXPECT_EQ(AllErrors(), "");
}

// The closing braces of the if and the endless loop are never reached, so the jump itself has to
// take both levels back and clear their stack slots.
TEST_F(Interpreter, JumpFromInsideBlocksResetsTheNesting) {
  Run("50(\"_d\",0)\r\n120(1){\r\n123(0){\r\n41(\"out\",\"0\")\r\n}\r\n}\r\n"
      "$out\r\n_d=_d,1,+\r\n%");
  EXPECT_EQ(Int("_d"), 1);
  EXPECT_EQ(Thread0().nestDepth, 0);
  for (int i = 0; i < kNestCapacity; ++i) EXPECT_EQ(Thread0().returnStack[i], -1);
  EXPECT_EQ(AllErrors(), "");
}

// The additions use different decimal places, so 1111 shows that each ran once: 1 in sub, 100 in
// inner, 10 back in the caller's if block, 1000 after it. The file name "0" stays in the calling
// file, which for inner is other.dat.
TEST_F(Interpreter, CallsAcrossFilesReturnToTheCaller) {
  Script("other.dat", "$sub\r\n_a=_a,1,+\r\n42(\"inner\",\"0\")\r\n43()\r\n$inner\r\n_a=_a,100,+\r\n43()\r\n");
  Run("50(\"_a\",0)\r\n120(1){\r\n42(\"sub\",\"other.dat\")\r\n_a=_a,10,+\r\n}\r\n_a=_a,1000,+\r\n%");
  EXPECT_EQ(Int("_a"), 1111);
  EXPECT_STREQ(Thread0().fileName, kPrimaryScript);
  EXPECT_EQ(Thread0().callDepth, 0);
  EXPECT_EQ(Thread0().nestDepth, 0);
  EXPECT_EQ(AllErrors(), "");
}

TEST_F(Interpreter, PercentInTheMiddleOfALineEndsTheThread) {
  const std::string body = "50(\"_a\",0)\r\n46(1)%_a=2\r\n";
  Run(body);
  EXPECT_EQ(Int("_a"), 0);
  EXPECT_EQ(ScriptBuffer(0)[Offset(body, "%")], 0) << "the end marker is overwritten";
}

// With 505 lines for 500 places the five oldest drop out at the front: entry 0 is then note 5 and
// entry 499 is note 504.
TEST_F(Interpreter, HistoryKeepsTheNewest500Entries) {
  std::string body;
  std::vector<std::int32_t> positions;
  for (int i = 0; i < 505; ++i) {
    positions.push_back(static_cast<std::int32_t>(body.size()));
    body += "~note " + std::to_string(i) + "\r\n";
  }
  body += "%";
  Run(body);
  const InterpreterState& st = LiveState().interpreter;
  ASSERT_EQ(st.historyCount, kHistoryCapacity);
  EXPECT_EQ(st.history[0].position, positions[5]);
  EXPECT_EQ(st.history[499].position, positions[504]);
  EXPECT_STREQ(st.history[499].fileName, kPrimaryScript);
}

// 99 is no command, so the first line would stop the script if the comment were read as code. The
// label $_s must be recorded as Lbl, the content of _s.
TEST_F(Interpreter, LabelsAndCommentsAndAssignmentsRunWithoutPacing) {
  Run("; a comment with 99(1) inside\r\n/ another\r\n50(\"_s\",1)\r\n52(\"_s\",\"Lbl\")\r\n$_s\r\n"
      ":SkipFlg=1\r\n%");
  EXPECT_STREQ(Thread0().lastLabel, "Lbl") << "a label is expanded as a text operand";
  EXPECT_EQ(LiveState().skipFlg, 1);
  EXPECT_EQ(AllErrors(), "");
}

// The stop leaves two traces: readPos stays at the start of the refused line, and the byte there
// becomes 0, as it does at an end marker.
TEST_F(Interpreter, UnknownCommandStopsTheScriptThere) {
  const std::string body = "50(\"_a\",0)\r\n99(1,2)\r\n_a=1\r\n%";
  RunUntilReported(body);
  EXPECT_TRUE(Reported("無効な文字列があります 99:1,2) ScriptNum = [0]")) << AllErrors();
  EXPECT_EQ(Int("_a"), 0);
  EXPECT_EQ(ScriptBuffer(0)[Offset(body, "99(")], 0);
  EXPECT_EQ(Thread0().readPos, Offset(body, "99("));
}

TEST_F(Interpreter, BrokenCommandLinesStopTheScriptThere) {
  for (const char* bad : {"hello world\r\n", "12abc(1)\r\n", "300(1)\r\n"}) {
    // RunUntilReported counts all captured messages, so a report left from the previous pass would
    // end its wait at once.
    errors_.Clear();
    RunUntilReported(std::string("50(\"_a\",0)\r\n") + bad + "_a=1\r\n%");
    EXPECT_TRUE(Reported("無効な文字列があります")) << bad << AllErrors();
    EXPECT_EQ(Int("_a"), 0) << bad;
  }
}

TEST_F(Interpreter, ARowWithoutAHandlerIsNoCommand) {
  // The engine's table has a handler in every named row (it checks that as
  // it is built). A table installed without one (a tool's, a test's) makes
  // the line no command: reported, and the script stops there, never skipped.
  static CommandEntry table[kCommandNumbers];
  std::copy(std::begin(kCommandTable), std::end(kCommandTable), table);
  table[101].handler = nullptr;
  const std::string body = "50(\"_a\",0)\r\n101()\r\n_a=1\r\n%";
  Script(kPrimaryScript, body);
  // RunUntilReported cannot serve here, because its InstallCommands call would put the engine's
  // own table back. The InstallCommands call after the stop does just that for the tests that
  // follow.
  SetCommandTable(table);
  ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
  EXPECT_TRUE(test::WaitFor([&] { return !errors_.messages().empty(); }, 5000));
  SleepMs(20);
  StopScriptEngine(nullptr);
  InstallCommands();
  EXPECT_TRUE(Reported("無効な文字列があります 101:) ScriptNum = [0]")) << AllErrors();
  EXPECT_EQ(Int("_a"), 0);
}

TEST_F(Interpreter, EveryNumberIsDispatchedFromTheTable) {
  // 0..192 through the dispatcher itself: the 52 gaps stop the script, the
  // rest are commands.
  const std::vector<int> gaps = [] {
    // Two single numbers and seven ranges: 2 + 4 + 5 + 8 + 4 + 4 + 8 + 17 = 52, which leaves 141
    // of the 193 rows as commands.
    std::vector<int> g = {5, 73};
    for (int a : {76, 95, 102, 116, 126, 162, 174}) {
      const int b = a == 76 ? 79 : a == 95 ? 99 : a == 102 ? 109 : a == 116 ? 119 : a == 126 ? 129 : a == 162 ? 169 : 190;
      for (int n = a; n <= b; ++n) g.push_back(n);
    }
    return g;
  }();
  ASSERT_EQ(gaps.size(), 52u);
  int commands = 0;
  for (int n = 0; n < kCommandNumbers; ++n) {
    const bool gap = std::find(gaps.begin(), gaps.end(), n) != gaps.end();
    EXPECT_EQ(kCommandTable[n].name == nullptr, gap) << n;
    commands += !gap;
    if (!gap) continue;
    errors_.Clear();
    std::uint8_t* buffer = ScriptBuffer(3);
    std::memset(buffer, 0, 64);
    std::memcpy(buffer, "1,2)\r\n", 6);
    CommandContext ctx{3, n, buffer, 0, 0};
    EXPECT_EQ(DispatchCommand(ctx), CommandFlow::kHalt) << n;
    EXPECT_TRUE(Reported("ScriptNum = [3]")) << n;
  }
  EXPECT_EQ(commands, 141);
}

TEST_F(Interpreter, FixedLimitsReportAndTheThreadGoesOn) {
  // Seventeen plain blocks, a seventeenth nested call, a return without a
  // call, an unmatched closing brace, an overlong expression, argument and
  // condition.
  std::string body = "50(\"_n\",0)\r\n50(\"_ok\",0)\r\n";
  // Sixteen of these blocks fit. The refused one takes no level, so the last of the seventeen
  // closing braces below finds the stack empty.
  for (int i = 0; i < 17; ++i) body += "{\r\n";
  body += "120(1){\r\n_n=0\r\n}\r\n";  // an if at depth 16 is refused, its block skipped
  for (int i = 0; i < 17; ++i) body += "}\r\n";
  body += "42(\"rec\",\"0\")\r\n43()\r\n}\r\n";
  body += "_ok=" + std::string(5000, '1') + "\r\n";
  body += "47(" + std::string(5000, 'a') + ")\r\n";
  body += "120(" + std::string(2500, '1') + "," + std::string(2500, '1') + ",=){\r\n_ok=0\r\n}\r\n";
  // How 1601 comes about: rec raises _n and calls itself until the seventeenth call is refused,
  // leaving _n at 16. The sixteen active calls each add 100 on the way back, giving 1600. The
  // overlong assignment must not change that, the block behind the overlong condition must be
  // skipped or _ok would become 0, and this line adds the final 1.
  body += "_ok=_ok,1,+\r\n%\r\n$rec\r\n_n=_n,1,+\r\n42(\"rec\",\"0\")\r\n_ok=_ok,100,+\r\n43()\r\n";
  Run(body);
  EXPECT_TRUE(Reported("OverFlowStackSubRoutinePointer")) << AllErrors();
  EXPECT_TRUE(Reported("呼び出しの入れ子が16段を超えました")) << AllErrors();
  EXPECT_TRUE(Reported("戻り先のない戻り命令です")) << AllErrors();
  EXPECT_TRUE(Reported("UnderFlowStackSubRoutinePointer")) << AllErrors();
  EXPECT_TRUE(Reported("一つの項目が4095文字を超えています")) << AllErrors();
  EXPECT_TRUE(Reported("命令47の引数が4095文字を超えています")) << AllErrors();
  EXPECT_TRUE(Reported("命令120の条件が4095文字を超えています")) << AllErrors();
  EXPECT_EQ(Int("_n"), 16) << "sixteen calls nest, the seventeenth is refused";
  EXPECT_EQ(Int("_ok"), 1601) << "every refused line let the thread go on";
  EXPECT_EQ(Thread0().nestDepth, 0);
  EXPECT_EQ(LiveState().saveTitle[0], 0);
}

TEST_F(Interpreter, SkippingAnIfToTheEndOfTheTextIsReported) {
  RunUntilReported("120(0){\r\n_a=1\r\n");
  EXPECT_TRUE(Reported("構文エラー:if文で文章の終了まで検索してしまいました")) << AllErrors();
}

TEST_F(Interpreter, DebugModeOneWritesTheTraceFiles) {
  dir_.Write("ORVIK.INI", "[WindowState]\r\nEnableDebugMode1=" + std::to_string(build::kDebug1Code) + "\r\n");
  // The product makes _a 6, so 120(_a,6,=) is true and the rest of its chain is passed over
  // untested, even 122(1). The separate 120(0) supplies the false result for the trace.
  Run("$top\r\n50(\"_a\",0)\r\n_a=2,3,*\r\n#Hero\r\n&7\"Hi\"\r\n{\r\n}\r\n"
      "120(_a,6,=){\r\n}\r\n121{\r\n}\r\n122(1){\r\n}\r\n120(0){\r\n}\r\n%");
  // The logs are text files with CR LF line ends.
  auto read = [&](const char* name) {
    std::string text = SjisToUtf8(dir_.Read(name));
    std::erase(text, '\r');
    return text;
  };
  const std::string own = read("ThreadNo0.txt");
  const std::string all = read("ThreadALL.txt");
  for (const std::string& piece :
       {std::string("\tThreadNo 00 START") + std::string(81, '-') + "\n",
        std::string("\nThreadNo 00\tScriptFile ++++IniScriptPri.dat++++\n\n"),
        std::string("\tThreadNo 00\tスクリプトラベル　[top]通過\n"),
        std::string("\tThreadNo 00\t命令番号050\t引数(\"_a\",0)\n"),
        std::string("\tThreadNo 00\t数値計算\t_a = 2,3,*\t結果 _a = 6\n"),
        std::string("\tThreadNo 00\t名前:Hero\n"),
        std::string("\tThreadNo 00\tLineNum000007=0\t文字列出力:Hi\n"),
        std::string("\t\tThreadNo 00\t------------Nest IN ( StackPointer : 1 )\n"),
        std::string("\t\tThreadNo 00\t------------Nest OUT ( StackPointer : 0 )\n"),
        std::string("\tThreadNo 00\t↑条件判断結果は　[真]\n"),
        std::string("\tThreadNo 00\t↑前回の条件判断で真だったので条件判断をスキップ\n"),
        std::string("\tThreadNo 00\t↑条件判断結果は　[偽]\n"),
        std::string("\tThreadNo 00 END") + std::string(83, '-') + "\n"}) {
    // Each piece must stand in thread 0's own log and in the common one; their order is not
    // checked.
    EXPECT_NE(own.find(piece), std::string::npos) << piece;
    EXPECT_NE(all.find(piece), std::string::npos) << piece;
  }
}

}  // namespace
}  // namespace orvik
