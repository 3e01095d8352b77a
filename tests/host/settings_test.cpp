// The settings readers follow the Windows profile-file rules.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

#include "core/core.h"
#include "core/setting_keys.h"
#include "orvik_build_settings.h"
#include "platform/encoding.h"
#include "platform/thread.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

TEST(Settings, MissingFileGivesDefaults) {
  test::TempDir dir;
  EXPECT_EQ(ReadSettingInt("WindowState", "MaxLayer", 20), 20);
  EXPECT_EQ(ReadSettingString("WindowState", "WindowTitle", "O.R.V.I.K System"), "O.R.V.I.K System");
  std::int32_t list[10] = {9, 9, 9};
  EXPECT_EQ(ReadSettingIntList("GameState", "MenuFunc", list, 10), 1);
  EXPECT_EQ(list[0], 0);
}

TEST(Settings, SectionsAndKeysIgnoreCaseAndValuesAreTrimmed) {
  test::TempDir dir;
  dir.Write("ORVIK.INI",
            "garbage line without equals\r\n"
            "[windowstate]\r\n"
            "  windowtitle  =   My Game  \r\n"
            "MAXLAYER=30abc\r\n"
            "Quoted=\"  spaced  \"\r\n"
            "Empty=\r\n"
            "WindowTitle=second one loses\r\n"
            "[Other]\r\nMaxLayer=99\r\n");
  EXPECT_EQ(ReadSettingString("WindowState", "WindowTitle", "x"), "My Game");
  EXPECT_EQ(ReadSettingInt("WindowState", "MaxLayer", 20), 30);
  EXPECT_EQ(ReadSettingString("WindowState", "Quoted", ""), "  spaced  ");
  EXPECT_EQ(ReadSettingInt("WindowState", "Empty", 5), 5);
  EXPECT_EQ(ReadSettingInt("WindowState", "Missing", 7), 7);
  EXPECT_EQ(ReadSettingInt("Other", "maxlayer", 0), 99);
}

TEST(Settings, IntLists) {
  struct Case {
    const char* value;
    std::vector<std::int32_t> expected;
  } cases[] = {
      {"1,2,,4", {1, 2, 0, 4}},
      {"7", {7}},
      {"", {0}},
      {"-3, 5 ,x9", {-3, 5, 0}},
      {"1,", {1, 0}},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.Write("ORVIK.INI", std::string("[GameState]\nList=") + c.value + "\n");
    std::int32_t out[10] = {};
    int n = ReadSettingIntList("GameState", "List", out, 10);
    ASSERT_EQ(n, static_cast<int>(c.expected.size())) << c.value;
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], c.expected[i]) << c.value << " [" << i << "]";
  }
}

TEST(Settings, IntListNeverWritesPastCapacity) {
  test::TempDir dir;
  dir.Write("ORVIK.INI", "[GameState]\nList=1,2,3,4,5,6\n");
  std::int32_t out[5] = {0, 0, 0, 0, -1};
  EXPECT_EQ(ReadSettingIntList("GameState", "List", out, 4), 4);
  EXPECT_EQ(out[3], 4);
  EXPECT_EQ(out[4], -1);
}

TEST(Settings, OverlongValueIsCut) {
  test::TempDir dir;
  dir.Write("ORVIK.INI", "[S]\nK=" + std::string(10000, 'a') + "\n");
  char out[kSettingTextSize];
  ReadSettingString("S", "K", "", out);
  EXPECT_EQ(std::string(out).size(), 4095u);
}

