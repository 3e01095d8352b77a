// The environment the window system's libraries find when video starts: the
// compose table cache in the engine's own cache folder, the player's own
// choice kept, a folder others may write refused, and, on a real X server,
// the library keeping its cache there. The X library keeps no cache for the
// superuser, so as root each case runs in a child as an unprivileged user.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/window.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

class VideoEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvik-video-env-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    if (geteuid() == 0) {
      ASSERT_EQ(chown(root_.c_str(), kNobody, kNobody), 0);
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs `body` in a child process (as nobody when this is root) with HOME
  // and XDG_CACHE_HOME in the test folder and no XCOMPOSECACHE of its own;
  // the child's exit code is body's: 0 for success, else the failed check.
  int InChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (geteuid() == 0) {
        // Whatever the X server's cookie is, the child must read it too.
        if (const char* auth = std::getenv("XAUTHORITY")) {
          const std::string copy = root_ + "/Xauthority";
          std::error_code ec;
          fs::copy_file(auth, copy, ec);
          if (chown(copy.c_str(), kNobody, kNobody) != 0) _exit(90);
          setenv("XAUTHORITY", copy.c_str(), 1);
        }
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(91);
      }
      setenv("HOME", root_.c_str(), 1);
      setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
      unsetenv("XCOMPOSECACHE");
      _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  }

  std::string CacheFolder() const { return root_ + "/cache/orvik/compose"; }

  std::string root_;
};

TEST_F(VideoEnvironment, TheComposeCacheGoesToAPrivateFolderOfTheEngine) {
  const std::string expected = CacheFolder();
  EXPECT_EQ(InChild([&] {
              PrepareVideoEnvironment(false);
              const char* cache = std::getenv("XCOMPOSECACHE");
              if (!cache || expected != cache) return 1;
              struct stat st;
              if (stat(expected.c_str(), &st) != 0 || (st.st_mode & 0777) != 0700 || st.st_uid != geteuid()) return 2;
              return 0;
            }),
            0);
}

TEST_F(VideoEnvironment, ThePlayersChoiceAndUnsafeFoldersAreLeftAlone) {
  // The player's own cache folder stays.
  EXPECT_EQ(InChild([] {
              setenv("XCOMPOSECACHE", "/somewhere/else", 1);
              PrepareVideoEnvironment(false);
              return std::strcmp(std::getenv("XCOMPOSECACHE"), "/somewhere/else") == 0 ? 0 : 1;
            }),
            0);
  // A folder others may write is not handed to the library.
  const std::string folder = CacheFolder();
  EXPECT_EQ(InChild([&] {
              fs::create_directories(folder);
              chmod(folder.c_str(), 0777);
              PrepareVideoEnvironment(false);
              return std::getenv("XCOMPOSECACHE") == nullptr ? 0 : 1;
            }),
            0);
  // A headless run only chooses the dummy drivers.
  EXPECT_EQ(InChild([] {
              unsetenv("SDL_VIDEODRIVER");
              PrepareVideoEnvironment(true);
              const char* video = std::getenv("SDL_VIDEODRIVER");
              return video && std::strcmp(video, "dummy") == 0 && !std::getenv("XCOMPOSECACHE") ? 0 : 1;
            }),
            0);
}

// On a real X server in a UTF-8 locale, the X library writes its compiled
// table into the folder when video starts.
TEST_F(VideoEnvironment, TheXLibraryKeepsItsComposeTableInTheFolder) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  const std::string folder = CacheFolder();
  EXPECT_EQ(InChild([&] {
              setenv("LANG", "C.UTF-8", 1);
              unsetenv("LC_ALL");
              std::string why;
              if (!StartVideo(false, &why)) return 1;
              StopVideo();
              std::error_code ec;
              return fs::is_directory(folder) && !fs::is_empty(folder, ec) ? 0 : 2;
            }),
            0);
}

}  // namespace
}  // namespace orvik
