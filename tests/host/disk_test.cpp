// Disks that fail under the engine binary: a read-only or full "Save" folder
// (a small tmpfs of the run's own, in a mount namespace of its own), one with
// room for only part of a slot file, a file size limit under a slot file's
// size, a "Save" that is a file, a slot file that is a folder, a global file
// that cannot be read. Each gives the engine's report, the game goes on, and
// every save file there before is byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "tests/host/game_folder.h"
#include "tests/support/engine_process.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// The story: a message to wait at, the global file written by command 171
// before and after it, and a last message the game goes on to.
constexpr char kStory[] =
    "111(20,340,620,470,60,366,590,462,20,340,620,470)\r\n171()\r\n&1\"save test\"\r\n171()\r\n"
    "&2\"played on\"\r\n%";
constexpr char kCannotCreate[] = "セーブファイルが作成できませんでした\nＨＤの空き容量が足りないか、又はＨＤのエラーです";
constexpr char kCannotOpen[] = "セーブファイルが開けません";

std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> all;
  if (!fs::is_directory(folder)) return all;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::vector<std::uint8_t> bytes;
    ReadWholeFile(e.path().string(), &bytes);
    all[e.path().filename().string()] = std::string(bytes.begin(), bytes.end());
  }
  return all;
}

// How the run's "Save" folder is set up: as it is; on a tmpfs made
// read-only, filled up, or filled but for less room than a slot file takes
// (the write begins and fails part-way); or with a file size limit under a
// slot file's size (the write fails part-way with EFBIG).
enum class SaveDisk { kPlain, kReadOnly, kFull, kLittleRoom, kSizeLimit };

// The room a kLittleRoom run leaves and the limit of a kSizeLimit run: a
// slot file takes more (checked below), the error log's lines less.
constexpr std::uintmax_t kRoomBytes = 8 * 1024;

class DiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::WriteGameFolder(game_, kStory));
    // The reports are what the checks look for: they do not fail the play.
    dir_.Write("to-the-message.txt", "allow errors\nwait click 60000\nclick 100 100\nquit\n");
    dir_.Write("save-two.txt", "allow errors\nwait click 60000\nsave 2\nclick 100 100\nquit\n");
    // The slot cannot be written, and the game goes on past the message to
    // its end.
    dir_.Write("save-two-fails.txt", "allow errors\nwait click 60000\nsave 2 fails\nclick 100 100\nwait click 60000\n"
               "expect text \"played on\"\nquit\n");
    // The player's earlier saves: the global file and slot 1.
    dir_.Write("save-one.txt", "wait click 60000\nsave 1\nclick 100 100\nquit\n");
    ProcessResult first = Run("save-one.txt", SaveDisk::kPlain);
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    earlier_ = FilesIn(game_.File("Save"));
    ASSERT_EQ(earlier_.count("GlobalSave.sav"), 1u);
    ASSERT_EQ(earlier_.count("Save1.sav"), 1u);
  }

  // Plays the story with an autoplay script. The tmpfs runs put "Save" on a
  // tmpfs holding the earlier saves, in a mount namespace of the run's own;
  // what it holds afterwards is copied back for the checks.
  ProcessResult Run(const std::string& autoplay, SaveDisk disk) {
    std::vector<std::string> orvik = {test::BinDir() + "/orvik", "--headless", "--autoplay", dir_.File(autoplay)};
    test::TempDir folders{false};
    if (disk == SaveDisk::kPlain) {
      orvik.erase(orvik.begin());
      return test::RunOrvik(orvik, game_.path());
    }
    if (disk == SaveDisk::kSizeLimit) {
      // A file size limit in 512-byte blocks; the signal it raises is
      // ignored, so that a write past it fails with EFBIG.
      const std::string script = "trap '' XFSZ; ulimit -f " + std::to_string(kRoomBytes / 512) + "; exec \"$@\"";
      std::vector<std::string> argv = {"sh", "-c", script, "sh"};
      argv.insert(argv.end(), orvik.begin(), orvik.end());
      return RunProcess(argv, game_.path(), test::OwnEngineFolders(folders), 60000);
    }
    // The tmpfs: 1 MiB, the saves copied in, then made read-only or filled
    // up (all but the room given).
    const char* script =
        "set -e\n"
        "save=$1; how=$2; room=$3; shift 3\n"
        "mkdir -p \"$save.before\" && cp -a \"$save/.\" \"$save.before/\"\n"
        "mount -t tmpfs -o size=1m tmpfs \"$save\"\n"
        "cp -a \"$save.before/.\" \"$save/\"\n"
        "if [ \"$how\" = ro ]; then mount -o remount,ro \"$save\"; fi\n"
        "if [ \"$how\" = full ]; then\n"
        "  dd if=/dev/zero of=\"$save/filler\" bs=4k 2>/dev/null || true\n"
        "  if [ \"$room\" != 0 ]; then truncate -s -\"$room\" \"$save/filler\"; fi\n"
        "fi\n"
        "set +e\n"
        "\"$@\"; code=$?\n"
        "rm -f \"$save/filler\" 2>/dev/null\n"
        "mkdir -p \"$save.after\" && cp -a \"$save/.\" \"$save.after/\"\n"
        "exit $code\n";
    const char* how = disk == SaveDisk::kReadOnly ? "ro" : "full";
    const std::string room = disk == SaveDisk::kLittleRoom ? std::to_string(kRoomBytes) : "0";
    std::vector<std::string> argv = {"unshare", "-m", "sh", "-c", script, "sh", game_.File("Save"), how, room};
    argv.insert(argv.end(), orvik.begin(), orvik.end());
    return RunProcess(argv, game_.path(), test::OwnEngineFolders(folders), 60000);
  }

  // Whether this machine lets a test mount a tmpfs of its own.
  static bool CanMount() {
    static const bool can =
        ProgramAvailable("unshare") &&
        RunProcess({"unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"}, "", {}, 10000).exitCode == 0;
    return can;
  }

  test::TempDir game_{false};
  test::TempDir dir_{false};
  std::map<std::string, std::string> earlier_;
};

