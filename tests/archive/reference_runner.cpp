/*
 * Builds shell command lines, runs them with std::system and hands back the exit status and
 * captured output. RunReference puts python3 and the script path in front of its arguments, and
 * ReferenceBatch writes its queued commands to a file that one such run works through. Capture and
 * batch files have relative names, so they land in the current directory, and their counters keep
 * names apart only within one process.
 */
#include "tests/archive/reference_runner.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/test_support.h"

namespace orvik::test {
namespace {

std::string Quote(const std::string& s) {
  std::string q(1, '\'');
  for (char c : s) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
      q.append({'\'', '\\', '\'', '\''});
    } else {
      q.push_back(c);
    }
  }
  q.push_back('\'');
  return q;
}

int g_counter = 0;

}  // namespace

int RunCommand(const std::string& program, const std::vector<std::string>& args, std::string* out, bool withErrors) {
  std::string cmd = Quote(program);
  for (const auto& a : args) {
    cmd.push_back(' ');
    cmd.append(Quote(a));
  }
  std::string capture("reference-out-");
  capture.append(std::to_string(++g_counter)).append(".txt");
  cmd.append(" > ").append(Quote(capture));
  // Must follow the redirection of standard output, or errors would go to the old output instead
  // of the file.
  if (withErrors) cmd.append(" 2>&1");
  int status = std::system(cmd.c_str());
  if (out) {
    std::ifstream in(capture, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
  }
  std::remove(capture.c_str());
  if (status == -1) return -1;
  // A command ended by a signal has no exit status and is reported as 128.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int RunReference(const std::vector<std::string>& args, std::string* out) {
  std::vector<std::string> all = {SourceDir() + "/tests/archive/reference_formats.py"};
  all.insert(all.end(), args.begin(), args.end());
  return RunCommand("python3", all, out);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The temporary stream closes at the end of the statement, so a command started next finds the
  // data written.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace orvik::test

namespace orvik::test {

// Writes the command as a bracketed list of quoted strings on one line, such as ["gr-decode","x"].
// Arguments must hold no line breaks, since a line is one command.
int ReferenceBatch::Add(const std::vector<std::string>& args) {
  std::string line = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) line.push_back(',');
    line.push_back('"');
    for (char c : args[i]) {
      if (c == '"' || c == '\\') line.push_back('\\');
      line.push_back(c);
    }
    line.push_back('"');
  }
  line.push_back(']');
  lines_.push_back(line);
  return static_cast<int>(lines_.size()) - 1;
}

bool ReferenceBatch::Run() {
  static int batches = 0;
  file_ = "reference-batch-";
  file_.append(std::to_string(++batches)).append(".txt");
  std::string all;
  // lines_ is kept, so a second Run repeats the earlier commands under a new file name.
  for (const auto& l : lines_) all.append(l).push_back('\n');
  std::ofstream(file_, std::ios::binary) << all;
  return RunReference({"batch", file_}) == 0;
}

// Needs Run first, which sets file_; a missing output file reads as an empty string.
std::string ReferenceBatch::Output(int index) const {
  std::string name = file_;
  name.append(".").append(std::to_string(index)).append(".out");
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace orvik::test
