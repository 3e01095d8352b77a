// Restoring a game from a slot: what lives outside the state record comes
// back from it (planes from their image names, music, threads), the copies
// and flags around the live state are as they should be, and the global
// record is read or made at start-up. Real planes, fonts, sound (dummy
// driver) and script threads in a temporary game folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "graphics/graphics.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "save/save.h"
#include "script/registers.h"
#include "script/script.h"
#include "sound/sound.h"
#include "state/state.h"
#include "tests/script/script_test_util.h"
#include "tests/sound/sound_test_util.h"
#include "tests/support/test_support.h"
#include "text/text.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;
constexpr int kW = 320, kH = 240;

bool AllZero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

class Restore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("ORVIK.INI", "[WindowState]\r\nWindowXsize=320\r\nWindowYsize=240\r\n");
    dir_.Write("CG/red.bmp", test::SolidBitmap(0, 0, 255));
    dir_.Write("CG/blue.bmp", test::SolidBitmap(255, 0, 0));
    dir_.Write("WAVE/loop.wav", test::LevelWave(50, 0));
    dir_.Write("WAVE/bgm.wav", test::LevelWave(2000, 1000));
    dir_.Write("Script/story.dat", test::CompileScript("$s\r\n46(20)\r\n41(\"s\",\"0\")\r\n%\r\n"));
    dir_.Write("Script/helper.dat", test::CompileScript("$h\r\n46(20)\r\n41(\"h\",\"0\")\r\n%\r\n"));
    ASSERT_TRUE(MakeDirectory(dir_.File("Save")));
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&ChoiceCopy()), 0, sizeof(StateImage));
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    SetDefaultSettings();
    PlaneTableSettings s;
    s.windowWidth = kW, s.windowHeight = kH;
    s.maxPlane = 6, s.maxFlipPlane = 1, s.largePlane = 1;
    s.lastWindowWidth = 256, s.lastWindowHeight = 256;
    s.maxLayer = 4, s.maxChildLayer = 2, s.maxCharLayer = 4;
    ASSERT_EQ(InitGraphics(s), 1);
    SetImageSources(dir_.path().c_str(), nullptr);
    ASSERT_EQ(InitFonts(), 1);
    ASSERT_EQ(InitSound(nullptr, nullptr), 1);
    InstallCommands();
  }
  void TearDown() override {
    StopScriptEngine(nullptr);
    ShutdownSound();
    ShutdownFonts();
    SetImageSources(nullptr, nullptr);
    TeardownGraphics();
  }

  test::TempDir dir_;
  test::ErrorCapture errors_;
};

