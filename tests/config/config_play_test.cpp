// The configuration window and the calibration dialogs as a player meets
// them: the real engine binary, headless, driven by automated play through
// the dialogs' own controls. What was stored is read back from
// "GlobalSave.sav" with the save format's independent reader, and what was
// heard from SDL's disk audio driver.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/png.h"
#include "tests/support/engine_play.h"

namespace orvik {
namespace {

constexpr int kLevel = 12000;

// The window again and again: every close is followed by the next opening.
constexpr char kReopeningScript[] = "$again\r\n135()\r\n41(\"again\",\"0\")\r\n%";

class ConfigPlay : public test::EnginePlay {};

#define EXPECT_PASSED(r) EXPECT_EQ((r).exitCode, 0) << (r).errors

// Every page stores what the player set with OK, the file keeps it, the next
// start shows it again; the reset then Cancel keeps the defaults.
TEST_F(ConfigPlay, EveryChangeReachesTheGlobalFileAndHoldsAfterARestart) {
  WriteGame(kReopeningScript);
  ProcessResult first = Play(
      "dialog wait 1\n"
      "dialog click 1030\ndialog click 1026\ndialog click 1052\ndialog click 1000\ndialog click 1002\n"
      "dialog click \"テキスト設定\"\n"
      "dialog click 1045\ndialog click 1046\ndialog click 1102\ndialog click 1025\ndialog click 1004\n"
      "dialog click 1040\ndialog click 1061\ndialog click 1062\ndialog click 1064\n"
      "dialog set 1058 30\ndialog set 1060 80\ndialog set 1059 40\n"
      "dialog click \"サウンド設定\"\n"
      "dialog click 1065\ndialog set 1054 10\ndialog set 1056 20\ndialog set 1055 30\ndialog set 1057 40\n"
      "dialog click 1015\n"
      "dialog click \"システム設定\"\ndialog click 1117\n"
      "dialog click 1\n"
      "dialog wait 1\n"
      "quit\n");
  EXPECT_PASSED(first);
  const UserSettings s = Stored();
  EXPECT_EQ(s.effectSpeed, kEffectSpeedShortened);
  EXPECT_EQ(s.mouseCursor, kMouseCursorSystem);
  EXPECT_EQ(s.cursorKeys, 1);
  EXPECT_EQ(s.clickSkipsEffects, 1);
  EXPECT_EQ(s.vsync, 1);
  EXPECT_EQ(s.fontSet, 10) << "the Mincho set begins at MaxFont / 2 (MaxFont 20)";
  EXPECT_EQ(s.readColour, 0);
  EXPECT_EQ(s.skipReadAuto, 1);
  EXPECT_EQ(s.skipUnread, 1);
  EXPECT_EQ(s.selectEnd, 1);
  EXPECT_EQ(s.voiceSync, 0);
  EXPECT_EQ(s.autoWaitsVoice, 0);
  EXPECT_EQ(s.messageFade, 0);
  EXPECT_EQ(s.mouseAutoMove, 0);
  EXPECT_EQ(s.mesSpeed, 30);
  EXPECT_EQ(s.skipSpeed, 80);
  EXPECT_EQ(s.autoSpeed, 40);
  EXPECT_EQ(s.soundOn, 0);
  EXPECT_EQ(s.musicVolume, 10);
  EXPECT_EQ(s.effectVolume, 20);
  EXPECT_EQ(s.voiceVolume, 30);
  EXPECT_EQ(s.movieVolume, 40);
  EXPECT_EQ(s.soundDeviceMode, kSoundDeviceSoftware);
  EXPECT_EQ(s.cpuLevel, kCpuLevelFast);
  EXPECT_EQ(s.selectedTab, 3) << "the tab shown last";

  // The next start: the window shows what was stored, on the tab shown last.
  ProcessResult second = Play(
      "dialog wait 1117\n"
      "dialog value 1117 1\n"
      "dialog click \"テキスト設定\"\n"
      "dialog value 1045 1\ndialog value 1058 30\ndialog value 1060 80\ndialog value 1059 40\n"
      "dialog expect 1069 \"6.0秒\"\ndialog expect 1070 \"20ﾐﾘ秒\"\n"
      "dialog click \"サウンド設定\"\n"
      "dialog value 1065 1\ndialog value 1054 10\ndialog value 1015 1\n"
      // The defaults act at once; Cancel does not undo them.
      "dialog click \"システム設定\"\ndialog click 1067\ndialog wait \"Config設定変更確認\"\n"
      "dialog click 1\n"
      "dialog click \"サウンド設定\"\ndialog value 1065 0\ndialog value 1054 90\n"
      "dialog click 2\n"
      "dialog wait 1\n"
      "quit\n");
  EXPECT_PASSED(second);
  const UserSettings d = Stored();
  EXPECT_EQ(d.mesSpeed, 50);
  EXPECT_EQ(d.skipSpeed, 99);
  EXPECT_EQ(d.autoSpeed, 60);
  EXPECT_EQ(d.soundOn, 1);
  EXPECT_EQ(d.musicVolume, 90);
  EXPECT_EQ(d.fontSet, 0);
  EXPECT_EQ(d.effectSpeed, kEffectSpeedNormal);
  EXPECT_EQ(d.selectedTab, 2) << "the defaults, then the sound tab chosen";
}

// The feedback of the text page follows its bars; the Test button reveals
// the sample; Cancel stores nothing; the keyboard moves a bar by its steps.
TEST_F(ConfigPlay, TheTextPageShowsTheWaitsAsTheBarsMove) {
  WriteGame(kReopeningScript);
  ProcessResult r = Play(
      "dialog wait 1\n"
      "dialog click \"テキスト設定\"\n"
      "dialog expect 1069 \"4.0秒\"\n"
      "dialog expect 1070 \"1ﾐﾘ秒\"\n"
      "dialog set 1059 0\ndialog expect 1069 \"10.0秒\"\n"
      "dialog set 1059 100\ndialog expect 1069 \"0.0秒\"\n"
      "dialog set 1060 0\ndialog expect 1070 \"100ﾐﾘ秒\"\n"
      "dialog set 1059 55\ndialog expect 1069 \"4.5秒\"\n"
      "key Right\ndialog value 1059 56\ndialog expect 1069 \"4.4秒\"\n"
      "key PageUp\ndialog value 1059 36\n"
      "key Home\ndialog value 1059 0\n"
      "dialog expect 1053 \"\"\n"
      "dialog set 1058 100\n"
      "dialog click 1039\n"
      "sleep 2000\n"
      "dialog expect 1053 \"文字列テスト\"\n"
      "key Esc\n"
      "dialog wait 1\n"
      "dialog click \"テキスト設定\"\n"
      "dialog value 1059 60\n"
      "dialog value 1060 99\n"
      "quit\n");
  EXPECT_PASSED(r);
  const UserSettings s = Stored();
  EXPECT_EQ(s.autoSpeed, 60) << "Esc is Cancel";
  EXPECT_EQ(s.skipSpeed, 99);
}

// The music bar changes the music while it moves; Cancel puts back the
// stored volume.
TEST_F(ConfigPlay, CancelAfterMovingTheMusicBarRestoresTheLiveVolume) {
  WriteGame("100(\"level\",1,0,0,0)\r\n" + std::string(kReopeningScript),
            {{"level.wav", test::LevelWave(3000, kLevel)}});
  ProcessResult r = Play(
      "dialog wait 1\nsleep 700\n"
      "dialog click \"サウンド設定\"\n"
      "dialog set 1054 40\nsleep 700\n"
      "dialog click 2\n"
      "dialog wait 1\nsleep 700\n"
      "quit\n",
      true);
  EXPECT_PASSED(r);
  const auto plateaus = test::Plateaus(test::LeftChannel(game_.Read("out.raw")), test::Ms(200));
  std::vector<int> levels;
  for (const auto& p : plateaus) {
    if (p.value != 0 && (levels.empty() || levels.back() != p.value)) levels.push_back(p.value);
  }
  const int stored = static_cast<int>(test::ExpectedLevel(kLevel, 90) + 0.5);
  const int moved = static_cast<int>(test::ExpectedLevel(kLevel, 40) + 0.5);
  ASSERT_EQ(levels.size(), 3u) << "the music at 90, at the bar's 40, at 90 again";
  EXPECT_NEAR(levels[0], stored, 2);
  EXPECT_NEAR(levels[1], moved, 2);
  EXPECT_NEAR(levels[2], stored, 2);
  EXPECT_EQ(Stored().musicVolume, 90);
}

// A volume set through the window is the one the music plays at after a
// restart.
TEST_F(ConfigPlay, AStoredVolumeIsInEffectAfterARestart) {
  WriteGame("100(\"level\",1,0,0,0)\r\n" + std::string(kReopeningScript),
            {{"level.wav", test::LevelWave(3000, kLevel)}});
  ProcessResult set = Play("dialog wait 1\ndialog click \"サウンド設定\"\ndialog set 1054 40\ndialog click 1\n"
                           "dialog wait 1\nquit\n");
  EXPECT_PASSED(set);
  ProcessResult heard = Play("dialog wait 1\nsleep 700\nquit\n", true);
  EXPECT_PASSED(heard);
  const auto plateaus = test::Plateaus(test::LeftChannel(game_.Read("out.raw")), test::Ms(200));
  std::vector<int> levels;
  for (const auto& p : plateaus) {
    if (p.value != 0) levels.push_back(p.value);
  }
  ASSERT_FALSE(levels.empty()) << "the music was not heard";
  const int stored = static_cast<int>(test::ExpectedLevel(kLevel, 40) + 0.5);
  for (int level : levels) EXPECT_NEAR(level, stored, 2) << "the music at the stored 40 throughout";
}

// "音声出力をすべて停止": OK with it unticked while sound is on restarts
// nothing; ticked, the music stops; unticked again, the music starts again.
TEST_F(ConfigPlay, SoundOutputSwitchRestartsOnlyWhatWasSilenced) {
  // Music that is quiet for its first second and loud for six more: a
  // restart would be heard as the quiet part again.
  const std::string steps = test::MakeWave(test::Ms(7000), [](int i) { return i < test::Ms(1000) ? 3000 : 12000; });
  WriteGame("100(\"steps\",1,0,0,0)\r\n" + std::string(kReopeningScript), {{"steps.wav", steps}});
  ProcessResult r = Play(
      "dialog wait 1\nsleep 1800\n"
      "dialog click 1\n"  // nothing changed: sound stays on, nothing restarts
      "dialog wait 1\nsleep 600\n"
      "dialog click \"サウンド設定\"\ndialog click 1065\ndialog click 1\n"  // sound off
      "dialog wait 1\nsleep 600\n"
      "dialog click \"サウンド設定\"\ndialog click 1065\ndialog click 1\n"  // on again
      "dialog wait 1\nsleep 600\n"
      "quit\n",
      true);
  EXPECT_PASSED(r);
  const auto plateaus = test::Plateaus(test::LeftChannel(game_.Read("out.raw")), test::Ms(150));
  const int quiet = static_cast<int>(test::ExpectedLevel(3000, 90) + 0.5);
  const int loud = static_cast<int>(test::ExpectedLevel(12000, 90) + 0.5);
  std::vector<char> seen;  // q quiet, l loud, s silence
  bool started = false;
  for (const auto& p : plateaus) {
    char c = std::abs(p.value - quiet) <= 2 ? 'q' : std::abs(p.value - loud) <= 2 ? 'l' : p.value == 0 ? 's' : '?';
    if (c == 'q') started = true;
    if (!started) continue;
    if (seen.empty() || seen.back() != c) seen.push_back(c);
  }
  EXPECT_EQ(std::string(seen.begin(), seen.end()).substr(0, 4), "qlsq")
      << "quiet, loud, silent after the switch, and the music from its start when switched on again";
}

// Choosing the window size while the display is in window mode switches
// nothing; choosing full screen switches, and the window shows it.
TEST_F(ConfigPlay, TheScreenModeSwitchesOnlyOnARealChange) {
  WriteGame(kReopeningScript);
  ProcessResult r = Play(
      "dialog wait 1\ndialog value 1012 1\n"
      "dialog click 1012\ndialog click 1\n"
      "dialog wait 1\ndialog value 1012 1\ndialog value 1013 0\n"
      "dialog click 1013\ndialog click 1\n"
      "dialog wait 1\nsleep 300\ndialog value 1013 1\n"
      "quit\n");
  EXPECT_PASSED(r);
  EXPECT_EQ(Stored().fullScreen, 1);
}

// Command 141 by hand, twice: the values typed the first time are stored in
// their places; the second time a typed -5 and an unreadable field become 1
// and the player is told, and measuring one value leaves the others as they
// were.
TEST_F(ConfigPlay, ManualCalibrationStoresTheFieldsInTheirPlaces) {
  WriteGame("141()\r\n141()\r\n" + std::string(kReopeningScript));
  // The fields in the dialog's rows: Fade, Wipe, Dither, Blind1, Blind2,
  // Curtain1, Curtain2, Scroll1, Scroll2, Mozaic, Flash.
  const int fields[] = {1119, 1120, 1121, 1122, 1123, 1124, 1125, 1126, 1127, 1128, 1129};
  std::string steps = "dialog wait \"手動取得\"\ndialog click \"手動取得\"\ndialog wait 1119\n";
  for (int i = 0; i < 11; ++i) steps += "dialog type " + std::to_string(fields[i]) + " \"" + std::to_string(100 + i) + "\"\n";
  steps += "dialog click \"終了\"\n";
  steps += "dialog wait \"手動取得\"\ndialog click 2\ndialog wait 1119\n";
  steps += "dialog expect 1128 \"109\"\ndialog expect 1119 \"100\"\n";
  steps += "dialog type 1119 \"-5\"\ndialog type 1120 \"abc\"\n";
  steps += "dialog click 1011\ndialog wait 1011 30000\n";  // MozaicTime, measured
  steps += "dialog expect 1119 \"-5\"\n";                 // what was typed stays
  steps += "dialog click 1\ndialog wait \"OK\"\n";
  steps += "dialog click \"OK\"\ndialog wait 1\nquit\n";
  ProcessResult r = Play(steps);
  EXPECT_PASSED(r);
  const UserSettings s = Stored();
  EXPECT_EQ(s.fadeTime, 1) << "-5 becomes 1";
  EXPECT_EQ(s.wipeTime, 1) << "an unreadable field becomes 1";
  EXPECT_EQ(s.ditherTime, 102);
  EXPECT_EQ(s.blind1Time, 103);
  EXPECT_EQ(s.blind2Time, 104);
  EXPECT_EQ(s.curtain1Time, 105);
  EXPECT_EQ(s.curtain2Time, 106);
  EXPECT_EQ(s.scroll1Time, 107);
  EXPECT_EQ(s.scroll2Time, 108);
  EXPECT_GE(s.mozaicTime, 1) << "measured";
  EXPECT_NE(s.mozaicTime, 109) << "the measurement replaces the stored value";
  EXPECT_EQ(s.flashTime, 110);
}

// Command 141 writes the global file as soon as its dialog ends, not only
// when the engine ends: killed right after, the file holds what was typed.
TEST_F(ConfigPlay, ThePerformanceSetupWritesTheGlobalFileAtOnce) {
  WriteGame("141()\r\n" + std::string(kReopeningScript));
  game_.Write("autoplay.txt",
              "dialog wait \"手動取得\"\ndialog click \"手動取得\"\ndialog wait 1119\n"
              "dialog type 1119 \"321\"\ndialog type 1129 \"654\"\ndialog click \"終了\"\n"
              "dialog wait 1\nmemory\nsleep 600000\n");
  ChildProcess engine;
  ASSERT_TRUE(engine.Start({test::BinDir() + "/orvik", "--headless", "--autoplay", "autoplay.txt"}, game_.path(),
                           {"XDG_RUNTIME_DIR=" + runtime_.path(), "XDG_CONFIG_HOME=" + config_.path(),
                            "XDG_DATA_HOME=" + config_.path()}));
  // The window of the script's next line is open: command 141 has ended.
  ASSERT_TRUE(engine.WaitForErrors("resident memory", 60000)) << engine.Errors();
  engine.Signal(SIGKILL);
  engine.Finish(10000);
  const UserSettings s = Stored();
  EXPECT_EQ(s.fadeTime, 321);
  EXPECT_EQ(s.flashTime, 654);
  EXPECT_EQ(s.wipeTime, 1) << "a value never measured is shown, and stored, as 1";
}

// Command 141's automatic run: the please-wait dialog closes by itself when
// all eleven values are measured; the survey wrote the system's name.
TEST_F(ConfigPlay, AutomaticCalibrationMeasuresEveryValue) {
  WriteGame("141()\r\n" + std::string(kReopeningScript));
  ProcessResult r = Play(
      "dialog wait \"自動取得(推奨)\"\ndialog click 1\n"
      "dialog wait 1 90000\n"
      "dialog click \"マシン情報\"\n"
      "quit\n");
  EXPECT_PASSED(r);
  const UserSettings s = Stored();
  for (std::size_t offset : kStepTimeOffsets) EXPECT_GE(UserSettingAt(s, offset), 1) << offset;
}

// The system page's actions ask first and act at once: the saves go, the
// home pages open only as web addresses.
TEST_F(ConfigPlay, TheSystemAndInformationPagesActAfterAsking) {
  WriteGame(kReopeningScript, {},
            "[SystemState]\r\nBrandHP=https://brand.example/orvik\r\nCompanyHP=file:///etc/passwd\r\n");
  ASSERT_TRUE(MakeDirectory(game_.File("Save")));
  game_.Write("Save/Save3.sav", "a saved game");
  ProcessResult r = Play(
      "dialog wait 1\n"
      "dialog click \"システム設定\"\n"
      "dialog click 1049\ndialog wait \"セーブデータ全削除確認\"\ndialog click 2\n"
      "dialog click 1049\ndialog wait \"セーブデータ全削除確認\"\ndialog click 1\n"
      "dialog click \"情報\"\n"
      "dialog click 1074\n"
      "dialog click 1075\n"
      "expect error \"ホームページを開けませんでした\"\n"
      "dialog click 1\n"
      "dialog wait 1\n"
      "quit\n");
  EXPECT_PASSED(r);
  EXPECT_FALSE(FileExists(game_.File("Save/Save3.sav"))) << "deleted after OK";
  EXPECT_TRUE(FileExists(game_.File("Save/GlobalSave.sav"))) << "the global file stays";
  EXPECT_NE(r.errors.find("orvik: web page https://brand.example/orvik"), std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.find("orvik: web page file:"), std::string::npos) << "only web addresses are opened";
}

// ---- The machine information of a first start -----------------------------

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string Trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The first processor of /proc/cpuinfo, key and value.
std::map<std::string, std::string> KernelProcessor() {
  std::map<std::string, std::string> fields;
  std::istringstream lines(ReadText("/proc/cpuinfo"));
  for (std::string line; std::getline(lines, line);) {
    if (Trimmed(line).empty()) break;
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) fields[Trimmed(line.substr(0, colon))] = Trimmed(line.substr(colon + 1));
  }
  return fields;
}

std::int32_t IntAt(const std::vector<std::uint8_t>& record, std::size_t at) {
  std::int32_t v = 0;
  std::memcpy(&v, record.data() + at, sizeof v);
  return v;
}

// The first start writes the machine information block at the head of the
// global record: it decodes to this processor as the kernel sees it, the
// defaults follow from it, and the next start's page shows the stored block.
TEST_F(ConfigPlay, TheFirstStartRecordsThisMachineAndItsPageShowsIt) {
#if !defined(__x86_64__) && !defined(__i386__)
  GTEST_SKIP() << "identification is for x86 processors";
#endif
  const auto cpu = KernelProcessor();
  if (!cpu.count("vendor_id")) GTEST_SKIP() << "no /proc/cpuinfo";
  WriteGame(kReopeningScript);
  ProcessResult first = Play("dialog wait 1\nquit\n");
  EXPECT_PASSED(first);
  const std::vector<std::uint8_t> record = GlobalRecord();
  ASSERT_EQ(record.size(), sizeof(GlobalImage));

  // The block's offsets: vendor 0, type 72, family 76, extended family 80,
  // model 84, stepping 92, brand index 96, the flags from 132, clock 176,
  // memory 180 and 184.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()), strnlen(reinterpret_cast<const char*>(record.data()), 13)),
            cpu.at("vendor_id"));
  const int family = IntAt(record, 76), extendedFamily = IntAt(record, 80), model = IntAt(record, 84);
  EXPECT_EQ(family == 15 ? family + extendedFamily : family, std::stoi(cpu.at("cpu family")));
  EXPECT_EQ(model, std::stoi(cpu.at("model")) & 0xF);
  EXPECT_EQ(IntAt(record, 92), std::stoi(cpu.at("stepping")));
  std::set<std::string> flags;
  std::istringstream words(cpu.at("flags"));
  for (std::string w; words >> w;) flags.insert(w);
  const struct { const char* flag; std::size_t at; } kFlags[] = {
      {"fpu", 132}, {"tsc", 136}, {"cmov", 144}, {"mmx", 148}, {"3dnow", 152},
      {"3dnowext", 156}, {"sse", 160}, {"sse2", 164}, {"pni", 168}};
  for (const auto& f : kFlags) EXPECT_EQ(IntAt(record, f.at), flags.count(f.flag) ? 1 : 0) << f.flag;
  float clock = 0;
  std::memcpy(&clock, record.data() + 176, sizeof clock);
  std::vector<double> kernelClocks;
  for (const char* path : {"/sys/devices/system/cpu/cpu0/cpufreq/base_frequency",
                           "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"}) {
    const std::string text = Trimmed(ReadText(path));
    if (!text.empty()) kernelClocks.push_back(std::stod(text) / 1000.0);
  }
  if (cpu.count("cpu MHz")) kernelClocks.push_back(std::stod(cpu.at("cpu MHz")));
  std::fprintf(stderr, "measured clock %.2f MHz; the kernel's figures:", static_cast<double>(clock));
  for (double k : kernelClocks) std::fprintf(stderr, " %.2f", k);
  std::fprintf(stderr, "\n");
  if (flags.count("tsc") && !kernelClocks.empty()) {
    bool near = false;
    for (double k : kernelClocks) near = near || std::fabs(clock - k) <= 0.1 * k;
    EXPECT_TRUE(near) << "measured " << clock << " MHz";
  }

