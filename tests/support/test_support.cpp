/*
 * Provides scratch folders, a recorder for reported errors, paths from the environment and a small
 * bitmap built in memory. Recorded errors sit in one list shared by the whole process, not in the
 * ErrorCapture object, so destroying one capture unhooks and empties it for any other.
 */
#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "core/core.h"
#include "platform/encoding.h"

namespace orvik::test {
namespace fs = std::filesystem;

TempDir::TempDir(bool enter) : entered_(enter) {
  std::string tmpl = (fs::temp_directory_path() / "orvik-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so tmpl holds the real folder name afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  if (entered_) {
    previous_ = fs::current_path().string();
    fs::current_path(path_);
  }
}

TempDir::~TempDir() {
  // The error_code overloads keep filesystem errors from throwing out of the destructor. The old
  // directory is restored before the folder is deleted.
  std::error_code ec;
  if (entered_) fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

void TempDir::Write(const std::string& relative, const std::string& bytes) const {
  fs::path p = fs::path(path_) / relative;
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the file can be read back on
  // return.
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string TempDir::Read(const std::string& relative) const {
  std::ifstream in(fs::path(path_) / relative, std::ios::binary);
  std::stringstream ss;
  // A file that cannot be opened yields an empty string.
  ss << in.rdbuf();
  return ss.str();
}

namespace {
std::mutex g_mutex;
std::vector<std::string> g_messages;
}  // namespace

ErrorCapture::ErrorCapture() {
  SetErrorBoxHook([](std::string_view, std::string_view) {});
  SetErrorObserver([](std::string_view text) {
    std::lock_guard lock(g_mutex);
    g_messages.push_back(SjisToUtf8(text));
  });
}

ErrorCapture::~ErrorCapture() {
  // The observer goes first, so that later reports do not refill the list after Clear.
  SetErrorObserver(nullptr);
  SetErrorBoxHook(nullptr);
  Clear();
}

std::vector<std::string> ErrorCapture::messages() const {
  std::lock_guard lock(g_mutex);
  return g_messages;
}

bool ErrorCapture::Contains(const std::string& fragment) const {
  std::lock_guard lock(g_mutex);
  for (const auto& m : g_messages) {
    if (m.find(fragment) != std::string::npos) return true;
  }
  return false;
}

void ErrorCapture::Clear() {
  std::lock_guard lock(g_mutex);
  g_messages.clear();
}

std::string SourceDir() {
  const char* s = std::getenv("ORVIK_SOURCE_DIR");
  return s ? s : ".";
}

std::string BinDir() {
  const char* s = std::getenv("ORVIK_BIN_DIR");
  return s ? s : ".";
}

std::string SolidBitmap(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  constexpr std::uint32_t kSide = 8, kHeaders = 14 + 40;
  std::string f = "BM";
  auto le32 = [&f](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>((v >> (8 * i)) & 255));
  };
  // The file size is 54 + 192 = 246 bytes. Each row takes 8 * 3 = 24 bytes, a multiple of 4, so no
  // row padding is written; another side length could need it.
  le32(kHeaders + kSide * kSide * 3);
  le32(0);
  le32(kHeaders);
  le32(40);
  le32(kSide);
  le32(kSide);
  // Two 16-bit fields share one write: 0x00180001 is stored as 01 00 18 00.
  le32(1 | (24 << 16));  // planes, bits per pixel
  for (int i = 0; i < 6; ++i) le32(0);
  for (std::uint32_t i = 0; i < kSide * kSide; ++i) {
    f += std::string{static_cast<char>(blue), static_cast<char>(green), static_cast<char>(red)};
  }
  return f;
}

}  // namespace orvik::test
