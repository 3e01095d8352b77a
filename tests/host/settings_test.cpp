// The settings readers follow the Windows profile-file rules.
#include <gtest/gtest.h>

#include <regex>

#include "host/host.h"
#include "platform/encoding.h"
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

}  // namespace
}  // namespace orvik
