#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace orvik {
namespace {

std::mutex g_mutex;
int g_fd = -1;

}  // namespace

std::string InstanceLockPath(std::string_view name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = (runtime && runtime[0] == '/') ? runtime : "/tmp";
  std::string file = "orvik-";
  for (char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '-' || c == '_';
    file.push_back(plain ? c : '_');
  }
  file += ".lock";
  return folder + "/" + file;
}

InstanceLock AcquireSingleInstance(std::string_view name) {
  std::lock_guard lock(g_mutex);
  if (g_fd >= 0) return InstanceLock::kAcquired;
  std::string path = InstanceLockPath(name);
  // O_NOFOLLOW: a lock file in a shared /tmp must not be a planted symlink.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // Another user's lock file in /tmp can still be locked through a read-only descriptor.
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return InstanceLock::kFailed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? InstanceLock::kHeldElsewhere : InstanceLock::kFailed;
  }
  g_fd = fd;
  return InstanceLock::kAcquired;
}

void ReleaseSingleInstance() {
  std::lock_guard lock(g_mutex);
  if (g_fd < 0) return;
  flock(g_fd, LOCK_UN);
  close(g_fd);
  g_fd = -1;
}

}  // namespace orvik
