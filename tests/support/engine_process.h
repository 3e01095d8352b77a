// The engine binary started as a player starts it, with a runtime folder
// (where the one-instance lock lives) and a settings folder of its own, so
// that another engine running on the machine for the same user can neither
// end it early nor be taken for it.
#pragma once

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
