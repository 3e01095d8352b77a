// The rules of the galleries, the text entry box and the end of a replayed
// scene, as tables over the real registers and script engine. The screens
// themselves are played through the engine binary (tests/demo).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "display/edit_box.h"
#include "platform/encoding.h"
#include "save/save.h"
#include "screens/title_screens.h"
#include "screens/title_tables.h"
#include "script/registers.h"
#include "state/state.h"
#include "tests/script/script_fixture.h"
#include "tests/support/test_support.h"

namespace orvik::test {
namespace {

// Source literals are UTF-8, while the edit box counts Shift-JIS bytes, so Japanese test text has
// to be converted before any length is compared.
std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8); }

class Unlocks : public ::testing::Test {
 protected:
  // Both images are shared by the whole process, so registers left by an earlier test would unlock
  // entries here. The variant test also calls this by hand between its rounds.
  void SetUp() override {
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    std::memset(static_cast<void*>(&LiveState()), 0, sizeof(StateImage));
  }
  // The register's existence is what unlocks an entry; its value stays 0. The assertion needs a
  // void function, and on failure it leaves only this helper, so the calling test carries on.
  static void Unlock(const std::string& name) { ASSERT_EQ(CreateRegister("@" + name, 0), 1) << name; }
  ErrorCapture errors_;
};

TEST_F(Unlocks, TheSeventeenVariantSuffixes) {
  EXPECT_STREQ(CgVariantSuffix(0), "");
  // Variant 0 is the base picture with no suffix, and 1 to 16 give "r1" to "r16". Numbers on
  // either side of that range fall back to the empty suffix.
  for (int v = 1; v <= 16; ++v) {
    char expected[8];
    std::snprintf(expected, sizeof expected, "r%d", v);
    EXPECT_STREQ(CgVariantSuffix(v), expected);
  }
  EXPECT_STREQ(CgVariantSuffix(17), "") << "no eighteenth";
  EXPECT_STREQ(CgVariantSuffix(-1), "");
}

TEST_F(Unlocks, EveryVariantShowsItsEntryButOnlyTheBaseCounts) {
  // The first page of this title's table lists "ea002" and "ea004" (cg_table.cpp).
  for (int v = 0; v < kCgVariantCount; ++v) {
    // Each variant has to start without registers. Otherwise "@ea002" from round 0 would keep the
    // entry unlocked and the count at 1 in the later rounds.
    SetUp();
    SCOPED_TRACE(v);
    EXPECT_FALSE(CgEntryUnlocked("ea002"));
    Unlock(std::string("ea002") + CgVariantSuffix(v));
    EXPECT_TRUE(CgEntryUnlocked("ea002")) << "variant " << CgVariantSuffix(v) << " shows the entry";
    EXPECT_FALSE(CgEntryUnlocked("ea004")) << "and no other";
    // Round 3 creates only "@ea002r3": the entry is shown, yet the count stays 0 because "@ea002"
    // itself does not exist.
    EXPECT_EQ(CountUnlockedCgs(), v == 0 ? 1 : 0) << "only the base register is counted";
  }
}

TEST_F(Unlocks, CountingRunsOverEveryPageTable) {
  EXPECT_EQ(CountUnlockedCgs(), 0);
  Unlock("ea002");
  Unlock("ea006");
  Unlock("sd001");  // on page 1
  Unlock("ea006r3");
  Unlock("nowhere");  // a register of no entry
  // The three are ea002, ea006 and sd001. "ea006r3" is a variant of an entry already counted, and
  // "nowhere" stands in no page table.
  EXPECT_EQ(CountUnlockedCgs(), 3);
  EXPECT_FALSE(CgEntryUnlocked("")) << "an empty entry is never shown";
  EXPECT_FALSE(ItemUnlocked(""));
  // Items are judged by the register alone, so "@nowhere" is enough although no picture page lists
  // that name.
  EXPECT_TRUE(ItemUnlocked("nowhere"));
  EXPECT_TRUE(errors_.messages().empty());
}

TEST_F(Unlocks, TheTablesHaveTheirFixedRoom) {
  CgPageTable page;
  for (int p = 0; p < kCgPageCount; ++p) {
    FillCgPage(p, &page);
    // Strictly less, because the terminating NUL has to fit in the same array.
    for (const char* base : page.base) EXPECT_LT(std::strlen(base), static_cast<std::size_t>(kCgBaseNameSize));
  }
  // The table still holds the last page filled by the loop, so the empty names below show that an
  // out-of-range page clears it instead of leaving it untouched.
  FillCgPage(kCgPageCount + 3, &page);
  for (const char* base : page.base) EXPECT_STREQ(base, "") << "a page beyond the tables is empty";
  ScenePageTable scenes;
  FillScenePage(0, &scenes);
  EXPECT_STREQ(scenes.entries[0].name, "Reco001");
  EXPECT_STREQ(scenes.entries[0].label, "cape");
  EXPECT_GE(ScenePagesInUse(), 1);
  EXPECT_LE(ScenePagesInUse(), kScenePageCount);
  for (int k = 0; k < kMusicTrackCount; ++k) {
    char expected[16];
    // Tracks are indexed from 0 but their files are numbered from 1, so index 0 is "Wave\M01".
    std::snprintf(expected, sizeof expected, "Wave\\M%02d", k + 1);
    EXPECT_STREQ(MusicTrackAt(k).file, expected);
  }
}

