// orvik-tool lint end to end: a game with a planted fault of each kind gets a
// finding at each fault's file and line and none at the lines that are right;
// a clean game, the scenario made from the command shapes and every example
// of the command table lint clean; the summary, JSON and exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "script/command_shapes.h"
#include "tests/archive/reference_runner.h"
#include "tests/script/script_test_util.h"
#include "tests/support/pack_archive.h"
#include "tests/support/shape_scenario.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

// The status lets a test tell a clean run (0) from findings (1) and from a refused command line
// (2).
struct Result {
  int status;
  std::string output;
};

// The tests pass names such as "game" relative to the folder of their TempDir, so that object has
// to be made before the first call and outlive the last one.
Result Tool(const std::vector<std::string>& args) {
  Result r;
  r.status = test::RunCommand(test::BinDir() + "/orvik-tool", args, &r.output, true);
  return r;
}

// One line of the planted game and what the checker says about it ("" for nothing).
struct Line {
  std::string text;
  // The start of the message that must follow the file and line. It may stop early, as the warning
  // about message number 1 does before the place it points to.
  std::string finding;
};

// The position in the table is the line number, so entry i is line i + 1 of the script. Order
// matters too: the registers are created before they are used, the second $start and &1 come after
// the first ones and get the finding, and the unclosed block stands near the end because nothing
// after it closes it. Of the braces, two open (the one on 120 and a bare one), two close them, and
// the next } has no partner.
const std::vector<Line>& PlantedLines() {
  static const std::vector<Line> lines = {
      {"$start", ""},
      {"111(20,340,620,470,60,366,590,462,20,340,620,470)", ""},
      {"50(\"_n\",0)", ""},
      {"50(\"_s\",1)", ""},
      {"0(\"bg\",2)", ""},                 // an archive member
      {"0(\"CHARA\",3)", ""},              // a loose file, other case
      {"0(\"missing\",4)", "error: the picture \"missing\" is not in the game"},
      {"0(\"..\\..\\etc\",4)", "error: the picture name \"..\\..\\etc\" leaves the game folder"},
      {"4(2,\"rule\",500,0,1)", ""},        // Rule.GR in the archive
      {"4(2,\"norule\",500,0,1)", "error: the picture \"norule\" is not in the game"},
      {"100(\"bgm\",1,0,0,0)", ""},
      {"100(\"SE\",0,2,0,0)", ""},
      {"100(\"nosound\",0,2,0,0)", "error: the sound \"nosound\" is not in the game"},
      {"100(\"0\",3,0,0,0)", ""},           // a stop loads nothing
      {"#Mio=v001,1", ""},
      {"&1\"hello\"", ""},
      {"#Mio=v999", "error: the sound \"v999\" is not in the game"},
      {"&2\"line\"", ""},
      {"19(25,1,2,\\,\\,\\,\\,0,0,\\,\\,255,0,0,0,0)", ""},  // MaxLayer is 30 here
      {"19(35,1,2,\\,\\,\\,\\,0,0,\\,\\,255,0,0,0,0)", "error: argument 1 (layer) of command 19 is 35; it must lie between 0 and 29"},
      {"46(\"x\")", "error: a text where a number belongs"},
      {"55(\"_s\",1)", "error: \"_s\" is a Char register"},
      {"41(\"nolabel\",\"sub.dat\")", "error: the label \"nolabel\" is not in \"sub.dat\""},
      {"42(\"sub\",\"nofile.dat\")", "error: the script file \"nofile.dat\" is not in the game"},
      {"42(\"sub\",\"sub.dat\")", ""},
      {"80(1,\"sub.dat\")", ""},
      {"_x=_n,1,+", "warning: the register \"_x\" is written but no line of the game creates it"},
      {"999()", "error: \"999\" is not a command number"},
      {"&3\"a", "error: the message text is not closed"},
      {"47(\"" + std::string(300, 'a') + "\")", "error: argument 1 (title) of command 47 has 300 bytes; at most 255 fit"},
      {"4(1,\"0\",500,0,1,7)", "error: command 4 (ShowFrame) takes at most 5 arguments, 6 given"},
      {"20(2,0,0,640,480)", "error: command 20 (SetBackGround) needs 14 arguments, 5 given"},
      {"120(_n,0,=){", ""},
      {"{", ""},
      {"}", ""},
      {"} ;", ""},
      {"}", "error: a } without its {"},
      {"&1\"again\"", "warning: message line number 1 is also used at"},
      {"$start", "error: label $start is defined twice"},
      {"124()", "error: command 124 (LoopExit) is not inside a loop"},
      {"123(_n,1,=)", "error: command 123 (Loop) needs a block"},
      {"&4\"ok\"", ""},
      {"{", "error: this block is not closed before the end of the file"},
      {"%", ""},
  };
  return lines;
}

