// The command shapes against the engine: the table of handlers and the
// register table agree with them, every handler reads exactly the arguments
// its shape lists, and a line with too few or too many arguments is reported
// with its counts and the script goes on.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "commands/commands.h"
#include "script/command.h"
#include "script/command_shapes.h"
#include "script/registers.h"
#include "tests/script/script_fixture.h"
#include "tests/support/shape_scenario.h"

namespace orvik {
namespace {

TEST(CommandShapes, AgreeWithTheCommandTable) {
  InstallCommands();
  for (int n = 0; n < kCommandNumbers; ++n) {
    SCOPED_TRACE(n);
    const CommandShape* shape = FindCommandShape(n);
    ASSERT_EQ(shape != nullptr, kCommandTable[n].name != nullptr);
    if (shape == nullptr) continue;
    EXPECT_STREQ(shape->name, kCommandTable[n].name);
    EXPECT_EQ(shape->built, kCommandTable[n].handler != nullptr)
        << "a command that gets its handler sets `built` in its shape, so that the checker stops warning";
  }
}

TEST(CommandShapes, SystemRegistersAgreeWithTheRegisterTable) {
  const auto engine = SystemRegisters();
  const auto shapes = SystemRegisterShapes();
  ASSERT_EQ(engine.size(), shapes.size());
  for (std::size_t i = 0; i < engine.size(); ++i) {
    SCOPED_TRACE(engine[i].name);
    EXPECT_STREQ(engine[i].name, shapes[i].name);
    EXPECT_EQ(engine[i].kind == kRegisterKindChar, shapes[i].isText);
    EXPECT_EQ(engine[i].writable, shapes[i].writable);
  }
}

class ShapeRun : public test::ScriptRunTest {};

TEST_F(ShapeRun, EveryHandlerReadsItsShape) {
  ClearCommandShapeMismatches();
  Script(test::kShapeThreadFile, test::ShapeThreadScript());
  // The click wait, the close question, the selection screen, the save and
  // load screens and the galleries wait for a player (the first is read
  // below; the binary runs them all in tests/demo/every_command_test.cpp); a
  // quick load rebuilds the whole engine, planes and threads, which this
  // test does not have (its save tests run it).
  Run(test::ShapeScenario({30, 72, 130, 131, 132, 133, 136, 137, 145}));
  EXPECT_EQ(CommandShapeMismatches(), std::vector<std::string>{});
  for (const std::string& m : errors_.messages()) {
    EXPECT_EQ(m.find("の引数が"), std::string::npos) << m;
  }
  EXPECT_FALSE(errors_.Contains("として宣言されていません")) << AllErrors();
}

TEST_F(ShapeRun, WaitingCommandsReadTheirShapeBeforeTheyWait) {
  ClearCommandShapeMismatches();
  Script(kPrimaryScript, "30(0)\r\n%\r\n");
  ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
  SleepMs(50);
  StopScriptEngine(nullptr);
  EXPECT_EQ(CommandShapeMismatches(), std::vector<std::string>{});
}

TEST_F(ShapeRun, ExtraArgumentsAreReportedAndTheLineGoesOn) {
  Run("50(\"_a\",0)\r\n"
      "46()\r\n"                // one empty argument: reads as 0, no report
      "55(\"_a\")\r\n"          // a missing argument reads as 0, as it always has
      "_a=_a,10,+\r\n"
      "55(\"_a\",_a,7,8)_a=_a,1,+\r\n"  // too many: the line goes on after ")"
      "40(3)\r\n"               // a command without arguments skips its list
      "%\r\n");
  EXPECT_TRUE(errors_.Contains("命令55(SetIntRegister)の引数が多すぎます（2個までですが4個あります）")) << AllErrors();
  EXPECT_EQ(errors_.messages().size(), 1u) << AllErrors();
  EXPECT_EQ(Int("_a"), 11);
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

class ReportPlaces : public test::ScriptRunTest {};

// A report made while a line runs names the script file and the line, in
// whichever file the line is, also when the line itself loads another file.
TEST_F(ReportPlaces, ReportsNameTheirFileAndLine) {
  Script("other.dat", "$sub\r\n55(\"_missing\",1)\r\n43()\r\n%\r\n");
  Run("$start\r\n"
      "; a comment\r\n"
      "\r\n"
      "55(\"_nothing\",1)\r\n"
      "42(\"sub\",\"other.dat\")\r\n"
      "41(\"nowhere\",\"other.dat\")\r\n"
      "%\r\n");
  EXPECT_TRUE(errors_.Contains("IniScriptPri.dat:4: InsertRegister : _nothingの名前での変数が見つかりません"))
      << AllErrors();
  EXPECT_TRUE(errors_.Contains("other.dat:2: InsertRegister : _missingの名前での変数が見つかりません")) << AllErrors();
  EXPECT_TRUE(errors_.Contains("IniScriptPri.dat:6: ThreadNo 0 : シナリオナンバー nowhere がありません")) << AllErrors();
}

}  // namespace
}  // namespace orvik
