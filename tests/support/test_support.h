// Helpers shared by the tests: temporary game folders and a view of the
// errors the engine reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik::test {

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the scope. With `enter`, it is also the current
// directory for the scope (ORVIK.INI and the logs are read from there).
class TempDir {
 public:
  explicit TempDir(bool enter = true);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Path of a file inside the folder ("a/b" creates nothing).
  std::string File(const std::string& relative) const { return path_ + "/" + relative; }
  // Writes a file (creating the folders on its way).
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;

 private:
  std::string path_;
  std::string previous_;
  bool entered_;
};

// Collects every text given to the error routine while it lives, converted to
// UTF-8. Message boxes are suppressed.
class ErrorCapture {
 public:
  ErrorCapture();
  ~ErrorCapture();
  std::vector<std::string> messages() const;
  bool Contains(const std::string& utf8Fragment) const;
  void Clear();
};

// The source tree and the folder of the built binaries, from the test environment.
std::string SourceDir();
std::string BinDir();

// An 8 x 8 24-bit bitmap file of one colour.
std::string SolidBitmap(std::uint8_t blue, std::uint8_t green, std::uint8_t red);

// Little-endian fields appended to a file image built in a test.
inline void Le16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 255));
  s.push_back(static_cast<char>((v >> 8) & 255));
}
inline void Le32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 255));
}

}  // namespace orvik::test