TEST_F(DiskTest, AReadOnlyOrFullSaveFolderIsReportedAndNothingIsDamaged) {
  if (!CanMount()) GTEST_SKIP() << "no mount namespace with a tmpfs here";
  struct Case {
    const char* what;
    SaveDisk disk;
    const char* autoplay;
    int exitCode;  // 0: the game went on to the end of the autoplay
    const char* report;
  } cases[] = {
      {"a read-only Save folder, the global file written", SaveDisk::kReadOnly, "to-the-message.txt", 0, kCannotOpen},
      {"a read-only Save folder, a slot saved", SaveDisk::kReadOnly, "save-two-fails.txt", 0, kCannotCreate},
      {"a full Save folder, the global file written", SaveDisk::kFull, "to-the-message.txt", 0, kCannotOpen},
      {"a full Save folder, a slot saved", SaveDisk::kFull, "save-two-fails.txt", 0, kCannotCreate},
      {"little room left, a slot saved", SaveDisk::kLittleRoom, "save-two-fails.txt", 0, kCannotCreate},
  };
  ASSERT_GT(earlier_.at("Save1.sav").size(), kRoomBytes) << "the slot file must not fit in the room left";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(game_.File("Save.before"));
    fs::remove_all(game_.File("Save.after"));
    ProcessResult r = Run(c.autoplay, c.disk);
    ASSERT_FALSE(r.timedOut) << r.errors;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.errors;
    EXPECT_NE(r.errors.find(c.report), std::string::npos) << r.errors;
    EXPECT_EQ(FilesIn(game_.File("Save.after")), earlier_) << "the earlier saves are as they were, and nothing else";
  }
}

// The cases above would mean nothing if a save that works passed as one
// that failed.
TEST_F(DiskTest, ASaveExpectedToFailThatWorksFailsThePlay) {
  ProcessResult r = Run("save-two-fails.txt", SaveDisk::kPlain);
  EXPECT_EQ(r.exitCode, 3) << r.errors;
  EXPECT_NE(r.errors.find("slot 2 was saved, but it was expected to fail"), std::string::npos) << r.errors;
}

// A file size limit under a slot file's size: the write fails part-way,
// reported, and the game plays on.
TEST_F(DiskTest, AFileSizeLimitIsReportedAndNothingIsDamaged) {
  ASSERT_GT(earlier_.at("Save1.sav").size(), kRoomBytes) << "the slot file must not fit under the limit";
  ProcessResult r = Run("save-two-fails.txt", SaveDisk::kSizeLimit);
  ASSERT_FALSE(r.timedOut) << r.errors;
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_NE(r.errors.find(kCannotCreate), std::string::npos) << r.errors;
  EXPECT_EQ(FilesIn(game_.File("Save")), earlier_) << "the earlier saves are as they were, and nothing else";
}