TEST_F(Restore, ASlotBringsBackPicturesMusicThreadsAndCopies) {
  // The game being saved: a picture by name, a plane drawn into by hand, looping music,
  // the story thread at a save point and a helper thread.
  ASSERT_EQ(LoadPlaneImage(2, "red"), 1);
  Plane& drawn = *PlaneByNumber(3);
  StateImage& live = LiveState();
  std::snprintf(live.saveTitle, sizeof live.saveTitle, "before");
  live.threads[0].active = 1;
  std::snprintf(live.threads[0].fileName, sizeof live.threads[0].fileName, "story.dat");
  live.threads[1].active = 1;
  std::snprintf(live.threads[1].fileName, sizeof live.threads[1].fileName, "helper.dat");
  live.threads[1].readPos = 9;
  PlayWave("bgm", 1, 0, 0, 0);
  TakeSavePoint(0, 13);
  std::snprintf(ChoiceCopy().saveTitle, sizeof ChoiceCopy().saveTitle, "at the choice");
  ASSERT_EQ(SaveSlot(5), 1);
  const auto saved = std::make_unique<StateImage>(SavePointCopy());

  // The game goes on and changes everything.
  ASSERT_EQ(LoadPlaneImage(2, "blue"), 1);
  FillColorRect(drawn, 0, 0, kW, kH, 0x00FF00);
  FillMaskRows(drawn, 0, 0, kW, kH, 200);
  drawn.ColorHeader.biWidth = drawn.MaskHeader.biWidth = 8;
  drawn.ColorHeader.biHeight = drawn.MaskHeader.biHeight = 8;
  PlayWave("0", 3, 0, 0, 0);
  std::snprintf(live.saveTitle, sizeof live.saveTitle, "after");
  std::memset(static_cast<void*>(&ChoiceCopy()), 0, sizeof(StateImage));
  SetLiveFlag(LiveFlag::kSkip, 1);
  SetChoiceCopyValid(true);

  ASSERT_EQ(LoadSlot(5), 1);
  EXPECT_STREQ(live.saveTitle, "before");
  const Plane& picture = *PlaneByNumber(2);
  EXPECT_EQ(picture.PixelAt(0, 0)[2], 255) << "red again, loaded by its name";
  EXPECT_EQ(picture.PixelAt(0, 0)[0], 0);
  // A plane without an image name comes back at the window size, cleared.
  EXPECT_EQ(drawn.LogicalWidth(), kW);
  EXPECT_EQ(drawn.LogicalHeight(), kH);
  EXPECT_TRUE(AllZero(drawn.ColorBits, static_cast<std::size_t>(kW) * kH * 3));
  EXPECT_TRUE(AllZero(drawn.MaskBits, static_cast<std::size_t>(kW) * kH));
  EXPECT_EQ(ChannelPlaying(0), 1) << "the music plays again";
  // Thread 0 resumes at its save point; thread 1 starts its script again.
  EXPECT_EQ(live.threads[0].readPos, 13);
  EXPECT_TRUE(ScriptThreadAlive(1));
  EXPECT_STREQ(ChoiceCopy().saveTitle, "at the choice");
  EXPECT_TRUE(ChoiceCopyValid()) << "loading leaves choice-copy-valid alone";
  EXPECT_EQ(GetLiveFlag(LiveFlag::kSkip), 0);
  EXPECT_EQ(live.restoreMarker, 1);
  EXPECT_EQ(live.frameUpdateSuspended, 1) << "until the caller's transition";
  // The save-point copy is the restored live state.
  EXPECT_EQ(std::memcmp(&SavePointCopy(), &live, sizeof(StateImage)), 0);
  EXPECT_STREQ(saved->saveTitle, "before");
  EXPECT_TRUE(errors_.messages().empty());

  SetChoiceCopyValid(false);
  ASSERT_EQ(LoadSlot(5), 1);
  EXPECT_FALSE(ChoiceCopyValid());
}

// A slot file comes with the game folder and may name anything: a picture
// above the folder, or one that is a link to a file outside, is not shown;
// the plane comes back cleared, with the engine's report.
TEST_F(Restore, ASlotNamingPicturesOutsideTheGameFolderRestoresWithoutThem) {
  test::TempDir outside{false};
  outside.Write("leak.bmp", test::SolidBitmap(0, 255, 0));
  std::filesystem::create_symlink(outside.File("leak.bmp"), dir_.File("CG/linked.bmp"));
  ASSERT_EQ(LoadPlaneImage(2, "red"), 1);
  ASSERT_EQ(LoadPlaneImage(3, "red"), 1);
  std::snprintf(PlaneName(2), kPlaneNameSize, "..\\..\\%s", "leak");
  std::snprintf(PlaneName(3), kPlaneNameSize, "linked");
  TakeSavePoint(0, 0);
  ASSERT_EQ(SaveSlot(6), 1);
  errors_.Clear();
  ASSERT_EQ(LoadSlot(6), 1);
  for (int n : {2, 3}) {
    SCOPED_TRACE(n);
    const Plane& p = *PlaneByNumber(n);
    EXPECT_TRUE(AllZero(p.ColorBits, static_cast<std::size_t>(kW) * kH * 3)) << "nothing of the picture outside";
  }
  EXPECT_TRUE(errors_.Contains("ＣＧファイル読み込み失敗しました ..\\..\\leak"));
  EXPECT_TRUE(errors_.Contains("ＣＧファイル読み込み失敗しました linked"));
}

TEST_F(Restore, ABrokenOrAbsentSlotChangesNothing) {
  std::snprintf(LiveState().saveTitle, sizeof LiveState().saveTitle, "playing");
  const auto before = std::make_unique<StateImage>(LiveState());
  EXPECT_EQ(LoadSlot(6), 0);
  EXPECT_TRUE(errors_.messages().empty()) << "an empty slot is no error";
  dir_.Write("Save/Save6.sav", std::string(200, 'x'));
  EXPECT_EQ(LoadSlot(6), 0);
  EXPECT_TRUE(errors_.Contains("Save6.savが壊れているため読み込めませんでした"));
  EXPECT_EQ(std::memcmp(&LiveState(), before.get(), sizeof(StateImage)), 0);
}