// ---- The music room ----

bool Every(int) { return true; }
bool OddOnesOnly(int k) { return k % 2 == 1; }  // tracks 2, 4, ... 12
bool None(int) { return false; }

TEST(MusicRoom, TheKnob) {
  struct Case {
    int x, volume;
  } cases[] = {{400, 26}, {322, 0}, {323, 0}, {325, 1}, {621, 99}, {622, 100}, {658, 100}, {0, 0}, {900, 100}};
  // Reading the knob takes three pixels per volume step from 322, rounded down: 400 gives 78 / 3 =
  // 26 and 621 gives 299 / 3 = 99. From 622 on the volume stays at 100, although the knob can
  // travel to 658.
  for (const Case& c : cases) EXPECT_EQ(MusicVolumeAtKnob(c.x), c.volume) << c.x;
  // Placing the knob spreads the volume over the full 336 pixels instead, so the two functions are
  // not inverses: volume 50 is drawn at 490, which reads back as 56.
  EXPECT_EQ(MusicKnobAt(0), 322);
  EXPECT_EQ(MusicKnobAt(100), 658);
  EXPECT_EQ(MusicKnobAt(50), 322 + 168);
  EXPECT_EQ(MusicKnobAt(33), 322 + 33 * 336 / 100) << "integer arithmetic";
  EXPECT_EQ(MusicKnobAt(140), 658) << "clamped";
}

TEST(MusicRoom, PreviousAndNextWrapRound) {
  struct Case {
    int current;
    bool (*playable)(int);
    int previous, next;
  } cases[] = {
      {0, Every, 11, 1},    // 110 on track 1 plays track 12
      {11, Every, 10, 0},   // 140 on track 12 plays track 1
      {-1, Every, 11, 0},   // nothing played yet: previous 12, next 1
      {5, Every, 4, 6},
      {1, OddOnesOnly, 11, 3},  // locked tracks are passed over
      {-1, OddOnesOnly, 11, 1},
      {11, OddOnesOnly, 9, 1},
      {3, None, -1, -1},
  };
  // Both searches skip locked tracks and wrap at the ends. From index 1 with only odd indices
  // playable, going back passes 0, wraps and stops at 11, while going on passes 2 and stops at 3.
  // With nothing playable they must still end, and they answer -1.
  for (const Case& c : cases) {
    EXPECT_EQ(MusicPreviousTrack(c.current, c.playable), c.previous) << c.current;
    EXPECT_EQ(MusicNextTrack(c.current, c.playable), c.next) << c.current;
  }
}

// ---- The text entry box ----

TEST(EditBox, WhatClosingLeaves) {
  // One kana is two bytes in Shift-JIS. After 253 letters it would end at byte 255 and is dropped
  // whole; after 252 it ends exactly at 254 and stays, while the "bc" behind it goes.
  const std::string kana = Sjis("あ");
  std::string long253 = std::string(253, 'a') + kana;  // the last character would end at 255
  std::string long254 = std::string(252, 'a') + kana + "bc";
  struct Case {
    std::string text, result;
    const char* why;
  } cases[] = {
      {Sjis("ミオ"), Sjis("ミオ"), "kept as typed"},
      {"   ", "", "ASCII blanks alone"},
      {Sjis("　　"), "", "full-width blanks alone"},
      {Sjis(" 　 "), "", "both kinds"},
      {Sjis(" ミ "), Sjis(" ミ "), "blanks around a character stay"},
      {"", "", "empty"},
      {long253, std::string(253, 'a'), "cut before a character that would cross 254 bytes"},
      {long254, std::string(252, 'a') + kana, "cut at 254 bytes"},
      {std::string(300, 'x'), std::string(254, 'x'), "254 bytes at most"},
  };
  for (const Case& c : cases) EXPECT_EQ(EditBoxResultOf(c.text), c.result) << c.why;
}

TEST(EditBox, FontSizeAndColours) {
  // Pixels are points times 4 / 3, rounded down: 14 points are 18.67 and become 18.
  EXPECT_EQ(EditBoxFontPixels(12), 16);
  EXPECT_EQ(EditBoxFontPixels(14), 18);
  EXPECT_EQ(EditBoxFontPixels(10), 13) << "floor of 13.33";
  EXPECT_EQ(EditBoxRgb(0x0000FF), 0xFF0000u) << "red in the low byte";
  EXPECT_EQ(EditBoxRgb(0x00FF00), 0x00FF00u);
  // The first and third bytes change places and the middle one stays, so 0x112233 turns into
  // 0x332211.
  EXPECT_EQ(EditBoxRgb(0x112233), 0x332211u);
}

