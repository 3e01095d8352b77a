/*
 * Runs another program as a child process and collects what it writes to standard output and
 * standard error, with small helpers that ask about this process and about programs on the PATH.
 * Start forks the child and keeps its pid and the read ends of two pipes; Drain moves bytes from
 * those pipes into the result, and the waiting calls loop over it. Finish reaps the child and sets
 * the pid back to -1, which means that no child is held. Both pipes are polled together because a
 * child blocks once a pipe nobody reads is full.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace orvik {
namespace {

// Does a single read, at most 4096 bytes, so callers loop for more. An interrupted or not-ready
// read leaves the stream open; end of file or another error closes it.
void ReadInto(int fd, std::string* out, bool* open) {
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    out->append(buf, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    *open = false;
  }
}

}  // namespace

bool RunningAsSuperuser() { return geteuid() == 0; }
// Reads the VmRSS line, which is in units of 1024 bytes: 2048 kB gives 2097152. The result is 0
// when the file or the line is missing.
std::uint64_t ResidentMemoryBytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  std::uint64_t kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long v = 0;
    if (std::sscanf(line, "VmRSS: %llu kB", &v) == 1) {
      kb = v;
      break;
    }
  }
  std::fclose(f);
  return kb * 1024;
}

bool ProgramAvailable(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string all = path;
  size_t start = 0;
  // With "/bin::/usr/bin" the starts are 0, 5 and 6; the empty entry at 5 is skipped.
  while (start <= all.size()) {
    size_t colon = all.find(':', start);
    std::string dir = all.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + program;
      struct stat st;
      // Directories usually carry execute permission too, hence the regular file test.
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
        return true;
      }
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return false;
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& workDir,
                         const std::vector<std::string>& env) {
  result_ = ProcessResult{};
  // The pid stays set even after a failed exec, so Finish must come before another Start.
  if (argv.empty() || pid_ >= 0) return false;
  int outPipe[2], errPipe[2], execPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) return false;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return false;
  }
  if (pipe2(execPipe, O_CLOEXEC) != 0) {
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    return false;
  }
  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The environment: ours, with the given entries replacing those of the same name.
  std::vector<std::string> envStrings = env;
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const std::string& add : env) {
      size_t eq = add.find('=');
      // The comparison includes the '=': an added "PATH=/x" compares five characters and so leaves
      // "PATHEXT=1" alone.
      if (eq != std::string::npos && entry.size() > eq && entry.substr(0, eq + 1) == std::string_view(add).substr(0, eq + 1)) {
        replaced = true;
      }
    }
    if (!replaced) envp.push_back(*e);
  }
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // The child leads its own process group, so that Finish can kill its descendants along with
    // it.
    setpgid(0, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    // Signals the caller ignores or blocks must not reach the program so.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
      int err = errno;
      (void)!write(execPipe[1], &err, sizeof err);
      _exit(127);
    }
    // The program is looked up on the PATH of this process, not on one given in env.
    execvpe(args[0], args.data(), envp.data());
    int err = errno;
    (void)!write(execPipe[1], &err, sizeof err);
    _exit(127);
  }
  // The parent must drop its copies of the write ends, or its reads would never see end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  close(execPipe[1]);
  if (pid < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    close(execPipe[0]);
    return false;
  }
  int childErr = 0;
  // Blocks until the exec settles: success closes the close-on-exec write end and the read returns
  // 0 bytes, while failure delivers a whole errno. The child has therefore made its process group
  // before Start returns.
  bool execFailed = read(execPipe[0], &childErr, sizeof childErr) == static_cast<ssize_t>(sizeof childErr);
  close(execPipe[0]);
  // Kept after a failed exec as well, since that child has exited with 127 and still has to be
  // reaped.
  pid_ = pid;
  out_ = outPipe[0];
  err_ = errPipe[0];
  result_.started = !execFailed;
  return result_.started;
}

ChildProcess::~ChildProcess() {
  if (pid_ >= 0) Finish(0);
}

// Reaches the child alone, not its group. The pid cannot have been reused, because the child stays
// unreaped until Finish.
bool ChildProcess::Signal(int signalNumber) {
  if (pid_ < 0) return false;
  return kill(pid_, signalNumber) == 0;
}

void ChildProcess::Drain(int waitMs) {
  bool outOpen = out_ >= 0, errOpen = err_ >= 0;
  if (!outOpen && !errOpen) return;
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  // poll ignores negative descriptors and reports no events for them.
  if (!outOpen) fds[0].fd = -1;
  if (!errOpen) fds[1].fd = -1;
  int n = poll(fds, 2, waitMs);
  if (n <= 0) return;
  // Any event leads to a read, since a hang-up without data must be read to find the end of file.
  if (fds[0].revents) ReadInto(out_, &result_.output, &outOpen);
  if (fds[1].revents) ReadInto(err_, &result_.errors, &errOpen);
  if (!outOpen && out_ >= 0) {
    close(out_);
    out_ = -1;
  }
  if (!errOpen && err_ >= 0) {
    close(err_);
    err_ = -1;
  }
}

const std::string& ChildProcess::Output() {
  Drain(0);
  return result_.output;
}

const std::string& ChildProcess::Errors() {
  Drain(0);
  return result_.errors;
}

// `stream` refers to a string inside result_, so each Drain extends the text being searched. The
// search runs before the time check, and the wait ends early once both pipes are closed.
bool ChildProcess::WaitForText(const std::string& stream, const std::string& text, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (stream.find(text) != std::string::npos) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || (out_ < 0 && err_ < 0)) return false;
    Drain(static_cast<int>(left.count() > 50 ? 50 : left.count()));
  }
}

bool ChildProcess::WaitForOutput(const std::string& text, int timeoutMs) {
  return WaitForText(result_.output, text, timeoutMs);
}

bool ChildProcess::WaitForErrors(const std::string& text, int timeoutMs) {
  return WaitForText(result_.errors, text, timeoutMs);
}

ProcessResult ChildProcess::Finish(int timeoutMs) {
  if (pid_ < 0) return result_;
  const pid_t pid = pid_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto killAll = [&] {
    result_.timedOut = true;
    // The negative pid addresses the whole group.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  };
  // Waits for both pipes to end, not just for the child: a descendant holding a write end open
  // keeps this going until the deadline.
  while (out_ >= 0 || err_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      killAll();
      break;
    }
    Drain(static_cast<int>(left.count() > 200 ? 200 : left.count()));
  }
  for (int* fd : {&out_, &err_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  int status = 0;
  for (;;) {
    // After a SIGKILL the wait may block, as the child is sure to end; before that it polls every
    // 5 ms so that the deadline is noticed.
    pid_t r = waitpid(pid, &status, result_.timedOut ? 0 : WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) break;
    if (r == 0 && std::chrono::steady_clock::now() >= deadline) {
      killAll();
      continue;
    }
    if (r == 0) usleep(5000);
  }
  if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result_.exitCode = 128 + WTERMSIG(status);
  pid_ = -1;
  return result_;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& workDir,
                         const std::vector<std::string>& env, int timeoutMs) {
  ChildProcess child;
  if (!child.Start(argv, workDir, env)) {
    // Reaps a child whose exec failed; when no child was made, it returns at once.
    ProcessResult r = child.Finish(timeoutMs);
    r.started = false;
    return r;
  }
  return child.Finish(timeoutMs);
}

}  // namespace orvik
