// Saving survives being killed: a process that saves slots in a loop is
// ended with SIGKILL at random moments, and after every kill each slot and
// the global file load whole, with both records of a slot from the same save.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "save/save.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

constexpr int kKills = 220;
constexpr int kSigkillExit = 128 + 9;

unsigned Generation(const StateImage& s) {
  unsigned gen = 0;
  EXPECT_EQ(std::sscanf(s.saveTitle, "generation %u", &gen), 1) << s.saveTitle;
  return gen;
}

TEST(SaveCrash, EverySlotStaysLoadableThroughKills) {
  test::TempDir dir;
  test::ErrorCapture errors;
  const std::string child = test::BinDir() + "/save_crash_child";
  std::mt19937 rng(20240611);
  auto savePoint = std::make_unique<StateImage>(), choice = std::make_unique<StateImage>();
  unsigned firstGeneration = 1;
  unsigned newest[3] = {0, 0, 0};
  int killsMidWrite = 0;
  bool globalSeen = false;
  for (int kill = 0; kill < kKills; ++kill) {
    const int afterMs = 5 + static_cast<int>(rng() % 60);
    ProcessResult r = RunProcess({child, dir.path(), std::to_string(firstGeneration)}, "", {}, afterMs);
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.exitCode, kSigkillExit) << "kill " << kill << ": the saver ended by itself: " << r.errors;
    firstGeneration += 1000;  // the next run's saves are told apart from this one's
    bool tempLeft = false;
    for (int n = 0; n < 3; ++n) {
      SaveDefect defect = SaveDefect::kNone;
      const SaveRead read = ReadSlot(n, savePoint.get(), choice.get(), &defect);
      tempLeft = tempLeft || std::filesystem::exists(SlotPath(n) + ".tmp");
      if (read == SaveRead::kAbsent && newest[n] == 0) continue;  // not saved yet
      ASSERT_EQ(read, SaveRead::kOk) << "kill " << kill << ", slot " << n << ": " << SaveDefectName(defect);
      const unsigned gen = Generation(*savePoint);
      EXPECT_EQ(Generation(*choice), gen) << "both records come from one save";
      EXPECT_EQ(gen % 3, static_cast<unsigned>(n));
      EXPECT_GE(gen, newest[n]) << "an older save never comes back";
      newest[n] = gen;
    }
    tempLeft = tempLeft || std::filesystem::exists(GlobalSavePath() + ".tmp");
    const SaveRead global = ReadGlobalSaveFile();
    if (global != SaveRead::kAbsent || globalSeen) {
      ASSERT_EQ(global, SaveRead::kOk) << "kill " << kill;
    }
    globalSeen = globalSeen || global == SaveRead::kOk;
    killsMidWrite += tempLeft;
  }
  EXPECT_TRUE(errors.messages().empty());
  // Most kills land inside a write: the test is only worth its time if they do.
  EXPECT_GT(killsMidWrite, kKills / 10);
  std::printf("%d kills, %d of them with a write cut short\n", kKills, killsMidWrite);
}

}  // namespace
}  // namespace orvik