TEST(ErrorRoutine, LogLineFormatWithCarriageReturns) {
  test::TempDir dir;
  dir.Write("ORVIK.INI", "[SystemState]\nErrorLog=1\n");
  ReportError(Utf8ToSjis("テスト"));
  std::string log = dir.Read("ErrorLog.txt");
  std::regex line("ErrorLog \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\t(.*)\r\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(log, m, line)) << log;
  EXPECT_EQ(SjisToUtf8(m[1].str()), "テスト");
}

TEST(ErrorRoutine, OnlyExactlyOneSelectsTheLog) {
  test::TempDir dir;
  dir.Write("ORVIK.INI", "[SystemState]\nErrorLog=2\n");
  test::ErrorCapture capture;
  ReportError("boxed");
  EXPECT_TRUE(capture.Contains("boxed"));
  EXPECT_EQ(dir.Read("ErrorLog.txt"), "");
}

TEST(Settings, DuplicateSectionsUnclosedHeadersAndCaseOfTheFileName) {
  test::TempDir dir;
  dir.Write("orvik.ini",  // found without regard to case, as on Windows
            "[S]\nA=1\n[U\nD=4\n[T]\nB=2\n[s]\nA=9\nC=3\n");
  EXPECT_EQ(ReadSettingInt("S", "A", 0), 1);
  EXPECT_EQ(ReadSettingInt("S", "D", -1), 4);   // "[U" closes no section: D still belongs to [S]
  EXPECT_EQ(ReadSettingInt("S", "C", -1), -1);  // only the first [S] is searched
  EXPECT_EQ(ReadSettingInt("T", "B", -1), 2);
}

TEST(Settings, DefaultsLoseTrailingBlanksOnly) {
  test::TempDir dir;
  EXPECT_EQ(ReadSettingString("S", "K", "  padded  "), "  padded");
}

TEST(Settings, Utf8FileWithByteOrderMarkReadsAsShiftJis) {
  test::TempDir dir;
  dir.Write("ORVIK.INI", "\xEF\xBB\xBF[WindowState]\r\nWindowTitle=体験版\r\n");
  EXPECT_EQ(ReadSettingText(SettingId::WindowTitle), Utf8ToSjis("体験版"));
}

TEST(Settings, OverlongValueNeverEndsInHalfACharacter) {
  test::TempDir dir;
  std::string value = "a" + std::string(4200, '\x82');  // "a" then Shift-JIS pairs 0x82 0x82
  dir.Write("ORVIK.INI", "[S]\nK=" + value + "\n");
  std::string got = ReadSettingString("S", "K", "");
  ASSERT_EQ(got.size(), 4095u);  // "a" + 2047 whole pairs
  EXPECT_EQ(got.substr(0, 3), "a\x82\x82");
}

TEST(Settings, GarbageLinesAndMissingSectionsGiveDefaults) {
  test::TempDir dir;
  std::string junk;
  for (int i = 0; i < 256; ++i) junk.push_back(static_cast<char>(i));
  dir.Write("ORVIK.INI", junk + "\n=\n[\n]\n[]]\n==x\n" + std::string(100000, '[') + "\n");
  EXPECT_EQ(ReadSetting(SettingId::MaxLayer), 20);
  EXPECT_EQ(ReadSettingText(SettingId::CDLavel), "ORVIK");
}

TEST(KeyTable, NoSettingsFileGivesEveryDefault) {
  test::TempDir dir;
  for (int i = 0; i < kSettingCount; ++i) {
    SettingId id = static_cast<SettingId>(i);
    const SettingKey& k = SettingInfo(id);
    switch (k.kind) {
      case SettingKind::kString:
        EXPECT_EQ(ReadSettingText(id), k.textDefault) << k.key;
        break;
      case SettingKind::kInt:
        EXPECT_EQ(ReadSetting(id), k.intDefault) << k.key;
        break;
      case SettingKind::kIntList: {
        std::int32_t out[kMaxIntListCapacity] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
        EXPECT_EQ(ReadSettingList(id, out), 1) << k.key;
        EXPECT_EQ(out[0], 0) << k.key;
        EXPECT_EQ(out[1], 5) << k.key;
        break;
      }
    }
  }
  // The defaults the game relies on, spelled out once more against typing slips.
  struct Row {
    SettingId id;
    const char* section;
    const char* key;
    const char* text;
    int value;
  } rows[] = {
      {SettingId::WindowTitle, "WindowState", "WindowTitle", "O.R.V.I.K System", 0},
      {SettingId::LastWindowYsize, "WindowState", "LastWindowYsize", nullptr, 1024},
      {SettingId::MaxPlane, "WindowState", "MaxPlane", nullptr, 40},
      {SettingId::MaxCharLayer, "WindowState", "MaxCharLayer", nullptr, 20},
      {SettingId::GameDataKey, "SystemState", "GameDataKey", "SOFTWARE\\VELLMARK\\ORVIK", 0},
      {SettingId::CD_WaveFolderName, "SystemState", "CD_WaveFolderName", "ORVIK\\WAVE\\", 0},
      {SettingId::HD_ScriptFolderName, "SystemState", "HD_ScriptFolderName", "Script\\", 0},
      {SettingId::SoundOperationMode, "SystemState", "SoundOperationMode", nullptr, 2},
      {SettingId::AnimeCursor9, "SystemState", "AnimeCursor9", "NULL", 0},
      {SettingId::CharWait3, "CharState", "CHARWAIT-3", nullptr, 5},
      {SettingId::MaxFont, "CharState", "MaxFont", nullptr, 20},
  };
  for (const Row& r : rows) {
    const SettingKey& k = SettingInfo(r.id);
    EXPECT_STREQ(k.section, r.section);
    EXPECT_STREQ(k.key, r.key);
    if (r.text) EXPECT_STREQ(k.textDefault, r.text) << r.key;
    else EXPECT_EQ(k.intDefault, r.value) << r.key;
  }
  EXPECT_EQ(SettingInfo(SettingId::QuickSaveTipPut).capacity, 4);
  EXPECT_EQ(SettingInfo(SettingId::QuickLoadTipPut).capacity, 10);
  EXPECT_EQ(SettingInfo(SettingId::MesWaitCursor).capacity, 9);
  EXPECT_STREQ(SettingInfo(CursorSetting(SettingId::NormalCursor0, 7)).key, "NormalCursor7");
}

TEST(KeyTable, FileValuesOverrideDefaults) {
  test::TempDir dir;
  dir.Write("ORVIK.INI",
            "[CharState]\nCHARWAIT-5=11\n[GameState]\nSaveDataPut8=1,2,3,4,5,6,7,8,9,10,11,12\n"
            "QuickSaveTipPut=9,8,7,6,5\n[SystemState]\nSystemCursor0=NULL\nSystemCursor1=null\nSystemCursor2=NULL \n");
  EXPECT_EQ(ReadSetting(SettingId::CharWait5), 11);
  std::int32_t out[kMaxIntListCapacity + 1] = {};
  out[kMaxIntListCapacity] = -1;
  EXPECT_EQ(ReadSettingList(SettingId::SaveDataPut8, out), 10);  // never past the key's capacity
  EXPECT_EQ(out[9], 10);
  EXPECT_EQ(out[10], -1);
  out[4] = -1;
  EXPECT_EQ(ReadSettingList(SettingId::QuickSaveTipPut, out), 4);
  EXPECT_EQ(out[4], -1);
  // Only exactly "NULL" is the arrow; "null" is a file name. Trailing blanks are not part of a value.
  EXPECT_TRUE(IsArrowCursorValue(ReadSettingText(CursorSetting(SettingId::SystemCursor0, 0))));
  EXPECT_FALSE(IsArrowCursorValue(ReadSettingText(CursorSetting(SettingId::SystemCursor0, 1))));
  EXPECT_TRUE(IsArrowCursorValue(ReadSettingText(CursorSetting(SettingId::SystemCursor0, 2))));
  EXPECT_TRUE(IsArrowCursorValue(ReadSettingText(CursorSetting(SettingId::SystemCursor0, 3))));  // default
}

TEST(KeyTable, DebugModesNeedTheirAccessCodes) {
  test::TempDir dir;
  EXPECT_FALSE(DebugMode1Enabled());
  EXPECT_FALSE(DebugMode2Enabled());
  std::ostringstream ini;
  ini << "[WindowState]\nEnableDebugMode1=" << build::kDebug1Code << "\nEnableDebugMode2=" << build::kDebug1Code << "\n";
  dir.Write("ORVIK.INI", ini.str());
  EXPECT_TRUE(DebugMode1Enabled());
  EXPECT_FALSE(DebugMode2Enabled());  // the other mode's code does not open this one
}

TEST(ErrorRoutine, FormattedMessagesKeepShiftJisArguments) {
  test::TempDir dir;
  test::ErrorCapture capture;
  std::string name = Utf8ToSjis("背景.bmp");
  ReportErrorF("パックデータ内の %s 読み込み時に\nエラーが発生しました", name.c_str());
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_EQ(capture.messages()[0], "パックデータ内の 背景.bmp 読み込み時に\nエラーが発生しました");
}

TEST(ErrorRoutine, LinesFromManyThreadsNeverInterleave) {
  test::TempDir dir;
  dir.Write("ORVIK.INI", "[SystemState]\nErrorLog=1\n");
  std::vector<EngineThread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.push_back(StartThread("reporter", ThreadPriority::kNormal, [t] {
      for (int i = 0; i < 25; ++i) ReportError("thread " + std::to_string(t) + " line " + std::to_string(i));
    }));
  }
  for (EngineThread& t : threads) ASSERT_TRUE(t.Wait(10000));
  std::string log = dir.Read("ErrorLog.txt");
  std::regex line("ErrorLog \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\tthread \\d line \\d+\r\n");
  int count = 0;
  for (size_t pos = 0; pos < log.size(); ++count) {
    size_t end = log.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string one = log.substr(pos, end + 2 - pos);
    EXPECT_TRUE(std::regex_match(one, line)) << one;
    pos = end + 2;
  }
  EXPECT_EQ(count, 100);
}

TEST(TraceLog, LinesGoToTheThreadFileAndTheCommonFile) {
  test::TempDir dir;
  WriteTrace(3, "IniScriptPri.dat 12\n");
  WriteTrace(0, "x\n");
  std::regex line("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\tIniScriptPri\\.dat 12\r\n");
  EXPECT_TRUE(std::regex_match(dir.Read("ThreadNo3.txt"), line)) << dir.Read("ThreadNo3.txt");
  std::string all = dir.Read("ThreadALL.txt");
  EXPECT_TRUE(std::regex_search(all, line));
  EXPECT_NE(all.find("\tx\r\n"), std::string::npos);
  EXPECT_EQ(dir.Read("ThreadNo0.txt").find("IniScript"), std::string::npos);
}

}  // namespace
}  // namespace orvik
