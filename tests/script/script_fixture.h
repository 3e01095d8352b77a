// The fixture of the tests that run small scenarios on the script engine: a
// cleared state image, no hooks, the scripts written into a temporary game
// folder, and the errors they report collected.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "state/state.h"
#include "commands/commands.h"
#include "script/registers.h"
#include "script/script.h"
#include "tests/script/script_test_util.h"
#include "tests/support/test_support.h"

namespace orvik::test {

class ScriptRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&LiveState(), 0, sizeof(StateImage));
    SetScriptHooks(ScriptHooks{});
  }
  void TearDown() override {
    StopScriptEngine(nullptr);
    SetScriptHooks(ScriptHooks{});
  }

  void Script(const std::string& name, const std::string& body) { dir_.Write("Script/" + name, CompileScript(body)); }

  // Runs the primary script until thread 0 ends.
  void Run(const std::string& body) {
    Script(kPrimaryScript, body);
    InstallCommands();
    ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
    ASSERT_TRUE(WaitScriptThreadEnd(0, 10000)) << "thread 0 did not end";
    StopScriptEngine(nullptr);
  }

  static std::int32_t Int(const std::string& name) { return IntOperand(name); }
  std::string AllErrors() const {
    std::string all;
    for (const std::string& m : errors_.messages()) all += m + "\n";
    return all;
  }

  TempDir dir_;
  ErrorCapture errors_;
};

}  // namespace orvik::test