// MaxLayer=30 allows layers 0 to 29, so the planted command 19 is right with layer 25 and wrong
// with 35.
const char kIni[] = "[WindowState]\r\nMaxLayer=30\r\n";

// The game folder: the three archives, loose files, the planted primary script.
void WriteGame(const test::TempDir& dir, const std::string& primary, bool withLoop = true) {
  // The ASSERT macros need a function returning void, and a failure in here leaves only this
  // function: the calling test goes on with a half-written game.
  dir.Write("game/ORVIK.INI", kIni);
  dir.Write("game/CG/chara.bmp", "BM loose picture");
  dir.Write("game/WAVE/se.wav", "RIFF loose sound");
  // No loose file is put into Script, so its folder is made explicitly before the archive goes
  // there.
  ASSERT_TRUE(MakeDirectory(dir.File("game/Script")));
  ASSERT_TRUE(test::WritePackArchive(dir.File("game/CG/CGPACK"), {{"bg.bmp", "BM"}, {"Rule.GR", "gr"}}, 1));
  test::Members waves = {{"bgm.ogg", "OggS"}, {"v001.wav", "RIFF"}};
  // No script line names this sound, yet the checker demands it of the game. Leaving it out is how
  // a test gets a finding that belongs to no line.
  if (withLoop) waves.push_back({"loop.ogg", "OggS"});
  ASSERT_TRUE(test::WritePackArchive(dir.File("game/WAVE/WAVEPACK"), waves, 2));
  // The label $sub makes the planted 42("sub","sub.dat") right, and as it is the only label there,
  // 41("nolabel","sub.dat") is wrong.
  ASSERT_TRUE(test::WritePackArchive(dir.File("game/Script/SCPACK"),
                                     {{"IniScriptPri.dat", test::CompileScript(primary)},
                                      {"sub.dat", test::CompileScript("$sub\r\n43()\r\n%\r\n")}},
                                     3));
}

std::string Join(const std::vector<Line>& lines) {
  std::string body;
  // Each entry ends up as exactly one line, which keeps table positions and line numbers in step.
  // An entry with a line break inside would shift all that follow.
  for (const Line& l : lines) body += l.text + "\r\n";
  return body;
}

// The game is linted once and the one output is searched for every table entry.
TEST(Lint, EveryPlantedFaultIsFoundAtItsLine) {
  test::TempDir dir;
  WriteGame(dir, Join(PlantedLines()));
  const Result r = Tool({"lint", "game"});
  EXPECT_EQ(r.status, 1) << r.output;
  const auto& lines = PlantedLines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string at = "IniScriptPri.dat:" + std::to_string(i + 1) + ": ";
    SCOPED_TRACE(at + lines[i].text);
    if (lines[i].finding.empty()) {
      // A right line must not appear at all, be it with an error or a warning. This catches false
      // alarms, such as one at the first &1 instead of the second.
      EXPECT_EQ(r.output.find(at), std::string::npos) << r.output;
    } else {
      // Only the beginning of the finding is compared, so the tool may add details behind it.
      EXPECT_NE(r.output.find(at + lines[i].finding), std::string::npos) << r.output;
    }
  }
  EXPECT_NE(r.output.find("errors, "), std::string::npos);
}

TEST(Lint, ACleanGamePassesAndAGameWithoutLoopDoesNot) {
  test::TempDir dir;
  const std::string clean =
      "$start\r\n111(20,340,620,470,60,366,590,462,20,340,620,470)\r\n0(\"bg\",2)\r\n"
      "100(\"bgm\",1,0,0,0)\r\n#Mio=v001\r\n&1\"hello\"\r\n42(\"sub\",\"sub.dat\")\r\n30(0)\r\n%\r\n";
  WriteGame(dir, clean);
  Result r = Tool({"lint", "game"});
  EXPECT_EQ(r.status, 0) << r.output;
  // The two script files are IniScriptPri.dat and sub.dat, both members of SCPACK.
  EXPECT_NE(r.output.find("0 errors, 0 warnings in 2 script files"), std::string::npos) << r.output;

  test::TempDir other;
  // The script is the same as before and only loop.ogg is left out, so the changed exit status can
  // come from nothing else.
  WriteGame(other, clean, false);
  r = Tool({"lint", "game"});
  EXPECT_EQ(r.status, 1) << r.output;
  // The finding carries the game folder in place of a file and line, as no script line causes it.
  EXPECT_NE(r.output.find("game: error: the game has no sound \"loop\""), std::string::npos) << r.output;
}