// A "Save" that is a file: no save folder can be made, each write is
// reported, the game goes on, and the file stays as it was (nor does
// anything appear beside it).
TEST_F(DiskTest, ASaveFolderThatIsAFileIsReportedAndLeftAsItIs) {
  const std::string bytes = earlier_.at("Save1.sav");
  struct Case {
    const char* what;
    const char* autoplay;
    int exitCode;
  } cases[] = {
      {"the global file written", "to-the-message.txt", 0},
      {"a slot saved", "save-two-fails.txt", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(game_.File("Save"));
    ASSERT_TRUE(WriteWholeFile(game_.File("Save"), bytes.data(), bytes.size()));
    std::set<std::string> before;
    for (const auto& e : fs::directory_iterator(game_.path())) before.insert(e.path().filename().string());
    ProcessResult r = Run(c.autoplay, SaveDisk::kPlain);
    ASSERT_FALSE(r.timedOut) << r.errors;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.errors;
    EXPECT_NE(r.errors.find(kCannotCreate), std::string::npos) << r.errors;
    ASSERT_TRUE(fs::is_regular_file(game_.File("Save")));
    std::vector<std::uint8_t> now;
    ASSERT_TRUE(ReadWholeFile(game_.File("Save"), &now));
    EXPECT_EQ(std::string(now.begin(), now.end()), bytes);
    std::set<std::string> after;
    for (const auto& e : fs::directory_iterator(game_.path())) after.insert(e.path().filename().string());
    EXPECT_EQ(after, before);
  }
}

// A slot file that is a folder cannot be saved into: reported, and the
// folder and the other saves stay.
TEST_F(DiskTest, ASlotFileThatIsAFolderIsReported) {
  fs::create_directories(game_.File("Save/Save2.sav/inside"));
  ProcessResult r = Run("save-two.txt", SaveDisk::kPlain);
  EXPECT_EQ(r.exitCode, 3) << r.errors;
  EXPECT_NE(r.errors.find(kCannotCreate), std::string::npos) << r.errors;
  EXPECT_TRUE(fs::is_directory(game_.File("Save/Save2.sav/inside")));
  const auto now = FilesIn(game_.File("Save"));
  EXPECT_EQ(now.at("Save1.sav"), earlier_.at("Save1.sav"));
}

// A global file the engine may not read is the player's to mend: start-up
// reports that it cannot make the file, the game goes on with the default
// settings, and the file is neither moved nor written over.
TEST_F(DiskTest, AGlobalFileThatCannotBeReadIsLeftAsItIs) {
  const std::string global = game_.File("Save/GlobalSave.sav");
  fs::permissions(global, fs::perms::none);
  ProcessResult r;
  if (RunningAsSuperuser()) {
    // The superuser reads anything: the engine runs as nobody instead.
    if (!ProgramAvailable("setpriv")) GTEST_SKIP() << "running as root without setpriv";
    for (const auto& e : fs::recursive_directory_iterator(game_.path())) {
      if (e.path() != global) fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
    }
    fs::permissions(game_.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::add);
    test::TempDir folders{false};
    fs::permissions(folders.path(), fs::perms::all, fs::perm_options::add);
    std::vector<std::string> env = test::OwnEngineFolders(folders);
    for (const char* f : {"runtime", "config"}) fs::permissions(folders.File(f), fs::perms::all, fs::perm_options::add);
    r = RunProcess({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", test::BinDir() + "/orvik",
                    "--headless", "--autoplay", dir_.File("to-the-message.txt")},
                   game_.path(), env, 60000);
    if (r.errors.find("Permission denied") != std::string::npos && r.exitCode != 0 && r.exitCode != 1) {
      GTEST_SKIP() << "nobody cannot run the engine from here: " << r.errors;
    }
  } else {
    r = Run("to-the-message.txt", SaveDisk::kPlain);
  }
  fs::permissions(global, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_NE(r.errors.find(kCannotCreate), std::string::npos) << r.errors;
  EXPECT_EQ(FilesIn(game_.File("Save")), earlier_) << "neither moved nor written over";
}

}  // namespace
}  // namespace orvik