TEST_F(Restore, QuickCopiesAreMemoryOnly) {
  SetQuickSaveAvailable(false);
  EXPECT_FALSE(RestoreQuickCopies()) << "nothing before a quick save";
  std::snprintf(LiveState().saveTitle, sizeof LiveState().saveTitle, "quick");
  TakeSavePoint(0, 4);
  std::snprintf(LiveState().channelNames[0], kSoundNameSize, "now");
  TakeQuickCopies(QuickSoundChannels::kFromLiveState);
  EXPECT_TRUE(QuickSaveAvailable());
  EXPECT_STREQ(QuickCopy().channelNames[0], "now") << "the script's quick save takes the sounds of the moment";
  std::snprintf(LiveState().saveTitle, sizeof LiveState().saveTitle, "later");
  EXPECT_TRUE(RestoreQuickCopies());
  EXPECT_STREQ(LiveState().saveTitle, "quick");
  EXPECT_EQ(LiveState().threads[0].readPos, 0) << "thread 0 is not active: nothing to resume";
  EXPECT_TRUE(fs::is_empty(dir_.File("Save")));
}

TEST_F(Restore, ThePlayClockCountsOnlyWhileItRuns) {
  StateImage& live = LiveState();
  StartPlayClock();
  EXPECT_EQ(live.playClockRunning, 1);
  SleepMs(60);
  PausePlayClock();
  EXPECT_EQ(live.playClockRunning, 0);
  EXPECT_GE(live.playTime, 50u);
  EXPECT_EQ(SavePointCopy().playTime, live.playTime) << "a save from a menu carries it";
  const std::uint32_t counted = live.playTime;
  SleepMs(30);
  PausePlayClock();
  EXPECT_EQ(live.playTime, counted) << "a paused clock does not count";
  live.sceneFlg = 1;
  StartPlayClock();
  EXPECT_EQ(live.playClockRunning, 0) << "never during a replayed scene";
  live.sceneFlg = 0;
  ResetPlayClock();
  EXPECT_EQ(live.playTime, 0u);
}

// Start-up: the first start makes the file with the defaults; a later start
// reads it; a broken one is reported, kept aside and replaced.
TEST_F(Restore, TheGlobalFileAtStartUp) {
  // At start-up the global record is settled before sound starts (and its
  // thread reads the settings).
  ShutdownSound();
  std::filesystem::remove_all(dir_.File("Save"));
  LiveGlobal().systemMenuFlg = 1;
  LiveGlobal().readMarks[7] = 1;
  EXPECT_EQ(OpenSaveFolder(), 0) << "made, not read";
  EXPECT_EQ(LiveGlobal().systemMenuFlg, 0);
  EXPECT_EQ(LiveGlobal().readMarks[7], 0);
  EXPECT_EQ(LiveGlobal().settings.soundOn, 1);
  EXPECT_EQ(LiveGlobal().settings.lastSavedSlot, -1);
  ASSERT_TRUE(FileExists(dir_.File("Save/GlobalSave.sav")));

  LiveGlobal().readMarks[7] = 1;
  LiveGlobal().sceneSeqReturn = 3;
  LiveGlobal().settings.musicVolume = 40;
  ASSERT_EQ(WriteGlobalSave(), 1);
  std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
  EXPECT_EQ(OpenSaveFolder(), 1);
  EXPECT_EQ(LiveGlobal().readMarks[7], 1);
  EXPECT_EQ(LiveGlobal().settings.musicVolume, 40) << "the player's setting, not the default";
  EXPECT_EQ(LiveGlobal().sceneSeqReturn, 0);
  EXPECT_TRUE(errors_.messages().empty());

  const std::string broken(300, 'b');
  dir_.Write("Save/GlobalSave.sav", broken);
  EXPECT_EQ(OpenSaveFolder(), 0);
  EXPECT_TRUE(errors_.Contains("GlobalSave.sav.brokenとして残しました"));
  EXPECT_EQ(dir_.Read("Save/GlobalSave.sav.broken"), broken);
  EXPECT_EQ(LiveGlobal().settings.musicVolume, 90) << "defaults again";
  EXPECT_EQ(ReadGlobalSave(), 1) << "a new, whole file";
}

