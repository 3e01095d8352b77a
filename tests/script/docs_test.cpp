// The examples of docs/scripting.md: every script block compiles with
// orvik-tool, and the complete example runs on the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "state/state.h"
#include "commands/commands.h"
#include "script/registers.h"
#include "script/script.h"
#include "tests/script/script_test_util.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

// The indented blocks of the guide, without the shell lines.
std::vector<std::string> ScriptBlocks() {
  // If the guide cannot be opened, no line is read and the list stays empty, which the test's
  // minimum block count then reports.
  std::ifstream in(test::SourceDir() + "/docs/scripting.md");
  std::vector<std::string> blocks;
  std::string line, block;
  auto flush = [&] {
    if (!block.empty() && block.find("orvik-tool") == std::string::npos) blocks.push_back(block);
    block.clear();
  };
  while (std::getline(in, line)) {
    if (line.rfind("    ", 0) == 0) {
      block += line.substr(4) + "\n";
    } else if (!line.empty()) {
      // Only unindented text ends a block. An empty line does nothing, so a script with blank
      // lines inside stays in one piece, though the blank lines themselves are not kept.
      flush();
    }
  }
  // A block that reaches the end of the guide has no following text to close it.
  flush();
  return blocks;
}

TEST(ScriptingGuide, ExamplesCompileAndRun) {
  const std::string tool = test::BinDir() + "/orvik-tool";
  if (!FileExists(tool)) GTEST_SKIP() << "orvik-tool is not built";
  test::TempDir dir;
  test::ErrorCapture errors;
  const std::vector<std::string> blocks = ScriptBlocks();
  // Without this minimum, a change of the guide's layout could leave nothing to compile and the
  // loop would pass unnoticed.
  ASSERT_GE(blocks.size(), 4u);
  std::string complete;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::string src = dir.File("block" + std::to_string(i) + ".txt");
    const std::string out = dir.File("block" + std::to_string(i) + ".dat");
    dir.Write("block" + std::to_string(i) + ".txt", blocks[i]);
    // The quotes keep a temporary path with spaces in one argument of the shell.
    const std::string command = "'" + tool + "' script compile '" + src + "' '" + out + "' > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << blocks[i];
    if (blocks[i].rfind("$start", 0) == 0) complete = out;
  }
  ASSERT_FALSE(complete.empty()) << "the complete example starts with $start";

  std::vector<std::uint8_t> compiled;
  ASSERT_TRUE(ReadWholeFile(complete, &compiled));
  // The compiled example takes the name of the primary script, which the engine loads by itself at
  // the start.
  dir.Write(std::string("Script/") + kPrimaryScript, std::string(compiled.begin(), compiled.end()));
  dir.Write("Script/common.dat", test::CompileScript("$greet\r\n&3\"Hello.\"\r\n43()\r\n"));
  std::memset(&LiveState(), 0, sizeof(StateImage));
  // Empty hooks replace those an earlier test may have set. The commands are installed before the
  // start because thread 0 begins running the script at once.
  SetScriptHooks(ScriptHooks{});
  InstallCommands();
  ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
  ASSERT_TRUE(WaitScriptThreadEnd(0, 10000));
  // Stopping first means no script thread can still be writing the registers and state checked
  // below.
  StopScriptEngine(nullptr);
  EXPECT_EQ(IntOperand("_visits"), 1);
  EXPECT_EQ(LiveState().interpreter.historyCount, 2);
  EXPECT_EQ(LiveGlobal().readMarks[3], 1);
  EXPECT_EQ(errors.messages().size(), 0u);
}

}  // namespace
}  // namespace orvik