TEST(EditBox, ALimitOfZeroSetsNone) {
  struct Case {
    int maxLength, bytes;
  } cases[] = {{9, 9}, {1, 1}, {300, 300}, {0, 254}, {-5, 254}};
  // Zero and negative limits fall back to 254 bytes. A positive limit is passed through even above
  // that, as 300 shows, so this is not a clamp.
  for (const Case& c : cases) EXPECT_EQ(EditBoxLimitBytes(c.maxLength), c.bytes) << c.maxLength;
  EXPECT_EQ(EditBoxLimitBytes(EditBoxSettings{}.maxLength), 254) << "a box opened without command 91 takes text";
}

TEST(EditBox, AResultIsThereOnlyOnceTheBoxIsClosed) {
  // No box has been open: the result is empty and may be read.
  const std::optional<std::string> none = EditBoxResult();
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(EditBoxIsOpen());
}

// ---- The end of a replayed scene (command 140) ----

class EndOfScene : public ScriptRunTest {
 protected:
  // Each title scene script records which one ran.
  void TitleScripts() {
    // The number goes into an "@" register, which belongs to the global image and can therefore
    // still be read after one script has replaced another.
    Script("00TitleSC.dat", "$SceneStart\r\n@which=1\r\n%");
    Script("TitleSC2.dat", "$SceneStart\r\n@which=2\r\n%");
    Script("00TitleSC3.dat", "$SceneStart\r\n@which=3\r\n%");
    // This script has its own label instead of SceneStart, so it is reached only through a scene
    // entry that names both "seq" and "part2".
    Script("seq.dat", "$part2\r\n@which=4\r\n%");
  }
  // Clearing the global image removes "@which" and the sequence position left by the previous
  // case, which lets one test call this repeatedly.
  int RunWith(int sceneFlg) {
    std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
    TitleScripts();
    // The 9 after command 140 tells the outcomes apart. If 140 does nothing, the script goes on
    // and stores 9; if it switches to another script, that line is never reached and the other
    // script's number remains.
    Run("50(\"@which\",0)\r\n:SceneFlg=" + std::to_string(sceneFlg) + "\r\n140()\r\n@which=9\r\n%");
    return Int("@which");
  }
};

TEST_F(EndOfScene, EachSceneFlgGroupGoesBackItsWay) {
  struct Case {
    int sceneFlg, which;
    const char* why;
  } cases[] = {
      {0, 9, "normal play: nothing, the story goes on"},
      {12, 9, "12: nothing"},
      {1, 1, "recollection: 00TitleSC"},
      {10, 1, "recollection"},
      {11, 2, "11 and above: TitleSC2"},
      {13, 2, ""},
      {21, 2, ""},
      {140, 3, "the scene sequence, with no next scene: 00TitleSC3"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunWith(c.sceneFlg), c.which) << c.sceneFlg << " " << c.why;
  EXPECT_TRUE(errors_.messages().empty()) << AllErrors();
}

TEST_F(EndOfScene, TheSceneSequenceGoesOnToItsNextEntry) {
  std::memset(static_cast<void*>(&LiveGlobal()), 0, sizeof(GlobalImage));
  // Writing a placeholder creates the Save folder before the scene data is stored.
  dir_.Write("Save/.keep", "");
  SceneEntry next{};
  std::strcpy(next.name, "Reco009");
  std::strcpy(next.script, "seq");
  std::strcpy(next.label, "part2");
  std::uint8_t data[kSceneSelDataSize] = {};
  // The entry sits at the start of a zeroed block of the full slot size, so the bytes behind it
  // are defined.
  std::memcpy(data, &next, sizeof next);
  ASSERT_EQ(WriteSceneSelData(data, 2), 1);
  TitleScripts();
  LiveGlobal().sceneSeqReturn = 1;  // the entry in slot 0 is playing; slot 1 is empty
  Run("50(\"@which\",0)\r\n:SceneFlg=140\r\n140()\r\n@which=9\r\n%");
  EXPECT_EQ(Int("@which"), 4) << "slot 2's scene plays next";
  // The counter names the next slot to try. It starts at 1, passes the empty slot 1, plays slot 2
  // and is left at 3.
  EXPECT_EQ(LiveGlobal().sceneSeqReturn, 3);
  // The flag has to remain 140, so that the end of this scene takes the sequence branch again.
  EXPECT_EQ(LiveState().sceneFlg, 140);
  EXPECT_TRUE(errors_.messages().empty()) << AllErrors();
}

}  // namespace
}  // namespace orvik::test
