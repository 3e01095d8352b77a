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

// A program started and left running, so that the caller can watch its
// standard error and signal it before collecting the result (the tests that
// stop or disturb a running engine).
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // a child still running is killed
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // As RunProcess, without waiting. False when the program could not be run.
  bool Start(const std::vector<std::string>& argv, const std::string& workDir, const std::vector<std::string>& env);
  int pid() const { return pid_; }
  // Sends a signal to the program (not to its children). False when it has ended.
  bool Signal(int signalNumber);
  // Collect what has arrived and return standard output / error so far.
  const std::string& Output();
  const std::string& Errors();
  // Wait up to timeoutMs until standard output / error holds `text`.
  bool WaitForOutput(const std::string& text, int timeoutMs);
  bool WaitForErrors(const std::string& text, int timeoutMs);
  // Waits up to timeoutMs for the end (then kills it and its children) and
  // returns everything it wrote.
  ProcessResult Finish(int timeoutMs);

 private:
  void Drain(int waitMs);
  bool WaitForText(const std::string& stream, const std::string& text, int timeoutMs);
  int pid_ = -1;
  int out_ = -1, err_ = -1;
  ProcessResult result_;
};

// True when the process runs as the superuser, whom file permissions do not
// stop (tests that need a file it cannot read run the program as another user).
bool RunningAsSuperuser();

// True when `program` is found in PATH.
bool ProgramAvailable(const std::string& program);

// The resident memory of this process in bytes, as the kernel counts it
// (VmRSS); 0 when it cannot be read.
std::uint64_t ResidentMemoryBytes();

}  // namespace orvik