  // The defaults taken from the block.
  const UserSettings s = Stored();
  EXPECT_EQ(s.mmx, IntAt(record, 148));
  EXPECT_EQ(s.sse, IntAt(record, 160));
  EXPECT_EQ(s.cpuLevel, clock < 1450 ? kCpuLevelSlow : clock < 2100 ? kCpuLevelMiddle : kCpuLevelFast);

  // The page of the next start: the stored values, as its lines format them.
  char processor[160], extensions[160], memory[160];
  std::snprintf(processor, sizeof processor, "[%.2f]MHz Type[%d]  Family[%d]  Model[%d]  Stepping[%d]  Brand[%d]",
                static_cast<double>(clock), IntAt(record, 72), family, model, IntAt(record, 92), IntAt(record, 96));
  std::snprintf(extensions, sizeof extensions, "MMX[%d]  SSE[%d]  SSE2[%d]  SSE3[%d]  3DNow[%d]  3DNowExt[%d]",
                IntAt(record, 148), IntAt(record, 160), IntAt(record, 164), IntAt(record, 168), IntAt(record, 152),
                IntAt(record, 156));
  std::snprintf(memory, sizeof memory, "メモリ総容量  [%u]MByte メモリ使用可能量  [%u]MByte",
                static_cast<std::uint32_t>(IntAt(record, 180)) / 1024000u,
                static_cast<std::uint32_t>(IntAt(record, 184)) / 1024000u);
  ProcessResult second = Play(std::string("dialog wait 1\ndialog click \"マシン情報\"\n") +
                              "dialog expect 1115 \"" + processor + "\"\n" + "dialog expect 1135 \"" + extensions +
                              "\"\n" + "dialog expect 1138 \"" + memory + "\"\n" +
                              "dialog expect 1136 \"\"\n"  // only calibration names the system
                              "dialog click 2\ndialog wait 1\nquit\n");
  EXPECT_PASSED(second);
}

