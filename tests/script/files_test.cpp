// Script files: loose files and the script archive, the label table, the
// engine start with and without its primary script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "state/state.h"
#include "commands/commands.h"
#include "script/registers.h"
#include "script/script.h"
#include "tests/script/script_test_util.h"
#include "tests/support/test_support.h"

namespace orvik {
namespace {

class ScriptFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&LiveState(), 0, sizeof(StateImage));
    SetScriptHooks(ScriptHooks{});
  }
  // Runs before the members are destroyed, so no script thread outlives its folder, even if an
  // assertion ended the test early. Tests that have already stopped the engine, or never started
  // it, pass through here too.
  void TearDown() override { StopScriptEngine(nullptr); }

  // An archive "SCRIPT.idx/.pak" in the game folder with these members.
  void WriteArchive(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<PackEntry> entries;
    std::string data;
    for (const auto& [name, bytes] : members) {
      PackEntry e{};
      // The entry was zeroed above and the copy leaves out the last byte, so a name that is too
      // long is cut but still ends with a NUL.
      std::strncpy(e.name, name.c_str(), sizeof e.name - 1);
      // The position must be taken before the bytes are appended: the first member starts at 0 and
      // the second at the first one's size, each with the bias added.
      e.biasedPosition = static_cast<std::int64_t>(data.size()) + kPackPositionBias;
      e.size = static_cast<std::uint32_t>(bytes.size());
      entries.push_back(e);
      data += bytes;
    }
    const std::vector<std::uint8_t> index = BuildPackIndex(entries, 77);
    dir_.Write("SCRIPT.idx", std::string(index.begin(), index.end()));
    dir_.Write("SCRIPT.pak", data);
  }
  std::string Folder() const { return dir_.path() + "/"; }

  test::TempDir dir_;
  test::ErrorCapture errors_;
};

TEST_F(ScriptFiles, LooseFileWinsOverTheArchive) {
  WriteArchive({{"IniScriptPri.dat", test::CompileScript("50(\"_src\",0)\r\n_src=1\r\n%")},
                {"only.dat", test::CompileScript("$x\r\n%")}});
  InstallCommands();
  // No loose script exists yet, so the archive's copy runs and "_src" becomes 1. The loose file
  // written later sets 2, which shows which of them was read.
  ASSERT_EQ(StartScriptEngine(nullptr, Folder().c_str(), "SCRIPT"), 1);
  ASSERT_TRUE(WaitScriptThreadEnd(0, 5000));
  StopScriptEngine(nullptr);
  EXPECT_EQ(IntOperand("_src"), 1);

  // The loose folder name is matched without regard to case.
  dir_.Write("script/INISCRIPTPRI.DAT", test::CompileScript("50(\"_src\",0)\r\n_src=2\r\n%"));
  InstallCommands();
  ASSERT_EQ(StartScriptEngine(nullptr, Folder().c_str(), "SCRIPT"), 1);
  ASSERT_TRUE(WaitScriptThreadEnd(0, 5000));
  std::int32_t pos = -1;
  // Loaded while the engine is still running and into slot 1, away from the primary script on
  // thread 0.
  EXPECT_EQ(LoadScriptFile("only.dat", ScriptBuffer(1), 1), 1) << "members not found loose come from the archive";
  EXPECT_EQ(FindScenarioLabel("x", &pos, 1), 1);
  StopScriptEngine(nullptr);
  EXPECT_EQ(IntOperand("_src"), 2);
  EXPECT_EQ(errors_.messages().size(), 0u);
}

TEST_F(ScriptFiles, StartFailsWithoutItsArchive) {
  // Naming an archive makes it required. With null for both folder and archive, as in the next
  // test, the engine starts without one.
  EXPECT_EQ(StartScriptEngine(nullptr, Folder().c_str(), "SCRIPT"), 0);
  EXPECT_TRUE(errors_.Contains("スクリプトパックファイルが読み込めませんでした"));
}

TEST_F(ScriptFiles, MissingPrimaryScriptIsReportedOnceAndTheEngineRuns) {
  InstallCommands();
  ASSERT_EQ(StartScriptEngine(nullptr, nullptr, nullptr), 1);
  // Gives thread 0 time to fail on its script and loop on, so a message repeated on every pass
  // would show up in the count below.
  SleepMs(30);
  EXPECT_TRUE(ScriptThreadAlive(0)) << "thread 0 idles over its empty buffer";
  StopScriptEngine(nullptr);
  ASSERT_EQ(errors_.messages().size(), 1u);
  EXPECT_TRUE(errors_.Contains("ThreadNo 0 : シナリオファイルIniScriptPri.datがオープンできませんでした"));
}

