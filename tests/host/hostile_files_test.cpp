// A game folder from the internet: files whose size (or whose header's
// claimed size) is far beyond anything the engine accepts are refused with
// the engine's report before any memory is taken for them. Large files are
// sparse here, so they cost the disk nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "archive/archive.h"
#include "graphics/graphics.h"
#include "platform/display.h"
#include "platform/files.h"
#include "script/script.h"
#include "sound/sound.h"
#include "state/state.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/allocation_watch.h"
#include "tests/support/pack_archive.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kHuge = std::uint64_t{1} << 30;  // what a lying header claims

// A file of `size` bytes that starts with `head` (the rest reads as zeros).
void SparseFile(const test::TempDir& dir, const std::string& name, const std::string& head, std::uint64_t size) {
  dir.Write(name, head);
  fs::resize_file(dir.File(name), size);
}

// A pack archive whose one member's index entry claims `claimed` bytes while
// the data file holds only `held`.
bool LyingArchive(const std::string& base, const char* member, std::uint32_t claimed, const std::string& held) {
  PackEntry e{};
  std::snprintf(e.name, sizeof e.name, "%s", member);
  e.biasedPosition = kPackPositionBias;
  e.size = claimed;
  const std::vector<std::uint8_t> index = BuildPackIndex({e}, 21);
  fs::create_directories(fs::path(base).parent_path());
  return WriteWholeFile(base + ".pak", held.data(), held.size()) &&
         WriteWholeFile(base + ".idx", index.data(), index.size());
}

class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    LiveGlobal().settings.soundOn = 1;
  }
  void TearDown() override { ShutdownSound(); }
  test::TempDir dir_;
  test::ErrorCapture errors_;
};

TEST_F(HostileFiles, HugeFilesAreRefusedBeforeTheirMemoryIsTaken) {
  std::vector<std::uint8_t> small(64 << 10);
  struct Case {
    const char* what;
    std::function<void()> make;
    std::function<bool()> refused;  // the attempt, true when refused
    const char* report;             // empty: refused without a report of its own
    std::size_t allowed;            // the largest allocation the attempt may make
  } cases[] = {
      {"a loose sound file larger than any sound",
       [&] { SparseFile(dir_, "Wave/huge.wav", "RIFF", kMaxSoundBytes + 1); },
       [] { return PlaySound("huge", kSoundPlayOnce, 2, 0, 0, 100) == 0; }, "hugeファイルが読み込めませんでした",
       1 << 20},
      {"a sound whose archive entry claims a gigabyte",
       [] {},
       [] { return PlaySound("claims", kSoundPlayOnce, 2, 0, 0, 100) == 0; }, "claimsファイルが読み込めませんでした",
       1 << 20},
      {"a loose compressed picture larger than any picture it could decode to",
       [&] { SparseFile(dir_, "CG/huge.gr", "", 16 << 20); },
       [&] { return DecodeImageFile(dir_.File("CG/huge.gr"), small.data(), small.size()) < 0; },
       "圧縮画像", 1 << 20},
      {"a loose script file larger than any script",
       [&] {
         SparseFile(dir_, "Script/Huge.dat", "", 16 << 20);
         (void)ScriptBuffer(1);  // the engine's fixed script buffers exist before the watch
       },
       [] { return LoadScriptFile("Huge.dat", ScriptBuffer(1), 1) == 0; },
       "シナリオファイルHuge.datの本文が500000バイトを超えています", 1 << 20},
      {"a script archive whose data file is larger than any scenario",
       [&] {
         ASSERT_TRUE(test::WritePackArchive(dir_.File("Big"), {{"IniScriptPri.dat", "x"}}, 5));
         fs::resize_file(dir_.File("Big.pak"), static_cast<std::uintmax_t>(kMaxMemoryPackBytes) + 1);
       },
       [&] { return !IsPackOpen(OpenPackMemory(dir_.File("Big.idx"), dir_.File("Big.pak"))); },
       "メモリパックデータ読み込み用メモリが作成できませんでした", 1 << 20},
      {"a cursor file larger than any cursor",
       [&] { SparseFile(dir_, "huge.ani", "RIFF", (16u << 20) + 1); },
       [&] {
         std::string why;
         return LoadCursorFile(dir_.File("huge.ani"), &why) == 0;
       },
       "", 1 << 20},
  };
  // The sound archive with the lying entry, and sound started over it.
  ASSERT_TRUE(LyingArchive(dir_.File("WAVE/WAVEPACK"), "claims.wav", static_cast<std::uint32_t>(kHuge),
                           test::LevelWave(10, 0)));
  dir_.Write("Wave/loop.wav", test::LevelWave(20, 0));
  ASSERT_EQ(InitSound(dir_.File("WAVE/").c_str(), "WAVEPACK"), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    errors_.Clear();
    test::AllocationWatch watch;
    EXPECT_TRUE(c.refused());
    EXPECT_LE(watch.largest(), c.allowed);
    if (*c.report) {
      EXPECT_TRUE(errors_.Contains(c.report)) << (errors_.messages().empty() ? "" : errors_.messages()[0]);
    }
  }
}

// Sounds are looked up inside the game folder only: one that is a link to a
// file outside is not played, and the player hears of it as of any sound
// that cannot be read.
TEST_F(HostileFiles, ASoundThatLinksOutsideIsNotPlayed) {
  test::TempDir outside{false};
  outside.Write("leak.wav", test::LevelWave(50, 1000));
  dir_.Write("Wave/loop.wav", test::LevelWave(20, 0));
  fs::create_symlink(outside.File("leak.wav"), dir_.File("Wave/leak.wav"));
  ASSERT_EQ(InitSound(nullptr, nullptr), 1);
  EXPECT_EQ(PlaySound("leak", kSoundPlayOnce, 2, 0, 0, 100), 0);
  EXPECT_TRUE(errors_.Contains("leakファイルが読み込めませんでした"));
}

}  // namespace
}  // namespace orvik