TEST(Lint, SourcesStandForTheGamesScriptsAndNameTheirLines) {
  test::TempDir dir;
  // The packed primary script has no fault of its own, so the errors below can only come from the
  // source that replaces it.
  WriteGame(dir, "$start\r\n%\r\n");
  // A UTF-8 source replaces IniScriptPri.dat: its own lines are reported,
  // a character Shift-JIS lacks with its column.
  dir.Write("src/IniScriptPri.txt", "$start\n#ミオ=v001\n&1\"ただいま\"\n&2\"絵文字\xF0\x9F\x98\x80です\"\n0(\"nothing\",2)\n%\n");
  const Result r = Tool({"lint", "game", "src/IniScriptPri.txt"});
  EXPECT_EQ(r.status, 1) << r.output;
  // Columns count characters, not bytes: &, 2, the quote and three kanji come first, so the emoji
  // is at 7. In UTF-8 bytes it would be at 13.
  EXPECT_NE(r.output.find("src/IniScriptPri.txt:4:7: error: the character \"\xF0\x9F\x98\x80\" cannot be written"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("src/IniScriptPri.txt:5: error: the picture \"nothing\""), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("IniScriptPri.txt:2:"), std::string::npos) << r.output;

  const Result json = Tool({"lint", "--json", "game", "src/IniScriptPri.txt"});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.output.find("\"errors\": 2"), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("{\"file\": \"src/IniScriptPri.txt\", \"line\": 4, \"column\": 7, \"severity\": \"error\""),
            std::string::npos)
      << json.output;
}

TEST(Lint, TheShapeScenarioAndEveryExampleLintClean) {
  test::TempDir dir;
  dir.Write("IniScriptPri.txt", test::ShapeScenario());
  dir.Write("thread.txt", test::ShapeThreadScript());
  // No game folder is given here, only sources.
  Result r = Tool({"lint", "IniScriptPri.txt", "thread.txt"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("error:"), std::string::npos) << r.output;
  EXPECT_EQ(Tool({"script", "compile", "IniScriptPri.txt", "IniScriptPri.dat"}).status, 0);

  // Each example of the reference on a line of its own (blocks closed).
  std::string examples = "$start\r\n$after41\r\n$sub\r\n123(_c,1,=){\r\n";
  // The text before this loop supplies labels and opens a 123 block around all the examples,
  // because a command such as 124 is an error outside a loop.
  for (const CommandShape& c : CommandShapes()) {
    const std::string e = c.example;
    examples += e + "\r\n";
    // An example ending in { opens a block. Left open, it would swallow the examples after it and
    // be reported at the end of the file.
    if (!e.empty() && e.back() == '{') examples += "}\r\n";
  }
  examples += "}\r\n%\r\n";
  dir.Write("examples.txt", examples);
  dir.Write("anim.txt", "%\n");
  r = Tool({"lint", "examples.txt", "anim.txt"});
  // Only errors fail this check; the exit status is not looked at and warnings are let through.
  EXPECT_EQ(r.output.find("error:"), std::string::npos) << r.output;
}

TEST(Lint, ABadCommandLineExitsWithTwo) {
  test::TempDir dir;
  // Both folders get a settings file so that each can pass for a game, and "lint a b" is refused
  // for naming two of them.
  dir.Write("a/ORVIK.INI", "");
  dir.Write("b/ORVIK.INI", "");
  // In order: no argument, a folder that does not exist, an unknown option, two games, a value on
  // an option that takes none, and an unknown encoding.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"lint"}, {"lint", "no-such-folder"}, {"lint", "--frobnicate", "a"},
        {"lint", "a", "b"}, {"lint", "--json=1", "a"}, {"lint", "--encoding", "latin1", "a"}}) {
    const Result r = Tool(args);
    EXPECT_EQ(r.status, 2) << args.back() << "\n" << r.output;
  }
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

// docs/commands.md and docs/settings.md are printed from the engine's tables;
// a table that changed without them fails here.
TEST(References, AreWhatTheToolPrintsFromTheTables) {
  for (const char* which : {"commands", "settings"}) {
    SCOPED_TRACE(which);
    std::string printed;
    ASSERT_EQ(test::RunCommand(test::BinDir() + "/orvik-tool", {"doc", which}, &printed, false), 0);
    std::vector<std::uint8_t> file;
    // The documents are read from the source tree, so the test needs that tree at run time and not
    // just the built binaries.
    ASSERT_TRUE(ReadWholeFile(test::SourceDir() + "/docs/" + which + ".md", &file));
    // The comparison sits inside EXPECT_TRUE so that a failure prints the build command below and
    // not two whole documents.
    EXPECT_TRUE(printed == std::string(file.begin(), file.end()))
        << "docs/" << which << ".md is out of date: cmake --build build --target orvik_docs";
  }
}

}  // namespace
}  // namespace orvik