TEST_F(ScriptFiles, LabelLookupIsExactAndEndsAtTheFirstEmptyName) {
  std::string file = test::CompileScript("$Start\r\n$second\r\n%");
  // A stale entry after the empty one must not be found.
  std::memcpy(&file[3 * 36], "stale", 5);
  dir_.Write("Script/labels.dat", file);
  ASSERT_EQ(LoadScriptFile("labels.dat", ScriptBuffer(2), 2), 1);
  std::int32_t pos = -1;
  EXPECT_EQ(FindScenarioLabel("Start", &pos, 2), 1);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(FindScenarioLabel("second", &pos, 2), 1);
  // "$Start" with its line end takes 8 bytes, so the second label begins at 8.
  EXPECT_EQ(pos, 8);
  // "start" differs from the label only in case. The empty name must fail as well, although it
  // equals the name of the entry that ends the table.
  for (const char* missing : {"start", "stale", ""}) {
    errors_.Clear();
    EXPECT_EQ(FindScenarioLabel(missing, &pos, 2), 0) << missing;
    EXPECT_TRUE(errors_.Contains(std::string("ThreadNo 2 : シナリオナンバー ") + missing + " がありません ")) << missing;
  }
  // A label pointing outside the buffer is refused.
  const std::int32_t far = kScriptBufferSize + 1;
  // Bytes 32 to 35 are the position field of entry 0. The name still matches, so the refusal can
  // only come from the position.
  std::memcpy(&file[32], &far, 4);
  dir_.Write("Script/labels.dat", file);
  ASSERT_EQ(LoadScriptFile("labels.dat", ScriptBuffer(2), 2), 1);
  errors_.Clear();
  EXPECT_EQ(FindScenarioLabel("Start", &pos, 2), 0);
  EXPECT_TRUE(errors_.Contains("ファイルの外を指しています"));
}

TEST_F(ScriptFiles, BrokenFilesAreRefusedAndTheBufferKept) {
  dir_.Write("Script/good.dat", test::CompileScript("_keep=1\r\n%"));
  // Puts known text into slot 1, which every refused load below must leave as it is.
  ASSERT_EQ(LoadScriptFile("good.dat", ScriptBuffer(1), 1), 1);
  dir_.Write("Script/short.dat", std::string(100, 'x'));
  // The script part is two bytes larger than the buffer, behind a label table of normal size.
  dir_.Write("Script/huge.dat", std::string(kLabelTableBytes, '\0') + std::string(kScriptBufferSize + 2, ';'));
  // A valid script, so its refusal comes from the path that leads out of the Script folder and not
  // from its contents.
  dir_.Write("outside.dat", test::CompileScript("%"));
  // Scrambled with another asset key: it descrambles to noise.
  std::string body;
  while (body.size() < 2000) body += "&1\"a line of text\"\r\n_keep=2\r\n";
  std::vector<std::uint8_t> scrambled(body.begin(), body.end());
  // Only the asset key differs from the build's archive key pair, and the label table written
  // ahead of the text stays plain zeros.
  DescrambleScript(scrambled.data(), scrambled.size(), ArchiveKeys{BuildKeys().archiveKey, "zzzzzzzz", 1});
  dir_.Write("Script/wrongkey.dat", std::string(kLabelTableBytes, '\0') + std::string(scrambled.begin(), scrambled.end()));
  for (const char* name : {"short.dat", "huge.dat", "..\\outside.dat", "missing.dat", "", "wrongkey.dat"}) {
    errors_.Clear();
    EXPECT_EQ(LoadScriptFile(name, ScriptBuffer(1), 1), 0) << name;
    EXPECT_EQ(errors_.messages().size(), 1u) << name;
    EXPECT_EQ(std::memcmp(ScriptBuffer(1), "_keep=1", 7), 0) << name;
  }
  // The messages are cleared on each pass, so only those of the last name remain here;
  // "wrongkey.dat" has to stay at the end of the list.
  EXPECT_TRUE(errors_.Contains("アセットキーで作られていない可能性があります")) << errors_.messages().front();
}

TEST_F(ScriptFiles, AShorterFileLeavesNothingOfTheLongerOne) {
  dir_.Write("Script/long.dat", test::CompileScript(std::string(1000, ';') + "%"));
  dir_.Write("Script/short.dat", test::CompileScript("%\n"));
  ASSERT_EQ(LoadScriptFile("long.dat", ScriptBuffer(1), 1), 1);
  ASSERT_EQ(LoadScriptFile("short.dat", ScriptBuffer(1), 1), 1);
  EXPECT_EQ(ScriptBuffer(1)[0], '%');
  // The short script is two bytes long, so everything from index 2 must be zero. The check runs to
  // 1100, past the 1001 bytes of the longer script, whose remains would otherwise be run as
  // commands.
  for (int i = 2; i < 1100; ++i) ASSERT_EQ(ScriptBuffer(1)[i], 0) << i;
}

}  // namespace
}  // namespace orvik
