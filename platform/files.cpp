/*
 * Turns the names that game data uses into real Linux paths, and wraps the system calls for files,
 * folders and links so that failure comes back as a return value. A game name is cut into
 * components and each is looked up in the folder found so far; the plain file functions take the
 * finished path and do no case matching of their own. Safe writes run as a chain of temporary
 * file, flush, rename and folder flush, and a process-wide switch can make a chosen step fail.
 * Installation folders are derived from the running executable first and from the configured
 * prefix second.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>

#include "orvik_install_layout.h"

namespace orvik {
namespace {

// ASCII-only case folding: Shift-JIS trail bytes overlap the ASCII letters and
// must not be folded.
std::string FoldCase(std::string_view s) {
  // Works on a copy of the same length. For the bytes 0x83 0x41, the lead byte 0x83 makes the loop
  // step over 0x41, which would otherwise be folded to 0x61 and name a different character.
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

// Empty components vanish, so doubled and trailing separators do no harm: "CG\\bg01.bmp\" gives
// "CG" and "bg01.bmp". "." and ".." are passed on for the caller to judge.
std::vector<std::string> SplitComponents(std::string_view name) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool lead = (c >= 0x81 && c <= 0xA0) || (c >= 0xE0 && c <= 0xFC);
    // A lead byte at the very end has no partner; it falls through and is kept as an ordinary
    // byte.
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
  // lstat rather than stat, so that a link counts as present even when its target is missing.
  if (lstat(exact.c_str(), &st) == 0) return part;
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  // A folder that cannot be read is treated like one without a match: the part stays as written,
  // which lets callers name files that are yet to be created.
  if (!d) return part;
  std::string want = FoldCase(part);
  std::string found = part;
  while (dirent* e = readdir(d)) {
    // When several entries differ only in case, the first one readdir delivers wins, and that
    // order is up to the file system.
    if (FoldCase(e->d_name) == want) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

// Writes `out` only on kOk. The path grows by the name found on disk, so each search runs in the
// real folder of the previous match: "cg\BG01.bmp" can become "CG/bg01.bmp" below the root. A name
// of just "." resolves to the root itself.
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
    // Every ".." is refused, even in "a\..\b", which would stay below the root; there is no
    // tracking of depth.
    if (part == "..") return PathStatus::kEscapes;
    if (part == ".") continue;
    std::string matched = MatchComponent(path, part);
    path.push_back('/');
    path.append(matched);
  }
  *out = path;
  return PathStatus::kOk;
}

// Folds all refusals into the empty string; callers that need the reason use ResolveGamePath.
std::string GamePath(std::string_view root, std::string_view name) {
  std::string out;
  if (ResolveGamePath(root, name, &out) != PathStatus::kOk) return {};
  return out;
}

// Doubles the buffer as long as getcwd reports it too small; any other failure yields ".", which
// still works as a relative path.
std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// Changes the directory of the whole process, and with it the meaning of every relative path used
// afterwards.
bool SetCurrentDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

// stat follows links, so a link to a regular file counts as a file and a dangling link does not.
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
  // EEXIST is also reported when a file has the name, hence the second check. Missing parent
  // folders are not created.
  return errno == EEXIST && DirectoryExists(path);
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

// ENOENT also covers a missing parent folder, which equally means the file is not there.
bool RemoveFileIfPresent(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

bool RenameFile(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

std::int64_t FileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

// `out` is untouched when the file cannot be opened, but holds the bytes read so far when a read
// fails midway.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  std::uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  // fread returns 0 both at the end and on an error, so the stream's error flag decides, and it
  // must be read before fclose.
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
    // Never asks for more than is still wanted: with maxBytes 100000 the requests are 65536 and
    // then 34464. A maxBytes of 0 reads nothing and succeeds if the file opens.
    const size_t want = std::min(sizeof buf, maxBytes - out->size());
    const size_t n = std::fread(buf, 1, want, f);
    if (n == 0) break;
    out->insert(out->end(), buf, buf + n);
  }
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The old content is gone as soon as the file opens, so a failure can leave a partial file;
// WriteFileSafely avoids that.
bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  // Buffered bytes may reach the disk only in fclose, so its result counts too. It stands before
  // `&& ok` so that the stream is closed even after a failed write.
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

// The step that is made to fail, shared by all threads. Relaxed order is enough because no other
// data is published through it.
std::atomic<SafeWriteStep> g_failAt{SafeWriteStep::kNone};

bool Failing(SafeWriteStep step) { return g_failAt.load(std::memory_order_relaxed) == step; }

// write may take fewer bytes than offered, so each piece is advanced until it is used up; a call
// interrupted by a signal is repeated.
bool WriteAll(int fd, const FilePiece* pieces, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const char* p = static_cast<const char*>(pieces[i].data);
    std::size_t left = pieces[i].size;
    while (left > 0) {
      const ssize_t n = write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      // A result of 0 counts as failure too, since repeating it could loop forever.
      if (n <= 0) return false;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  return true;
}

// "Save/a.sav" gives "Save", "/a.sav" gives "/", and a bare "a.sav" gives ".", so the result can
// always be opened as a folder.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is a change to the folder, so flushing the file alone does not make the new name last.
bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

SafeWriteStep WriteFileSafely(const std::string& path, const FilePiece* pieces, std::size_t count) {
  // The temporary file lies in the same folder because rename cannot cross file systems.
  const std::string temp = path + ".tmp";
  const int fd = Failing(SafeWriteStep::kCreate) ? -1 : open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return SafeWriteStep::kCreate;
  SafeWriteStep failed = SafeWriteStep::kNone;
  if (Failing(SafeWriteStep::kWrite) || !WriteAll(fd, pieces, count)) {
    failed = SafeWriteStep::kWrite;
  } else if (Failing(SafeWriteStep::kSync) || fsync(fd) != 0) {
    failed = SafeWriteStep::kSync;
  }
  // close runs on every path to release the descriptor, but its error is reported only if no
  // earlier step failed.
  if (close(fd) != 0 && failed == SafeWriteStep::kNone) failed = SafeWriteStep::kWrite;
  if (failed == SafeWriteStep::kNone && (Failing(SafeWriteStep::kRename) || rename(temp.c_str(), path.c_str()) != 0)) {
    failed = SafeWriteStep::kRename;
  }
  if (failed != SafeWriteStep::kNone) {
    unlink(temp.c_str());
    return failed;
  }
  // By now the new file has replaced the old one, so this failure removes nothing.
  if (Failing(SafeWriteStep::kSyncFolder) || !SyncFolder(FolderOf(path))) return SafeWriteStep::kSyncFolder;
  return SafeWriteStep::kNone;
}

void FailSafeWritesAtForTests(SafeWriteStep step) { g_failAt.store(step, std::memory_order_relaxed); }

// ---- The installation and the player's own folders ----------------------------

namespace {

std::string RunningExecutableFolder() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero; the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  return a.back() == '/' ? a + b : a + "/" + b;
}

}  // namespace

namespace {

// The prefix of the installation the running executable lives in
// (<prefix>/<bindir>/orvik), or empty when it lives elsewhere (a build tree).
std::string RunningPrefix() {
  const std::string exe = RunningExecutableFolder();
  const std::string bin = std::string("/") + install::kBinDir;
  // With a kBinDir of "bin", an executable in "/usr/bin" gives "/usr". The leading slash in `bin`
  // keeps a folder such as "/opt/mybin" from matching.
  if (exe.size() <= bin.size() || exe.compare(exe.size() - bin.size(), bin.size(), bin) != 0) return {};
  return exe.substr(0, exe.size() - bin.size());
}

std::string EngineFolderUnder(const std::string& prefix, EngineFolder which) {
  return Join(Join(prefix, which == EngineFolder::kLibrary ? install::kLibDir : install::kDataDir), "orvik");
}

}  // namespace

std::vector<std::string> InstalledEngineFolders(EngineFolder which) {
  std::vector<std::string> folders;
  const std::string running = RunningPrefix();
  if (!running.empty()) folders.push_back(EngineFolderUnder(running, which));
  const std::string configured = EngineFolderUnder(install::kPrefix, which);
  // Leaves one entry when both prefixes lead to the same folder. Existence is not checked, so
  // callers must try the entries in order.
  if (folders.empty() || folders[0] != configured) folders.push_back(configured);
  return folders;
}

std::string FindDemoGameFolder() {
  // The running installation's first; then the build tree's own demo before
  // a different installation's, so that a build plays what it built.
  std::vector<std::string> candidates;
  const std::string running = RunningPrefix();
  if (!running.empty()) candidates.push_back(Join(EngineFolderUnder(running, EngineFolder::kData), "demo"));
  if (install::kBuildTreeDemo[0] != '\0') candidates.push_back(install::kBuildTreeDemo);
  candidates.push_back(Join(EngineFolderUnder(install::kPrefix, EngineFolder::kData), "demo"));
  for (const std::string& c : candidates) {
    if (DirectoryExists(c)) return c;
  }
  return {};
}

std::string UserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored and HOME is tried instead. The folder is only named here,
  // not created.
  if (xdg && xdg[0] == '/') return Join(xdg, "orvik");
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return Join(home, ".local/share/orvik");
  return {};
}

std::string CanonicalPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Creating an entry needs search permission (X_OK) as well as write permission.
bool FolderWritable(const std::string& path) { return DirectoryExists(path) && access(path.c_str(), W_OK | X_OK) == 0; }

// Names come in readdir's order, unsorted. A folder that cannot be opened looks the same as an
// empty one.
std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

std::string LinkTarget(const std::string& path) {
  char buf[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool PlaceLink(const std::string& target, const std::string& link) {
  struct stat st;
  // lstat looks at the link itself, so a dangling link is found and replaced as well. A link that
  // already has this exact target text is left alone.
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) return false;
    if (LinkTarget(link) == target) return true;
    if (unlink(link.c_str()) != 0) return false;
  }
  return symlink(target.c_str(), link.c_str()) == 0;
}

}  // namespace orvik
