#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace orvik {
namespace {

// ASCII-only case folding: Shift-JIS trail bytes overlap the ASCII letters and
// must not be folded.
std::string FoldCase(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if ((c >= 0x81 && c <= 0xA0) || (c >= 0xE0 && c <= 0xFC)) {
      ++i;  // keep the trail byte
      continue;
    }
    if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string> SplitComponents(std::string_view name) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool lead = (c >= 0x81 && c <= 0xA0) || (c >= 0xE0 && c <= 0xFC);
    if (lead && i + 1 < name.size()) {
      // A trail byte may be 0x5C; it is not a separator.
      cur.push_back(name[i]);
      cur.push_back(name[++i]);
      continue;
    }
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(c));
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Finds `part` inside `dir`: exact name first, then without regard to case.
std::string MatchComponent(const std::string& dir, const std::string& part) {
  std::string exact = dir;
  exact.push_back('/');
  exact.append(part);
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return part;
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return part;
  std::string want = FoldCase(part);
  std::string found = part;
  while (dirent* e = readdir(d)) {
    if (FoldCase(e->d_name) == want) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

PathStatus ResolveGamePath(std::string_view root, std::string_view name, std::string* out) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return PathStatus::kAbsolute;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return PathStatus::kAbsolute;
  }
  std::vector<std::string> parts = SplitComponents(name);
  std::string path(root);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (parts.empty()) return PathStatus::kEmpty;
  for (const std::string& part : parts) {
    if (part == "..") return PathStatus::kEscapes;
    if (part == ".") continue;
    std::string matched = MatchComponent(path, part);
    path.push_back('/');
    path.append(matched);
  }
  *out = path;
  return PathStatus::kOk;
}

std::string GamePath(std::string_view root, std::string_view name) {
  std::string out;
  if (ResolveGamePath(root, name, &out) != PathStatus::kOk) return {};
  return out;
}

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

bool SetCurrentDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0) return true;
  return errno == EEXIST && DirectoryExists(path);
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RemoveFileIfPresent(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

bool RenameFile(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

std::int64_t FileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  std::uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool ReadFilePrefix(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  std::uint8_t buf[65536];
  while (out->size() < maxBytes) {
    const size_t want = std::min(sizeof buf, maxBytes - out->size());
    const size_t n = std::fread(buf, 1, want, f);
    if (n == 0) break;
    out->insert(out->end(), buf, buf + n);
  }
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

namespace {

std::atomic<SafeWriteStep> g_failAt{SafeWriteStep::kNone};

bool Failing(SafeWriteStep step) { return g_failAt.load(std::memory_order_relaxed) == step; }

bool WriteAll(int fd, const FilePiece* pieces, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const char* p = static_cast<const char*>(pieces[i].data);
    std::size_t left = pieces[i].size;
    while (left > 0) {
      const ssize_t n = write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

SafeWriteStep WriteFileSafely(const std::string& path, const FilePiece* pieces, std::size_t count) {
  const std::string temp = path + ".tmp";
  const int fd = Failing(SafeWriteStep::kCreate) ? -1 : open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return SafeWriteStep::kCreate;
  SafeWriteStep failed = SafeWriteStep::kNone;
  if (Failing(SafeWriteStep::kWrite) || !WriteAll(fd, pieces, count)) {
    failed = SafeWriteStep::kWrite;
  } else if (Failing(SafeWriteStep::kSync) || fsync(fd) != 0) {
    failed = SafeWriteStep::kSync;
  }
  if (close(fd) != 0 && failed == SafeWriteStep::kNone) failed = SafeWriteStep::kWrite;
  if (failed == SafeWriteStep::kNone && (Failing(SafeWriteStep::kRename) || rename(temp.c_str(), path.c_str()) != 0)) {
    failed = SafeWriteStep::kRename;
  }
  if (failed != SafeWriteStep::kNone) {
    unlink(temp.c_str());
    return failed;
  }
  if (Failing(SafeWriteStep::kSyncFolder) || !SyncFolder(FolderOf(path))) return SafeWriteStep::kSyncFolder;
  return SafeWriteStep::kNone;
}

void FailSafeWritesAtForTests(SafeWriteStep step) { g_failAt.store(step, std::memory_order_relaxed); }

}  // namespace orvik