// The read made ahead on a helper is what the start-up step then takes, good
// or broken, and only for the file it read.
TEST_F(Restore, TheGlobalFileReadAheadIsTakenOnce) {
  ShutdownSound();
  std::filesystem::remove_all(dir_.File("Save"));
  ASSERT_EQ(OpenSaveFolder(), 0);
  LiveGlobal().settings.musicVolume = 40;
  ASSERT_EQ(WriteGlobalSave(), 1);

  PrefetchGlobalSave();
  LiveGlobal().settings.musicVolume = 12;
  dir_.Write("Save/GlobalSave.sav", std::string(300, 'b'));  // after the read ahead
  EXPECT_EQ(OpenSaveFolder(), 1) << "the whole file read ahead";
  EXPECT_EQ(LiveGlobal().settings.musicVolume, 40);
  EXPECT_EQ(OpenSaveFolder(), 0) << "taken once: the next start reads the file itself";
  EXPECT_TRUE(errors_.Contains("GlobalSave.sav.brokenとして残しました"));
  errors_.Clear();

  dir_.Write("Save/GlobalSave.sav", std::string(300, 'c'));
  PrefetchGlobalSave();
  EXPECT_EQ(OpenSaveFolder(), 0) << "a broken file read ahead is handled as one read then";
  EXPECT_EQ(dir_.Read("Save/GlobalSave.sav.broken"), std::string(300, 'c'));
  EXPECT_EQ(LiveGlobal().settings.musicVolume, 90) << "the defaults";

  LiveGlobal().settings.musicVolume = 55;
  ASSERT_EQ(WriteGlobalSave(), 1);
  PrefetchGlobalSave();
  DropGlobalSavePrefetch();
  LiveGlobal().settings.musicVolume = 70;
  ASSERT_EQ(WriteGlobalSave(), 1);
  EXPECT_EQ(OpenSaveFolder(), 1);
  EXPECT_EQ(LiveGlobal().settings.musicVolume, 70) << "a dropped read is not taken";
}

// The commands of saved games, run from a script:
//
//   192(1)               the clock runs
//   46(40)
//   192(0)               and stops: about 40 ms counted
//   75(1)                this line is the choice point
//   49(1,"red")          the thumbnail of the following saves
//   171()                GlobalSave.sav written now
//   191()                the play time back to zero
TEST_F(Restore, SaveCommandsFromAScript) {
  dir_.Write("Script/IniScriptPri.dat", test::CompileScript("192(1)\r\n46(40)\r\n192(0)\r\n75(1)\r\n49(1,\"red\")\r\n"
                                                           "171()\r\n%\r\n"));
  SetChoiceCopyValid(false);
  ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
  ASSERT_TRUE(WaitScriptThreadEnd(0, 10000));
  StopScriptEngine(nullptr);
  const StateImage& live = LiveState();
  EXPECT_GE(live.playTime, 30u);
  EXPECT_EQ(live.playClockRunning, 0);
  EXPECT_TRUE(ChoiceCopyValid());
  EXPECT_EQ(ChoiceCopy().threads[0].savePos, 24) << "the choice copy resumes at the command";
  EXPECT_EQ(live.fixedThumbnail, 1);
  // The picture's first bytes as they lie in the plane: red is blue, green, red.
  EXPECT_EQ(live.thumbnail[0], 0);
  EXPECT_EQ(live.thumbnail[2], 255);
  EXPECT_TRUE(FileExists(dir_.File("Save/GlobalSave.sav")));
  EXPECT_TRUE(errors_.messages().empty()) << errors_.messages().front();

  dir_.Write("Script/IniScriptPri.dat", test::CompileScript("75(0)\r\n49(0,\"\")\r\n191()\r\n%\r\n"));
  ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
  ASSERT_TRUE(WaitScriptThreadEnd(0, 10000));
  StopScriptEngine(nullptr);
  EXPECT_FALSE(ChoiceCopyValid());
  EXPECT_EQ(LiveState().fixedThumbnail, 0);
  EXPECT_EQ(LiveState().playTime, 0u);
}

}  // namespace
}  // namespace orvik
