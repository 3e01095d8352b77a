// Runs the Python reference implementation of the formats
// (tests/archive/reference_formats.py) and, for the tool tests, orvik-tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik::test {

// Runs `program args...` through the shell with every argument quoted.
// Returns the exit status; standard output (with standard error when
// `withErrors`) goes to *out when given.
int RunCommand(const std::string& program, const std::vector<std::string>& args, std::string* out = nullptr,
               bool withErrors = false);
// python3 reference_formats.py args...
int RunReference(const std::vector<std::string>& args, std::string* out = nullptr);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace orvik::test

namespace orvik::test {

// Many reference commands in one Python process (its start-up is slow).
class ReferenceBatch {
 public:
  // Queues a command; returns its index.
  int Add(const std::vector<std::string>& args);
  // Runs everything queued; true when every command succeeded.
  bool Run();
  // Standard output of command `index` after Run.
  std::string Output(int index) const;

 private:
  std::vector<std::string> lines_;
  std::string file_;
};

}  // namespace orvik::test
