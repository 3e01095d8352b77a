// The engine binary started as a player starts it, with a runtime folder
// (where the one-instance lock lives) and a settings folder of its own, so
// that another engine running on the machine for the same user can neither
// end it early nor be taken for it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/test_support.h"

namespace orvik::test {

// The environment entries that give one run its own runtime and settings
// folders inside `scratch` (created here).
std::vector<std::string> OwnEngineFolders(const TempDir& scratch);

// Runs bin/orvik with `args` in `workDir` and waits (RunProcess).
ProcessResult RunOrvik(const std::vector<std::string>& args, const std::string& workDir,
                       const std::vector<std::string>& env = {}, int timeoutMs = 30000);

// A run of automated play that started, ended in time with exit code 0 and
// said "autoplay passed"; otherwise the failure with the engine's reports.
inline ::testing::AssertionResult AutoplayPassed(const ProcessResult& r) {
  if (!r.started) return ::testing::AssertionFailure() << "the engine did not start";
  if (r.timedOut) return ::testing::AssertionFailure() << "the engine did not end in time\n" << r.errors;
  if (r.exitCode != 0) return ::testing::AssertionFailure() << "exit code " << r.exitCode << "\n" << r.errors;
  if (r.errors.find("autoplay passed") == std::string::npos) {
    return ::testing::AssertionFailure() << "automated play did not pass\n" << r.errors;
  }
  return ::testing::AssertionSuccess();
}

// A running engine the test can watch and signal.
class OrvikProcess {
 public:
  bool Start(const std::vector<std::string>& args, const std::string& workDir,
             const std::vector<std::string>& env = {});
  ChildProcess& child() { return child_; }
  const TempDir& folders() const { return folders_; }

 private:
  TempDir folders_{false};
  ChildProcess child_;
};

}  // namespace orvik::test