// Opening and closing the window 500 times keeps the engine's memory flat
// and the game's picture as it was.
TEST_F(ConfigPlay, FiveHundredOpeningsLeaveMemoryAndPictureAlone) {
  WriteGame("0(\"mini1\",2)\r\n20(2,0,0,8,8,0,0,8,8,0,0,0,255,0)\r\n4(0,\"0\",0,0,1)\r\n" +
            std::string(kReopeningScript));
  std::string steps = "dialog wait 1\nsnap before.png\n";
  auto cycles = [&steps](int n) {
    for (int i = 0; i < n; ++i) steps += "dialog wait 1\ndialog click 2\n";
  };
  cycles(50);
  steps += "memory\n";
  cycles(450);
  steps += "memory\ndialog wait 1\nsnap after.png\nquit\n";
  ProcessResult r = Play(steps);
  EXPECT_PASSED(r);
  std::vector<long long> kb;
  const std::regex line("resident memory ([0-9]+) kB");
  for (std::sregex_iterator it(r.errors.begin(), r.errors.end(), line), end; it != end; ++it) kb.push_back(std::stoll((*it)[1]));
  ASSERT_EQ(kb.size(), 2u) << r.errors;
  std::fprintf(stderr, "resident memory after 50 openings %lld kB, after 500 %lld kB\n", kb[0], kb[1]);
  EXPECT_LT(kb[1] - kb[0], 2048) << "450 more openings cost more than 2 MB";
  BgrImage before, after;
  ASSERT_TRUE(ReadPng(game_.File("before.png"), &before));
  ASSERT_TRUE(ReadPng(game_.File("after.png"), &after));
  EXPECT_EQ(before.pixels, after.pixels) << "the game's frame changed";
}

}  // namespace
}  // namespace orvik
