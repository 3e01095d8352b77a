// Running other programs and waiting for them: used by the tests (which start
// the engine binary, Xvfb and xdotool) and by the tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

struct ProcessResult {
  bool started = false;   // false: the program could not be run at all
  bool timedOut = false;  // killed after the time limit
  int exitCode = -1;      // exit status; 128 + signal number when a signal ended it
  std::string output;     // standard output
  std::string errors;     // standard error
};

// Runs `argv` (argv[0] looked up in PATH) in folder `workDir` (empty: the
// current one) with `env` entries ("NAME=value") added to the environment,
// waits up to timeoutMs and collects both outputs. On time-out the program
// and its children are killed.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& workDir,
                         const std::vector<std::string>& env, int timeoutMs);

// True when `program` is found in PATH.
bool ProgramAvailable(const std::string& program);

// The resident memory of this process in bytes, as the kernel counts it
// (VmRSS); 0 when it cannot be read.
std::uint64_t ResidentMemoryBytes();

}  // namespace orvik
